/*
 * Opens the input devices and, once a frame, turns what they deliver into desktop events. Keyboard
 * and mouse are read as buffered records, the joystick as a state that is compared with the one
 * before. Joystick buttons and sliders become key codes above the keyboard's range, while its axes
 * join the mouse in SendMotion, so both steer by the same path. IE_InitDirectInputDevices has to
 * run first; until then the device pointers are null and the reads do nothing. The key tables at
 * the end turn the same codes into characters and names.
 */
#include "interface/IE_DInput.h"

#include <cmath>
#include <cstdlib>

#include "core/Errors.h"
#include "core/misc.h"
#include "interface/IE_desktop.h"
#include "platform/input.h"
#include "platform/rtl.h"

TInputDeviceManager InputDeviceManager;

namespace {

int32_t Rnd(double v)
{
    return static_cast<int32_t>(rtl::Round(v));
}

// Buttons take 1000 to 1031 and the slider codes follow at 1032 to 1035, so keyboard and joystick
// can share DeskTop->OnKey without their codes meeting.
constexpr int32_t JoyButtonBase = 1000;
constexpr int32_t JoySliderBase = 1032;
constexpr int32_t BackslashKey = 43;
// Repeated acquiring of a lost joystick stops here rather than hang a frame.
constexpr int MaxReacquire = 100;

}  // namespace

// --- Set-up ----------------------------------------------------------------------

void IE_InitDirectInputDevices(TInputDeviceManager* manager, wnd::TWindow* window)
{
    if (!manager) return;
    TInputDeviceManager& m = *manager;
    m.Inversion = false;
    ReportHResult(input::CreateInput(), "Faild IE_InitDirectInputDevices.DirectInputCreate()", "mhl");

    int32_t r = 0;
    m.Keyboard = input::CreateDevice(input::TDeviceKind::Keyboard, r);
    ReportHResult(r, "Faild IE_InitDirectInputDevices.di.CreateDevice(GUID_Keyboard)", "mhl");
    if (m.Keyboard) {
        ReportHResult(input::SetCooperativeLevel(m.Keyboard, window, input::CoopNonExclusive | input::CoopForeground),
                      "Faild IE_InitDirectInputDevices.did_keyboard.SetCooperativeLevel()", "mhl");
        // The same size as the record array in ReadKeyboard, so one read can empty the whole
        // buffer.
        ReportHResult(input::SetBufferSize(m.Keyboard, 16),
                      "Failed IE_InitDirectInputDevices.did_keyboard.SetProperty()", "mhl");
        // Not acquired without the focus: the window's activation asks again.
        input::Acquire(m.Keyboard);
    }

    m.Mouse = input::CreateDevice(input::TDeviceKind::Mouse, r);
    ReportHResult(r, "Faild IE_InitDirectInputDevices.di.CreateDevice(GUID_Mouse)", "mhl");
    if (m.Mouse) {
        ReportHResult(input::SetCooperativeLevel(m.Mouse, window, input::CoopExclusive | input::CoopForeground),
                      "Failed IE_InitDirectInputDevices.did_mouse.SetCooperativeLevel()", "mhl");
        ReportHResult(input::SetBufferSize(m.Mouse, 1024), "Failed IE_InitDirectInputDevices.did_mouse.SetProperty()",
                      "mhl");
        input::Acquire(m.Mouse);
    }

    // A recorded feed (test runs) replaces the player; a line it cannot
    // read ends the run rather than play something else than was asked.
    std::string feedError;
    if (!input::StartFeedFromEnv(feedError)) ReportError(feedError, "mhl");

    m.Joystick.Init(m, window);
}

void TJoystickWrapper::Init(TInputDeviceManager& owner, wnd::TWindow* window)
{
    Window = window;
    const int32_t count = input::JoystickCount();
    for (int32_t i = 0; i < count; ++i) {
        int32_t r = 0;
        input::TDevice* device = input::CreateJoystick(i, r);
        if (!device) {
            // A controller that cannot be opened is passed over and the next one is tried.
            owner.SetGameInt("joystick", 0);
            continue;
        }
        Device = device;
        Present = true;
        ReportHResult(input::SetCooperativeLevel(device, window, input::CoopExclusive | input::CoopForeground),
                      "Failed IE_InitDirectInputDevices.did_Joystick.SetCooperativeLevel()", "mhl");
        // Poll divides the axes by 1000 and counts on this range to get -1 to 1.
        ReportHResult(input::SetAxisRange(device, -1000, 1000), "--2", "mhl");
        owner.SetGameInt("joystick", 0);
        return;  // only the first joystick that could be opened
    }
}

