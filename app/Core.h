#pragma once
// The engine core: brings the whole system up in one fixed order, runs the
// main loop (frame and tick), and takes everything down in order.
//
// - start-up stages with their splash texts;
// - the one main window and the single-instance rule;
// - the frame: time, input, tick, sound, draw, present, deferred frees;
// - the tick: object lists, physics slices, transforms, camera, updater,
//   unit ticks and the script tick, each step guarded;
// - shut-down, from closing the window, quit commands or a fatal report.
#include <cstdint>
#include <string>
#include <vector>

#include "core/eClasses.h"

namespace wnd {
struct TWindow;
}

class TCore : public TEngineObject {
public:
    const char* ClassName() const override { return "TCore"; }

    // args: the command line without the program name.
    void Startup(const std::vector<std::string>& args);
    [[noreturn]] void MainLoop();
    void Frame();
    void Tick(float dt);
    // Does not return; exitCode 0 for a normal end, non-zero after an error.
    [[noreturn]] void Shutdown(int exitCode);
    float GetDeltaTime() const { return DeltaTime; }

    int64_t FrameStamp = 0;   // performance counter at the start of the frame
    float DeltaTime = 0.0f;   // this frame's time in ms
    uint32_t ScriptTickAccum = 0;  // ms gathered for obj_Tick
    wnd::TWindow* Window = nullptr;

private:
    void CreateMainWindow(const std::string& caption);
    void PumpMessages();
    bool ShuttingDown_ = false;
};

extern TCore* Core;
// Frames run only while set (cleared when the window is minimised or loses
// the focus).
extern uint8_t Active;

// The program entry behind main().
int CoreMain(int argc, char** argv);
