// Input feed files from any bytes: a text is either refused with an error
// that names the feed and leaves no feed running, or replayed into the
// devices frame by frame.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    input::test::Reset();
    int32_t r = 0;
    input::TDevice* keyboard = input::CreateDevice(input::TDeviceKind::Keyboard, r);
    input::TDevice* mouse = input::CreateDevice(input::TDeviceKind::Mouse, r);
    std::string error;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool ok = input::StartFeedText(text, "fuzz.txt", error);
    if (ok != input::FeedActive()) std::abort();
    if (!ok) {
        if (error.rfind("Input feed fuzz.txt, line ", 0) != 0) std::abort();
        return 0;
    }
    input::TDevice* joystick = input::JoystickCount() > 0 ? input::CreateJoystick(0, r) : nullptr;
    if (joystick) input::SetAxisRange(joystick, -1000, 1000);
    input::TDeviceRecord records[16];
    for (int frame = 0; frame < 4; ++frame) {
        input::FeedFrame();
        for (input::TDevice* d : {keyboard, mouse}) {
            uint32_t count = 16;
            if (input::GetDeviceData(d, records, count) < 0 || count > 16) std::abort();
        }
        if (joystick) {
            input::TJoyState st;
            if (input::Poll(joystick) < 0 || input::GetJoyState(joystick, st) < 0) std::abort();
            if (st.X < -1000 || st.X > 1000 || st.Sliders[1] < -1000 || st.Sliders[1] > 1000) std::abort();
        }
    }
    return 0;
}
