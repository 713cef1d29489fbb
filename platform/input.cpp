/*
 * Offers keyboard, mouse and joystick in the manner of DirectInput on top of SDL. Keyboard and
 * mouse events, whether from SDL, from tests or from a recorded feed, end up in Push, which queues
 * them as offset and data records until GetDeviceData takes them. Joysticks have no queue: Poll
 * reads and scales their state, and GetJoyState hands out the copy. All devices live in one static
 * state object without locking, so calls have to come from one thread at a time. Devices accept
 * and return input only after Acquire, unless a feed is on, and FeedFrame must run before the
 * frame's reads.
 */
#include "platform/input.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/input_feed.h"
#include "platform/sdl_lib.h"

namespace input {

YORV_SDL_NAMES

struct TDevice {
    TDeviceKind Kind;
    bool Acquired = false;
    bool Lost = false;        // lost its acquisition; the next read says so
    // Only an exclusive mouse switches SDL to relative motion. The flag is looked at when the
    // device is acquired or released.
    bool Exclusive = false;
    wnd::TWindow* Window = nullptr;
    // CreateDevice sets this for keyboard and mouse. A joystick keeps 0, as it gets no records.
    size_t Capacity = 0;
    std::deque<TDeviceRecord> Buffer;
    // Joystick only.
    SDL_Joystick* Joy = nullptr;
    // Chosen when the joystick is created: its state then comes from FakeRaw and Joy stays null.
    bool Fake = false;
    // The range Poll scales the axes into. The default equals SDL's raw range, so values pass
    // through unchanged until SetAxisRange is called.
    int32_t AxisMin = -32768, AxisMax = 32767;
    // The result of the last successful Poll, already scaled.
    TJoyState State;
};

namespace {

// DirectInput scan codes (the set-1 make codes; 0x80 marks the E0-prefixed
// keys). Only the keys a PC keyboard has are named.
enum : uint32_t {
    // The extra bit tells twin keys apart: Return is 0x1C and the numeric pad's Enter is 0x9C. All
    // values fit in one byte, and 0 is no key, which leaves it free to mean "not mapped".
    DIK_ESCAPE = 0x01, DIK_1 = 0x02, DIK_2 = 0x03, DIK_3 = 0x04, DIK_4 = 0x05, DIK_5 = 0x06,
    DIK_6 = 0x07, DIK_7 = 0x08, DIK_8 = 0x09, DIK_9 = 0x0A, DIK_0 = 0x0B, DIK_MINUS = 0x0C,
    DIK_EQUALS = 0x0D, DIK_BACK = 0x0E, DIK_TAB = 0x0F, DIK_Q = 0x10, DIK_W = 0x11, DIK_E = 0x12,
    DIK_R = 0x13, DIK_T = 0x14, DIK_Y = 0x15, DIK_U = 0x16, DIK_I = 0x17, DIK_O = 0x18, DIK_P = 0x19,
    DIK_LBRACKET = 0x1A, DIK_RBRACKET = 0x1B, DIK_RETURN = 0x1C, DIK_LCONTROL = 0x1D, DIK_A = 0x1E,
    DIK_S = 0x1F, DIK_D = 0x20, DIK_F = 0x21, DIK_G = 0x22, DIK_H = 0x23, DIK_J = 0x24, DIK_K = 0x25,
    DIK_L = 0x26, DIK_SEMICOLON = 0x27, DIK_APOSTROPHE = 0x28, DIK_GRAVE = 0x29, DIK_LSHIFT = 0x2A,
    DIK_BACKSLASH = 0x2B, DIK_Z = 0x2C, DIK_X = 0x2D, DIK_C = 0x2E, DIK_V = 0x2F, DIK_B = 0x30,
    DIK_N = 0x31, DIK_M = 0x32, DIK_COMMA = 0x33, DIK_PERIOD = 0x34, DIK_SLASH = 0x35,
    DIK_RSHIFT = 0x36, DIK_MULTIPLY = 0x37, DIK_LMENU = 0x38, DIK_SPACE = 0x39, DIK_CAPITAL = 0x3A,
    DIK_F1 = 0x3B, DIK_F2 = 0x3C, DIK_F3 = 0x3D, DIK_F4 = 0x3E, DIK_F5 = 0x3F, DIK_F6 = 0x40,
    DIK_F7 = 0x41, DIK_F8 = 0x42, DIK_F9 = 0x43, DIK_F10 = 0x44, DIK_NUMLOCK = 0x45, DIK_SCROLL = 0x46,
    DIK_NUMPAD7 = 0x47, DIK_NUMPAD8 = 0x48, DIK_NUMPAD9 = 0x49, DIK_SUBTRACT = 0x4A,
    DIK_NUMPAD4 = 0x4B, DIK_NUMPAD5 = 0x4C, DIK_NUMPAD6 = 0x4D, DIK_ADD = 0x4E, DIK_NUMPAD1 = 0x4F,
    DIK_NUMPAD2 = 0x50, DIK_NUMPAD3 = 0x51, DIK_NUMPAD0 = 0x52, DIK_DECIMAL = 0x53, DIK_OEM_102 = 0x56,
    DIK_F11 = 0x57, DIK_F12 = 0x58, DIK_F13 = 0x64, DIK_F14 = 0x65, DIK_F15 = 0x66, DIK_KANA = 0x70,
    DIK_ABNT_C1 = 0x73, DIK_CONVERT = 0x79, DIK_NOCONVERT = 0x7B, DIK_YEN = 0x7D,
    DIK_NUMPADEQUALS = 0x8D, DIK_PREVTRACK = 0x90, DIK_NEXTTRACK = 0x99, DIK_NUMPADENTER = 0x9C,
    DIK_RCONTROL = 0x9D, DIK_MUTE = 0xA0, DIK_CALCULATOR = 0xA1, DIK_PLAYPAUSE = 0xA2,
    DIK_MEDIASTOP = 0xA4, DIK_VOLUMEDOWN = 0xAE, DIK_VOLUMEUP = 0xB0, DIK_WEBHOME = 0xB2,
    DIK_NUMPADCOMMA = 0xB3, DIK_DIVIDE = 0xB5, DIK_SYSRQ = 0xB7, DIK_RMENU = 0xB8, DIK_PAUSE = 0xC5,
    DIK_HOME = 0xC7, DIK_UP = 0xC8, DIK_PRIOR = 0xC9, DIK_LEFT = 0xCB, DIK_RIGHT = 0xCD,
    DIK_END = 0xCF, DIK_DOWN = 0xD0, DIK_NEXT = 0xD1, DIK_INSERT = 0xD2, DIK_DELETE = 0xD3,
    DIK_LWIN = 0xDB, DIK_RWIN = 0xDC, DIK_APPS = 0xDD, DIK_POWER = 0xDE, DIK_SLEEP = 0xDF,
    DIK_WEBSEARCH = 0xE5, DIK_WEBFAVORITES = 0xE6, DIK_WEBREFRESH = 0xE7, DIK_WEBSTOP = 0xE8,
    DIK_WEBFORWARD = 0xE9, DIK_WEBBACK = 0xEA, DIK_MYCOMPUTER = 0xEB, DIK_MAIL = 0xEC,
    DIK_MEDIASELECT = 0xED,
};

struct TScanPair {
    SDL_Scancode Sdl;
    uint32_t Dik;
};

// Several SDL keys may share one code, as the two mute keys and the two names for Print Screen do,
// so the table cannot be reversed without choosing. The reader then sees one key where the
// keyboard has two.
constexpr TScanPair ScanTable[] = {
    {SDL_SCANCODE_ESCAPE, DIK_ESCAPE}, {SDL_SCANCODE_1, DIK_1}, {SDL_SCANCODE_2, DIK_2},
    {SDL_SCANCODE_3, DIK_3}, {SDL_SCANCODE_4, DIK_4}, {SDL_SCANCODE_5, DIK_5}, {SDL_SCANCODE_6, DIK_6},
    {SDL_SCANCODE_7, DIK_7}, {SDL_SCANCODE_8, DIK_8}, {SDL_SCANCODE_9, DIK_9}, {SDL_SCANCODE_0, DIK_0},
    {SDL_SCANCODE_MINUS, DIK_MINUS}, {SDL_SCANCODE_EQUALS, DIK_EQUALS},
    {SDL_SCANCODE_BACKSPACE, DIK_BACK}, {SDL_SCANCODE_TAB, DIK_TAB}, {SDL_SCANCODE_Q, DIK_Q},
    {SDL_SCANCODE_W, DIK_W}, {SDL_SCANCODE_E, DIK_E}, {SDL_SCANCODE_R, DIK_R}, {SDL_SCANCODE_T, DIK_T},
    {SDL_SCANCODE_Y, DIK_Y}, {SDL_SCANCODE_U, DIK_U}, {SDL_SCANCODE_I, DIK_I}, {SDL_SCANCODE_O, DIK_O},
    {SDL_SCANCODE_P, DIK_P}, {SDL_SCANCODE_LEFTBRACKET, DIK_LBRACKET},
    {SDL_SCANCODE_RIGHTBRACKET, DIK_RBRACKET}, {SDL_SCANCODE_RETURN, DIK_RETURN},
    {SDL_SCANCODE_LCTRL, DIK_LCONTROL}, {SDL_SCANCODE_A, DIK_A}, {SDL_SCANCODE_S, DIK_S},
    {SDL_SCANCODE_D, DIK_D}, {SDL_SCANCODE_F, DIK_F}, {SDL_SCANCODE_G, DIK_G}, {SDL_SCANCODE_H, DIK_H},
    {SDL_SCANCODE_J, DIK_J}, {SDL_SCANCODE_K, DIK_K}, {SDL_SCANCODE_L, DIK_L},
    {SDL_SCANCODE_SEMICOLON, DIK_SEMICOLON}, {SDL_SCANCODE_APOSTROPHE, DIK_APOSTROPHE},
    {SDL_SCANCODE_GRAVE, DIK_GRAVE}, {SDL_SCANCODE_LSHIFT, DIK_LSHIFT},
    {SDL_SCANCODE_BACKSLASH, DIK_BACKSLASH},
    {SDL_SCANCODE_NONUSHASH, DIK_BACKSLASH},  // the ISO key in the backslash position
    {SDL_SCANCODE_Z, DIK_Z}, {SDL_SCANCODE_X, DIK_X}, {SDL_SCANCODE_C, DIK_C}, {SDL_SCANCODE_V, DIK_V},
    {SDL_SCANCODE_B, DIK_B}, {SDL_SCANCODE_N, DIK_N}, {SDL_SCANCODE_M, DIK_M},
    {SDL_SCANCODE_COMMA, DIK_COMMA}, {SDL_SCANCODE_PERIOD, DIK_PERIOD}, {SDL_SCANCODE_SLASH, DIK_SLASH},
    {SDL_SCANCODE_RSHIFT, DIK_RSHIFT}, {SDL_SCANCODE_KP_MULTIPLY, DIK_MULTIPLY},
    {SDL_SCANCODE_LALT, DIK_LMENU}, {SDL_SCANCODE_SPACE, DIK_SPACE},
    {SDL_SCANCODE_CAPSLOCK, DIK_CAPITAL}, {SDL_SCANCODE_F1, DIK_F1}, {SDL_SCANCODE_F2, DIK_F2},
    {SDL_SCANCODE_F3, DIK_F3}, {SDL_SCANCODE_F4, DIK_F4}, {SDL_SCANCODE_F5, DIK_F5},
    {SDL_SCANCODE_F6, DIK_F6}, {SDL_SCANCODE_F7, DIK_F7}, {SDL_SCANCODE_F8, DIK_F8},
    {SDL_SCANCODE_F9, DIK_F9}, {SDL_SCANCODE_F10, DIK_F10}, {SDL_SCANCODE_NUMLOCKCLEAR, DIK_NUMLOCK},
    {SDL_SCANCODE_SCROLLLOCK, DIK_SCROLL}, {SDL_SCANCODE_KP_7, DIK_NUMPAD7},
    {SDL_SCANCODE_KP_8, DIK_NUMPAD8}, {SDL_SCANCODE_KP_9, DIK_NUMPAD9},
    {SDL_SCANCODE_KP_MINUS, DIK_SUBTRACT}, {SDL_SCANCODE_KP_4, DIK_NUMPAD4},
    {SDL_SCANCODE_KP_5, DIK_NUMPAD5}, {SDL_SCANCODE_KP_6, DIK_NUMPAD6},
    {SDL_SCANCODE_KP_PLUS, DIK_ADD}, {SDL_SCANCODE_KP_1, DIK_NUMPAD1}, {SDL_SCANCODE_KP_2, DIK_NUMPAD2},
    {SDL_SCANCODE_KP_3, DIK_NUMPAD3}, {SDL_SCANCODE_KP_0, DIK_NUMPAD0},
    {SDL_SCANCODE_KP_PERIOD, DIK_DECIMAL}, {SDL_SCANCODE_NONUSBACKSLASH, DIK_OEM_102},
    {SDL_SCANCODE_F11, DIK_F11}, {SDL_SCANCODE_F12, DIK_F12}, {SDL_SCANCODE_F13, DIK_F13},
    {SDL_SCANCODE_F14, DIK_F14}, {SDL_SCANCODE_F15, DIK_F15},
    {SDL_SCANCODE_INTERNATIONAL2, DIK_KANA}, {SDL_SCANCODE_INTERNATIONAL1, DIK_ABNT_C1},
    {SDL_SCANCODE_INTERNATIONAL4, DIK_CONVERT}, {SDL_SCANCODE_INTERNATIONAL5, DIK_NOCONVERT},
    {SDL_SCANCODE_INTERNATIONAL3, DIK_YEN}, {SDL_SCANCODE_KP_EQUALS, DIK_NUMPADEQUALS},
    {SDL_SCANCODE_AUDIOPREV, DIK_PREVTRACK}, {SDL_SCANCODE_AUDIONEXT, DIK_NEXTTRACK},
    {SDL_SCANCODE_KP_ENTER, DIK_NUMPADENTER}, {SDL_SCANCODE_RCTRL, DIK_RCONTROL},
    {SDL_SCANCODE_AUDIOMUTE, DIK_MUTE}, {SDL_SCANCODE_MUTE, DIK_MUTE},
    {SDL_SCANCODE_CALCULATOR, DIK_CALCULATOR}, {SDL_SCANCODE_AUDIOPLAY, DIK_PLAYPAUSE},
    {SDL_SCANCODE_AUDIOSTOP, DIK_MEDIASTOP}, {SDL_SCANCODE_VOLUMEDOWN, DIK_VOLUMEDOWN},
    {SDL_SCANCODE_VOLUMEUP, DIK_VOLUMEUP}, {SDL_SCANCODE_AC_HOME, DIK_WEBHOME},
    {SDL_SCANCODE_KP_COMMA, DIK_NUMPADCOMMA}, {SDL_SCANCODE_KP_DIVIDE, DIK_DIVIDE},
    {SDL_SCANCODE_PRINTSCREEN, DIK_SYSRQ}, {SDL_SCANCODE_SYSREQ, DIK_SYSRQ},
    {SDL_SCANCODE_RALT, DIK_RMENU}, {SDL_SCANCODE_PAUSE, DIK_PAUSE}, {SDL_SCANCODE_HOME, DIK_HOME},
    {SDL_SCANCODE_UP, DIK_UP}, {SDL_SCANCODE_PAGEUP, DIK_PRIOR}, {SDL_SCANCODE_LEFT, DIK_LEFT},
    {SDL_SCANCODE_RIGHT, DIK_RIGHT}, {SDL_SCANCODE_END, DIK_END}, {SDL_SCANCODE_DOWN, DIK_DOWN},
    {SDL_SCANCODE_PAGEDOWN, DIK_NEXT}, {SDL_SCANCODE_INSERT, DIK_INSERT},
    {SDL_SCANCODE_DELETE, DIK_DELETE}, {SDL_SCANCODE_LGUI, DIK_LWIN}, {SDL_SCANCODE_RGUI, DIK_RWIN},
    {SDL_SCANCODE_APPLICATION, DIK_APPS}, {SDL_SCANCODE_POWER, DIK_POWER},
    {SDL_SCANCODE_SLEEP, DIK_SLEEP}, {SDL_SCANCODE_AC_SEARCH, DIK_WEBSEARCH},
    {SDL_SCANCODE_AC_BOOKMARKS, DIK_WEBFAVORITES}, {SDL_SCANCODE_AC_REFRESH, DIK_WEBREFRESH},
    {SDL_SCANCODE_AC_STOP, DIK_WEBSTOP}, {SDL_SCANCODE_AC_FORWARD, DIK_WEBFORWARD},
    {SDL_SCANCODE_AC_BACK, DIK_WEBBACK}, {SDL_SCANCODE_COMPUTER, DIK_MYCOMPUTER},
    {SDL_SCANCODE_MAIL, DIK_MAIL}, {SDL_SCANCODE_MEDIASELECT, DIK_MEDIASELECT},
};

// Every frame's events reach the buffers before the frame reads them, so a
// burst of more records than one read takes waits for the next frame
// instead of being lost.
constexpr size_t MinBufferRecords = 256;

// Key, mouse, button and wheel events become buffered records; the three joystick kinds change the
// fake raw state instead.
enum class TFeedKind { Key, Mouse, Button, Wheel, JoyAxis, JoySlider, JoyButton };

struct TFeedEvent {
    // Counted from 1, the first FeedFrame call after the feed starts.
    int64_t Frame = 0;
    TFeedKind Kind = TFeedKind::Key;
    int32_t A = 0, B = 0;  // code / dx / button / delta / index, then down / dy / value
};

// Owns every device; the pointers handed to callers only borrow them. Replacing the joystick or
// resetting the state frees devices, and pointers to those go stale.
struct TState {
    std::unique_ptr<TDevice> Keyboard, Mouse, Joystick;
    bool FakeJoysticks = false;
    int32_t FakeCount = 0;
    // One raw state shared by all fake joysticks, written by tests and by the feed.
    TJoyState FakeRaw;
    bool JoystickSubsystem = false;  // we started SDL's joystick subsystem
    bool FeedOn = false;
    std::vector<TFeedEvent> Feed;    // sorted by frame, file order kept
    size_t FeedNext = 0;
    int64_t FeedFrameNo = 0;
};

TState& State()
{
    static TState s;
    return s;
}

// A feed stands in for the focus a headless run never gets.
bool Usable(const TDevice* d)
{
    // With a feed on, Acquired no longer matters, so a device that was never acquired still
    // records and reads.
    return d->Acquired || State().FeedOn;
}

void Push(TDevice* d, uint32_t offset, uint32_t data)
{
    // A null device is normal here: events arrive whether or not the program has created a
    // keyboard or a mouse.
    if (!d || !Usable(d)) return;
    // A full buffer drops the newest records, as the device did.
    if (d->Buffer.size() >= d->Capacity) return;
    d->Buffer.push_back({offset, data});
}

void SetRelativeMouse(TDevice* d, bool on)
{
    // Without a running video subsystem there is no cursor to capture, so a headless run gets past
    // this without calling SDL.
    if (!d->Exclusive || !d->Window || SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
}

bool OpenJoystickSubsystem()
{
    TState& s = State();
    // A subsystem already running was started elsewhere, and the flag below stays false for it.
    if (SDL_WasInit(SDL_INIT_JOYSTICK) != 0) return true;
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
    s.JoystickSubsystem = true;
    return true;
}

// Maps -32768 to min and 32767 to max in a straight line and rounds to the nearest: in a range of
// -1000..1000 a raw 16384 gives t = 0.75001 and so 500. The arithmetic is in double so that a wide
// range cannot overflow max - min.
int32_t ScaleAxis(int32_t raw, int32_t min, int32_t max)
{
    raw = std::clamp(raw, -32768, 32767);
    const double t = (static_cast<double>(raw) + 32768.0) / 65535.0;
    return static_cast<int32_t>(std::lround(min + t * (static_cast<double>(max) - min)));
}

// The raw state of the device's controller now (axes -32768..32767,
// buttons 0 or 1).
TJoyState ReadRaw(TDevice* d)
{
    if (d->Fake) return State().FakeRaw;
    TJoyState raw;
    SDL_Joystick* j = d->Joy;
    // Axes the controller lacks keep the values of a fresh TJoyState. The third and fourth axes
    // count as sliders.
    const int axes = SDL_JoystickNumAxes(j);
    if (axes > 0) raw.X = SDL_JoystickGetAxis(j, 0);
    if (axes > 1) raw.Y = SDL_JoystickGetAxis(j, 1);
    if (axes > 2) raw.Sliders[0] = SDL_JoystickGetAxis(j, 2);
    if (axes > 3) raw.Sliders[1] = SDL_JoystickGetAxis(j, 3);
    // Buttons past the 32nd are ignored, matching the 32 that Poll copies.
    const int buttons = std::min(SDL_JoystickNumButtons(j), 32);
    for (int i = 0; i < buttons; ++i) raw.Buttons[i] = SDL_JoystickGetButton(j, i) ? 1 : 0;
    return raw;
}

// The record's offset is the scan code itself. Code 0 is what ScanCodeFromSdl returns for an
// unknown key, so such keys stop here.
void AddKey(uint32_t scanCode, bool down, bool repeat)
{
    // A held key sends no further records, as the keyboard device did.
    if (repeat || scanCode == 0 || scanCode > 0xFF) return;
    Push(State().Keyboard.get(), scanCode, down ? KeyDownBit : 0);
}

// Each axis that moved gets a record of its own, so one diagonal motion takes two places in the
// buffer. Negative steps are stored in two's complement: -3 becomes 0xFFFFFFFD.
void AddMotion(int32_t dx, int32_t dy)
{
    TDevice* m = State().Mouse.get();
    if (dx != 0) Push(m, MouseOffsetX, static_cast<uint32_t>(dx));
    if (dy != 0) Push(m, MouseOffsetY, static_cast<uint32_t>(dy));
}

void AddWheel(int32_t notches)
{
    // A notch counts 120 units, so two notches give 240 and one the other way gives -120.
    if (notches != 0) Push(State().Mouse.get(), MouseOffsetZ, static_cast<uint32_t>(notches * 120));
}

void AddButton(uint32_t button, bool down)
{
    // The number is added to the first button's offset, so anything above 2 would name an offset
    // that is not one of the three buttons.
    if (button > 2) return;
    Push(State().Mouse.get(), MouseOffsetButton0 + button, down ? KeyDownBit : 0);
}

}  // namespace

// Nothing needs opening here: the devices and SDL's joystick subsystem are set up when they are
// first asked for.
int32_t CreateInput()
{
    return dxerr::S_OK;
}

// There is one keyboard and one mouse. Asking again returns the same device with its settings,
// buffer and acquisition as they were. Joysticks are refused because they need an index, which
// CreateJoystick takes.
TDevice* CreateDevice(TDeviceKind kind, int32_t& result)
{
    TState& s = State();
    std::unique_ptr<TDevice>* slot = nullptr;
    switch (kind) {
    case TDeviceKind::Keyboard: slot = &s.Keyboard; break;
    case TDeviceKind::Mouse: slot = &s.Mouse; break;
    case TDeviceKind::Joystick: result = dxerr::E_INVALIDARG; return nullptr;
    }
    if (!*slot) {
        *slot = std::make_unique<TDevice>();
        (*slot)->Kind = kind;
        (*slot)->Capacity = MinBufferRecords;
    }
    result = dxerr::S_OK;
    return slot->get();
}

int32_t JoystickCount()
{
    TState& s = State();
    if (s.FakeJoysticks) return s.FakeCount;
    if (!OpenJoystickSubsystem()) return 0;
    // SDL reports an error as a negative number, which counts as no joysticks.
    return std::max(SDL_NumJoysticks(), 0);
}

TDevice* CreateJoystick(int32_t index, int32_t& result)
{
    TState& s = State();
    // The count also starts SDL's joystick subsystem when needed, so the open further down can
    // rely on it.
    if (index < 0 || index >= JoystickCount()) {
        result = dxerr::DIERR_NOTFOUND;
        return nullptr;
    }
    // Built apart from the shared state, so if SDL cannot open the joystick the former one stays
    // in use.
    auto d = std::make_unique<TDevice>();
    d->Kind = TDeviceKind::Joystick;
    if (s.FakeJoysticks) {
        d->Fake = true;
    } else {
        d->Joy = SDL_JoystickOpen(index);
        if (!d->Joy) {
            result = dxerr::DIERR_NOTFOUND;
            return nullptr;
        }
    }
    // The program holds one joystick at a time. The old handle is closed by hand because TDevice
    // has no destructor for it, and the assignment then frees the old device, so earlier pointers
    // to it must not be used.
    if (s.Joystick && s.Joystick->Joy) SDL_JoystickClose(s.Joystick->Joy);
    s.Joystick = std::move(d);
    result = dxerr::S_OK;
    return s.Joystick.get();
}

// Only notes the window and the mode. A mouse already acquired keeps its present cursor mode, so
// this belongs before Acquire.
int32_t SetCooperativeLevel(TDevice* device, wnd::TWindow* window, uint32_t flags)
{
    if (!device) return dxerr::E_INVALIDARG;
    device->Window = window;
    device->Exclusive = (flags & CoopExclusive) != 0;
    return dxerr::S_OK;
}

int32_t SetBufferSize(TDevice* device, uint32_t records)
{
    if (!device || device->Kind == TDeviceKind::Joystick) return dxerr::E_INVALIDARG;
    // Requests can raise the limit but not bring it under the minimum: 16 gives 256, 1000 gives
    // 1000.
    device->Capacity = std::max<size_t>(records, MinBufferRecords);
    return dxerr::S_OK;
}

int32_t SetAxisRange(TDevice* device, int32_t min, int32_t max)
{
    // An empty or reversed range is refused, which also keeps RawFromRange from dividing by zero.
    if (!device || device->Kind != TDeviceKind::Joystick || min >= max) return dxerr::E_INVALIDARG;
    device->AxisMin = min;
    device->AxisMax = max;
    return dxerr::S_OK;
}

int32_t Acquire(TDevice* device)
{
    if (!device) return dxerr::E_INVALIDARG;
    // Acquiring twice is not an error: the answer tells the caller that nothing changed.
    if (device->Acquired) return dxerr::S_FALSE;
    device->Acquired = true;
    // A loss that no read has reported yet is forgotten once the device is acquired again.
    device->Lost = false;
    if (device->Kind == TDeviceKind::Mouse) SetRelativeMouse(device, true);
    return dxerr::S_OK;
}

int32_t Unacquire(TDevice* device)
{
    if (!device) return dxerr::E_INVALIDARG;
    if (!device->Acquired) return dxerr::S_FALSE;
    device->Acquired = false;
    // Unread records go, so old key presses do not turn up after the next Acquire.
    device->Buffer.clear();
    if (device->Kind == TDeviceKind::Mouse) SetRelativeMouse(device, false);
    return dxerr::S_OK;
}

bool IsAcquired(const TDevice* device)
{
    return device && Usable(device);
}

// On entry count is the room in records, on return the number written. It is cleared before the
// checks, so every error reports zero records.
int32_t GetDeviceData(TDevice* device, TDeviceRecord* records, uint32_t& count)
{
    const uint32_t wanted = count;
    count = 0;
    if (!device || device->Kind == TDeviceKind::Joystick) return dxerr::E_INVALIDARG;
    // The loss is reported once. Without a feed, later reads answer DIERR_NOTACQUIRED until the
    // caller acquires the device again.
    if (device->Lost) {
        device->Lost = false;
        return dxerr::DIERR_INPUTLOST;
    }
    if (!Usable(device)) return DIERR_NOTACQUIRED;
    // Oldest records first. What does not fit stays queued: with 300 waiting and room for 256, the
    // next call gets the other 44.
    while (count < wanted && !device->Buffer.empty()) {
        records[count++] = device->Buffer.front();
        device->Buffer.pop_front();
    }
    return dxerr::S_OK;
}

int32_t Poll(TDevice* device)
{
    if (!device || device->Kind != TDeviceKind::Joystick) return dxerr::E_INVALIDARG;
    if (device->Lost) {
        device->Lost = false;
        return dxerr::DIERR_INPUTLOST;
    }
    if (!Usable(device)) return DIERR_NOTACQUIRED;
    // An unplugged controller is reported right here, so Lost is not set; the caller has to
    // acquire again.
    if (device->Joy && !SDL_JoystickGetAttached(device->Joy)) {
        device->Acquired = false;
        return dxerr::DIERR_INPUTLOST;
    }
    const TJoyState raw = ReadRaw(device);
    TJoyState& st = device->State;
    st.X = ScaleAxis(raw.X, device->AxisMin, device->AxisMax);
    st.Y = ScaleAxis(raw.Y, device->AxisMin, device->AxisMax);
    for (int i = 0; i < 2; ++i) st.Sliders[i] = ScaleAxis(raw.Sliders[i], device->AxisMin, device->AxisMax);
    // Raw buttons are 0 or 1, while callers get the same down bit as in keyboard and mouse
    // records.
    for (int i = 0; i < 32; ++i) st.Buttons[i] = raw.Buttons[i] ? KeyDownBit : 0;
    return dxerr::S_OK;
}

int32_t GetJoyState(TDevice* device, TJoyState& state)
{
    if (!device || device->Kind != TDeviceKind::Joystick) return dxerr::E_INVALIDARG;
    if (!Usable(device)) return DIERR_NOTACQUIRED;
    // Copies what Poll stored and does not touch the hardware, so without a Poll first the state
    // is old or still the initial one.
    state = device->State;
    return dxerr::S_OK;
}

uint32_t ScanCodeFromSdl(int32_t sdlScancode)
{
    for (const auto& p : ScanTable)
        if (static_cast<int32_t>(p.Sdl) == sdlScancode) return p.Dik;
    return 0;
}

void FeedEvent(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Translates the key's position, not its letter, so the keyboard layout does not change
        // the code.
        AddKey(ScanCodeFromSdl(e.key.keysym.scancode), e.type == SDL_KEYDOWN, e.key.repeat != 0);
        break;
    case SDL_MOUSEMOTION:
        AddMotion(e.motion.xrel, e.motion.yrel);
        break;
    case SDL_MOUSEWHEEL: {
        // With flipped (natural) scrolling SDL reverses the sign. Undoing it keeps one turning
        // direction of the wheel on one sign whatever the desktop setting.
        const int32_t y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        AddWheel(y);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        // The device numbers its buttons left, right, middle.
        if (e.button.button == SDL_BUTTON_LEFT) AddButton(0, down);
        else if (e.button.button == SDL_BUTTON_RIGHT) AddButton(1, down);
        else if (e.button.button == SDL_BUTTON_MIDDLE) AddButton(2, down);
        break;
    }
    default:
        break;  // joysticks are polled
    }
}

namespace test {

// Takes the same path as a real key, so the record is kept only if the keyboard exists and is
// acquired or a feed is on.
void InjectKey(uint32_t scanCode, bool down, bool repeat)
{
    AddKey(scanCode, down, repeat);
}

void InjectMouseMotion(int32_t dx, int32_t dy)
{
    AddMotion(dx, dy);
}

void InjectMouseWheel(int32_t notches)
{
    AddWheel(notches);
}

void InjectMouseButton(uint32_t button, bool down)
{
    AddButton(button, down);
}

// Puts a device in the state of one that lost its acquisition: unread records are gone and the
// next read or Poll reports the loss. A device that was never created is left alone.
void InjectLost(TDeviceKind kind)
{
    TState& s = State();
    TDevice* d = kind == TDeviceKind::Keyboard ? s.Keyboard.get()
                 : kind == TDeviceKind::Mouse  ? s.Mouse.get()
                                               : s.Joystick.get();
    if (!d) return;
    d->Acquired = false;
    d->Lost = true;
    d->Buffer.clear();
}

void UseFakeJoysticks(int32_t count)
{
    // Decides what CreateJoystick makes from now on. A joystick that already exists stays real or
    // fake as it was.
    State().FakeJoysticks = true;
    State().FakeCount = std::max(count, 0);
}

void SetFakeJoyState(const TJoyState& raw)
{
    // Expects raw values, which Poll scales later; the state holds until it is set again or a feed
    // event changes it.
    State().FakeRaw = raw;
}

void Reset()
{
    TState& s = State();
    // Closed before the state is replaced, since dropping the device alone would leave SDL's
    // handle open.
    if (s.Joystick && s.Joystick->Joy) SDL_JoystickClose(s.Joystick->Joy);
    // SDL's subsystem keeps running through a reset, so the note that it was started here is
    // carried over.
    const bool subsystem = s.JoystickSubsystem;
    s = TState{};
    s.JoystickSubsystem = subsystem;
}

}  // namespace test

// --- Recorded input ----------------------------------------------------------------

namespace {

// Accepts a token only if all of it is one number: "12x" stops at the x and fails. The empty token
// needs its own test, as strtoll would leave end on the terminator and give 0. The errno variable
// is cleared first because strtoll sets it on overflow but does not reset it.
bool ReadInt(const std::string& token, int64_t& out)
{
    if (token.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(token.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return false;
    out = v;
    return true;
}

bool ReadInRange(const std::string& token, int64_t min, int64_t max, int32_t& out)
{
    int64_t v = 0;
    // The limits are checked in 64 bits before narrowing, so 3000000000 is refused instead of
    // wrapping to a negative value.
    if (!ReadInt(token, v) || v < min || v > max) return false;
    out = static_cast<int32_t>(v);
    return true;
}

bool ReadDown(const std::string& token, int32_t& out)
{
    if (token == "down") out = 1;
    else if (token == "up") out = 0;
    else return false;
    return true;
}

constexpr int64_t Int32Min = -2147483647LL - 1, Int32Max = 2147483647LL;

// One line's event; false when it is not one of the forms.
bool ParseFeedLine(const std::vector<std::string>& t, TFeedEvent& e)
{
    // The shortest form, the wheel, has three words, so reading t[1] and t[2] is in bounds after
    // this. For example "12 key 30 down" gives Frame 12, A 30 and B 1.
    if (t.size() < 3 || !ReadInt(t[0], e.Frame) || e.Frame < 1) return false;
    const std::string& kind = t[1];
    if (kind == "key") {
        e.Kind = TFeedKind::Key;
        return t.size() == 4 && ReadInRange(t[2], 1, 0xFF, e.A) && ReadDown(t[3], e.B);
    }
    if (kind == "mouse") {
        e.Kind = TFeedKind::Mouse;
        return t.size() == 4 && ReadInRange(t[2], Int32Min, Int32Max, e.A) &&
               ReadInRange(t[3], Int32Min, Int32Max, e.B);
    }
    if (kind == "button") {
        e.Kind = TFeedKind::Button;
        return t.size() == 4 && ReadInRange(t[2], 0, 2, e.A) && ReadDown(t[3], e.B);
    }
    if (kind == "wheel") {
        e.Kind = TFeedKind::Wheel;
        return t.size() == 3 && ReadInRange(t[2], Int32Min, Int32Max, e.A);
    }
    // The word count is checked once for all three joystick forms; an unknown third word falls
    // through to false.
    if (kind == "joy" && t.size() == 5) {
        if (t[2] == "axis") {
            e.Kind = TFeedKind::JoyAxis;
            return ReadInRange(t[3], 0, 1, e.A) && ReadInRange(t[4], Int32Min, Int32Max, e.B);
        }
        if (t[2] == "slider") {
            e.Kind = TFeedKind::JoySlider;
            return ReadInRange(t[3], 0, 1, e.A) && ReadInRange(t[4], Int32Min, Int32Max, e.B);
        }
        if (t[2] == "button") {
            e.Kind = TFeedKind::JoyButton;
            return ReadInRange(t[3], 0, 31, e.A) && ReadInRange(t[4], 0, 1, e.B);
        }
    }
    return false;
}

// An axis value in the joystick's set range as the raw value that gives it.
int32_t RawFromRange(int32_t v)
{
    const TDevice* j = State().Joystick.get();
    // Without a joystick a range of -1000..1000 is assumed. The conversion runs when the event is
    // applied, so the range set by then counts, not the one at loading.
    const double min = j ? j->AxisMin : -1000.0, max = j ? j->AxisMax : 1000.0;
    const double t = (std::clamp(static_cast<double>(v), min, max) - min) / (max - min);
    // The reverse of ScaleAxis: 500 in -1000..1000 gives t = 0.75 and raw 16383, which Poll scales
    // back to 500.
    return static_cast<int32_t>(std::lround(t * 65535.0 - 32768.0));
}

void ApplyFeedEvent(const TFeedEvent& e)
{
    TState& s = State();
    switch (e.Kind) {
    case TFeedKind::Key: AddKey(static_cast<uint32_t>(e.A), e.B != 0, false); break;
    case TFeedKind::Mouse: AddMotion(e.A, e.B); break;
    case TFeedKind::Button: AddButton(static_cast<uint32_t>(e.A), e.B != 0); break;
    case TFeedKind::Wheel:
        // The feed already holds wheel units, 120 for one notch, so it bypasses AddWheel, which
        // would multiply by 120 again.
        if (e.A != 0) Push(s.Mouse.get(), MouseOffsetZ, static_cast<uint32_t>(e.A));
        break;
    // Axis 0 is X and 1 is Y. Joystick values persist in the fake state until another event
    // changes them, so a feed needs only the changes.
    case TFeedKind::JoyAxis: (e.A == 0 ? s.FakeRaw.X : s.FakeRaw.Y) = RawFromRange(e.B); break;
    case TFeedKind::JoySlider: s.FakeRaw.Sliders[e.A] = RawFromRange(e.B); break;
    case TFeedKind::JoyButton: s.FakeRaw.Buttons[e.A] = static_cast<uint8_t>(e.B); break;
    }
}

}  // namespace

bool StartFeedFromEnv(std::string& error)
{
    const char* path = std::getenv("YORV_INPUT_FEED");
    // An unset or empty variable is a success without a feed; only a feed that cannot be read is
    // an error.
    if (!path || !*path) return true;
    return StartFeed(path, error);
}

bool StartFeed(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "Input feed " + path + ": cannot open the file";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return StartFeedText(text.str(), path, error);
}

bool StartFeedText(const std::string& text, const std::string& name, std::string& error)
{
    // Events are collected here first, and the shared state is touched only once every line has
    // been read. A bad line therefore leaves a feed already running as it was.
    std::vector<TFeedEvent> events;
    bool joystick = false;
    std::istringstream in(text);
    std::string line;
    for (int32_t number = 1; std::getline(in, line); ++number) {
        // Files with Windows line ends keep a carriage return after getline; it goes so that the
        // quoted line in an error message is clean.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::vector<std::string> tokens;
        for (std::string w; words >> w;) tokens.push_back(w);
        // Blank lines and lines starting with # are skipped but still counted, so the number in an
        // error message is the one an editor shows.
        if (tokens.empty() || tokens[0][0] == '#') continue;
        TFeedEvent e;
        if (!ParseFeedLine(tokens, e)) {
            error = "Input feed " + name + ", line " + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        }
        joystick = joystick || e.Kind == TFeedKind::JoyAxis || e.Kind == TFeedKind::JoySlider ||
                   e.Kind == TFeedKind::JoyButton;
        events.push_back(e);
    }
    // Lines may come in any frame order. Events of one frame keep their order in the file, which
    // matters when a key goes down and up within it.
    std::stable_sort(events.begin(), events.end(),
                     [](const TFeedEvent& a, const TFeedEvent& b) { return a.Frame < b.Frame; });
    TState& s = State();
    s.Feed = std::move(events);
    s.FeedNext = 0;
    s.FeedFrameNo = 0;
    // Stays on after the last event has been applied; in this code only test::Reset turns it off.
    s.FeedOn = true;
    // Joystick events need a fake joystick to be seen through, so at least one is offered. A
    // larger count set earlier is kept.
    if (joystick) {
        s.FakeJoysticks = true;
        s.FakeCount = std::max(s.FakeCount, 1);
    }
    return true;
}

bool FeedActive()
{
    return State().FeedOn;
}

// Meant to be called once a frame, before the devices are read. Events for a keyboard or mouse
// that does not exist yet are used up and lost, so those devices have to be created before their
// first event is due.
void FeedFrame()
{
    TState& s = State();
    if (!s.FeedOn) return;
    // Counted up before the comparison, so events of frame 1 are applied by the first call.
    ++s.FeedFrameNo;
    while (s.FeedNext < s.Feed.size() && s.Feed[s.FeedNext].Frame <= s.FeedFrameNo) ApplyFeedEvent(s.Feed[s.FeedNext++]);
}

}  // namespace input
