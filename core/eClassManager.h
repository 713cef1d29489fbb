#pragma once
// The registry of classes by name: modules register their classes while the
// program initialises; code that builds objects from text creates them here.
#include <cstdint>
#include <string>
#include <vector>

class TEngineObject;

// A class reference: its name and its virtual constructor.
struct TClassRef {
    const char* Name = nullptr;
    TEngineObject* (*Create)() = nullptr;
};

class TClassManager {
public:
    // A name already registered (any letter case) keeps its first class.
    void RegisterClass(const TClassRef& cls);
    // The class under Name (any letter case); an unknown name is a fatal
    // report and gives nullptr when the reporter returns.
    const TClassRef* FindClass(const std::string& name) const;
    // The same without a report.
    const TClassRef* LookupClass(const std::string& name) const;
    size_t Count() const { return Classes_.size(); }
    // A class's id: a hash of its upper-cased name, so that ids kept in
    // scripts and saved games mean the same class whatever the order the
    // modules registered in. 0 for an unregistered name.
    int32_t IdOf(const std::string& name) const;
    // The class of that id; nullptr for 0 or an unknown id.
    const TClassRef* ById(int32_t id) const;
private:
    std::vector<std::string> ClassNames_;
    std::vector<TClassRef> Classes_;
    std::vector<int32_t> Ids_;
};

TClassManager& ClassManager();

// Registers T under name, made by its default constructor.
template <class T>
void RegisterClassAs(const char* name)
{
    ClassManager().RegisterClass({name, []() -> TEngineObject* { return new T(); }});
}

// Registers a class with the process-wide registry during static
// initialisation: YORV_REGISTER_CLASS(TFoo) needs TFoo to be default-constructible.
#define YORV_REGISTER_CLASS(T)                                                           \
    namespace {                                                                          \
    const bool yorv_registered_##T = [] {                                                \
        ClassManager().RegisterClass({#T, []() -> TEngineObject* { return new T(); }});  \
        return true;                                                                     \
    }();                                                                                 \
    }
