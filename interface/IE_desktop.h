#pragma once
// The desktop (global DeskTop): the root of the interface and its entry
// point from the rest of the program.
// - the interface mode, pause, strobe, the switches the core reads and sets
//   (camera rotation, 3D scene off, ready, standalone drawing);
// - every key, mouse and joystick event from the input device manager:
//   modifier flags, the cheat-code hook, the intercept-hot-key mode, double
//   clicks;
// - its own frames while it draws standalone (loading screens);
// - the root of the node tree: ticks, rebuilds and draws it, offers it the
//   input, finds controls by name through the name cache, dumps it.
// - the text layer (made here, flushed at the end of each draw) and its
//   overlays: frame rate, version, strobe seconds;
// - the HUD: the controls bound by name at Upload, held by handle id and
//   looked up at each use (a deleted control reads as missing), and the
//   gun controller, status engine and command panel it ticks in flight;
// - video playback into the control "VideoPlayer"; the loading bar.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "interface/IE_GunController.h"
#include "interface/IE_LabelNode.h"
#include "interface/IE_StatusEngine.h"

class TMap;
class TVarFOV;
class TRadar;
class TIndicator;
class TGameTimer;
class TAHLayer;
class TCommandPanel;

// Interface modes (DesktopMode).
enum : uint8_t {
    IMGAME = 1,
    IMSHELL = 2,
    IMSHELLOVERCINEMA = 3,
    IMBLACK = 4,
    IMLOADING = 5,
    IMCINEMA = 6,
    IMCUTSCENE = 7,
    IMSPACE = 8,
    IMHIDEINTERFACE = 9,
};

// ModifierFlags bits.
enum : uint8_t {
    MOD_RCTRL = 0x01,
    MOD_RALT = 0x02,
    MOD_RSHIFT = 0x04,
    MOD_LCTRL = 0x08,
    MOD_LALT = 0x10,
    MOD_LSHIFT = 0x20,
    MOD_SHIFT = 0x40,  // either shift
};

// What the desktop drives outside the interface. The core points these at the
// root render unit "3DEngine" and the game camera when it makes the desktop;
// an empty one does nothing.
struct TDesktopLinks {
    std::function<void(float r, float g, float b, float a)> ClearTarget;
    std::function<void(float z)> ClearZBuffer;
    std::function<void()> BeginScene;
    std::function<void()> EndScene;
    std::function<void()> Present;
    std::function<void()> RequestScreenshot;         // taken after the next present
    std::function<void(int32_t, int32_t)> CameraSetMouseButtons;
    std::function<void(float)> CameraZoom;
};

class TDeskTop : public TMegaButton {
public:
    TDeskTop() = default;
    const char* ClassName() const override { return "TDeskTop"; }
    using TSimpleNode::GetChild;

    // The node "desktop" over the 1024 x 768 interface screen; hands the
    // console its line wrapping and the render layer the pause flag; makes
    // the gun controller, the status engine and a command panel.
    void Create();
    // Once the scripts have built the interface and "new.cfg" is loaded:
    // binds the HUD controls (a missing or mistyped one ends the program),
    // then "maxlag" into the interface tools, the version text, "fps".
    void Upload();
    // The whole tree, hidden nodes too.
    void RebuildAll();
    // Per frame, in this order; dt in whole ms. The tree never sees a step
    // above 100 ms.
    void Tick(int32_t dt);
    void RebuildVisible();
    void Draw();
    // One frame of its own now (loading screens).
    void DrawStandalone();

    // From the input device manager. code: a DirectInput scan code, 1000 + i
    // for joystick button i, 1032..1035 for the slider steps.
    void OnKey(int32_t code, bool down);
    // button: 0 left, 1 right, 2 middle.
    void OnMouseButton(int32_t button, bool down);
    void OnMouseMove(int32_t dx, int32_t dy);
    void OnMouseWheel(int32_t delta);

