/*
 * Drives the interface from one root node: input events, per-frame ticks, drawing and pause all
 * pass through here to the node tree and the flight controllers. Create sets up the text layer,
 * the console wrapping and the controllers; Upload, which needs the scripted tree in place, then
 * binds the named controls as handle ids. Input handlers first update shared state such as
 * ModifierFlags, the cursor and the double-click window, then offer the event to the nodes. Draw
 * fills the text layer while the tree renders and flushes it before the cursor. Scripts reach the
 * same state through SetProperty, and control lookups by name go through GetChild and its cache.
 */
#include "interface/IE_desktop.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <stdexcept>
#include <fstream>
#include <variant>

#include "core/CoreServices.h"
#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/VarManager.h"
#include "game/ge_cockpit.h"
#include "game/ge_player.h"
#include "game/ge_settings.h"
#include "interface/IE_Console.h"
#include "interface/IE_Cursor.h"
#include "interface/IE_DInput.h"
#include "interface/IE_Hud.h"
#include "interface/IE_Radar.h"
#include "interface/IE_ShipController.h"
#include "interface/IE_Start.h"
#include "interface/IE_TextLayer.h"
#include "interface/IE_iTools.h"
#include "platform/fs.h"
#include "platform/rtl.h"
#include "render/RE_D3D.h"
#include "render/RE_Scene.h"
#include "sound/SE_SoundEngine.h"

TDeskTop* DeskTop = nullptr;

namespace {

// Handed out by address as DesktopPauseFlag, so it may be called with no desktop and then answers
// false.
bool DesktopPaused()
{
    return DeskTop && DeskTop->Paused;
}

// Without a graphics device (node tests) there is no text layer: a console
// message is one console line.
std::vector<std::string> OneLine(const std::string& text, int32_t)
{
    // An empty message gives no line at all rather than a blank one.
    if (text.empty()) return {};
    return {text};
}

// Tests TextLayer on each call, so without a layer a message yields no lines instead of a crash.
std::vector<std::string> WrapForConsole(const std::string& text, int32_t width)
{
    std::vector<std::string> lines;
    if (TextLayer) TextLayer->WrapByWidth(text, width, lines);
    return lines;
}

constexpr uint32_t White = 0xFFFFFFFF;
constexpr uint32_t SoundOverlayColour = 0x8FFFFFFF;  // white, alpha 0x8F

// Reads an interface variable as an integer. A float is rounded, not cut, so 2.7 gives 3; a
// variable holding text, or no number, reads as 0.
int32_t IeInt(const char* name)
{
    const TVariant v = ieVars.Get(name);
    if (const auto* i = std::get_if<int32_t>(&v)) return *i;
    if (const auto* f = std::get_if<float>(&v)) return static_cast<int32_t>(rtl::Round(*f));
    return 0;
}

// Pairs a key's scan code with its ModifierFlags bit and the name scripts see in KeyButton.
struct TModifierKey {
    int32_t Code;
    uint8_t Bit;
    const char* Name;
};

// DirectInput scan codes. The right-hand Ctrl and Alt are the left ones plus 128: 29 + 128 = 157
// and 56 + 128 = 184. Shift does not follow that pattern, so it is listed by its own two codes.
constexpr TModifierKey ModifierKeys[] = {
    {29, MOD_LCTRL, "LCTRL"}, {42, MOD_LSHIFT, "LSHIFT"}, {54, MOD_RSHIFT, "RSHIFT"},
    {56, MOD_LALT, "LALT"},   {157, MOD_RCTRL, "RCTRL"},  {184, MOD_RALT, "RALT"},
};

// A null result means an ordinary key; OnKey relies on that to leave the flags alone.
const TModifierKey* FindModifier(int32_t code)
{
    for (const auto& m : ModifierKeys)
        if (m.Code == code) return &m;
    return nullptr;
}

constexpr int32_t PrintScreenKey = 183;

// Only the exact text "1" turns subtitles on; with no settings table they are off.
bool SubtitlesOn()
{
    tGameIniTable* ini = GameIniTable();
    return ini && ini->Text("showSubtitles") == "1";
}

// A bound control by handle id: nullptr once freed or released.
template <class T>
T* Bound(uint32_t id)
{
    // Id 0 stands for a control that was not bound. A node already in the destroy list counts as
    // gone, although its handle still resolves.
    T* node = id ? FindObjectByHandleAs<T>(id) : nullptr;
    return node && !node->InDestroyList() ? node : nullptr;
}

// The mouse speeds the cursor up away from the screen centre in flight.
float GameCursorFactor(int32_t distance)
{
    // The ramp meets both flat parts without a jump: 100 gives 1.5, 200 gives 1.5 + 100 * 1.5 /
    // 200 = 2.25, and 300 gives 3.0.
    if (distance < 100) return 1.5f;
    if (distance >= 300) return 3.0f;
    return 1.5f + static_cast<float>(distance - 100) * 1.5f / 200.0f;
}

constexpr int32_t MouseRotateStart = 20;  // travel before the mouse turns the view

}  // namespace

