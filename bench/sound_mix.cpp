// The 3D mix on the loopback device: N looped mono sounds on moving sources,
// through the 3D channel (ranking, commit, 16 ms of mix per frame) and, for
// comparison, through plain OpenAL calls moving the same sources and
// rendering the same samples. One iteration is one frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/snd.h"
#include "platform/snd_baseline.h"
#include "sound/SE_Channels.h"
#include "sound/SE_Core.h"

namespace {

// Initialising a namespace-scope constant runs the lambda before main, so the variable is set
// before a benchmark opens a device. The final 1 replaces a value the user already had.
const bool ConfigChosen = [] {
    setenv("ALSOFT_CONF", YORV_SOURCE_DIR "/tests/fixtures/sound/alsoft.conf", 1);
    return true;
}();

// 44100 * 0.016 is 705.6, rounded up to whole samples.
constexpr uint32_t FrameSamples = 706;  // 16 ms at 44100 Hz
constexpr float MinDistance = 10, MaxDistance = 5000;

std::vector<int16_t> MonoSine()
{
    // Half a second of tone. At 441 Hz a period is exactly 100 samples, and the peak of 16000
    // stays well inside the 16-bit range.
    std::vector<int16_t> s(22050);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(16000 * std::sin(2 * M_PI * 441 * double(i) / 44100));
    return s;
}

std::string WaveFile(const std::vector<int16_t>& mono)
{
    std::string d;
    const auto put = [&d](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) d += char((v >> (8 * i)) & 0xFF);
    };
    const uint32_t bytes = uint32_t(mono.size() * 2);
    d += "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 36 of remaining header plus the data. The
    // 22050 samples are 44100 bytes, so it reads 44136.
    put(36 + bytes, 4);
    d += "WAVEfmt ";
    // PCM, one channel, 16 bits: two bytes a sample, hence 88200 bytes a second. These must agree
    // with MonoSine's rate and format.
    put(16, 4), put(1, 2), put(1, 2), put(44100, 4), put(88200, 4), put(2, 2), put(16, 2);
    d += "data";
    put(bytes, 4);
    for (int16_t v : mono) put(uint16_t(v), 2);
    // The process id keeps two runs at once from sharing a file.
    const std::string path = "/tmp/yorv_bench_loop_" + std::to_string(::getpid()) + ".wav";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(d.data(), 1, d.size(), f);
        std::fclose(f);
    }
    return path;
}

// Source i at frame f: a circle of its own radius and speed around the origin.
void SourceAt(int i, int64_t frame, float pos[3], float vel[3])
{
    // Radii run from 20 to 560. The listener strays at most 5 from the origin, so every source
    // stays between MinDistance and MaxDistance.
    const float r = 20.0f + 15.0f * float(i % 37);
    const float w = 0.5f + 0.05f * float(i % 11);
    // Adding i shifts the phase, so sources do not start in line.
    const float t = float(frame) * 0.016f + float(i);
    pos[0] = r * std::cos(w * t);
    pos[1] = r * std::sin(w * t);
    pos[2] = float(i % 7) * 10.0f - 30.0f;
    // The velocity is the exact derivative of the position. Source 0 at frame 0 is at (20, 0, -30)
    // and moves at (0, 10, 0). Change both together.
    vel[0] = -r * w * std::sin(w * t);
    vel[1] = r * w * std::cos(w * t);
    vel[2] = 0;
}

void ListenerAt(int64_t frame, float pos[3])
{
    pos[0] = 5.0f * std::sin(float(frame) * 0.01f);
    pos[1] = 0;
    pos[2] = 0;
}

