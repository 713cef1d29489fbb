// The engine's cost over the device: N render units, each drawing one render
// object of a small indexed mesh, through the root render unit (render list,
// passes, materials, render states, the buffer pools and the state cache),
// and the same draws made straight on an OpenGL stand-in device of their own,
// in one process. Prints both frame times and their ratio (counter "ratio"),
// and the main thread's CPU time a frame of each ("cpu_ratio"), which a
// loaded machine disturbs less than wall time, and the page faults a frame of
// each: the driver gives heap back and takes it again when one path runs on
// its own for long (thousands of faults a frame), which would flatter the
// ratio. The heap is therefore never trimmed and large blocks are kept on it
// for the whole process: both paths then run at a few faults a frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>

#include "core/VarManager.h"
#include "physics/CA_Camera.h"
#include "platform/gfx.h"
#include "platform/gl_baseline.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"
#include "render/RE_Materials.h"
#include "render/RE_RenderObject.h"
#include "render/RE_SceneLinks.h"
#include "render/RE_Shader.h"
#include "render/RE_TEngine.h"

// Mesa's drivers keep allocations past exit.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace {

using namespace gfx;

// Set before the driver loads: freed memory stays with the process, so
// neither path pays for the heap growing back each frame.
[[maybe_unused]] const bool HeapKept = [] {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    return true;
}();

constexpr int Size = 256;
constexpr uint32_t MeshFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;

struct TVertex {
    float x, y, z;
    uint32_t argb;
};

// One small cube, and where each of the N copies stands: a grid in front of
// a camera at the origin looking along +X with +Z up.
struct TScene {
    std::vector<TVertex> Vertices;
    std::vector<uint16_t> Indices;
    std::vector<TD3DXMatrix> Worlds;

