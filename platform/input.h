#pragma once
// Stand-in for the DirectInput devices the interface reads: the keyboard and
// the mouse as buffered records, the first joystick as a polled state.
//
// - keyboard records carry DirectInput scan codes (the DIK numbering below),
//   made from SDL scancodes by a table; key repeats never make a record;
// - mouse records carry relative X and Y motion, the wheel (120 a notch) and
//   buttons 0 left, 1 right, 2 middle; while the mouse is acquired the
//   window keeps it in relative mode, so the cursor never leaves it;
// - the first joystick: X, Y and two sliders in the range the caller set
//   (-1000..1000 in the engine), 32 buttons;
// - devices buffer only while acquired; results are the codes of dxerr.h;
// - an injection point lets tests feed records without SDL or a window.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dxerr.h"

namespace wnd {
struct TWindow;
}

namespace input {

// Results of our own beside those of dxerr.h.
inline constexpr int32_t DIERR_NOTACQUIRED = static_cast<int32_t>(0x8007000Cu);
inline constexpr int32_t DIERR_NOTINITIALIZED = static_cast<int32_t>(0x80070015u);

// Data bit of a pressed key or button.
inline constexpr uint32_t KeyDownBit = 0x80;

// Record offsets of the mouse, as the standard mouse format lays them out.
inline constexpr uint32_t MouseOffsetX = 0;
inline constexpr uint32_t MouseOffsetY = 4;
inline constexpr uint32_t MouseOffsetZ = 8;       // the wheel
inline constexpr uint32_t MouseOffsetButton0 = 12;  // + button number

// Cooperative-level flags (recorded; exclusive mouse means relative mode).
inline constexpr uint32_t CoopExclusive = 0x01;
inline constexpr uint32_t CoopNonExclusive = 0x02;
inline constexpr uint32_t CoopForeground = 0x04;

// One buffered record: for the keyboard the scan code and KeyDownBit; for the
// mouse the offset and the motion (signed, stored in 32 bits) or KeyDownBit.
struct TDeviceRecord {
    uint32_t Offset = 0;
    uint32_t Data = 0;
    int32_t SignedData() const { return static_cast<int32_t>(Data); }
};

// The polled joystick state.
struct TJoyState {
    int32_t X = 0, Y = 0;     // in the range set with SetAxisRange
    int32_t Sliders[2] = {};  // the same range
    uint8_t Buttons[32] = {}; // KeyDownBit when pressed
};

enum class TDeviceKind { Keyboard, Mouse, Joystick };

// Opaque: callers only pass it back.
struct TDevice;

// The DirectInput object: S_OK (there is always one).
int32_t CreateInput();

// The system keyboard or mouse (one of each; a second call gives the same
// device). Null with result set when it cannot be made.
TDevice* CreateDevice(TDeviceKind kind, int32_t& result);
// Attached game controllers, in the order the system lists them.
int32_t JoystickCount();
// Opens controller index as the joystick device. Null with result set when
// it cannot be opened.
TDevice* CreateJoystick(int32_t index, int32_t& result);

int32_t SetCooperativeLevel(TDevice* device, wnd::TWindow* window, uint32_t flags);
// Records the device keeps until read; at least the engine's 16 and 1024,
// and never fewer than what one frame of events brings (see the .cpp).
int32_t SetBufferSize(TDevice* device, uint32_t records);
// Every axis of a joystick reports in min..max.
int32_t SetAxisRange(TDevice* device, int32_t min, int32_t max);

int32_t Acquire(TDevice* device);
int32_t Unacquire(TDevice* device);
bool IsAcquired(const TDevice* device);

// Takes up to count records, oldest first; count becomes the number taken.
// DIERR_INPUTLOST when the device lost its acquisition since the last read
// (then it is no longer acquired), DIERR_NOTACQUIRED when not acquired.
int32_t GetDeviceData(TDevice* device, TDeviceRecord* records, uint32_t& count);
// Joystick: reads the controller now; then GetJoyState gives that state.
int32_t Poll(TDevice* device);
int32_t GetJoyState(TDevice* device, TJoyState& state);

// The DirectInput scan code of an SDL scancode (a USB HID usage number); 0
// when the key has none.
uint32_t ScanCodeFromSdl(int32_t sdlScancode);

// --- Injection point for tests ---------------------------------------------------
// Records reach the devices as if the event pump had fed them: a key press
// or release, motion, wheel and buttons; a repeat is dropped as the pump's
// are. Nothing is buffered for a device that is not acquired.
namespace test {
void InjectKey(uint32_t scanCode, bool down, bool repeat = false);
void InjectMouseMotion(int32_t dx, int32_t dy);
void InjectMouseWheel(int32_t notches);
void InjectMouseButton(uint32_t button, bool down);
// The device behaves as if the window had lost it: the next read gives
// DIERR_INPUTLOST.
void InjectLost(TDeviceKind kind);
// Replaces the system's controllers by count fake ones (0: none). Once
// called, the system's controllers are never opened.
void UseFakeJoysticks(int32_t count);
// What the fake controller reports, raw as a controller gives it: axes in
// -32768..32767, buttons 1 when pressed. Poll scales it to the set range.
void SetFakeJoyState(const TJoyState& raw);
// Forgets every device, buffer, fake and feed: a fresh start for the next
// test.
void Reset();
}  // namespace test

// --- Recorded input ----------------------------------------------------------------
// A feed file replays input through the injection point, one event a line:
//   <frame> key <scan code> down|up
//   <frame> mouse <dx> <dy>
//   <frame> button <0..2> down|up
//   <frame> wheel <delta>                 (120 a notch)
//   <frame> joy axis <0 X|1 Y> <value>    (in the range set with SetAxisRange)
//   <frame> joy slider <0|1> <value>
//   <frame> joy button <0..31> <0|1>
// Frames count the calls of FeedFrame from 1. Blank lines and lines that
// begin with "#" are skipped. Joystick lines give the feed a fake joystick
// that keeps its state until a later line changes it. While a feed runs the
// devices count as acquired: headless runs have no focus events.

// Loads the file named by YORV_INPUT_FEED (nothing without the variable).
// False with error naming the file and the line when a line does not parse;
// nothing of the file is used then.
bool StartFeedFromEnv(std::string& error);
bool StartFeed(const std::string& path, std::string& error);
// The same from the file's text; name stands for the file in the error.
bool StartFeedText(const std::string& text, const std::string& name, std::string& error);
bool FeedActive();
// The next frame's events into the devices, in file order.
void FeedFrame();

}  // namespace input
