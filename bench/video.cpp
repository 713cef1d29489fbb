// Decoding and upload per video picture against uploading a still texture
// of the same size every frame, for 640 x 360 and 1280 x 720 clips, in one
// run. The clips (MPEG-4 in AVI and Theora in Ogg, a moving gradient) are
// written by the video library at start.
// Also 1080p and 4K clips played for 5 s of game time as the game plays
// them: on the clock (each frame moves the clip on by the frame's own wall
// time) and on a fixed 1/60 s step (waiting for each picture as a fixed
// frame time does, or not as on the clock); the wall time, the longest and
// median frames and the pictures shown.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx.h"
#include "platform/video.h"

// Mesa's drivers keep allocations past exit.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace {

using namespace gfx;

constexpr int Pictures = 30;

std::shared_ptr<IDevice>& Device()
{
    static std::shared_ptr<IDriver> driver;
    static std::shared_ptr<IDevice> device;
    if (!device) {
        driver = CreateGLDriver();
        TPresentParams p;
        p.Windowed = 1;
        p.BackBufferWidth = 64;
        p.BackBufferHeight = 64;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.EnableAutoDepthStencil = 1;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        if (driver->GetAdapterCount() == 0 || driver->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, p, device) != D3D_OK)
            device.reset();
    }
    return device;
}

std::string Clip(int w, int h, const char* ext)
{
    const std::string path = "/tmp/yorv_bench_video_" + std::to_string(w) + "x" + std::to_string(h) + ext;
    std::vector<std::vector<uint32_t>> pictures;
    for (int i = 0; i < Pictures; ++i) {
        std::vector<uint32_t> p(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                p[size_t(y) * size_t(w) + size_t(x)] =
                    0xFF000000u | uint32_t((x + i * 8) & 255) << 16 | uint32_t((y + i * 4) & 255) << 8 | uint32_t(i * 8);
        pictures.push_back(std::move(p));
    }
    std::string why;
    if (!video::WriteClip(path, uint32_t(w), uint32_t(h), 30, pictures, 12, why)) std::fprintf(stderr, "%s\n", why.c_str());
    return path;
}

// One small textured triangle: the draw makes the device send the texture.
void DrawWith(const std::shared_ptr<ITexture>& texture)
{
    struct TV {
        float x, y, z, rhw, u, v;
    };
    static const TV tri[3] = {{0, 0, 0.5f, 1, 0, 0}, {4, 0, 0.5f, 1, 1, 0}, {0, 4, 0.5f, 1, 0, 1}};
    IDevice& d = *Device();
    d.SetTexture(0, texture);
    d.SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    d.BeginScene();
    d.DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(TV));
    d.EndScene();
    TLockedRect lr;  // reading a pixel back waits for the draw
    std::shared_ptr<ISurface> bb;
    d.GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, bb);
    if (bb && bb->LockRect(lr, nullptr, D3DLOCK_READONLY) == D3D_OK) bb->UnlockRect();
}

std::shared_ptr<ITexture> MakeTexture(int w, int h)
{
    std::shared_ptr<ITexture> t;
    Device()->CreateTexture(uint32_t(w), uint32_t(h), 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, t);
    return t;
}

// One picture decoded and copied into the texture per iteration (the clip
// loops), then a small draw with it, which sends it to the device.
void BM_VideoPicture(benchmark::State& state, const char* ext)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    if (!Device()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const std::string path = Clip(w, h, ext);
    std::string why;
    auto v = video::Open(path, 4096, why);
    if (!v) {
        state.SkipWithError(why.c_str());
        return;
    }
    auto texture = MakeTexture(w, h);
    v->Run();
    for (auto _ : state) {
        v->Advance(1.0 / 30);
        if (v->GetPosition() >= v->GetStopTime()) v->SetPosition(0);
        v->Update();
        v->CopyPicture(*texture);
        DrawWith(texture);
    }
    state.SetLabel(ext);
}