// --- Reading ---------------------------------------------------------------------

void TInputDeviceManager::Update(float dt)
{
    // Only the joystick needs dt below: mouse records already hold a distance, while a held stick
    // gives a speed that has to be multiplied by time.
    input::FeedFrame();
    ReadKeyboard();
    ReadMouse();
    ReadJoystick(dt);
}

void TInputDeviceManager::ReadKeyboard()
{
    if (!Keyboard) return;
    input::TDeviceRecord records[16];
    uint32_t count = 16;
    int32_t r = input::GetDeviceData(Keyboard, records, count);
    if (r == dxerr::DIERR_INPUTLOST) {
        input::Acquire(Keyboard);
        // The call uses count both ways, as room in the array and as records returned, so it is
        // set back to 16 before the second try.
        count = 16;
        r = input::GetDeviceData(Keyboard, records, count);
    }
    // Only negative results are failures. If the retry fails as well, this frame has no key events
    // and the next one tries again.
    if (r < 0) return;
    for (uint32_t i = 0; i < count; ++i)
        if (DeskTop) DeskTop->OnKey(static_cast<int32_t>(records[i].Offset), (records[i].Data & input::KeyDownBit) != 0);
}

// Takes one record at a time until the buffer is empty and sums the motion, so X records of 3, 4
// and -2 reach SendMotion as a single dx of 5. A failed read ends the loop, but what was summed
// before it is still sent.
void TInputDeviceManager::ReadMouse()
{
    if (!Mouse) return;
    int32_t dx = 0, dy = 0, wheel = 0;
    for (;;) {
        input::TDeviceRecord rec;
        uint32_t count = 1;
        int32_t r = input::GetDeviceData(Mouse, &rec, count);
        if (r == dxerr::DIERR_INPUTLOST) {
            input::Acquire(Mouse);
            count = 1;
            r = input::GetDeviceData(Mouse, &rec, count);
        }
        if (r < 0 || count == 0) break;
        switch (rec.Offset) {
        case input::MouseOffsetX: dx += rec.SignedData(); break;
        case input::MouseOffsetY: dy += rec.SignedData(); break;
        case input::MouseOffsetZ: wheel += rec.SignedData(); break;
        case input::MouseOffsetButton0:
        case input::MouseOffsetButton0 + 1:
        case input::MouseOffsetButton0 + 2:
            // Buttons go at once, so they reach the desktop before the motion.
            if (DeskTop)
                DeskTop->OnMouseButton(static_cast<int32_t>(rec.Offset - input::MouseOffsetButton0),
                                       (rec.Data & input::KeyDownBit) != 0);
            break;
        default: break;
        }
    }
    if (dx != 0 || dy != 0) SendMotion(dx, dy);
    if (wheel != 0 && DeskTop) DeskTop->OnMouseWheel(wheel);
}

// Inversion needs both the game setting at 1 and the Inversion flag. With both on and a TimeScale
// of 0.5, a motion of (4, -6) arrives as (2, 3). Desktop and camera get the same rounded numbers.
void TInputDeviceManager::SendMotion(int32_t dx, int32_t dy)
{
    if (GameInt("controllerInversion") == 1 && Inversion) dy = -dy;
    const int32_t x = Rnd(dx * static_cast<double>(TimeScale));
    const int32_t y = Rnd(dy * static_cast<double>(TimeScale));
    if (DeskTop) DeskTop->OnMouseMove(x, y);
    if (Links.CameraMouseMove) Links.CameraMouseMove(x, y);
}

