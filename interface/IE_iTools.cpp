#include "interface/IE_iTools.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <variant>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/Localization.h"
#include "core/VarManager.h"
#include "interface/IE_LabelNode.h"
#include "interface/IE_PolygonNode.h"
#include "interface/IE_ScriptNode.h"
#include "interface/IE_TextLayer.h"
#include "interface/IE_desktop.h"
#include "physics/CA_GameCamera.h"
#include "platform/fs.h"
#include "platform/rtl.h"
#include "render/RE_TextureMan.h"
#include "sound/SE_Core.h"

// The program carries no version resource on this platform; the build may
// give its own text.
#ifndef YORV_FILE_VERSION
#define YORV_FILE_VERSION "1.0.0.0"
#endif

TiTools* iTools = nullptr;

void TiTools::FrameTiming(float& dt)
{
    ++FramesInSecond;
    MsInSecond += dt;
    if (MsInSecond > 1000.0f) {
        FramesPerSecond = static_cast<uint32_t>(FramesInSecond);
        LostMsLastSecond = static_cast<uint32_t>(LostMsInSecond);
        FramesInSecond = 0;
        MsInSecond = 0;
        LostMsInSecond = 0;
    }
    if (FrameTimeCapOn && dt > static_cast<float>(MaxFrameTime)) {
        LostMsInSecond += static_cast<int32_t>(rtl::Round(static_cast<double>(dt) - MaxFrameTime));
        dt = static_cast<float>(MaxFrameTime);
    }
}

void TiTools::RunLua(const std::string& text)
{
    if (LuaMachine) LuaMachine->RunCommand(text);
}

namespace {

// slf := the name, as the statement slf = "name" would set it, in protected
// mode: a failing metamethod of the globals or a full heap cannot take the
// host down.
int SetSlf(lua_State* L)
{
    const auto* name = static_cast<const std::string*>(lua_touserdata(L, 1));
    lua_pushlstring(L, name->data(), name->size());
    lua_setglobal(L, "slf");
    return 0;
}

}  // namespace

void TiTools::RunHandler(const std::string& nodeName, const std::string& text)
{
    CurrentNodeName = nodeName;
    // The name goes in as a value, never as code, and needs no chunk of its
    // own: handlers run for every ticked node every frame.
    if (lua_State* L = LuaMachine ? LuaMachine->State() : nullptr) {
        // One function kept in the registry: a new closure per handler run
        // would be garbage every tick of every node.
        static char key;
        lua_pushlightuserdata(L, &key);
        lua_rawget(L, LUA_REGISTRYINDEX);
        if (!lua_isfunction(L, -1)) {
            lua_pop(L, 1);
            lua_pushcfunction(L, SetSlf);
            lua_pushlightuserdata(L, &key);
            lua_pushvalue(L, -2);
            lua_rawset(L, LUA_REGISTRYINDEX);
        }
        // SetSlf only reads the name.
        lua_pushlightuserdata(L, const_cast<std::string*>(&nodeName));
        if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
    }
    RunLua(text);
}

void TiTools::ReportFault(const std::string& message, int severity)
{
    TreeDumpFilter = 0;
    if (DeskTop) DeskTop->WriteTree("ALL");
    ReportError(message, severity == 2 ? "mh" : "m");
}

void TiTools::OnSoundLog(const std::string& text)
{
    ReportError(text, "");
}

bool TiTools::IsDoubleClick() const
{
    return DeskTop && DeskTop->DoubleClick;
}

uint8_t TiTools::GetShiftState() const
{
    return DeskTop ? DeskTop->ModifierFlags : 0;
}

void TiTools::ReadFileVersion()
{
    VersionText = YORV_FILE_VERSION;
}

// --- The desktop command interpreter -------------------------------------------

namespace {

// The control of that name, or nullptr after the lookup's report and the
// command's fault number.
TSimpleNode* Lookup(TiTools& tools, bool& notFound, const std::string& name, int faultNo)
{
    if (!DeskTop) throw std::runtime_error("no desktop");
    TSimpleNode* node = DeskTop->GetChild(notFound, name, true);
    if (!node) tools.ReportFault("TDesktop.RunScript fault. " + rtl::IntToStr(faultNo), 1);
    return node;
}

TScriptNode& AsScript(TSimpleNode* node)
{
    auto* s = dynamic_cast<TScriptNode*>(node);
    if (!s) throw std::runtime_error("not a script node");
    return *s;
}

void UnknowError(const std::string& first)
{
    ReportError("TiTools.RunScript fault. Unknow error. Script: " + first, "m");
}

}  // namespace

