#include "game/ge_settings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <typeinfo>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/VarManager.h"
#include "game/ge_param.h"
#include "game/ge_script.h"

YORV_REGISTER_GAME_CLASS(tGameIniTable)
YORV_REGISTER_GAME_CLASS(TGameConstants)

namespace {

enum class TKind { Int, Str, Vec, Float };

struct TIniKey {
    const char* Name;
    TKind Kind;
    const char* Default;  // nullptr: 0 or empty
};

// The mirror's order and the file's: keep it.
const TIniKey IniKeys[] = {
    {"defaultInterface", TKind::Str, nullptr},
    {"curPlayerProfile", TKind::Str, nullptr},
    {"turretsEnabled", TKind::Int, nullptr},
    {"playerProfile", TKind::Str, nullptr},
    {"defPlayerProfile", TKind::Str, nullptr},
    {"showSubtitles", TKind::Int, nullptr},
    {"cutSceneDebug", TKind::Int, nullptr},
    {"showBSpheres", TKind::Str, nullptr},
    {"startLocation", TKind::Str, "system_start_core"},
    {"godmode", TKind::Int, nullptr},
    {"loadGlobalObjects", TKind::Int, nullptr},
    {"useCollision", TKind::Int, nullptr},
    {"poorfx", TKind::Int, nullptr},
    {"detailSoundLog", TKind::Int, nullptr},
    {"maxstars", TKind::Int, nullptr},
    {"maxbigstars", TKind::Int, nullptr},
    {"win_caption", TKind::Str, nullptr},
    {"sound", TKind::Int, nullptr},
    {"profile", TKind::Int, nullptr},
    {"cam_from", TKind::Vec, nullptr},
    {"cam_to", TKind::Vec, nullptr},
    {"cam_ori", TKind::Vec, nullptr},
    {"cam_fov", TKind::Int, nullptr},
    {"cam_angle", TKind::Int, nullptr},
    {"fps", TKind::Int, nullptr},
    {"con_h", TKind::Int, nullptr},
    {"sensitivity", TKind::Int, nullptr},
    {"filter", TKind::Int, nullptr},
    {"dx", TKind::Int, nullptr},
    {"dy", TKind::Int, nullptr},
    {"hardware_acceleration", TKind::Int, nullptr},
    {"debugkeys", TKind::Int, nullptr},
    {"xmode", TKind::Int, nullptr},
    {"path_data", TKind::Str, nullptr},
    {"spts", TKind::Str, nullptr},
    {"sound_log", TKind::Int, nullptr},
    {"nozzlesEnable", TKind::Int, nullptr},
    {"jSensitivity", TKind::Float, nullptr},
    {"controllerInversion", TKind::Int, nullptr},
    {"joystick", TKind::Int, "0"},
};

struct TConstant {
    const char* Name;
    float Default;
};

// Floats, in order; "playerShipMaxAttackers" is the one integer.
const TConstant Constants[] = {
    {"maxOverheatValue", 0.0f},
    {"forsageMaxSpeedCoefficient", 0.0f},
    {"forsageAccselerationTime", 0.0f},
    {"forsageDecelerationTime", 0.0f},
    {"forsageQuakeTime", 0.0f},
    {"forsageQuakeAmplitude", 0.0f},
    {"forsageQuakeFrequency", 0.0f},
    {"lastBoomRangeKoeff", 0.0f},
    {"cockpitMaxLeftAngle", 0.0f},
    {"cockpitMaxRightAngle", 0.0f},
    {"cockpitMaxUpAngle", 0.0f},
    {"cockpitMaxDownAngle", 0.0f},
    {"cockpitVelocity", 0.0f},
    {"playerShipMaxAttackers", 1.0f},
    {"defenceRegimeOverheatCoeff", 0.0f},
    {"defenceRegimeDamageCoeff", 0.0f},
    {"defenceRegimeWeaponOverheatCoeff", 0.0f},
    {"defenceRegimeRegenKoeff", 0.0f},
    {"defenceRegimeStartOverheat", 0.0f},
    {"playerShipDamagedProcent", 50.0f},
    {"collisionDamageCoefficient", 0.0f},
    {"t_limit", 100.0f},
    {"t_mode", 50.0f},
    {"t_force", 5.0f},
    {"t_normalize", 2.0f},
    {"t_damage_crash", 3.0f},
    {"t_damage_enemy", 2.0f},
    {"t_damage_attack", 1.0f},
    {"t_freeze", 5.0f},
    {"t_low_speed_freeze_speed", 0.5f},
    {"t_stealth_speed", 0.5f},
    {"t_stealth_reload", 0.7f},
    {"t_berserker_reload", 1.3f},
    {"t_berserker_attack", 2.0f},
    {"t_berserker_damage", 5.0f},
    {"f_attackMyTargetDelay", 0.0f},
    {"f_attackMyAttackerDelay", 0.0f},
    {"f_rocketShotDelay", 0.0f},
    {"f_guardMeDelay", 0.0f},
    {"f_escapeDelay", 0.0f},
};

int32_t AutoSaveIni()
{
    if (!iniVars.Exists("autoSaveIni")) return 0;
    TVariant v;
    iniVars.Get("autoSaveIni", v);
    if (const int32_t* p = std::get_if<int32_t>(&v)) return *p;
    return 0;
}

void Note(const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    ReportError(message, "");
}

}  // namespace

