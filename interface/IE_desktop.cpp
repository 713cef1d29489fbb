#include "interface/IE_desktop.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <variant>

#include "core/LuaMachine.h"
#include "core/VarManager.h"
#include "interface/IE_Console.h"
#include "interface/IE_Cursor.h"
#include "interface/IE_DInput.h"
#include "interface/IE_Start.h"
#include "interface/IE_TextLayer.h"
#include "interface/IE_iTools.h"
#include "platform/rtl.h"
#include "render/RE_D3D.h"
#include "render/RE_Scene.h"
#include "sound/SE_SoundEngine.h"

TDeskTop* DeskTop = nullptr;

namespace {

bool DesktopPaused()
{
    return DeskTop && DeskTop->Paused;
}

// Without a graphics device (node tests) there is no text layer: a console
// message is one console line.
std::vector<std::string> OneLine(const std::string& text, int32_t)
{
    if (text.empty()) return {};
    return {text};
}

std::vector<std::string> WrapForConsole(const std::string& text, int32_t width)
{
    std::vector<std::string> lines;
    if (TextLayer) TextLayer->WrapByWidth(text, width, lines);
    return lines;
}

constexpr uint32_t White = 0xFFFFFFFF;
constexpr uint32_t SoundOverlayColour = 0x8FFFFFFF;  // white, alpha 0x8F

int32_t IeInt(const char* name)
{
    const TVariant v = ieVars.Get(name);
    if (const auto* i = std::get_if<int32_t>(&v)) return *i;
    if (const auto* f = std::get_if<float>(&v)) return static_cast<int32_t>(rtl::Round(*f));
    return 0;
}

struct TModifierKey {
    int32_t Code;
    uint8_t Bit;
    const char* Name;
};

constexpr TModifierKey ModifierKeys[] = {
    {29, MOD_LCTRL, "LCTRL"}, {42, MOD_LSHIFT, "LSHIFT"}, {54, MOD_RSHIFT, "RSHIFT"},
    {56, MOD_LALT, "LALT"},   {157, MOD_RCTRL, "RCTRL"},  {184, MOD_RALT, "RALT"},
};

const TModifierKey* FindModifier(int32_t code)
{
    for (const auto& m : ModifierKeys)
        if (m.Code == code) return &m;
    return nullptr;
}

constexpr int32_t PrintScreenKey = 183;

}  // namespace

TDeskTop::~TDeskTop()
{
    if (DeskTop == this) DeskTop = nullptr;
    Console.SetLineWrapper(nullptr);
    delete TextLayer;
    TextLayer = nullptr;
    if (DesktopPauseFlag == &DesktopPaused && !DeskTop) DesktopPauseFlag = nullptr;
}

void TDeskTop::Create()
{
    Name = "desktop";
    Left = 0;
    Top = 0;
    Width = 1024;
    Height = 768;
    StrobeCountdown = 1000;
    DoubleClickWindow = 0;
    DesktopMode = 0;
    Standalone = true;
    Ready = false;
    // The text layer is made with the desktop: from now on console messages
    // are kept, wrapped to the console's width.
    if (d3dd && !TextLayer) {
        TextLayer = new TTextLayer();
        TextLayer->Create(1);
        TextLayer->SetFont(SysColorTable ? SysColorTable->GetColor(2) : White, 11);
        TextLayer->PinWrapFont();
    }
    Console.SetLineWrapper(TextLayer ? TConsole::TLineWrapper(WrapForConsole) : TConsole::TLineWrapper(OneLine));
    DesktopPauseFlag = &DesktopPaused;
}

void TDeskTop::Upload()
{
    // The HUD controls are bound here once the node tree exists.
    if (iTools) {
        iTools->MaxFrameTime = IeInt("maxlag");
        iTools->ReadFileVersion();
    }
    ShowFPS = IeInt("fps") != 0;
}

void TDeskTop::RebuildAll()
{
    RebuildTree(true);
}

void TDeskTop::RebuildVisible()
{
    RebuildTree(false);
}