void TiTools::RunScript(bool& notFound, const std::vector<std::string>& t)
{
    notFound = false;
    if (t.empty()) {
        ReportError("TiTools.RunScript fault - incorrect command: ", "m");
        return;
    }
    try {
        const size_t n = t.size();
        if (n == 1) {
            const size_t sep = t[0].find("::");
            if (sep == std::string::npos) {
                if (TSimpleNode* node = Lookup(*this, notFound, CurrentNodeName, 1)) AsScript(node).CallMethod(t[0]);
                return;
            }
            const std::string left = t[0].substr(0, sep), method = t[0].substr(sep + 2);
            if (rtl::UpperCase(left) == "INHERITED") {
                TSimpleNode* node = Lookup(*this, notFound, CurrentNodeName, 2);
                if (!node) return;
                TSimpleNode* pattern = node->GetPattern();
                if (!pattern) throw std::runtime_error("no pattern");
                std::string text;
                pattern->GetProperty(rtl::UpperCase(method), text);
                if (!text.empty()) RunHandler(node->Name, text);
                return;
            }
            if (TSimpleNode* node = Lookup(*this, notFound, left, 3)) AsScript(node).CallMethod(method);
            return;
        }
        if (n == 2 && t[0] != "delete") {
            const size_t sep = t[0].find("::");
            const bool named = sep != std::string::npos;
            TSimpleNode* node = Lookup(*this, notFound, named ? t[0].substr(0, sep) : CurrentNodeName, 4);
            if (node) node->SetProperty(named ? t[0].substr(sep + 2) : t[0], t[1]);
            return;
        }
        if (t[0] == "delete") {
            TSimpleNode* node = Lookup(*this, notFound, t[1], 5);
            if (!node) return;
            // Releasing the root would free the whole interface under the
            // running frame.
            if (node == DeskTop) {
                UnknowError(t[0]);
                return;
            }
            node->Release();
            return;
        }
        if (t[0] == "update") {
            TSimpleNode* node = Lookup(*this, notFound, t[1], 6);
            if (!node) return;
            for (size_t i = 2; i < n; i += 2) {
                // A key without its value: the original read past the tokens.
                if (i + 1 >= n) {
                    UnknowError(t[0]);
                    return;
                }
                node->SetProperty(t[i], t[i + 1]);
            }
            return;
        }
        if (t[0] == "insert") {
            TSimpleNode* parent = Lookup(*this, notFound, t[2], 7);
            if (!parent) return;
            int32_t status = 0;
            if (parent->ChildByName(status, t[1], false)) return;
            // The pattern first: a missing one must not leave a half-made
            // node linked to the parent.
            TSimpleNode* pattern = nullptr;
            if (n > 3 && !t[3].empty()) {
                pattern = Lookup(*this, notFound, t[3], 8);
                if (!pattern) return;
            }
            TSimpleNode* node = MakeNodeOfClass(n > 4 ? t[4] : "TMegaButton");
            if (!node) return;
            node->Parent = parent;
            if (pattern) {
                pattern->Assign(node);
                node->SetPattern(pattern);
            }
            node->Name = t[1];
            parent->AddChild(node, false);
            return;
        }
        ReportError("TiTools.RunScript fault - incorrect command: " + t[0], "m");
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        UnknowError(t[0]);
    }
}

std::string BoolToText(bool b)
{
    return b ? "1" : "0";
}

std::string ZeroPad2(const std::string& s)
{
    return s.size() == 1 ? "0" + s : s;
}

int32_t TiTools::GetLineWidth(const std::u16string& text, float size) const
{
    if (!TextLayer) throw std::runtime_error("no text layer");
    return static_cast<int32_t>(rtl::Round(TextLayer->GetLineWidth(text, size)));
}

uint32_t TiTools::CountTextureBytes()
{
    RepeatedTextureUses = 0;
    std::vector<const ITexture*> seen;
    uint64_t bits = 0;
    // Depth first, a node before its children in child order.
    std::vector<TSimpleNode*> stack;
    if (DeskTop) stack.push_back(DeskTop);
    while (!stack.empty()) {
        TSimpleNode* node = stack.back();
        stack.pop_back();
        if (const auto* image = dynamic_cast<const TImageNode*>(node); image && image->Texture) {
            if (std::find(seen.begin(), seen.end(), image->Texture) == seen.end()) {
                seen.push_back(image->Texture);
                const gfx::TSurfaceDesc& d = image->Texture->GetSurfaceDesc();
                bits += uint64_t{d.Width} * d.Height * 32;
            } else {
                ++RepeatedTextureUses;
            }
        }
        for (auto it = node->Children.rbegin(); it != node->Children.rend(); ++it)
            if (*it) stack.push_back(*it);
    }
    InterfaceTextureCount = static_cast<uint32_t>(seen.size());
    // A 32-bit bit total would wrap at 256 MB of textures: summed wide and
    // held at the field's limit.
    return static_cast<uint32_t>(std::min<uint64_t>(bits / 8, UINT32_MAX));
}

