// A frame of the scene (1,000 solid units through the root's list) followed
// by four preview viewports drawn into their rectangles: a head (3 units),
// an item (2 units) and two ships (30 units each), against the same frame
// without them, in one run, on the recording device. Units stand in for the
// models (no geometry): the figure is what a viewport adds of its own, its
// clear, lights, transforms, list and the root's viewport put back. Argument:
// the number of preview viewports (0 or 4); "ns/viewport" is a frame's cost
// over the frame without previews, divided by the viewports.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/VarManager.h"
#include "platform/gfx_record.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"
#include "render/RE_MultiroleBRU.h"
#include "render/RE_SceneLinks.h"
#include "render/RE_TEngine.h"
#include "render/RE_Viewport.h"

namespace {

constexpr int SceneUnits = 1000;

class TEnv : public IRenderEnvironment {
public:
    bool HasEnvironment() override { return true; }
    bool GetAmbient(TD3DColor& ambient) override
    {
        ambient = 0xFF202020;
        return true;
    }
    int32_t GetSunCount() override { return 1; }
    void GetSun(int32_t, TD3DXVector3& position, TD3DXColor& light, TD3DColor& colour) override
    {
        position = {1000, 0, 0};
        light = {1, 1, 1, 1};
        colour = 0xFFFFFFFF;
    }
};

class TFixedCamera : public IViewportCamera {
public:
    void GetViewMatrix(TD3DXMatrix& out) override { out = IdentityMatrix; }
    void GetProjectionMatrix(TD3DXMatrix& out) override { out = IdentityMatrix; }
    void GetRotationMatrix(TD3DXMatrix& out) override { out = IdentityMatrix; }
    void GetInverseViewMatrix(TD3DXMatrix& out) override { out = IdentityMatrix; }
    void RemoveObject(TBaseRenderUnit*) override {}
};

std::shared_ptr<gfx::TCallLog>& Log()
{
    static std::shared_ptr<gfx::TCallLog> log;
    return log;
}

void MakeDevice()
{
    static D3DRoutineClass* routine = nullptr;
    if (routine) return;
    routine = new D3DRoutineClass();
    Log() = std::make_shared<gfx::TCallLog>();
    auto log = Log();
    RE_DriverFactory() = [log] { return gfx::CreateRecordDriver(gfx::TRecordOptions{}, log); };
    SetupConfig.Fullscreen = 0;
    SetupConfig.DeviceType = gfx::D3DDEVTYPE_HAL;
    SetupConfig.BackBufferFormat = int32_t(gfx::D3DFMT_X8R8G8B8);
    SetupConfig.DepthStencilFormat = int32_t(gfx::D3DFMT_D24S8);
    routine->RE_InitDevices(nullptr);
    delete BuffersMan;
    BuffersMan = new BuffersManagerClass(2000, 1000);
}

TBaseRenderUnit* Add(TBaseRenderUnit* parent, uint64_t flags)
{
    TBaseRenderUnit* u = TBaseRenderUnit::Class().Init(parent);
    u->_Set(flags | BRU_VISIBLE);
    parent->AddChild(u);
    return u;
}

void BM_FrameWithPreviews(benchmark::State& state)
{
    const int previews = int(state.range(0));
    MakeDevice();
    TEnv env;
    RenderEnvironment = &env;
    auto* root = static_cast<TEngineClass*>(TEngineClass::Class().Init(nullptr));
    TEngine = root;
    root->CreateDrawObjects();
    for (int i = 0; i < SceneUnits; ++i) Add(root, i % 4 == 0 ? BRU_BLENDED : BRU_SOLID);
    TFixedCamera camera;
    std::vector<MultiroleBRUClass*> units;
    const int sizes[4] = {3, 2, 30, 30};  // head, item, two ships
    for (int v = 0; v < previews; ++v) {
        auto* unit = static_cast<MultiroleBRUClass*>(MultiroleBRUClass::Class().Init(root));
        root->AddChild(unit);
        const int32_t key = RootViewports->AddViewport(nullptr, &camera);
        RootViewports->SetViewportRect(key, float(10 + 200 * v), 10, 180, 180);
        TBaseRenderUnit* model = Add(unit, BRU_SOLID);
        for (int i = 1; i < sizes[v % 4]; ++i) Add(model, i % 5 == 0 ? BRU_BLENDED : BRU_SOLID);
        unit->SetViewportRole(key, v >= 2 ? BRU2_SHIPPREVIEW : 0);
        units.push_back(unit);
    }
    root->SmartTransform(nullptr);
    for (auto _ : state) {
        root->RenderBefore();
        for (MultiroleBRUClass* unit : units) unit->RenderViewport();
        Log()->Clear();  // the recording would otherwise grow every frame
    }
    state.counters["viewports"] = previews;
    if (root->DiscardBRU()) root->Free();
    TEngine = nullptr;
    RenderEnvironment = nullptr;
    EODestroyManager().Process();
}
BENCHMARK(BM_FrameWithPreviews)->Arg(0)->Arg(4);

}  // namespace