TDeskTop::~TDeskTop()
{
    // Comes before the pause flag test below, which must see whether another desktop still holds
    // the global.
    if (DeskTop == this) DeskTop = nullptr;
    Console.SetLineWrapper(nullptr);
    delete TextLayer;
    // WrapForConsole and Draw test this pointer, so it must not keep the deleted address.
    TextLayer = nullptr;
    // The flag is withdrawn only if it is still ours and no desktop is left to answer for it.
    if (DesktopPauseFlag == &DesktopPaused && !DeskTop) DesktopPauseFlag = nullptr;
    if (OwnPanel_) OwnPanel_->Free();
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
    // Without a text layer there is no font to measure with, so OneLine ignores the width it is
    // given.
    Console.SetLineWrapper(TextLayer ? TConsole::TLineWrapper(WrapForConsole) : TConsole::TLineWrapper(OneLine));
    DesktopPauseFlag = &DesktopPaused;
    GunController = std::make_unique<TGunController>();
    StatusEngine = std::make_unique<TStatusEngine>();
    if (!OwnPanel_) {
        OwnPanel_ = new TCommandPanel();
        OwnPanel_->Name = "CommandPanel";
    }
    // Until Upload rebinds this id, CommandPanel() returns the panel made here.
    CommandPanelId_ = OwnPanel_->Handle();
}

// Finds a control by name, checks its class and returns a handle rather than a pointer, since a
// script may delete the node later. A wrong class is a fault even when required is false; only
// absence is tolerated then.
template <class T>
uint32_t TDeskTop::BindControl(const char* name, bool required)
{
    int32_t status = 0;
    TSimpleNode* node = ChildByName(status, name, true);
    auto fault = [](const std::string& text) {
        // ReportFault writes the tree dump before the report. Without the tools the same "mh"
        // report goes out with no dump.
        if (iTools) iTools->ReportFault(text, 2);
        else ReportError(text, "mh");
    };
    if (!node) {
        if (required) fault(std::string("TDeskTop.Upload fault: ") + name + " interface control not found");
        return 0;
    }
    // A control of another class would be driven as this one.
    auto* typed = dynamic_cast<T*>(node);
    if (!typed) {
        fault(std::string("TDeskTop.Upload fault: ") + name + " interface control is a " + node->ClassName());
        return 0;
    }
    return typed->Handle();
}

