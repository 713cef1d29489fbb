// An empty presented frame: the device stand-in's clear, scene and Present
// of a 1024 x 768 back buffer against a plain OpenGL clear and swap of a
// window of the same size, in one process. Needs a display (an X server or
// Xvfb); offscreen, Present does nothing and the figure would say nothing.
// Prints both frame times and their ratio (counter "ratio").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "platform/gfx.h"
#include "platform/gl_baseline.h"
#include "platform/sys.h"

// Mesa's drivers keep allocations past exit.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace {

using namespace gfx;

constexpr uint32_t Width = 1024, Height = 768;

class TDevicePresent {
public:
    bool Init()
    {
        driver_ = CreateGLDriver();
        TPresentParams p;
        p.Windowed = 1;
        p.BackBufferWidth = Width;
        p.BackBufferHeight = Height;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.EnableAutoDepthStencil = 1;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        return driver_->GetAdapterCount() > 0 &&
               driver_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, p, dev_) == D3D_OK;
    }
    void Frame()
    {
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
        dev_->BeginScene();
        dev_->EndScene();
        dev_->Present();
        glbase::FinishCurrentContext();
    }
    void Release()
    {
        dev_.reset();
        driver_.reset();
    }

private:
    std::shared_ptr<IDriver> driver_;
    std::shared_ptr<IDevice> dev_;
};

template <typename F>
double SecondsPerFrame(F&& frame, int frames)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) frame();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
}

void BM_PresentedFrame(benchmark::State& state)
{
    if (!sys::HasDisplay()) {
        state.SkipWithError("no display (run under an X server or Xvfb)");
        return;
    }
    TDevicePresent device;
    glbase::TPlainPresent plain;
    std::string error;
    if (!device.Init() || !plain.Init(int(Width), int(Height), error)) {
        state.SkipWithError(("no OpenGL window: " + error).c_str());
        return;
    }
    device.Frame();
    plain.Frame();
    double ours = 0, base = 0;
    for (auto _ : state) {
        ours += SecondsPerFrame([&] { device.Frame(); }, 20);
        base += SecondsPerFrame([&] { plain.Frame(); }, 20);
    }
    const double n = double(state.iterations());
    state.counters["device_ms"] = ours / n * 1000;
    state.counters["plain_gl_ms"] = base / n * 1000;
    state.counters["ratio"] = ours / base;
    std::printf("presented frame %ux%u: device %.3f ms, plain clear and swap %.3f ms, ratio %.2f\n", Width, Height,
                ours / n * 1000, base / n * 1000, ours / base);
    device.Release();
}
BENCHMARK(BM_PresentedFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