void TJoystickWrapper::Poll(TInputDeviceManager& owner, float dt)
{
    // Written on every call, before the flight checks, so the setting tells whether a joystick is
    // present in menus too.
    owner.SetGameInt("joystick", 0);
    if (!Present) return;
    owner.SetGameInt("joystick", 1);
    if (!DeskTop || DeskTop->Standalone || DeskTop->DesktopMode != IMGAME) return;
    if (!owner.Links.PlayerHasShip || !owner.Links.PlayerHasShip()) return;

    int32_t r = input::Poll(Device);
    if (r < 0) {
        // Init makes no Acquire call, so a joystick not yet acquired is picked up here. The frame
        // is given up either way, and the state is read on a later call once Poll succeeds.
        if (r == input::DIERR_NOTACQUIRED) r = input::Acquire(Device);
        for (int i = 0; r == dxerr::DIERR_INPUTLOST && i < MaxReacquire; ++i) r = input::Acquire(Device);
        return;
    }
    input::TJoyState st;
    if (input::GetJoyState(Device, st) < 0) return;

    const double sensitivity = owner.GameFloat("jSensitivity");
    const double x = st.X / 1000.0, y = st.Y / 1000.0;
    // Multiplying by the absolute value squares the deflection but keeps its sign, which gives
    // fine control near the centre. With st.X = -500, dt = 40 and a sensitivity of 50: -0.25 * 0.4
    // * 50 = -5.
    const int32_t mx = Rnd(std::fabs(x) * x * (dt / 100.0) * sensitivity);
    const int32_t my = Rnd(std::fabs(y) * y * (dt / 100.0) * sensitivity);

    for (int i = 0; i < 32; ++i) {
        // Only changes are sent, so a held button gives one press and, later, one release.
        if (st.Buttons[i] == ButtonStates[i]) continue;
        ButtonStates[i] = st.Buttons[i];
        if (DeskTop) DeskTop->OnKey(JoyButtonBase + i, (st.Buttons[i] & input::KeyDownBit) != 0);
    }

    // A slider sends keys once it is more than 100 away from where it last did. From 0 to 400, n
    // is 300 / 100 = 3 and the inclusive loop sends four press and release pairs of code 1033, one
    // for each 100 moved. A falling value sends the even code, 1032 or 1034.
    for (int s = 0; s < 2; ++s) {
        const int32_t p = SliderValues[s];
        const int32_t c = st.Sliders[s];
        int32_t code = 0, n = 0;
        if (c < p - 100) {
            code = JoySliderBase + 2 * s;
            n = Rnd(std::abs(p - 100 - c) / 100.0);
        } else if (c > p + 100) {
            code = JoySliderBase + 1 + 2 * s;
            n = Rnd(std::abs(p + 100 - c) / 100.0);
        } else {
            continue;  // slow movements add up until they pass 100
        }
        for (int32_t k = 0; k <= n; ++k) {
            if (!DeskTop) break;
            DeskTop->OnKey(code, true);
            DeskTop->OnKey(code, false);
        }
        SliderValues[s] = c;
    }

    // Motion goes last, after the buttons, in the same order as in ReadMouse.
    if (mx != 0 || my != 0) owner.SendMotion(mx, my);
}

void TInputDeviceManager::AcquireMouse(bool flag)
{
    if (!Mouse) return;
    if (flag) input::Acquire(Mouse);
    else input::Unacquire(Mouse);
}

void TInputDeviceManager::AcquireKeyboard(bool flag)
{
    if (!Keyboard) return;
    if (flag) input::Acquire(Keyboard);
    else input::Unacquire(Keyboard);
}

int32_t TInputDeviceManager::GameInt(const std::string& name) const
{
    return Links.GetGameIntSetting ? Links.GetGameIntSetting(name) : 0;
}

// With no link the sensitivity reads 0, and the stick then gives no motion, though its buttons and
// sliders still send keys.
float TInputDeviceManager::GameFloat(const std::string& name) const
{
    return Links.GetGameFloatSetting ? Links.GetGameFloatSetting(name) : 0.0f;
}

void TInputDeviceManager::SetGameInt(const std::string& name, int32_t value) const
{
    if (Links.SetGameIntSetting) Links.SetGameIntSetting(name, value);
}

// --- Key names -------------------------------------------------------------------

