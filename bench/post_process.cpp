// Cost per frame of the post-process chain at 1024 x 768: "blur", "bloom",
// "radian_blur" and all three, each against one plain full-screen textured
// quad drawn in the same process. Every frame draws the quad (into the
// chain's target or straight), presents and waits for the GPU. The counter
// "ratio" is the effect's frame time over the plain one (also a line on
// stdout).
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/GLBenchKit.h"
#include "core/VarManager.h"
#include "platform/gfx.h"
#include "platform/gl_baseline.h"
#include "render/RE_D3D.h"
#include "render/RE_PostProcess.h"

// Mesa's drivers keep allocations past exit.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace {

using namespace gfx;

// Shared by the device, the source texture and the chain, so the plain quad shows one texel per
// pixel.
constexpr uint32_t W = 1024, H = 768;

void WriteFile(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // caller goes on. A failed open is not reported.
    std::ofstream(path, std::ios::binary) << bytes;
}

// An A8R8G8B8 DDS of grey noise.
std::string NoiseDDS(uint32_t size)
{
    // After the four-byte mark come 7 + 11 + 13 values of four bytes, the 124 bytes that the first
    // value announces. With size 64 the whole file has 128 + 16,384 bytes.
    std::string out = "DDS ";
    auto u32 = [&out](uint32_t v) {
        // Lowest byte first, whatever the byte order of the machine.
        for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i) & 0xFF));
    };
    const uint32_t head[] = {124, 0x100F, size, size, size * 4, 0, 0};
    for (uint32_t v : head) u32(v);
    for (int i = 0; i < 11; ++i) u32(0);
    const uint32_t format[] = {32, 0x41, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, 0x1000, 0, 0, 0, 0};
    for (uint32_t v : format) u32(v);
    uint32_t seed = 1;
    for (uint32_t i = 0; i < size * size; ++i) {
        // Unsigned arithmetic wraps by design, and the fixed seed gives the same noise in each
        // run. The top byte is taken because the low bits of such a generator repeat quickly. The
        // first pixel gets 60, or 0xFF3C3C3C.
        seed = seed * 1664525u + 1013904223u;
        const uint32_t g = seed >> 24;
        u32(0xFF000000u | g << 16 | g << 8 | g);
    }
    return out;
}

class TChain {
public:
    bool Init()
    {
        char dir[] = "/tmp/yorv_bench_post_XXXXXX";
        if (!mkdtemp(dir)) return false;
        // The folders and files below are created relative to this directory. The change holds for
        // the whole process, so later relative paths resolve here too.
        if (chdir(dir) != 0) return false;
        // The techniques and their parameters at the built-in values.
        std::string fx = "float2 vInvSourceSize;\ntexture g_txNoise;\n";
        for (const char* t : {"copy", "hblur", "vblur", "merge_2", "brightpass", "hbloom", "vbloom", "bloom_add",
                              "radian_blur"})
            fx += std::string("technique ") + t + " { pass P0 { } }\n";
        for (const char* d : {"data", "data/shaders", "data/textures", "data/textures/general"}) mkdir(d, 0755);
        WriteFile(PostProcessEffectFile, fx);
        WriteFile(PostProcessNoiseFile, NoiseDDS(64));
        benchkit::AskDevice(W, H);
        if (!benchkit::HasGLAdapter()) return false;
        Routine_.RE_InitDevices(nullptr);
        // The global device pointer tells whether the initialisation worked.
        if (!d3dd) return false;
        std::vector<uint32_t> texels(size_t(W) * H);
        // The product is 64 bits wide, so bits above the colour can reach the alpha byte; the OR
        // forces that to 0xFF. Texel 1 becomes 0xFF9E3779.
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
        if (d3dd->CreateTexture(W, H, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, Texture_) != D3D_OK) return false;
        TLockedRect lr;
        Texture_->LockRect(0, lr, nullptr, 0);
        // Copied row by row because the locked pitch may be larger than W * 4.
        for (uint32_t y = 0; y < H; ++y)
            std::memcpy(static_cast<uint8_t*>(lr.Bits) + y * uint32_t(lr.Pitch), &texels[size_t(y) * W], W * 4);
        Texture_->UnlockRect(0);
        TPostProcessManager& m = PostProcessManager();
        m.Init();
        m.Enable();
        std::string messages;
        if (!m.Load(W, H, PostProcessEffectFile, messages)) {
            std::fprintf(stderr, "%s\n", messages.c_str());
            return false;
        }
        return true;
    }

