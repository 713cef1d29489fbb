#include "core/eClassManager.h"

#include "core/Errors.h"
#include "platform/rtl.h"

TClassManager& ClassManager()
{
    static TClassManager* man = new TClassManager();  // lives for the whole run
    return *man;
}

namespace {

// FNV-1a over the upper-cased name, kept positive and never 0.
int32_t NameId(const std::string& name)
{
    uint32_t h = 2166136261u;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        h = (h ^ u) * 16777619u;
    }
    const auto id = static_cast<int32_t>(h & 0x7FFFFFFFu);
    return id ? id : 1;
}

}  // namespace

void TClassManager::RegisterClass(const TClassRef& cls)
{
    if (LookupClass(cls.Name)) return;
    int32_t id = NameId(cls.Name);
    // Two names of one hash would give one id two classes: the later one
    // takes the next free id (deterministic for a given set of classes).
    while (ById(id)) id = id == 0x7FFFFFFF ? 1 : id + 1;
    ClassNames_.emplace_back(cls.Name);
    Classes_.push_back(cls);
    Ids_.push_back(id);
}

int32_t TClassManager::IdOf(const std::string& name) const
{
    for (size_t i = 0; i < ClassNames_.size(); ++i)
        if (rtl::SameText(ClassNames_[i], name)) return Ids_[i];
    return 0;
}

const TClassRef* TClassManager::ById(int32_t id) const
{
    if (id == 0) return nullptr;
    for (size_t i = 0; i < Ids_.size(); ++i)
        if (Ids_[i] == id) return &Classes_[i];
    return nullptr;
}

const TClassRef* TClassManager::LookupClass(const std::string& name) const
{
    for (size_t i = 0; i < ClassNames_.size(); ++i)
        if (rtl::SameText(ClassNames_[i], name)) return &Classes_[i];
    return nullptr;
}

const TClassRef* TClassManager::FindClass(const std::string& name) const
{
    if (const TClassRef* cls = LookupClass(name)) return cls;
    ReportError("Класс " + name + " не зарегистрирован", "mhl");
    return nullptr;
}