void TiTools::RefreshTextureStats()
{
    InterfaceTextureBytes = CountTextureBytes();
}

std::string TimeOfDayText(const rtl::TTimeOfDay& t)
{
    return ZeroPad2(rtl::IntToStr(t.Hour)) + ZeroPad2(rtl::IntToStr(t.Minute)) + ZeroPad2(rtl::IntToStr(t.Second)) +
           ZeroPad2(rtl::IntToStr(t.Millisecond));
}

std::vector<std::string> DirContent(const std::string& mask)
{
    const std::string path = fs::NormalizeSlashes(mask);
    const size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    if (dir.empty()) dir = "/";
    const std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
    std::vector<std::string> names;
    // A mask that names no file ("dir\\") finds nothing, as a search for it
    // would; the listing's empty mask would list everything.
    if (pattern.empty() || !fs::DirExists(dir)) return names;
    // The listing leaves the folder's own two entries out; a search of the
    // folder met them first.
    for (const char* own : {".", ".."})
        if (fs::MatchMask(own, pattern)) names.emplace_back(own);
    for (const fs::TDirEntry& e : fs::ListDir(dir, pattern)) names.push_back(e.Name);
    return names;
}

// --- Script functions -----------------------------------------------------------

namespace {

// Wrong argument counts end the program, as every interface utility does.
bool CheckCount(lua_State* L, const char* name, int expected)
{
    if (LuaArgCount(L) == expected) return true;
    ReportError(std::string(name) + ": NumElements<>" + rtl::IntToStr(expected), "mhl");
    return false;
}

// Runs body; any fault but the shut-down becomes "function <name>" ("mhl").
// false: the function pushes nothing.
template <class F>
bool Guarded(const char* name, F&& body)
{
    try {
        body();
        return true;
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        ReportError(std::string("function ") + name, "mhl");
        return false;
    }
}

// A number rounded (halves to even) into 32 bits; beyond them a fault, where
// a bare conversion would be undefined.
int32_t RoundToInt32(double d)
{
    // max + 0.5 rounds to the even max + 1, which does not fit either.
    if (!std::isfinite(d) || d < std::numeric_limits<int32_t>::min() - 0.5 ||
        d >= std::numeric_limits<int32_t>::max() + 0.5)
        throw std::overflow_error("integer overflow");
    return static_cast<int32_t>(rtl::Round(d));
}

// A variable's value as an integer, as a variant conversion gives it.
int32_t VariantToInt(const TVariant& v)
{
    if (const auto* i = std::get_if<int32_t>(&v)) return *i;
    double d = 0;
    if (const auto* f = std::get_if<float>(&v)) {
        d = *f;
    } else if (const auto* s = std::get_if<std::string>(&v)) {
        if (auto n = rtl::ParseInt(*s)) return *n;
        auto x = rtl::ParseFloat(*s);
        if (!x) throw std::runtime_error("not a number: " + *s);
        d = *x;
    } else {
        return 0;
    }
    return RoundToInt32(d);
}

TGameCamera& RequireCamera()
{
    if (!GameCamera) throw std::runtime_error("no game camera");
    return *GameCamera;
}

TSoundCore& RequireSoundCore()
{
    if (!SoundCore) throw std::runtime_error("no sound core");
    return *SoundCore;
}

bool IsHexText(const std::string& s)
{
    return !s.empty() && s.front() == '@' && s.back() == '@';
}

// The setters' result: Lua takes the last argument when nothing is pushed.
constexpr int LastArgument = 1;

}  // namespace

int engine_GetLineWidth(lua_State* L)
{
    if (!CheckCount(L, "engine_GetLineWidth", 2)) return 0;
    int32_t width = 0;
    if (!Guarded("engine_GetLineWidth", [&] {
            if (!iTools) throw std::runtime_error("no interface tools");
            // Only a text wrapped in '@' gets the strict decoder (a broken group
            // there is the script's fatal fault); others measure as the layer
            // draws them. Strict on every text ended the game on a plain one
            // with an '@' inside, such as an address.
            const std::string source = LuaArgStr(L, 1);
            const std::u16string text = DecodeInterfaceText(source, IsHexText(source));
            width = iTools->GetLineWidth(text, static_cast<float>(LuaArgNum(L, 2)));
        }))
        return 0;
    LuaPushStr(L, rtl::IntToStr(width));
    return 1;
}