// Each accessor resolves its handle anew, so callers test the result and should not store it
// across frames.
TMap* TDeskTop::Map() const { return Bound<TMap>(MapId_); }
TVarFOV* TDeskTop::FOVVariator() const { return Bound<TVarFOV>(FOVId_); }
TRadar* TDeskTop::Radar() const { return Bound<TRadar>(RadarId_); }
TIndicator* TDeskTop::IndicatorArray() const { return Bound<TIndicator>(IndicatorsId_); }
TGameTimer* TDeskTop::CountdownTimer() const { return Bound<TGameTimer>(CountdownId_); }
TGameTimer* TDeskTop::GameTimer() const { return Bound<TGameTimer>(GameTimerId_); }
TAHLayer* TDeskTop::SpaceAH() const { return Bound<TAHLayer>(SpaceAHId_); }
TCommandPanel* TDeskTop::CommandPanel() const { return Bound<TCommandPanel>(CommandPanelId_); }

// Resolves the named controls once the tree exists. Running it again simply looks the names up
// again and replaces the ids.
void TDeskTop::Upload()
{
    if (GunController) GunController->Bind();
    if (StatusEngine) StatusEngine->Bind();
    // Without the control no panel ticks: the name search has reported it.
    CommandPanelId_ = BindControl<TCommandPanel>("CommandPanel", false);
    if (TCommandPanel* panel = CommandPanel()) panel->Bind();
    SpaceAHId_ = BindControl<TAHLayer>("spaceAH", true);
    if (TAHLayer* layer = SpaceAH()) layer->BindLayers();
    ICursor().Init();
    MapId_ = BindControl<TMap>("Map", true);
    IndicatorsId_ = BindControl<TIndicator>("IndicatorArray", true);
    FOVId_ = BindControl<TVarFOV>("FOVVariator", true);
    RadarId_ = BindControl<TRadar>("Radar", true);
    CountdownId_ = BindControl<TGameTimer>("CountdownTimer", true);
    GameTimerId_ = BindControl<TGameTimer>("GameTimer", true);
    if (iTools) {
        // FrameTiming cuts longer frames to this many milliseconds while FrameTimeCapOn is set.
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
    // Nodes never see a step above 100 ms; the controllers and the console
    // get the whole frame.
    TickTree(std::min(dt, 100));
    // Tested after the tree tick, so a strobe second that runs out in NodeTick stops the flight
    // controllers in the same frame. A 250 ms frame gives the nodes 100 ms but these controllers
    // all 250.
    if (!Paused && (DesktopMode == IMGAME || DesktopMode == IMHIDEINTERFACE)) {
        const auto ms = static_cast<float>(dt);
        if (ShipController) ShipController->MouseTick(ms);
        if (StatusEngine) StatusEngine->Tick(ms);
        if (GunController) GunController->Update();
        if (TCommandPanel* panel = CommandPanel()) panel->Tick(dt);
    }
    Console.Tick(static_cast<float>(dt));
}

void TDeskTop::NodeTick(int32_t dt)
{
    if (DoubleClickWindow > 0) {
        // The window opens at 250 ms on each left press. With 16 ms ticks it closes on the
        // sixteenth (250 - 256 < 0), and DoubleClick stays set until then.
        DoubleClickWindow -= dt;
        if (DoubleClickWindow <= 0) {
            DoubleClickWindow = 0;
            DoubleClick = false;
        }
    }
    // A countdown already at 0 is passed over, so the strobe pauses once per start and does not
    // fight a later SetPause(false).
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
    // In a frame that is not its own the caller has begun the scene and will present it, so the
    // desktop must neither clear nor end it.
    const bool ownFrame = Standalone || OneShot;
    if (ownFrame) {
        if (Links.ClearTarget) Links.ClearTarget(0.05f, 0.1f, 0.15f, 0.0f);
        if (Links.ClearZBuffer) Links.ClearZBuffer(1.0f);
        if (Links.BeginScene) Links.BeginScene();
    }
    // With the interface hidden an own frame is still cleared, begun and presented, only without
    // nodes, text or cursor.
    if (DesktopMode != IMHIDEINTERFACE) {
        // Drops the last frame's lines before the nodes render; anything added from here on is
        // shown by the Flush below.
        if (TextLayer) TextLayer->Clear();
        RenderTree();
        if (TextLayer) {
            if (!Standalone) DrawOverlays();
            TextLayer->Flush();
        }
        // After the text flush, so that the cursor lies on top of the text.
        RenderCursorLayer();
    }
    if (ownFrame) {
        if (Links.EndScene) Links.EndScene();
        if (Links.Present) Links.Present();
        OneShot = false;
    }
}

// Uses TextLayer unchecked; Draw calls it only when there is one.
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

// The caller has already tested both TextLayer and SoundEngine, which are used here without a
// check.
void TDeskTop::DrawSoundOverlay()
{
    TextLayer->SetFont(SoundOverlayColour, 15);
    std::string count;
    SoundEngine->GetPlayCountText(count);
    TextLayer->AddLine(2, 30, 0, false, count);
    std::vector<std::string> listing;
    SoundEngine->Enum(SG_SPACE, listing);
    // Rows are 15 units apart below the count line: the first at y 50, the third at 50 + 15 * 2 =
    // 80.
    for (size_t i = 0; i < listing.size(); ++i)
        TextLayer->AddLine(2, 50 + 15 * static_cast<int32_t>(i), 0, false, listing[i]);
}

void TDeskTop::DrawStandalone()
{
    OneShot = true;
    Draw();
}

// On a press the modifier bit is set before the key is dispatched, and on a release it is cleared
// afterwards, so handlers see the modifier as held in both cases. In intercept mode presses are
// held back from the nodes and the release reports the whole combination.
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
            // Fixes the order of the names whatever order the keys were pressed in. Only Bit and
            // Name are read, so Code is left at 0.
            static constexpr TModifierKey Order[] = {
                {0, MOD_LCTRL, "LCTRL+"}, {0, MOD_RCTRL, "RCTRL+"}, {0, MOD_LSHIFT, "LSHIFT+"},
                {0, MOD_RSHIFT, "RSHIFT+"}, {0, MOD_LALT, "LALT+"},  {0, MOD_RALT, "RALT+"},
            };
            std::string combination;
            for (const auto& m : Order)
                if (ModifierFlags & m.Bit) combination += m.Name;
            // Built while the modifier bits are still set: holding left Ctrl and releasing a key
            // named A gives "LCTRL+A".
            combination += rtl::UpperCase(KeyNameForLua(code));
            // A key without a name and without modifiers gives nothing to report, so interception
            // stays on for the next release.
            if (!combination.empty()) {
                // A '+' is left at the end when the released key has no name of its own.
                if (combination.back() == '+') combination.pop_back();
                if (iTools) iTools->RunHandler(Name, OnInterceptHotKey + "(" + LuaQuote(combination) + ")");
                // Cleared after the handler has run, so one request takes one combination.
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
    // Runs on every key event. With both shifts held, releasing one leaves the other's bit and so
    // keeps MOD_SHIFT.
    if (!(ModifierFlags & (MOD_LSHIFT | MOD_RSHIFT))) ModifierFlags &= static_cast<uint8_t>(~MOD_SHIFT);
}

void TDeskTop::OnMouseButton(int32_t button, bool down)
{
    if (button == 0 && down) {
        // Must read the window before it is reopened below. As each press reopens it, a third
        // quick press is a double click as well.
        DoubleClick = DoubleClickWindow > 0;
        DoubleClickWindow = 250;
    }
    const TNodePoint at = ICursor().GetScreenPos();
    DispatchMouseButton(at.X, at.Y, !down, button);
}

// Moves the cursor by scaled motion and then offers the new position to the nodes. In flight the
// ship controller takes the raw counts, before the speed factor and the screen scale.
void TDeskTop::OnMouseMove(int32_t dx, int32_t dy)
{
    TICursor& cursor = ICursor();
    const bool game = DesktopMode == IMGAME;
    float k = 1.5f;
    if (game) {
        if (ShipController) ShipController->AddMouseMotion(dx, dy);
        if (StatusEngine) StatusEngine->ResetMovingMarker();
        // Taken from the position before this move, so the factor does not depend on the step
        // being scaled.
        k = GameCursorFactor(cursor.DistanceToCentre());
    }
    const float mx = k * static_cast<float>(dx) * ScreenScaleX;
    const float my = k * static_cast<float>(dy) * ScreenScaleY;
    cursor.MoveBy(mx, my);
    const double length = std::sqrt(static_cast<double>(mx) * mx + static_cast<double>(my) * my);
    if (game) {
        CursorSequencer().Update(cursor.GetX(), cursor.GetY());
        cursor.SetIndex(1);
    }
    if (MouseRotate) {
        TPlayer* player = GamePlayer();
        auto* cockpit = player ? dynamic_cast<TGameCockpitComponent*>(player->Find("cockpit")) : nullptr;
        if (cockpit && ShipController)
            cockpit->Look(0.3f * ShipController->GetHorizontal(), 0.3f * ShipController->GetVertical());
        // A short drag still acts as a normal cursor move. With steps of length 15 the travel goes
        // 0, 15, 30; the third move finds it above 20 and starts turning the view.
        if (MouseRotateTravel <= MouseRotateStart) {
            MouseRotateTravel = static_cast<int32_t>(rtl::Round(MouseRotateTravel + length));
        } else {
            cursor.Hide();
            if (Links.CameraSetMouseButtons) Links.CameraSetMouseButtons(0, 1);
            // While the view turns, the nodes get no mouse moves.
            return;
        }
    }
    const TNodePoint at = cursor.GetScreenPos();
    DispatchMouseMove(at.X, at.Y);
}

void TDeskTop::OnMouseWheel(int32_t delta)
{
    DispatchWheel(delta);
    // The integer division comes first: a delta of 240 gives 2000, and one below a full notch,
    // such as 60, gives 0. The nodes get the wheel either way.
    if ((ModifierFlags & MOD_LALT) && Links.CameraZoom) Links.CameraZoom(static_cast<float>(delta / 120 * 1000));
}

void TDeskTop::SetMouseRotate(bool on)
{
    if (MouseRotate == on) return;
    MouseRotate = on;
    // Each rotation has to cover the starting distance again.
    MouseRotateTravel = 0;
    if (!on && Links.CameraSetMouseButtons) Links.CameraSetMouseButtons(0, 0);
}

// Does nothing when the state is unchanged. Otherwise the countdown timer and the moving marker
// stop or resume with the game; a timer that is missing is skipped.
void TDeskTop::SetPause(bool on)
{
    if (Paused == on) return;
    Paused = on;
    if (TGameTimer* timer = CountdownTimer()) timer->Ticked = !on;
    if (StatusEngine) StatusEngine->SetMovingMarkerTicked(!on);
}

void TDeskTop::UpdateLoadingBar()
{
    if (DesktopMode != IMSHELL && DesktopMode != IMLOADING) return;
    // The script runs first so that the frame drawn next shows its changes.
    RunLua(OnUpdateLoadingBar);
    DrawStandalone();
}

// Sets the player up in the order callback, source, subtitles. A failure is reported with the last
// step number, not passed on to the caller.
void TDeskTop::PlayVideo(const std::string& file, const std::string& script)
{
    int step = 0;
    try {
        // With video switched off the end script runs at once, so whatever waits for the clip's
        // end still happens.
        if (IeInt("playvideo") == 0) {
            step = 1;
            RunLua(script);
            return;
        }
        step = 4;
        bool notFound = false;
        auto* video = dynamic_cast<TVideoNode*>(GetChild(notFound, "VideoPlayer", true));
        if (!video) throw std::runtime_error("no video player");
        video->ShipMode = false;
        const bool loop = script == "LOOP";
        video->Loop = loop;
        // Subtitles stop before the caller's script: "Next()" becomes "iSubtitles.Stop() Next()".
        // For a loop the word itself is passed on.
        const std::string endText = loop ? script : "iSubtitles.Stop() " + script;
        step = 1;
        // Set before the source, so the end text is already in place when the file is handed over.
        video->SetCallback(endText);
        step = 2;
        video->SetSource(file);
        step = 3;
        if (SubtitlesOn()) RunLua("iSubtitles.Start(" + LuaQuote(file) + ")");
        step = 4;
        // Back on at the clip's end (the player's end event) or StopVideo.
        if (iTools) iTools->FrameTimeCapOn = false;
    } catch (const EShutdownRequested&) {
        // The shutdown request travels as an exception; the general handler below would swallow it
        // and the program would run on.
        throw;
    } catch (...) {
        ReportError("TDeskTop.PlayVideo: (" + rtl::IntToStr(step) + ")" + file + ", " + script, "mhl");
    }
}

void TDeskTop::StopVideo()
{
    bool notFound = false;
    // The lookup reports, so stopping with no player in the tree writes a tree dump and a fault,
    // then carries on.
    if (auto* video = dynamic_cast<TVideoNode*>(GetChild(notFound, "VideoPlayer", true))) video->SetSource("");
    if (SubtitlesOn()) RunLua("iSubtitles.Stop()");
    if (iTools) iTools->FrameTimeCapOn = true;
}

// Switches are on only for the exact text "1"; other text turns them off. Keys not handled here go
// to TEditNode in upper case, and its result is returned.
bool TDeskTop::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    try {
        if (k == "ONINTERCEPTHOTKEY") OnInterceptHotKey = value;
        else if (k == "INTERCEPTHOTKEY") InterceptHotKey = value == "1";
        else if (k == "ONUPDATELOADINGBAR") OnUpdateLoadingBar = value;
        else if (k == "PAUSE") SetPause(value == "1");
        else if (k == "STROBO") SetStrobo(value == "1");
        else if (k == "FPS") SetShowFPS(value == "1");
        else if (k == "INVERSION") InputDeviceManager.Inversion = value == "1";
        else return TEditNode::SetProperty(k, value);
        return true;
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        ReportError("TDeskTop.SetProperty: property - " + k + ", value - " + value, "m");
        return false;
    }
}