tGameIniTable* GameIniTable()
{
    thread_local TRootListLink link;
    return LinkedRootList<tGameIniTable>(link, "ini");
}

TGameConstants* GameConstants()
{
    thread_local TRootListLink link;
    return LinkedRootList<TGameConstants>(link, "bal");
}

float GameConstant(const char* name)
{
    TBaseGameObject* bal = GameConstants();
    if (!bal) {
        ReportError(std::string("the game constants are missing: ") + name, "mhl");
        return 0;
    }
    TBaseGameObject* value = bal->Get(name);
    return value ? value->singleValue() : 0.0f;
}

void tGameIniTable::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    for (const TIniKey& k : IniKeys) {
        switch (k.Kind) {
        case TKind::Int: {
            auto* p = NewGameNode<TGameObjectIntParam>(k.Name, this);
            if (k.Default) p->stringUpdate(k.Default);
            break;
        }
        case TKind::Str: {
            auto* p = NewGameNode<TGameObjectStringParam>(k.Name, this);
            if (k.Default) p->SetValue(k.Default);
            break;
        }
        case TKind::Vec: NewGameNode<TGameObjectVectorParam>(k.Name, this); break;
        case TKind::Float: NewGameNode<TGameObjectSubParam>(k.Name, this); break;
        }
    }
}

void TGameConstants::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    for (const TConstant& c : Constants) {
        if (std::string(c.Name) == "playerShipMaxAttackers")
            NewGameNode<TGameObjectIntParam>(c.Name, this)->SetValue(static_cast<int32_t>(c.Default));
        else
            NewGameNode<TGameObjectSubParam>(c.Name, this)->SetValue(c.Default);
    }
}

void tGameIniTable::Load()
{
    // Values kept before the file was read belong to a state the file
    // replaces: putting them back would save the core's setup values and
    // defaults over the player's settings.
    Overrides_.clear();
    // Scripts without a loader have nothing to read the file with; the file
    // then stays unread and is never written over.
    if (!LuaMachine || LuaEvalStr("type(loadData)") != "function") return;
    LoadState_ = TLoadState::Loading;
    // A fatal fault inside leaves the state at Loading: the shut-down that
    // follows must not save a half-read table over the file.
    const std::string call = "loadData(" + LuaQuote(GetPath()) + "," + LuaQuote(FileName) + ")";
    if (RunMirrorChunk(*this, "LoadFromFile", call, "the Lua call " + call)) {
        LoadState_ = TLoadState::Loaded;
        Loaded_ = Values();
        Started_ = false;
        return;
    }
    LoadState_ = TLoadState::Failed;
    Note("tGameIniTable.Load error: " + FileName + " cannot be read; the settings keep their defaults for this run and " +
         FileName + " is not written at shut-down");
}

TBaseGameObject* tGameIniTable::SettingNode(std::string_view key)
{
    // Lengths first: the hot keys are told apart in a compare or two, with
    // no call.
    static constexpr auto kHotKeys = [] {
        std::array<std::string_view, std::size(HotKeys)> keys{};
        for (size_t i = 0; i < keys.size(); ++i) keys[i] = HotKeys[i];
        return keys;
    }();
    size_t hot = 0;
    while (hot < kHotKeys.size() &&
           !(key.size() == kHotKeys[hot].size() && std::memcmp(key.data(), kHotKeys[hot].data(), kHotKeys[hot].size()) == 0))
        ++hot;
    if (hot < kHotKeys.size()) return LinkedChild(HotLinks_[hot], HotKeys[hot]);
    return FindSetting(key);
}

TBaseGameObject* tGameIniTable::FindSetting(std::string_view key)
{
    return Find(std::string(key));
}

std::string tGameIniTable::Text(const std::string& key)
{
    TBaseGameObject* node = SettingNode(key);
    return node ? node->stringValue() : std::string();
}