char KeyToChar(int32_t code, bool shifted)
{
    // Codes are keyboard scan codes, which run along each row of keys, so a row is a string
    // indexed from its first code: 16 gives q and 25 gives p.
    static const char digitsShifted[] = "!@#$%^&*()";
    if (code >= 2 && code <= 11) {
        const int i = code - 2;  // 2..10 give 1..9, 11 gives 0
        return shifted ? digitsShifted[i] : (i == 9 ? '0' : static_cast<char>('1' + i));
    }
    auto letter = [shifted](char c) { return shifted ? static_cast<char>(c - 'a' + 'A') : c; };
    if (code >= 16 && code <= 25) return letter("qwertyuiop"[code - 16]);
    if (code >= 30 && code <= 38) return letter("asdfghjkl"[code - 30]);
    if (code >= 44 && code <= 50) return letter("zxcvbnm"[code - 44]);
    struct TPair {
        int32_t Code;
        char Plain, Shifted;
    };
    static constexpr TPair pairs[] = {
        {12, '-', '_'}, {13, '=', '+'}, {26, '[', '{'}, {27, ']', '}'}, {39, ';', ':'}, {40, '\'', '"'},
        {41, '`', '~'}, {51, ',', '<'}, {52, '.', '>'}, {53, '/', '?'}, {57, ' ', ' '},
        // Number pad: the same either way.
        {79, '1', '1'}, {80, '2', '2'}, {81, '3', '3'}, {75, '4', '4'}, {76, '5', '5'}, {77, '6', '6'},
        {71, '7', '7'}, {72, '8', '8'}, {73, '9', '9'}, {82, '0', '0'}, {74, '-', '-'}, {78, '+', '+'},
        {55, '*', '*'}, {181, '/', '/'}, {83, '.', '.'}, {179, ',', ','}, {141, '=', '='},
    };
    for (const auto& p : pairs)
        if (p.Code == code) return shifted ? p.Shifted : p.Plain;
    // Code 43, the backslash key, ends here as well; it has a name in GetKeyName but no character.
    return 0;
}

// Names are looked up before characters, so 57 gives SPACE rather than a blank, and 71 gives NP_7
// rather than 7. The shift state matters only for keys without a name: 30 gives a or A. A code
// with neither gives an empty string.
std::string GetKeyName(int32_t code, bool shifted)
{
    if (code >= JoyButtonBase && code < JoyButtonBase + 32)
        return "JOYSTICK_BUTTON" + rtl::IntToStr(code - JoyButtonBase);
    struct TName {
        int32_t Code;
        const char* Name;
    };
    // The last four codes are JoySliderBase + 0 to 3 written out, and have to change along with
    // it.
    static constexpr TName names[] = {
        {1, "ESC"},       {14, "BACKSPACE"}, {15, "TAB"},        {28, "ENTER"},      {41, "~"},
        {43, "\\\\"},     {55, "NP_STAR"},   {57, "SPACE"},      {71, "NP_7"},       {72, "NP_8"},
        {73, "NP_9"},     {74, "NP_MINUS"},  {75, "NP_4"},       {76, "NP_5"},       {77, "NP_6"},
        {78, "NP_PLUS"},  {79, "NP_1"},      {80, "NP_2"},       {81, "NP_3"},       {82, "NP_0"},
        {83, "NP_PERIOD"}, {141, "NP_EQUALS"}, {156, "NP_ENTER"}, {179, "NP_COMMA"}, {181, "NP_SLASH"},
        {199, "HOME"},    {200, "UP"},       {201, "PGUP"},      {203, "LEFT"},      {205, "RIGHT"},
        {207, "END"},     {208, "DOWN"},     {209, "PGDN"},      {210, "INSERT"},    {211, "DELETE"},
        {1032, "JOYSTICK_SLIDER0_UP"},   {1033, "JOYSTICK_SLIDER0_DOWN"},
        {1034, "JOYSTICK_SLIDER1_UP"},   {1035, "JOYSTICK_SLIDER1_DOWN"},
    };
    for (const auto& n : names)
        if (n.Code == code) return n.Name;
    const char c = KeyToChar(code, shifted);
    return c ? std::string(1, c) : std::string();
}

// Differs from GetKeyName only for code 43. Nothing is quoted here: code 40 comes back as a bare
// apostrophe.
std::string KeyNameForLua(int32_t code)
{
    // The two-backslash name was written for pasting inside a literal; our
    // texts are quoted, so Lua gets the one character it stood for.
    if (code == BackslashKey) return "\\";
    return GetKeyName(code, false);
}