    void SetMode(uint8_t mode) { DesktopMode = mode; }
    void SetMouseRotate(bool on);
    void SetPause(bool on);
    void SetStrobo(bool on);
    void SetShowFPS(bool on) { ShowFPS = on; }
    bool GetShowFPS() const { return ShowFPS; }
    // The ONUPDATELOADINGBAR text and a frame of its own, in the shell and
    // loading modes (the main loop is blocked meanwhile).
    void UpdateLoadingBar();
    // DESKTOP PLAYVIDEO and STOPVIDEO. script: the end-of-video Lua text,
    // or "LOOP".
    void PlayVideo(const std::string& file, const std::string& script);
    void StopVideo();

    bool SetProperty(const std::string& key, const std::string& value) override;
    bool GetProperty(const std::string& key, std::string& value) override;

    // The bound HUD controls; nullptr when missing or deleted since.
    TMap* Map() const;
    TVarFOV* FOVVariator() const;
    TRadar* Radar() const;
    TIndicator* IndicatorArray() const;
    TGameTimer* CountdownTimer() const;
    TGameTimer* GameTimer() const;
    TAHLayer* SpaceAH() const;
    TCommandPanel* CommandPanel() const;

    // A control by name: the name cache first, then the tree (a hit enters
    // the cache). Missing: nullptr; with report on, notFound and a report
    // after the tree dump.
    TSimpleNode* GetChild(bool& notFound, const std::string& name, bool report);
    // The file "DesktopTree_" flag "_" hhnnss ".txt" in the current folder:
    // the tree as addControl lines under the dump filter.
    void WriteTree(const std::string& flag);

    // The desktop's own step of the tree tick: the double-click window and
    // the strobe (its own ONTICK, fades and blinking never run).
    void NodeTick(int32_t dt) override;

    TDesktopLinks Links;

    std::unique_ptr<TGunController> GunController;
    std::unique_ptr<TStatusEngine> StatusEngine;

    bool ShowFPS = false;
    bool InterceptHotKey = false;
    std::string OnInterceptHotKey;  // Lua function name, called with the combination
    std::string OnUpdateLoadingBar;
    bool Strobe = false;
    int32_t StrobeCountdown = 1000;  // ms
    bool StrobeRunning = false;
    int32_t StrobeSeconds = 0;
    int32_t DoubleClickWindow = 0;   // ms left for a second left press
    bool DoubleClick = false;        // the current left press is a double click
    uint8_t DesktopMode = 0;         // IMGAME ... IMHIDEINTERFACE; 0 before the first MODE
    bool Standalone = true;          // draws, begins, ends and presents its own frames
    bool Ready = false;              // drawing enabled (set before beh_Init)
    bool OneShot = false;            // draw one standalone frame now
    bool Paused = false;
    bool SceneOff = false;           // 3D scene not drawn (engine_EnableRender)
    bool MouseRotate = false;        // the mouse turns the view (CAMERA ROTATE)
    int32_t MouseRotateTravel = 0;
    bool SoundOverlay = false;
    // MOD_... bits; a field of its own, so a HOTKEY set on the desktop
    // cannot overwrite the keyboard's state.
    uint8_t ModifierFlags = 0;

protected:
    ~TDeskTop() override;

private:
    void RunLua(const std::string& text);
    // A control of class T by name (report on); its handle id, 0 when
    // missing. A control of another class is a fault that ends the program.
    template <class T>
    uint32_t BindControl(const char* name, bool required);

    uint32_t MapId_ = 0, FOVId_ = 0, RadarId_ = 0, IndicatorsId_ = 0;
    uint32_t CountdownId_ = 0, GameTimerId_ = 0, SpaceAHId_ = 0;
    uint32_t CommandPanelId_ = 0;
    TCommandPanel* OwnPanel_ = nullptr;  // made by Create, freed with the desktop
    // "FPS= ", "Ver= " and "Sec: " into the text layer.
    void DrawOverlays();
    // The 3D play count and the 3D channel's ranking (DEBUG SHOWSOUNDDATA).
    void DrawSoundOverlay();
};

// Made by the core after the graphics device.
extern TDeskTop* DeskTop;