    void SetEffects(const std::vector<std::string>& active)
    {
        // All three names are sent each time, with 0 for those not wanted: the manager is shared,
        // and an effect from the previous case would otherwise stay on.
        for (const char* name : {"blur", "bloom", "radian_blur"}) {
            bool on = false;
            for (const std::string& a : active) on = on || a == name;
            PostProcessManager().AddEffect({name, uint8_t(on ? 1 : 0), {}});
        }
    }

    void Quad()
    {
        d3dd->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
        d3dd->SetRenderState(D3DRS_LIGHTING, 0);
        d3dd->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d3dd->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        SetTextureCached(0, Texture_);
        // The fields must keep the order that the vertex format below declares: position with rhw,
        // then one pair of texture coordinates.
        struct V {
            float x, y, z, rhw, u, v;
        };
        // Direct3D 9 puts pixel centres at whole coordinates, so the quad runs from -0.5 to 1023.5
        // across. Pixel 0 then samples u = 0.5 / 1024, the centre of texel 0.
        const float r = W - 0.5f, b = H - 0.5f;
        const V v[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0}, {r, -0.5f, 0.5f, 1, 1, 0}, {-0.5f, b, 0.5f, 1, 0, 1},
                        {r, b, 0.5f, 1, 1, 1}};
        SetFVFCached(D3DFVF_XYZRHW | D3DFVF_TEX1);
        d3dd->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V));
    }

    void Frame(bool post)
    {
        d3dd->BeginScene();
        // Has to come before the quad, which is then drawn into the chain's target and not
        // straight to the back buffer.
        if (post) PostProcessManager().BeginPost();
        Quad();
        if (post) {
            PostProcessManager().RenderAllEffects();
            PostProcessManager().EndPost();
        }
        d3dd->EndScene();
        d3dd->Present();
        glbase::FinishCurrentContext();
    }

private:
    // Declared before the texture, so on destruction the texture is released first.
    D3DRoutineClass Routine_;
    std::shared_ptr<gfx::ITexture> Texture_;
};

double Ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Indexed by the benchmark's argument; a new case also needs a wider DenseRange below.
const std::vector<std::vector<std::string>> Cases = {
    {"blur"}, {"bloom"}, {"radian_blur"}, {"blur", "bloom", "radian_blur"}};

void BM_PostProcessFrame(benchmark::State& state)
{
    TChain* chain = benchkit::WorldOrSkip<TChain>(state, "no OpenGL device or effect file");
    if (!chain) return;
    const std::vector<std::string>& effects = Cases[size_t(state.range(0))];
    std::string label;
    for (const std::string& e : effects) label += (label.empty() ? "" : "+") + e;
    chain->SetEffects(effects);
    // Untimed frames of both kinds, so that first-use costs stay out of the averages.
    for (int i = 0; i < 3; ++i) {
        chain->Frame(false);
        chain->Frame(true);
    }
    double plain = 0, post = 0;
    int frames = 0;
    for (auto _ : state) {
        // Plain and processed frames alternate within an iteration, so a slow drift of the machine
        // affects both alike.
        auto t0 = std::chrono::steady_clock::now();
        chain->Frame(false);
        auto t1 = std::chrono::steady_clock::now();
        chain->Frame(true);
        auto t2 = std::chrono::steady_clock::now();
        plain += Ms(t1 - t0);
        post += Ms(t2 - t1);
        ++frames;
    }
    plain /= frames;
    post /= frames;
    state.counters["plain_ms"] = plain;
    state.counters["effect_ms"] = post;
    // The effect's frame includes the quad as well: 2 ms plain and 5 ms with effects give 2.5, of
    // which 3 ms are the chain's own.
    state.counters["ratio"] = post / plain;
    state.SetLabel(label);
    std::printf("%s at %ux%u: %.3f ms per frame against %.3f ms for the plain quad, ratio %.2f\n", label.c_str(), W, H,
                post, plain, post / plain);
}

// The library's own time per iteration covers one plain and one processed frame together; the
// counters hold the separate figures.
BENCHMARK(BM_PostProcessFrame)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
