#include "core/eClassManager.h"

#include "core/Errors.h"
#include "platform/rtl.h"

TClassManager& ClassManager()
{
    static TClassManager* man = new TClassManager();  // lives for the whole run
    return *man;
}

void TClassManager::RegisterClass(const TClassRef& cls)
{
    if (LookupClass(cls.Name)) return;
    ClassNames_.emplace_back(cls.Name);
    Classes_.push_back(cls);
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