void TDeskTop::RunLua(const std::string& text)
{
    if (LuaMachine) LuaMachine->RunCommand(text);
}

void TDeskTop::Tick(int32_t dt)
{
    // Nodes never see a step above 100 ms; the console gets the whole frame.
    TickTree(std::min(dt, 100));
    Console.Tick(static_cast<float>(dt));
}

void TDeskTop::NodeTick(int32_t dt)
{
    if (DoubleClickWindow > 0) {
        DoubleClickWindow -= dt;
        if (DoubleClickWindow <= 0) {
            DoubleClickWindow = 0;
            DoubleClick = false;
        }
    }
    if (StrobeRunning && StrobeCountdown > 0) {
        StrobeCountdown -= dt;
        if (StrobeCountdown <= 0) {
            StrobeCountdown = 0;
            SetPause(true);
        }
    }
}

void TDeskTop::Draw()
{
    if (!Ready || !Visible) return;
    const bool ownFrame = Standalone || OneShot;
    if (ownFrame) {
        if (Links.ClearTarget) Links.ClearTarget(0.05f, 0.1f, 0.15f, 0.0f);
        if (Links.ClearZBuffer) Links.ClearZBuffer(1.0f);
        if (Links.BeginScene) Links.BeginScene();
    }
    if (DesktopMode != IMHIDEINTERFACE) {
        if (TextLayer) TextLayer->Clear();
        RenderTree();
        if (TextLayer) {
            if (!Standalone) DrawOverlays();
            TextLayer->Flush();
        }
        RenderCursorLayer();
    }
    if (ownFrame) {
        if (Links.EndScene) Links.EndScene();
        if (Links.Present) Links.Present();
        OneShot = false;
    }
}

void TDeskTop::DrawOverlays()
{
    if (ShowFPS) {
        TextLayer->SetFont(White, 20);
        TextLayer->AddLine(2, 2, 0, false, "FPS= " + rtl::IntToStr(iTools ? iTools->FramesPerSecond : 0));
        TextLayer->SetFont(White, 15);
        TextLayer->AddLine(900, 2, 0, false, "Ver= " + (iTools ? iTools->GetBuildVersion() : std::string()));
        if (SoundOverlay && SoundEngine) DrawSoundOverlay();
    }
    if (Strobe) {
        TextLayer->SetFont(White, 20);
        TextLayer->AddLine(2, 50, 0, false, "Sec: " + rtl::IntToStr(StrobeSeconds));
    }
}

void TDeskTop::DrawSoundOverlay()
{
    TextLayer->SetFont(SoundOverlayColour, 15);
    std::string count;
    SoundEngine->GetPlayCountText(count);
    TextLayer->AddLine(2, 30, 0, false, count);
    std::vector<std::string> listing;
    SoundEngine->Enum(SG_SPACE, listing);
    for (size_t i = 0; i < listing.size(); ++i)
        TextLayer->AddLine(2, 50 + 15 * static_cast<int32_t>(i), 0, false, listing[i]);
}

void TDeskTop::DrawStandalone()
{
    OneShot = true;
    Draw();
}

