#include "game/ge_settings.h"

#include "core/VarManager.h"
#include "game/ge_param.h"

YORV_REGISTER_GAME_CLASS(tGameIniTable)
YORV_REGISTER_GAME_CLASS(TGameConstants)

tGameIniTable* GameIniTable()
{
    return dynamic_cast<tGameIniTable*>(GetRootList("ini"));
}

void tGameIniTable::Load() {}

std::string tGameIniTable::Text(const std::string& key)
{
    TBaseGameObject* node = Find(key);
    return node ? node->stringValue() : std::string();
}

void tGameIniTable::ApplyCommandLine(const std::vector<std::string>& args)
{
    // Any number of pairs; a trailing name without a value is ignored.
    for (size_t i = 0; i + 1 < args.size(); i += 2) {
        const std::string& key = args[i];
        TBaseGameObject* node = Find(key);
        if (!node) {
            auto* param = new TGameObjectStringParam();
            param->Create(key, this);
            node = param;
        }
        // A key given twice keeps the value from before the run.
        bool known = false;
        for (const auto& o : Overrides_) known = known || o.Key == key;
        if (!known) Overrides_.push_back({key, node->stringValue()});
        node->stringUpdate(args[i + 1]);
    }
}

void tGameIniTable::Save()
{
    int32_t autoSave = 0;
    if (iniVars.Exists("autoSaveIni")) {
        TVariant v;
        iniVars.Get("autoSaveIni", v);
        if (const int32_t* p = std::get_if<int32_t>(&v)) autoSave = *p;
    }
    if (autoSave != 1) return;
    for (const auto& o : Overrides_)
        if (TBaseGameObject* node = Find(o.Key)) node->stringUpdate(o.Previous);
}