namespace {

// What IntToStr32 prints, compared.
[[gnu::noinline]] bool PrintedIs(int32_t value, std::string_view text)
{
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value);
    return std::string_view(digits, static_cast<size_t>(end.ptr - digits)) == text;
}

[[gnu::noinline]] bool StringValueIs(TBaseGameObject* node, std::string_view text)
{
    return node->stringValue() == text;
}

}  // namespace

bool tGameIniTable::TextIs(std::string_view key, std::string_view text)
{
    TBaseGameObject* node = SettingNode(key);
    if (!node) return text.empty();
    // Only these exact classes: a derived one may print its value otherwise.
    // Another copy of a class's type record (none in one program) takes the
    // plain path, which answers the same.
    const std::type_info* cls = &typeid(*node);
    if (cls == &typeid(TGameObjectIntParam)) {
        const int32_t value = static_cast<TGameObjectIntParam*>(node)->GetValue();
        // One digit, the settings' usual 0 and 1: printed as itself.
        if (value >= 0 && value <= 9) return text.size() == 1 && text[0] == static_cast<char>('0' + value);
        return PrintedIs(value, text);
    }
    if (cls == &typeid(TGameObjectStringParam)) return static_cast<TGameObjectStringParam*>(node)->GetValue() == text;
    return StringValueIs(node, text);
}

void tGameIniTable::ApplyCommandLine(const std::vector<std::string>& args)
{
    // Any number of pairs: the previous values are kept in a list, not in
    // fixed slots that a fifth pair would run past.
    for (size_t i = 0; i + 1 < args.size(); i += 2) {
        const std::string& key = args[i];
        TBaseGameObject* node = Get(key);
        if (!node) return;
        // Only the first override of a key keeps its value: the restore must
        // bring back the value from before the run, not a one-run value.
        bool known = false;
        for (const auto& o : Overrides_) known = known || o.Key == key;
        if (!known) Overrides_.push_back({key, node->stringValue()});
        node->stringUpdate(args[i + 1]);
    }
}

void tGameIniTable::SetSetting(const std::string& key, const std::string& value)
{
    if (TBaseGameObject* node = Get(key)) node->stringUpdate(value);
}

std::vector<tGameIniTable::TValue> tGameIniTable::Values()
{
    std::vector<TValue> out;
    for (const TIniKey& k : IniKeys) {
        if (k.Kind != TKind::Vec) {
            out.push_back({k.Name, nullptr, {}});
        } else {
            for (const char* part : {"x", "y", "z"}) out.push_back({k.Name, part, {}});
        }
    }
    std::erase_if(out, [this](TValue& v) {
        TBaseGameObject* node = ValueNode(v);
        if (node) v.Text = node->stringValue();
        return node == nullptr;
    });
    return out;
}

TBaseGameObject* tGameIniTable::ValueNode(const TValue& v)
{
    TBaseGameObject* node = Find(v.Key);
    return node && v.Part ? node->Find(v.Part) : node;
}

void tGameIniTable::StartRun()
{
    AtStart_ = Values();
    Started_ = true;
}

void tGameIniTable::Save()
{
    if (AutoSaveIni() != 1) return;
    // A run that ended in its start-up wrote the engine's own start-up
    // values (the default profile as the profile in use) over the player's.
    std::vector<const TValue*> back;
    if (LoadState_ == TLoadState::Loaded) {
        for (const TValue& loaded : Loaded_) {
            TBaseGameObject* node = ValueNode(loaded);
            if (!node) continue;
            const std::string now = node->stringValue();
            if (now == loaded.Text) continue;
            auto atStart = std::find_if(AtStart_.begin(), AtStart_.end(), [&](const TValue& v) {
                return v.Key == loaded.Key && v.Part == loaded.Part;
            });
            if (!Started_ || (atStart != AtStart_.end() && atStart->Text == now)) back.push_back(&loaded);
        }
    }
    for (const auto& o : Overrides_)
        if (TBaseGameObject* node = Find(o.Key)) node->stringUpdate(o.Previous);
    Overrides_.clear();
    if (LoadState_ != TLoadState::Loaded) {
        // A file that was never read (a broken one, or a shut-down before the
        // settings were loaded) would be replaced by defaults.
        Note("tGameIniTable.Save: " + FileName + " was not read at start-up and is left as it is");
        return;
    }
    for (const TValue* v : back)
        if (TBaseGameObject* node = ValueNode(*v)) node->stringUpdate(v->Text);
    SaveToFile(FileName);
}