bool TDeskTop::GetProperty(const std::string& key, std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardGetProperty("TDeskTop", *this, k, value, [&] {
        if (k == "JOYSTICK") value = InputDeviceManager.Joystick.Present ? "1" : "0";
        else return TEditNode::GetProperty(k, value);
        return true;
    });
}

// Starting lets the game run for one strobe second, after which NodeTick pauses it. Stopping
// always leaves the game unpaused and resets the count.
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

// Searches the tree only on a cache miss. With report false a miss leaves notFound false, so such
// callers must test the pointer instead.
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
            // Severity 1 reports without ending the program; ReportFault also writes the tree dump
            // the message points to.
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
    // 09:05:07 becomes 090507. Two dumps with the same flag within one second share a name, and
    // the later replaces the earlier.
    std::snprintf(stamp, sizeof stamp, "%02d%02d%02d", local.tm_hour, local.tm_min, local.tm_sec);
    std::string text = "-- Desktop controls list. WriteFlag = " + flag + "\n";
    int32_t count = 0;
    // Qualified because this method hides the base one, which appends the tree to text and adds up
    // count.
    TSimpleNode::WriteTree(text, 0, count);
    text += "-- Controls counter = " + rtl::IntToStr(count) + "\n";
    // A dump that cannot be written must not hide the fault it goes with.
    std::ofstream out(fs::WritePath("DesktopTree_" + flag + "_" + stamp + ".txt"), std::ios::binary | std::ios::trunc);
    out << text;
}
