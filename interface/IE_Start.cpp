/*
 * Sets up the process-wide interface objects, the ten-entry colour table, the links through which
 * the game reaches the HUD, and the functions that scripts may call. InitInterfaceEngine creates
 * the objects and registers the node classes, with the global iTools marking that it has run.
 * IE_LinkHud and IE_RegisterScriptFunctions only store callbacks. The HUD callbacks look up the
 * global objects when they are called, so they may be installed before a desktop exists.
 */
#include "interface/IE_Start.h"

#include <stdexcept>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/eClassManager.h"
#include "game/ge_player.h"
#include "interface/IE_Console.h"
#include "interface/IE_HotKeyNode.h"
#include "interface/IE_Helpers.h"
#include "interface/IE_Hud.h"
#include "interface/IE_LabelNode.h"
#include "interface/IE_Radar.h"
#include "interface/IE_Serv.h"
#include "interface/IE_ShipController.h"
#include "interface/IE_TitleNode.h"
#include "interface/IE_Variator.h"
#include "interface/IE_ViewPortList.h"
#include "interface/IE_desktop.h"
#include "interface/IE_iTools.h"
#include "platform/rtl.h"

TSysColorTable* SysColorTable = nullptr;

namespace {

void CheckIndex(int32_t index)
{
    // GetColor and SetColor index a plain array, so this test is what keeps them inside it.
    // Indices 0 to 9 pass; -1 and 10 throw.
    if (index < 0 || index >= TSysColorTable::Count)
        throw std::out_of_range("colour index out of range: " + rtl::IntToStr(index));
}

}  // namespace

// Entry 0 is fully transparent black; the other nine are opaque, with FF in the top byte.
TSysColorTable::TSysColorTable()
    : Entries_{0x00000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,
               0xFF00FFFF, 0xFFFF00FF, 0xFFFFFFFF, 0xFF000000, 0xFF7F7F7F}
{
}

uint32_t TSysColorTable::GetColor(int32_t index) const
{
    CheckIndex(index);
    return Entries_[index];
}

void TSysColorTable::SetColor(int32_t index, uint32_t argb)
{
    CheckIndex(index);
    Entries_[index] = argb;
}

void TSysColorTable::SetColorValue(int32_t index, const std::string& text)
{
    // The range error comes from CheckIndex inside SetColor, before anything is stored, so a wrong
    // index leaves the table as it was.
    try {
        SetColor(index, ColorFromText(text));
    } catch (const std::out_of_range&) {
        if (iTools) iTools->ReportFault("TSysColorTable.SetColorValue fault - wrong color: " + text, 2);
    }
}

uint32_t ColorFromText(const std::string& text)
{
    // The "$" prefix makes the parser read the digits as hexadecimal. Text that does not parse
    // ends as opaque white instead of an error.
    const auto value = rtl::ParseInt("$" + text);
    if (!value) return 0xFFFFFFFF;
    auto argb = static_cast<uint32_t>(*value);
    // Six digits carry no alpha, so it is filled in: "FF8000" parses to 0x00FF8000 and becomes
    // 0xFFFF8000. The length test keeps an explicit zero alpha: "00FF8000" has eight digits and
    // stays fully transparent.
    if ((argb >> 24) == 0 && text.size() == 6) argb |= 0xFF000000;
    return argb;
}

void InitInterfaceEngine()
{
    // iTools doubles as the "already done" mark. SysColorTable is created without a test of its
    // own and relies on this return, or a second call would replace the table and lose the colours
    // set in it. The viewport list and ship controller are kept if something made them earlier.
    if (iTools) return;
    if (!ViewPortList) ViewPortList = new TViewPortList();
    SysColorTable = new TSysColorTable();
    if (!ShipController) ShipController = new TShipController();
    iTools = new TiTools();
    // The registry gets a factory for the class name, so a node can be created from its name
    // alone.
    ClassManager().RegisterClass({"THotKeyNode", []() -> TEngineObject* { return new THotKeyNode(); }});
    RegisterHudNodeClasses();
    RegisterCounterNodeClasses();
    RegisterRadarClasses();
    RegisterHelperClasses();
    RegisterDrawingNodeClasses();
    RegisterVariatorClasses();
    RegisterTitleNodeClasses();
}