// range(0): N; range(1): 1 when every sound may play, 0 for the default maximum.
void BM_Channel(benchmark::State& state)
{
    const int n = int(state.range(0));
    // The kind has to be chosen before Init opens the device.
    snd::SetDeviceKind(snd::TDeviceKind::Loopback);
    auto core = std::make_unique<TSoundCore>();
    SoundCore = core.get();
    if (core->Init(nullptr) != 0) {
        state.SkipWithError("no loopback device");
        SoundCore = nullptr;
        return;
    }
    const std::string file = WaveFile(MonoSine());
    std::vector<TEngineObject*> sources;
    std::vector<ISoundObjectController*> controllers;
    {
        // The inner scope destroys the channel before the core is closed below.
        TSpaceChannel ch;
        ch.SetVolume(1);
        // Raised before the first Play3D, so the limit already holds when the sounds are added.
        if (state.range(1)) ch.MaxPlayCount = n;
        ch.Load(file, true);
        for (int i = 0; i < n; ++i) {
            sources.push_back(new TEngineObject());
            ISoundObjectController* c = nullptr;
            // The controller comes back through c, which may stay null; the frame loop checks for
            // that.
            ch.Play3D(0, int32_t(MinDistance), int32_t(MaxDistance), 1, sources.back(), c);
            controllers.push_back(c);
        }
        // Two floats for each sample of the frame, 1412 in all.
        std::vector<float> out(FrameSamples * 2);
        int64_t frame = 0;
        double rankNs = 0;
        const auto begin = std::chrono::steady_clock::now();
        for (auto _ : state) {
            float p[3], v[3];
            for (int i = 0; i < n; ++i) {
                SourceAt(i, frame, p, v);
                if (controllers[size_t(i)])
                    controllers[size_t(i)]->Update(TD3DXVector3{p[0], p[1], p[2]}, TD3DXVector3{v[0], v[1], v[2]});
            }
            // Times Tick alone. Dividing by the whole loop's time gives rank_share: 200 us of a
            // 1000 us frame is 0.2.
            const auto t0 = std::chrono::steady_clock::now();
            ch.Tick(16);
            rankNs += double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
            ListenerAt(frame, p);
            core->SetListenerPosition(TD3DXVector3{p[0], p[1], p[2]});
            core->CommitListener();
            core->Device()->RenderSamples(out.data(), FrameSamples);
            benchmark::DoNotOptimize(out.data());
            ++frame;
        }
        const double totalNs =
            double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - begin).count());
        state.counters["rank_share"] = totalNs > 0 ? rankNs / totalNs : 0;
        // Read before Clear, while the sounds are still in the channel.
        state.counters["playing"] = double(ch.GetPlayingCount());
        ch.Clear();
    }
    // The sources outlive the channel that was given their pointers, so they are freed only after
    // its scope has ended.
    for (TEngineObject* s : sources) s->Free();
    std::remove(file.c_str());
    core->Close();
    SoundCore = nullptr;
}

void BM_PlainOpenAL(benchmark::State& state)
{
    const int n = int(state.range(0));
    sndbase::TBaseline base;
    std::string error;
    // Gets the same samples and distances as BM_Channel, but straight from memory, with no file.
    if (!base.Init(MonoSine(), 44100, n, MinDistance, MaxDistance, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<float> out(FrameSamples * 2);
    int64_t frame = 0;
    for (auto _ : state) {
        float p[3], v[3];
        base.BeginFrame();
        for (int i = 0; i < n; ++i) {
            // The same source and listener paths by frame number as in BM_Channel, so both mix the
            // same motion.
            SourceAt(i, frame, p, v);
            base.MoveSource(i, p, v);
        }
        ListenerAt(frame, p);
        base.SetListener(p);
        base.EndFrame();
        base.Render(out.data(), FrameSamples);
        benchmark::DoNotOptimize(out.data());
        ++frame;
    }
}

}  // namespace

// Six runs, each N with both limits. The all:1 runs, where the maximum equals N, are the ones to
// hold against BM_PlainOpenAL.
BENCHMARK(BM_Channel)->ArgsProduct({{16, 64, 256}, {1, 0}})->ArgNames({"N", "all"})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainOpenAL)->Arg(16)->Arg(64)->Arg(256)->ArgName("N")->Unit(benchmark::kMicrosecond);