    explicit TScene(int meshes)
    {
        const float s = 0.05f;
        for (int i = 0; i < 8; ++i)
            Vertices.push_back({i & 1 ? s : -s, i & 2 ? s : -s, i & 4 ? s : -s, 0xFF000000u | uint32_t(i * 0x1F3D5B)});
        const uint16_t faces[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                    2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        Indices.assign(faces, faces + 36);
        for (int i = 0; i < meshes; ++i) {
            TD3DXMatrix m = IdentityMatrix;
            m._41 = 3 + float(i % 7);
            m._42 = float(i % 32) / 16.0f - 1;
            m._43 = float(i / 32 % 32) / 16.0f - 1;
            Worlds.push_back(m);
        }
    }
};

class TWorld : public IRenderEnvironment {
public:
    bool HasEnvironment() override { return Draw; }
    bool GetAmbient(TD3DColor&) override { return false; }
    int32_t GetSunCount() override { return 0; }
    void GetSun(int32_t, TD3DXVector3&, TD3DXColor&, TD3DColor&) override {}
    bool Draw = true;
};

// A unit that draws its render objects with its world matrix, as the
// drawing classes do.
class TMeshUnit : public TBaseRenderUnit {
    YORV_BRU_CLASS(TMeshUnit)
    void RenderSelf() override
    {
        if (!_Is(BRU_VISIBLE) || !ROList) return;
        d3dd->SetTransform(D3DTS_WORLD, &World_._11);
        for (TRenderObject* ro : *ROList) ro->Render();
        TEngine->IncRenderCount();
    }
};

TRenderObject* MakeMesh(const TScene& scene)
{
    auto* ro = new TRenderObject("cube");
    ro->PrimitiveType = D3DPT_TRIANGLELIST;
    ro->SetVertexBuffer(BuffersMan->GetVB(uint32_t(scene.Vertices.size()), MeshFVF, D3DPOOL_MANAGED, 0, nullptr));
    void* data = nullptr;
    ro->LockVertices(data, 0, uint32_t(scene.Vertices.size()), 0);
    std::memcpy(data, scene.Vertices.data(), scene.Vertices.size() * sizeof(TVertex));
    ro->UnlockVertices();
    ROMaterialClass* m = ro->AddMaterial();
    m->SetTexturingTechnique(10);  // vertex colour
    m->SetIB(BuffersMan->GetIB(uint32_t(scene.Indices.size()), D3DFMT_INDEX16, D3DPOOL_MANAGED));
    m->LockIB(data, uint32_t(scene.Indices.size()));
    std::memcpy(data, scene.Indices.data(), scene.Indices.size() * 2);
    m->UnlockIB();
    m->GetIB()->ComputeIndexRange();
    m->SetPrimitiveCount(uint32_t(scene.Indices.size() / 3));
    ro->GetRenderStates()->AddSetState(D3DRS_LIGHTING, 0, "");
    return ro;
}

// The engine path: the root render unit with N mesh units under it. One
// for the process (one device, one root); the units change with N.
class TEnginePath {
public:
    bool Init()
    {
        SetupConfig.Fullscreen = 1;
        SetupConfig.DeviceType = D3DDEVTYPE_HAL;
        SetupConfig.Width = Size;
        SetupConfig.Height = Size;
        SetupConfig.BackBufferFormat = int32_t(D3DFMT_X8R8G8B8);
        SetupConfig.DepthStencilFormat = int32_t(D3DFMT_D24S8);
        {
            // A device that cannot be made would end the program through the setup tool.
            auto probe = CreateGLDriver();
            if (probe->GetAdapterCount() == 0) return false;
        }
        Root_ = static_cast<TEngineClass*>(TEngineClass::Class().Init(nullptr));
        TEngine = Root_;
        Root_->D3DRoutine.RE_InitDevices(nullptr);
        if (!d3dd) return false;
        BuffersMan = new BuffersManagerClass(2000, 1000);
        Camera_ = new CameraClass("generic");
        Camera_->SetPosTarget({0, 0, 0}, {1, 0, 0});
        Root_->CreateDrawObjects();
        Root_->GetViewports()->SetCamera(Root_->GetOwnViewportKey(), Camera_);
        RenderEnvironment = &World_;
        return true;
    }
    // The units of the last scene go (discarded by the root's clean-up after
    // a drawn frame); one unit with its own render object per mesh.
    void SetScene(const TScene& scene)
    {
        for (TBaseRenderUnit* unit : Root_->ChildsBRU)
            if (unit) unit->ReleaseSelf();
        World_.Draw = false;
        DrawFrame();
        World_.Draw = true;
        EODestroyManager().Process();
        for (TRenderObject* ro : Meshes_) ro->Free();
        Meshes_.clear();
        for (const TD3DXMatrix& world : scene.Worlds) {
            auto* unit = static_cast<TMeshUnit*>(TMeshUnit::Class().Init(Root_));
            unit->_Set(BRU_SOLID);
            unit->SetLocalMatrix(world);
            Meshes_.push_back(MakeMesh(scene));
            unit->AddRO(Meshes_.back());
            Root_->AddChild(unit);
        }
        Root_->SmartTransform(nullptr);
    }
    void DrawFrame()
    {
        Root_->BeginScene();
        Root_->RenderFrame();
        Root_->EndScene();
        Root_->Present();
        glbase::FinishCurrentContext();
    }
    void Matrices(TD3DXMatrix& view, TD3DXMatrix& projection)
    {
        Camera_->GetViewMatrix(view);
        Camera_->GetProjectionMatrix(projection);
    }
    int32_t Drawn() const { return Root_->GetRenderCount(); }

private:
    TEngineClass* Root_ = nullptr;
    CameraClass* Camera_ = nullptr;
    TWorld World_;
    std::vector<TRenderObject*> Meshes_;
};

TEnginePath* Engine()
{
    static TEnginePath* engine = [] {
        auto* e = new TEnginePath();
        return e->Init() ? e : nullptr;
    }();
    return engine;
}

// The device path: a stand-in device of its own, every mesh in one vertex and
// one index buffer, one world matrix and one indexed draw each.
class TDevicePath {
public:
    bool Init(const TScene& scene, const TD3DXMatrix& view, const TD3DXMatrix& projection)
    {
        driver_ = CreateGLDriver();
        TPresentParams p;
        p.Windowed = 1;
        p.BackBufferWidth = Size;
        p.BackBufferHeight = Size;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.EnableAutoDepthStencil = 1;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        if (driver_->GetAdapterCount() == 0 ||
            driver_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, p, dev_) != D3D_OK)
            return false;
        const size_t meshes = scene.Worlds.size();
        const size_t vbytes = scene.Vertices.size() * sizeof(TVertex) * meshes;
        if (dev_->CreateVertexBuffer(uint32_t(vbytes), D3DUSAGE_WRITEONLY, MeshFVF, D3DPOOL_MANAGED, vb_) != D3D_OK ||
            dev_->CreateIndexBuffer(uint32_t(scene.Indices.size() * 2), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, ib_) !=
                D3D_OK)
            return false;
        void* data;
        vb_->Lock(0, 0, &data, 0);
        for (size_t i = 0; i < meshes; ++i)
            std::memcpy(static_cast<uint8_t*>(data) + i * scene.Vertices.size() * sizeof(TVertex),
                        scene.Vertices.data(), scene.Vertices.size() * sizeof(TVertex));
        vb_->Unlock();
        ib_->Lock(0, 0, &data, 0);
        std::memcpy(data, scene.Indices.data(), scene.Indices.size() * 2);
        ib_->Unlock();
        dev_->SetRenderState(D3DRS_LIGHTING, 0);
        dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        dev_->SetTransform(D3DTS_VIEW, &view._11);
        dev_->SetTransform(D3DTS_PROJECTION, &projection._11);
        return true;
    }
    void DrawFrame(const TScene& scene)
    {
        dev_->BeginScene();
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x000D1A26, 1, 0);
        const uint32_t n = uint32_t(scene.Vertices.size());
        dev_->SetFVF(MeshFVF);
        dev_->SetStreamSource(0, vb_, 0, sizeof(TVertex));
        dev_->SetIndices(ib_);
        for (size_t i = 0; i < scene.Worlds.size(); ++i) {
            dev_->SetTransform(D3DTS_WORLD, &scene.Worlds[i]._11);
            dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, int32_t(uint32_t(i) * n), 0, n, 0, 12);
        }
        dev_->EndScene();
        dev_->Present();
        glbase::FinishCurrentContext();
    }

