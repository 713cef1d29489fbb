#pragma once
// Keyboard, mouse and the first joystick, read once a frame and handed to
// the desktop as key, button, motion and wheel events (and to the game
// camera as motion); the names and characters of key codes.
#include <cstdint>
#include <functional>
#include <string>

namespace input {
struct TDevice;
}
namespace wnd {
struct TWindow;
}

// What input reads and drives outside the interface. The core points these
// at the game settings ("ini" table), the player and the game camera; an
// empty one reads 0 / false and does nothing.
struct TInputLinks {
    std::function<int32_t(const std::string&)> GetGameIntSetting;        // "controllerInversion"
    std::function<float(const std::string&)> GetGameFloatSetting;        // "jSensitivity"
    std::function<void(const std::string&, int32_t)> SetGameIntSetting;  // "joystick"
    std::function<bool()> PlayerHasShip;
    std::function<void(int32_t dx, int32_t dy)> CameraMouseMove;
};

class TInputDeviceManager;

// The first joystick that could be opened.
class TJoystickWrapper {
public:
    // Opens the first attached controller that can be opened.
    void Init(TInputDeviceManager& owner, wnd::TWindow* window);
    // dt in ms after the time scale.
    void Poll(TInputDeviceManager& owner, float dt);

    uint8_t ButtonStates[32] = {};   // the last state byte of each button
    int32_t SliderValues[2] = {};    // where the last slider events were sent
    input::TDevice* Device = nullptr;
    wnd::TWindow* Window = nullptr;
    bool Present = false;            // read by the desktop property JOYSTICK
};

class TInputDeviceManager {
public:
    // Keyboard, mouse, then joystick; dt in ms after the time scale.
    void Update(float dt);
    void ReadKeyboard();
    void ReadMouse();
    void ReadJoystick(float dt) { Joystick.Poll(*this, dt); }

    // Acquire (true) or release (false); nothing before the devices exist.
    void AcquireMouse(bool flag);
    void AcquireKeyboard(bool flag);

    // Motion of the mouse or the joystick, times the time scale, to the
    // desktop and the camera; dy turned over when inverted.
    void SendMotion(int32_t dx, int32_t dy);

    int32_t GameInt(const std::string& name) const;
    float GameFloat(const std::string& name) const;
    void SetGameInt(const std::string& name, int32_t value) const;

    input::TDevice* Mouse = nullptr;
    input::TDevice* Keyboard = nullptr;
    TJoystickWrapper Joystick;
    bool Inversion = false;  // desktop property INVERSION
    TInputLinks Links;
};

// Made at module initialisation.
extern TInputDeviceManager InputDeviceManager;

// Creates the keyboard (non-exclusive, foreground, 16 records) and the mouse
// (exclusive, foreground, 1024 records), acquires both, then opens the
// joystick. Failures end the program with "mhl".
void IE_InitDirectInputDevices(TInputDeviceManager* manager, wnd::TWindow* window);

// The name of a key code, as scripts see it in key handlers and hot keys.
// The backslash key is named with two backslashes (the form it takes inside
// a Lua string literal).
std::string GetKeyName(int32_t code, bool shifted);
// The character a key types (US layout), 0 for none.
char KeyToChar(int32_t code, bool shifted);
// The unshifted name as the Lua value it stands for: the backslash key is
// one backslash. Quote it before it goes into Lua text.
std::string KeyNameForLua(int32_t code);