void TDeskTop::OnKey(int32_t code, bool down)
{
    const TModifierKey* modifier = FindModifier(code);
    if (down) {
        if (code == PrintScreenKey && Links.RequestScreenshot) Links.RequestScreenshot();
        RunLua("iGame.ParseCheatCode(" + LuaQuote(rtl::UpperCase(KeyNameForLua(code))) + ")");
        if (modifier) {
            ModifierFlags |= modifier->Bit;
            RunLua("KeyButton = " + LuaQuote(modifier->Name));
        }
        if (ModifierFlags & (MOD_LSHIFT | MOD_RSHIFT)) ModifierFlags |= MOD_SHIFT;
        if (!InterceptHotKey) DispatchKey(code, false);
    } else {
        if (InterceptHotKey) {
            static constexpr TModifierKey Order[] = {
                {0, MOD_LCTRL, "LCTRL+"}, {0, MOD_RCTRL, "RCTRL+"}, {0, MOD_LSHIFT, "LSHIFT+"},
                {0, MOD_RSHIFT, "RSHIFT+"}, {0, MOD_LALT, "LALT+"},  {0, MOD_RALT, "RALT+"},
            };
            std::string combination;
            for (const auto& m : Order)
                if (ModifierFlags & m.Bit) combination += m.Name;
            combination += rtl::UpperCase(KeyNameForLua(code));
            if (!combination.empty()) {
                if (combination.back() == '+') combination.pop_back();
                if (iTools) iTools->RunHandler(Name, OnInterceptHotKey + "(" + LuaQuote(combination) + ")");
                InterceptHotKey = false;
            }
        } else {
            DispatchKey(code, true);
        }
        if (modifier) {
            ModifierFlags &= static_cast<uint8_t>(~modifier->Bit);
            RunLua("KeyButton = " + LuaQuote("space"));
        }
    }
    if (!(ModifierFlags & (MOD_LSHIFT | MOD_RSHIFT))) ModifierFlags &= static_cast<uint8_t>(~MOD_SHIFT);
}

void TDeskTop::OnMouseButton(int32_t button, bool down)
{
    if (button == 0 && down) {
        DoubleClick = DoubleClickWindow > 0;
        DoubleClickWindow = 250;
    }
    const TNodePoint at = ICursor().GetScreenPos();
    DispatchMouseButton(at.X, at.Y, !down, button);
}

void TDeskTop::OnMouseMove(int32_t, int32_t)
{
    // The cursor, the ship controller and the node tree take motion once
    // they exist.
}

void TDeskTop::OnMouseWheel(int32_t delta)
{
    DispatchWheel(delta);
    if ((ModifierFlags & MOD_LALT) && Links.CameraZoom) Links.CameraZoom(static_cast<float>(delta / 120 * 1000));
}

void TDeskTop::SetMouseRotate(bool on)
{
    if (MouseRotate == on) return;
    MouseRotate = on;
    MouseRotateTravel = 0;
    if (!on && Links.CameraSetMouseButtons) Links.CameraSetMouseButtons(0, 0);
}

void TDeskTop::SetPause(bool on)
{
    if (Paused == on) return;
    Paused = on;
    // The countdown timer and the status engine's moving marker stop with
    // it once they exist.
}

void TDeskTop::SetStrobo(bool on)
{
    if (Strobe == on) return;
    Strobe = on;
    if (on) {
        StrobeRunning = true;
        StrobeCountdown = 1000;
        SetPause(false);
        ++StrobeSeconds;
    } else {
        StrobeRunning = false;
        SetPause(false);
        StrobeSeconds = 0;
    }
}

TSimpleNode* TDeskTop::GetChild(bool& notFound, const std::string& name, bool report)
{
    notFound = false;
    if (iTools)
        if (TSimpleNode* hit = iTools->NameHash.Find(name)) return hit;
    int32_t status = 0;
    TSimpleNode* node = ChildByName(status, name, report);
    if (node) {
        if (iTools) iTools->NameHash.Add(node);
        return node;
    }
    if (report) {
        notFound = true;
        if (iTools) {
            iTools->TreeDumpFilter = 0;
            iTools->ReportFault(
                "TDesktop.GetChild fault: control not found. See file \"[DesktopTree]_All_For_Debug\"... ", 1);
        }
    }
    return nullptr;
}

void TDeskTop::WriteTree(const std::string& flag)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%02d%02d%02d", local.tm_hour, local.tm_min, local.tm_sec);
    std::string text = "-- Desktop controls list. WriteFlag = " + flag + "\n";
    int32_t count = 0;
    TSimpleNode::WriteTree(text, 0, count);
    text += "-- Controls counter = " + rtl::IntToStr(count) + "\n";
    // A dump that cannot be written must not hide the fault it goes with.
    std::ofstream out("DesktopTree_" + flag + "_" + stamp + ".txt", std::ios::binary | std::ios::trunc);
    out << text;
}
