// The device stand-in's cost over plain OpenGL: N small indexed meshes, each
// with its own world matrix, drawn through the stand-in and through direct
// OpenGL calls in the same process; the ratio of their frame times is the
// counter "ratio" (and a line on stdout).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gfx.h"
#include "platform/gl_baseline.h"

// Mesa's drivers keep allocations past exit.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace {

using namespace gfx;

constexpr int Size = 256;

struct TScene {
    std::vector<glbase::TVertex> vertices;  // one mesh: a small cube
    std::vector<uint16_t> indices;
    std::vector<float> worlds;              // 16 floats per mesh
    float view[16], projection[16], viewProjection[16];

    explicit TScene(int meshes)
    {
        const float s = 0.05f;
        // The bits of i choose the signs of a corner: bit 0 for x, bit 1 for y, bit 2 for z.
        // Corner 5 (binary 101) is (s, -s, s). The index list below depends on this numbering.
        for (int i = 0; i < 8; ++i)
            vertices.push_back({i & 1 ? s : -s, i & 2 ? s : -s, i & 4 ? s : -s, 0xFF000000u | uint32_t(i * 0x1F3D5B)});
        // Two triangles for each of six faces: 36 indices, which DrawFrame relies on when it asks
        // for 12 triangles.
        const uint16_t faces[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                    2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        indices.assign(faces, faces + 36);
        for (int i = 0; i < meshes; ++i) {
            // Row-vector layout, with the translation in the last four floats. Mesh 33 lands at x
            // = 1/16 - 1, y = 1/16 - 1, z = 3 + 5 = 8. The x and y grid has 32 by 32 places, so
            // from mesh 1024 on they repeat.
            const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,
                                 float(i % 32) / 16.0f - 1, float(i / 32 % 32) / 16.0f - 1, 3 + float(i % 7), 1};
            worlds.insert(worlds.end(), m, m + 16);
        }
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::memcpy(view, identity, sizeof view);
        const float zn = 0.5f, zf = 50, f = 1.0f / std::tan(0.6f);
        // Maps view depth to 0..1 after the divide by w, which is z itself: z = 0.5 gives 0 and z
        // = 50 gives 1. The meshes' centres lie at depths 3 to 9, well inside.
        const float p[16] = {f, 0, 0, 0, 0, f, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, -zn * zf / (zf - zn), 0};
        std::memcpy(projection, p, sizeof p);
        std::memcpy(viewProjection, p, sizeof p);
    }
};