void IE_LinkHud()
{
    // Each lambda captures nothing and tests its global on every call. A desktop or ship
    // controller that is created, replaced or removed later is therefore picked up without linking
    // again.
    TGameHudLinks& links = GameHudLinks();
    links.OnSelectedTargetLost = [](const std::string& destroyer) {
        if (DeskTop && DeskTop->StatusEngine) DeskTop->StatusEngine->OnSelectedTargetLost(destroyer);
    };
    links.ApplyToShip = [](TBaseGameObject*) {
        if (ShipController) ShipController->ApplyToShip();
    };
    links.ConsoleMessage = [](const std::string& text) { Console.AddMessage(text); };
    links.PreloadMesh = [](const std::string& model, const std::string& object, const std::string& kind) {
        if (ViewPortList) ViewPortList->PreloadMesh(model, object, kind);
    };
    links.UpdateLoadingBar = [] {
        if (DeskTop) DeskTop->UpdateLoadingBar();
    };
    links.SetLabelText = [](const std::string& label, const std::string& text) {
        bool notFound = false;
        // A label that is missing or belongs to another class gives null here, and the text is
        // dropped without a report.
        auto* node = DeskTop ? dynamic_cast<TLabelNode*>(DeskTop->GetChild(notFound, label, false)) : nullptr;
        if (node) node->SetText(text);
    };
    // The location loaders reach the desktop's map; before Upload there is
    // none to reach.
    links.BindTacticMap = [] {
        if (TMap* map = DeskTop ? DeskTop->Map() : nullptr) map->BindTacticMap();
    };
    links.SetMinimap = [](const std::string& image, int32_t dx, int32_t dy, float angle, float invScale) {
        if (TMap* map = DeskTop ? DeskTop->Map() : nullptr) map->SetMinimap(image, dx, dy, angle, invScale);
    };
}

namespace {

// Scripts draw the interface once before the first frame (a loading screen).
int FirstTimeInit(lua_State*)
{
    try {
        if (DeskTop) DeskTop->Draw();
    } catch (const EShutdownRequested&) {
        // A shutdown request has to travel on to the caller. This handler must stay ahead of the
        // catch-all, which would otherwise report it as a drawing fault.
        throw;
    } catch (...) {
        ReportError("FirstTimeInit fault", "mhl");
    }
    // Zero tells Lua that no results were pushed.
    return 0;
}

}  // namespace

void IE_RegisterScriptFunctions()
{
    // The string is the name scripts use and may differ from the C++ name: get_hex runs
    // engine_GetNodeHex. Renaming a string breaks the scripts that call it, while renaming the
    // function does not.
    SetEngineFunction("FirstTimeInit", LuaSafe<FirstTimeInit>);
    IE_RegisterViewPortFunctions();
    SetEngineFunction("engine_Serv", LuaSafe<engine_Serv>);
    SetEngineFunction("engine_GetLineWidth", LuaSafe<engine_GetLineWidth>);
    SetEngineFunction("engine_GetIniParam", LuaSafe<engine_GetIniParam>);
    SetEngineFunction("engine_SetIniParam", LuaSafe<engine_SetIniParam>);
    SetEngineFunction("engine_GetDirContent", LuaSafe<engine_GetDirContent>);
    SetEngineFunction("engine_CreateDir", LuaSafe<engine_CreateDir>);
    SetEngineFunction("engine_RemoveDir", LuaSafe<engine_RemoveDir>);
    SetEngineFunction("engine_GetFov", LuaSafe<engine_GetFov>);
    SetEngineFunction("engine_SetFov", LuaSafe<engine_SetFov>);
    SetEngineFunction("engine_GetGeneralVolume", LuaSafe<engine_GetGeneralVolume>);
    SetEngineFunction("engine_SetGeneralVolume", LuaSafe<engine_SetGeneralVolume>);
    SetEngineFunction("engine_AnsiStr2HexString", LuaSafe<engine_AnsiStr2HexString>);
    SetEngineFunction("engine_HexStr2AnsiString", LuaSafe<engine_HexStr2AnsiString>);
    SetEngineFunction("engine_UpperCase", LuaSafe<engine_UpperCase>);
    SetEngineFunction("engine_GetTime", LuaSafe<engine_GetTime>);
    SetEngineFunction("engine_Desktop", LuaSafe<engine_Desktop>);
    SetEngineFunction("get_hex", LuaSafe<engine_GetNodeHex>);
    SetEngineFunction("get_visible", LuaSafe<engine_GetNodeVisible>);
    SetEngineFunction("setfast_visible", LuaSafe<engine_SetFastVisible>);
    SetEngineFunction("getfast_visible", LuaSafe<engine_GetFastVisible>);
    SetEngineFunction("setfast_text", LuaSafe<engine_SetFastText>);
    SetEngineFunction("getfast_text", LuaSafe<engine_GetFastText>);
}