int engine_GetIniParam(lua_State* L)
{
    if (!CheckCount(L, "engine_GetIniParam", 1)) return 0;
    int32_t value = 0;
    if (!Guarded("engine_GetIniParam", [&] { value = VariantToInt(iniVars.Get(LuaArgStr(L, 1))); })) return 0;
    lua_pushnumber(L, value);
    return 1;
}

int engine_SetIniParam(lua_State* L)
{
    if (!CheckCount(L, "engine_SetIniParam", 2)) return 0;
    if (!Guarded("engine_SetIniParam", [&] {
            // Rounded halves to even, then wrapped into 32 bits like the
            // original's integer store.
            const auto value = static_cast<int32_t>(rtl::Round(LuaArgNum(L, 2)));
            iniVars.Put(LuaArgStr(L, 1), value);
        }))
        return 0;
    return LastArgument;
}

int engine_GetDirContent(lua_State* L)
{
    if (!CheckCount(L, "engine_GetDirContent", 1)) return 0;
    std::vector<std::string> names;
    if (!Guarded("engine_GetDirContent", [&] { names = DirContent(LuaArgStr(L, 1)); })) return 0;
    lua_createtable(L, static_cast<int>(names.size()), 0);
    for (size_t i = 0; i < names.size(); ++i) {
        LuaPushStr(L, names[i]);
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}

// A folder that cannot be made or removed stays as it was; the script goes
// on, as the system call's answer was never looked at.
int engine_CreateDir(lua_State* L)
{
    if (!CheckCount(L, "engine_CreateDir", 1)) return 0;
    if (!Guarded("engine_CreateDir", [&] { fs::MakeDir(LuaArgStr(L, 1)); })) return 0;
    return LastArgument;
}

int engine_RemoveDir(lua_State* L)
{
    if (!CheckCount(L, "engine_RemoveDir", 1)) return 0;
    if (!Guarded("engine_RemoveDir", [&] { fs::RemoveDir(LuaArgStr(L, 1)); })) return 0;
    return LastArgument;
}

int engine_GetFov(lua_State* L)
{
    if (!CheckCount(L, "engine_GetFov", 0)) return 0;
    int32_t fov = 0;
    if (!Guarded("engine_GetFov", [&] { fov = RoundToInt32(RequireCamera().GetFOV()); })) return 0;
    lua_pushnumber(L, fov);
    return 1;
}

int engine_SetFov(lua_State* L)
{
    if (!CheckCount(L, "engine_SetFov", 1)) return 0;
    if (!Guarded("engine_SetFov", [&] { RequireCamera().SetFOV(static_cast<float>(LuaArgNum(L, 1))); })) return 0;
    return LastArgument;
}

int engine_GetGeneralVolume(lua_State* L)
{
    if (!CheckCount(L, "engine_GetGeneralVolume", 0)) return 0;
    int32_t percent = 0;
    if (!Guarded("engine_GetGeneralVolume", [&] { percent = RequireSoundCore().GetMasterVolume(); })) return 0;
    lua_pushnumber(L, percent);
    return 1;
}

int engine_SetGeneralVolume(lua_State* L)
{
    if (!CheckCount(L, "engine_SetGeneralVolume", 1)) return 0;
    if (!Guarded("engine_SetGeneralVolume",
                 [&] { RequireSoundCore().SetMasterVolume(RoundToInt32(LuaArgNum(L, 1))); }))
        return 0;
    return LastArgument;
}

namespace {

// A utility of one text argument and one text result.
int TextFunction(lua_State* L, const char* name, std::string (*convert)(const std::string&))
{
    if (!CheckCount(L, name, 1)) return 0;
    std::string text;
    if (!Guarded(name, [&] { text = convert(LuaArgStr(L, 1)); })) return 0;
    LuaPushStr(L, text);
    return 1;
}

std::string AnsiToHex(const std::string& text)
{
    return WideStr2HexString(AnsiToWide(text));
}

// Script text keeps the fatal decoder.
std::string HexToAnsi(const std::string& text)
{
    return WideToAnsi(DecodeInterfaceText(text, true));
}

std::string UpperText(const std::string& text)
{
    if (IsHexText(text)) return WideStr2HexString(rtl::WideUpperCase(DecodeInterfaceText(text, true)));
    return rtl::UpperCase(text);
}

}  // namespace

int engine_AnsiStr2HexString(lua_State* L)
{
    return TextFunction(L, "engine_AnsiStr2HexString", AnsiToHex);
}

int engine_HexStr2AnsiString(lua_State* L)
{
    return TextFunction(L, "engine_HexStr2AnsiString", HexToAnsi);
}

int engine_UpperCase(lua_State* L)
{
    return TextFunction(L, "engine_UpperCase", UpperText);
}

int engine_GetTime(lua_State* L)
{
    if (!CheckCount(L, "engine_GetTime", 0)) return 0;
    std::string text;
    if (!Guarded("engine_GetTime", [&] { text = TimeOfDayText(rtl::LocalTimeOfDay()); })) return 0;
    LuaPushStr(L, text);
    return 1;
}

// --- Script functions over the node tree ------------------------------------------

int engine_Desktop(lua_State* L)
{
    std::vector<std::string> tokens;
    const int n = LuaArgCount(L);
    for (int i = 1; i <= n; ++i) tokens.push_back(LuaArgStr(L, i));
    try {
        if (!iTools) throw std::runtime_error("no interface tools");
        bool notFound = false;
        iTools->RunScript(notFound, tokens);
        if (notFound) {
            std::string text = "engine_Desktop fault: script = ";
            for (const auto& t : tokens) text += " " + t;
            ReportError(text, "m");
        }
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        ReportError("engine_Desktop fault. fucking lua...", "mhl");
    }
    return 0;
}

namespace {

TSensNode* ControlByName(lua_State* L)
{
    bool notFound = false;
    TSimpleNode* node = DeskTop ? DeskTop->GetChild(notFound, LuaArgStr(L, 1), false) : nullptr;
    return node ? node->AsSens() : nullptr;
}

// The live interface node a handle names; a report naming the function
// otherwise, as an address taken on trust would read freed memory.
TSensNode* ControlByHandle(lua_State* L, const char* function)
{
    const std::string text = LuaArgStr(L, 1);
    const auto id = rtl::ParseInt(text);
    TEngineObject* obj = id ? FindObjectByHandle(static_cast<uint32_t>(*id)) : nullptr;
    auto* node = dynamic_cast<TSimpleNode*>(obj);
    TSensNode* sens = node ? node->AsSens() : nullptr;
    if (!sens) ReportError(std::string(function) + ": no live interface node has the handle " + text, "mhl");
    return sens;
}

}  // namespace

int engine_GetNodeHex(lua_State* L)
{
    TSensNode* node = ControlByName(L);
    if (!node) {
        ReportError("fucking engine_InterfaceGetHex fault...", "mhl");
        return 0;
    }
    LuaPushStr(L, "$" + node->GetHex());
    return 1;
}

int engine_GetNodeVisible(lua_State* L)
{
    TSensNode* node = ControlByName(L);
    if (!node) {
        ReportError("fucking engine_InterfaceGetVisible fault...", "mhl");
        return 0;
    }
    lua_pushnumber(L, node->Visible ? 1 : 0);
    return 1;
}

int engine_SetFastVisible(lua_State* L)
{
    TSensNode* node = ControlByHandle(L, "setfast_visible");
    if (!node) return 0;
    node->SetVisible(rtl::Round(LuaArgNum(L, 2)) == 1);
    return 0;
}

// The live label a handle names; a report naming the function otherwise.
static TLabelNode* LabelByHandle(lua_State* L, const char* function)
{
    const std::string text = LuaArgStr(L, 1);
    const auto id = rtl::ParseInt(text);
    auto* label = id ? dynamic_cast<TLabelNode*>(FindObjectByHandle(static_cast<uint32_t>(*id))) : nullptr;
    if (!label) ReportError(std::string(function) + ": no live label node has the handle " + text, "mhl");
    return label;
}

int engine_SetFastText(lua_State* L)
{
    if (TLabelNode* label = LabelByHandle(L, "setfast_text")) label->SetText(LuaArgStr(L, 2));
    return 0;
}

int engine_GetFastText(lua_State* L)
{
    TLabelNode* label = LabelByHandle(L, "getfast_text");
    if (!label) return 0;
    lua_pushlstring(L, label->GetText().data(), label->GetText().size());
    return 1;
}

int engine_GetFastVisible(lua_State* L)
{
    TSensNode* node = ControlByHandle(L, "getfast_visible");
    if (!node) return 0;
    lua_pushnumber(L, node->Visible ? 1 : 0);
    return 1;
}