// The same size of still texture written and uploaded every frame.
void BM_StillUpload(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    if (!Device()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    auto texture = MakeTexture(w, h);
    std::vector<uint32_t> picture(size_t(w) * size_t(h), 0xFF336699u);
    for (auto _ : state) {
        TLockedRect lr;
        texture->LockRect(0, lr, nullptr, 0);
        for (int y = 0; y < h; ++y)
            std::memcpy(static_cast<uint8_t*>(lr.Bits) + size_t(y) * size_t(lr.Pitch), &picture[size_t(y) * size_t(w)],
                        size_t(w) * 4);
        texture->UnlockRect(0);
        DrawWith(texture);
    }
}

// Pictures hard to decode: a moving gradient under noise (quantiser 2 keeps
// the noise), a second of them, played round for 5 s.
std::string LargeClip(int w, int h)
{
    const std::string path = "/tmp/yorv_bench_video_large_" + std::to_string(w) + "x" + std::to_string(h) + ".avi";
    // Written once a run: every case of a size plays the same file.
    static std::vector<std::string> written;
    if (std::find(written.begin(), written.end(), path) != written.end()) return path;
    written.push_back(path);
    constexpr int Rate = 30;
    std::vector<std::vector<uint32_t>> pictures;
    uint32_t seed = 12345;
    for (int i = 0; i < Rate; ++i) {
        std::vector<uint32_t> p(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const uint32_t n = seed >> 25;
                p[size_t(y) * size_t(w) + size_t(x)] = 0xFF000000u | uint32_t((x / 4 + i * 8 + n) & 255) << 16 |
                                                       uint32_t((y / 4 + i * 4 + n) & 255) << 8 | uint32_t((i * 8 + n) & 255);
            }
        pictures.push_back(std::move(p));
    }
    std::string why;
    if (!video::WriteClip(path, uint32_t(w), uint32_t(h), Rate, pictures, 12, why, nullptr, 2))
        std::fprintf(stderr, "%s\n", why.c_str());
    return path;
}

// 5 s of game time of a large clip, frame by frame as the game's frame runs
// it: move on, update, copy the picture into the texture. fixedStep 0: each
// frame moves on by the wall time since the last one began (at least 1 ms);
// otherwise by fixedStep seconds. On the clock a frame lasts at least 1 ms,
// as the game's do. Counters: wall seconds, longest and median
// frame (ms), frames, pictures shown.
void BM_LargeClipPlay(benchmark::State& state, double fixedStep, bool onTheClock)
{
    using Clock = std::chrono::steady_clock;
    const int w = int(state.range(0)), h = int(state.range(1));
    if (!Device()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const std::string path = LargeClip(w, h);
    auto texture = MakeTexture(w, h);
    // As the game's main loop sets it: on the clock without a fixed frame
    // time (onTheClock on a fixed step: what a frame costs that never waits).
    video::SetRealTime(onTheClock);
    double wall = 0, longest = 0, median = 0, frames = 0, shown = 0;
    for (auto _ : state) {
        std::string why;
        auto v = video::Open(path, 4096, why);
        if (!v) {
            state.SkipWithError(why.c_str());
            return;
        }
        v->Update();
        v->Run();
        std::vector<double> times;
        double game = 0;
        uint64_t serial = v->GetPictureSerial(), pictures = 0;
        const Clock::time_point start = Clock::now();
        Clock::time_point last = start;
        while (game < 5.0) {
            const Clock::time_point now = Clock::now();
            const double dt = fixedStep > 0 ? fixedStep : std::max(0.001, std::chrono::duration<double>(now - last).count());
            last = now;
            game += dt;
            v->Advance(dt);
            if (v->GetPosition() >= v->GetStopTime()) v->SetPosition(0);
            v->Update();
            if (v->GetPictureSerial() != serial) {
                serial = v->GetPictureSerial();
                ++pictures;
                v->CopyPicture(*texture);
            }
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - now).count());
            // The game's frame floor: a frame lasts at least 1 ms.
            if (fixedStep <= 0) std::this_thread::sleep_until(now + std::chrono::milliseconds(1));
        }
        wall = std::chrono::duration<double>(Clock::now() - start).count();
        std::sort(times.begin(), times.end());
        longest = times.back();
        median = times[times.size() / 2];
        frames = double(times.size());
        shown = double(pictures);
    }
    video::SetRealTime(false);
    state.counters["wall_s"] = wall;
    state.counters["longest_ms"] = longest;
    state.counters["median_ms"] = median;
    state.counters["frames"] = frames;
    state.counters["shown"] = shown;
}

BENCHMARK_CAPTURE(BM_LargeClipPlay, clock, 0.0, true)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_LargeClipPlay, step60, 1.0 / 60, false)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_LargeClipPlay, step60_clock, 1.0 / 60, true)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

BENCHMARK_CAPTURE(BM_VideoPicture, avi, ".avi")->Args({640, 360})->Args({1280, 720})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VideoPicture, ogg, ".ogg")->Args({640, 360})->Args({1280, 720})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StillUpload)->Args({640, 360})->Args({1280, 720})->Unit(benchmark::kMillisecond);

}  // namespace
