#include "interface/IE_iTools.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <variant>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/VarManager.h"
#include "interface/IE_LabelNode.h"
#include "interface/IE_ScriptNode.h"
#include "interface/IE_TextLayer.h"
#include "interface/IE_desktop.h"
#include "platform/rtl.h"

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

// --- Script functions -----------------------------------------------------------

namespace {

// Wrong argument counts end the program, as every interface utility does.
bool CheckCount(lua_State* L, const char* name, int expected)
{
    if (LuaArgCount(L) == expected) return true;
    ReportError(std::string(name) + ": NumElements<>" + rtl::IntToStr(expected), "mhl");
    return false;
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
    if (!std::isfinite(d) || d < std::numeric_limits<int32_t>::min() - 0.5 ||
        d > std::numeric_limits<int32_t>::max() + 0.5)
        throw std::overflow_error("integer overflow");
    return static_cast<int32_t>(rtl::Round(d));
}

}  // namespace

int32_t TiTools::GetLineWidth(const std::u16string& text, float size) const
{
    if (!TextLayer) throw std::runtime_error("no text layer");
    return static_cast<int32_t>(rtl::Round(TextLayer->GetLineWidth(text, size)));
}

int engine_GetLineWidth(lua_State* L)
{
    if (!CheckCount(L, "engine_GetLineWidth", 2)) return 0;
    int32_t width = 0;
    try {
        if (!iTools) throw std::runtime_error("no interface tools");
        // Script text keeps the fatal decoder: a broken group is a script fault.
        const std::u16string text = DecodeInterfaceText(LuaArgStr(L, 1), true);
        width = iTools->GetLineWidth(text, static_cast<float>(LuaArgNum(L, 2)));
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        ReportError("function engine_GetLineWidth", "mhl");
        return 0;
    }
    LuaPushStr(L, rtl::IntToStr(width));
    return 1;
}

int engine_GetIniParam(lua_State* L)
{
    if (!CheckCount(L, "engine_GetIniParam", 1)) return 0;
    int32_t value = 0;
    try {
        value = VariantToInt(iniVars.Get(LuaArgStr(L, 1)));
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        ReportError("function engine_GetIniParam", "mhl");
        return 0;
    }
    lua_pushnumber(L, value);
    return 1;
}

int engine_SetIniParam(lua_State* L)
{
    if (!CheckCount(L, "engine_SetIniParam", 2)) return 0;
    try {
        // Rounded halves to even, then wrapped into 32 bits like the
        // original's integer store.
        const auto value = static_cast<int32_t>(rtl::Round(LuaArgNum(L, 2)));
        iniVars.Put(LuaArgStr(L, 1), value);
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        ReportError("function engine_SetIniParam", "mhl");
        return 0;
    }
    // No push: Lua takes the last argument as the result.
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