private:
    std::shared_ptr<IDriver> driver_;
    std::shared_ptr<IDevice> dev_;
    std::shared_ptr<gfx::IVertexBuffer> vb_;
    std::shared_ptr<gfx::IIndexBuffer> ib_;
};

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The process's minor page faults so far (the driver's threads included).
double ProcessFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_minflt);
}

// Wall and this thread's CPU seconds and page faults a frame, added to the totals.
struct TTotals {
    double Wall = 0, Cpu = 0, Faults = 0;
};
template <typename F>
void TimeFrames(F&& frame, int frames, TTotals& totals)
{
    const double cpuStart = ThreadSeconds();
    const double faultsStart = ProcessFaults();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) frame();
    totals.Wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
    totals.Cpu += (ThreadSeconds() - cpuStart) / frames;
    totals.Faults += (ProcessFaults() - faultsStart) / frames;
}

// One engine for the process (one device, one root); its units are
// replaced for each N.
void BM_RootOverDevice(benchmark::State& state)
{
    const int meshes = int(state.range(0));
    TScene scene(meshes);
    TEnginePath* enginePath = Engine();
    if (!enginePath) {
        state.SkipWithError("no OpenGL context (run with SDL_VIDEODRIVER=offscreen)");
        return;
    }
    TEnginePath& engine = *enginePath;
    engine.SetScene(scene);
    TD3DXMatrix view, projection;
    engine.Matrices(view, projection);
    TDevicePath device;
    if (!device.Init(scene, view, projection)) {
        state.SkipWithError("no second OpenGL device");
        return;
    }
    engine.DrawFrame();  // warm up: programs compiled, buffers sent
    device.DrawFrame(scene);
    if (engine.Drawn() != meshes) {
        state.SkipWithError("the root did not draw every unit");
        return;
    }
    TTotals root, alone;
    for (auto _ : state) {
        TimeFrames([&] { engine.DrawFrame(); }, 10, root);
        TimeFrames([&] { device.DrawFrame(scene); }, 10, alone);
    }
    const double ours = root.Wall, plain = alone.Wall, oursCpu = root.Cpu, plainCpu = alone.Cpu;
    const double n = double(state.iterations());
    const double ratio = ours / plain;
    state.counters["root_ms"] = ours / n * 1000;
    state.counters["device_ms"] = plain / n * 1000;
    state.counters["ratio"] = ratio;
    state.counters["cpu_ratio"] = oursCpu / plainCpu;
    state.counters["root_faults"] = root.Faults / n;
    state.counters["device_faults"] = alone.Faults / n;
    std::printf("root render, %d units: root %.3f ms, device alone %.3f ms per frame, ratio %.2f; "
                "main-thread CPU %.3f / %.3f ms, ratio %.2f; page faults a frame %.0f / %.0f\n",
                meshes, ours / n * 1000, plain / n * 1000, ratio, oursCpu / n * 1000, plainCpu / n * 1000,
                oursCpu / plainCpu, root.Faults / n, alone.Faults / n);
}
BENCHMARK(BM_RootOverDevice)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