// The stand-in path, as the engine reaches the device: the state cache lets
// the shared buffer, indices and FVF through once, then each mesh is a world
// matrix and one indexed draw at its own base vertex.
class TStandIn {
public:
    // Answers false when there is no adapter or when the device or a buffer can't be made.
    // DrawFrame may be called only after a true answer.
    bool Init(const TScene& scene, int meshes)
    {
        driver_ = CreateGLDriver();
        TPresentParams p;
        p.Windowed = 1;
        p.BackBufferWidth = Size;
        p.BackBufferHeight = Size;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.EnableAutoDepthStencil = 1;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        // Present must not wait for the display's refresh, or the wait would hide the cost being
        // measured.
        p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        if (driver_->GetAdapterCount() == 0 || driver_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, p, dev_) != D3D_OK)
            return false;
        const uint32_t fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
        // Each mesh has its own copy of the eight vertices. At 10,000 meshes that makes 80,000,
        // more than 16-bit indices reach, so the draws need a base vertex.
        const size_t vbytes = scene.vertices.size() * sizeof(glbase::TVertex) * size_t(meshes);
        if (dev_->CreateVertexBuffer(uint32_t(vbytes), D3DUSAGE_WRITEONLY, fvf, D3DPOOL_MANAGED, vb_) != D3D_OK ||
            dev_->CreateIndexBuffer(uint32_t(scene.indices.size() * 2), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, ib_) != D3D_OK)
            return false;
        void* data;
        vb_->Lock(0, 0, &data, 0);
        for (int i = 0; i < meshes; ++i)
            std::memcpy(static_cast<uint8_t*>(data) + size_t(i) * scene.vertices.size() * sizeof(glbase::TVertex),
                        scene.vertices.data(), scene.vertices.size() * sizeof(glbase::TVertex));
        vb_->Unlock();
        ib_->Lock(0, 0, &data, 0);
        std::memcpy(data, scene.indices.data(), scene.indices.size() * 2);
        ib_->Unlock();
        // The vertices carry only a position and a colour, so lighting is off and stage 0 passes
        // the diffuse colour on unchanged.
        dev_->SetRenderState(D3DRS_LIGHTING, 0);
        dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        dev_->SetTransform(D3DTS_VIEW, scene.view);
        dev_->SetTransform(D3DTS_PROJECTION, scene.projection);
        meshes_ = meshes;
        return true;
    }
    void DrawFrame(const TScene& scene)
    {
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
        dev_->BeginScene();
        const uint32_t n = uint32_t(scene.vertices.size());
        dev_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        dev_->SetStreamSource(0, vb_, 0, sizeof(glbase::TVertex));
        dev_->SetIndices(ib_);
        for (int i = 0; i < meshes_; ++i) {
            dev_->SetTransform(D3DTS_WORLD, &scene.worlds[size_t(i) * 16]);
            // Indices 0 to 7 count from the base vertex: mesh 3 starts at vertex 24. The index
            // buffer therefore holds one cube, read from its start each time.
            dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, int32_t(uint32_t(i) * n), 0, n, 0, 12);
        }
        dev_->EndScene();
        dev_->Present();
        glbase::FinishCurrentContext();
    }
    void Release()
    {
        // Lets go in reverse order of creation: the buffers, then their device, then the driver.
        vb_.reset();
        ib_.reset();
        dev_.reset();
        driver_.reset();
    }

private:
    std::shared_ptr<IDriver> driver_;
    std::shared_ptr<IDevice> dev_;
    std::shared_ptr<IVertexBuffer> vb_;
    std::shared_ptr<IIndexBuffer> ib_;
    int meshes_ = 0;
};

// Answers the mean wall-clock time of one call, in seconds; frames must be above zero.
template <typename F>
double SecondsPerFrame(F&& frame, int frames)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) frame();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
}

void BM_FrameRatio(benchmark::State& state)
{
    const int meshes = int(state.range(0));
    TScene scene(meshes);
    TStandIn standIn;
    glbase::TBaseline baseline;
    std::string error;
    if (!standIn.Init(scene, meshes) || !baseline.Init(Size, Size, scene.vertices, scene.indices, meshes, error)) {
        state.SkipWithError("no OpenGL context (run with SDL_VIDEODRIVER=offscreen)");
        return;
    }
    // Warm up both (programs compiled, buffers sent).
    standIn.DrawFrame(scene);
    baseline.DrawFrame(scene.worlds, scene.viewProjection);
    double ours = 0, plain = 0;
    for (auto _ : state) {
        // The two paths take turns, ten frames each, so a slow drift of the machine's speed falls
        // on both. Each call adds one per-frame mean, which is why the sums are divided by the
        // iteration count alone further down.
        ours += SecondsPerFrame([&] { standIn.DrawFrame(scene); }, 10);
        plain += SecondsPerFrame([&] { baseline.DrawFrame(scene.worlds, scene.viewProjection); }, 10);
    }
    const double ratio = ours / plain;
    state.counters["standin_ms"] = ours / double(state.iterations()) * 1000;
    state.counters["plain_gl_ms"] = plain / double(state.iterations()) * 1000;
    state.counters["ratio"] = ratio;
    std::printf("gfx overhead, %d meshes: stand-in %.3f ms, plain GL %.3f ms per frame, ratio %.2f\n", meshes,
                ours / double(state.iterations()) * 1000, plain / double(state.iterations()) * 1000, ratio);
    standIn.Release();
}
// With the iteration count fixed at 20, each path is timed over 20 * 10 = 200 frames for each mesh
// count. The benchmark's own time column covers both paths together, so the counters are the
// figures to read.
BENCHMARK(BM_FrameRatio)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
