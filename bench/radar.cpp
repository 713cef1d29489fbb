// One tick of 1,000 radar nodes, each tracking its own object, against the
// same range test and placing done in a plain loop over the positions: what
// the node walk, the object lookups and the node setters cost per node.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/LuaMachine.h"
#include "core/eClasses.h"
#include "game/ge_BGU.h"
#include "game/ge_objects.h"
#include "game/ge_player.h"
#include "game/ge_pools.h"
#include "interface/IE_Radar.h"
#include "interface/IE_Start.h"
#include "interface/IE_desktop.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_TEngine.h"
#include "render/RE_Viewport.h"

namespace {

constexpr int kNodes = 1000;

// The player's camera: at the origin looking along +x, +z up.
class TBenchCamera : public IViewportCamera {
public:
    TBenchCamera()
    {
        D3DXMatrixLookAtLH(View, TD3DXVector3{0, 0, 0}, TD3DXVector3{1, 0, 0}, TD3DXVector3{0, 0, 1});
        D3DXMatrixInverse(Inverse, nullptr, View);
    }
    void GetViewMatrix(TD3DXMatrix& out) override { out = View; }
    void GetProjectionMatrix(TD3DXMatrix& out) override { out = IdentityMatrix; }
    void GetRotationMatrix(TD3DXMatrix& out) override { out = View; }
    void GetInverseViewMatrix(TD3DXMatrix& out) override { out = Inverse; }
    void RemoveObject(TBaseRenderUnit*) override {}
    void SetTransforms(bool, const TD3DXVector3*, const TD3DXVector3*, float, float) override {}
    void SetScreenSize(float, float) override {}
    float GetFOV() override { return 75.0f; }
    void GetPosition(TD3DXVector3& out) override { out = {}; }

    TD3DXMatrix View, Inverse;
};

struct TField {
    TLuaMachine Machine;
    TEngineClass* Root = nullptr;
    TBenchCamera Camera;
    TDeskTop* Desk = nullptr;
    TRadar* Radar = nullptr;
    std::vector<TBaseRenderUnit*> Units;
    std::vector<TD3DXVector3> Positions;

    TBaseGameSceneObject* MakeObject(const std::string& name, const TD3DXVector3& p)
    {
        auto* u = static_cast<TBaseRenderUnit*>(TBaseRenderUnit::Class().Init(nullptr));
        TD3DXMatrix m = IdentityMatrix;
        m._41 = p.x;
        m._42 = p.y;
        m._43 = p.z;
        u->SetBaseMatrix(m);
        u->SmartTransform(nullptr);
        Units.push_back(u);
        auto* o = NewGameNode<TBaseGameSceneObject>(name, GetRootList("obj"));
        o->OnCreated()->Deactivate();
        o->SetBRUHex(u);
        return o;
    }
    void Make()
    {
        Machine.Init();
        LuaMachine = &Machine;
        InitInterfaceEngine();
        Root = static_cast<TEngineClass*>(TEngineClass::Class().Init(nullptr));
        TEngine = Root;
        Root->GetViewports()->SetCamera(0, &Camera);
        CreateObjManagers();
        CreateGlobalObjects();
        CreateGlobalLists();
        MakeObject("pship", {});
        GamePlayer()->Find("ship")->stringUpdate("pship");
        Desk = new TDeskTop();
        Desk->Create();
        DeskTop = Desk;
        Radar = static_cast<TRadar*>(Desk->CreateChild("TRadar", "", false));
        Radar->Name = "Radar";
        Radar->Width = Radar->Height = 200;
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> at(-60000, 60000);
        for (int i = 0; i < kNodes; ++i) {
            const TD3DXVector3 p{at(rng), at(rng), at(rng)};
            Positions.push_back(p);
            Radar->AddMarker("", MakeObject("o" + std::to_string(i), p), "TRadarNode");
        }
    }
    void Free()
    {
        Desk->Free();
        DeskTop = nullptr;
        EODestroyManager().Process();
        FreeGlobalObjects();
        FreeObjManagers();
        for (TBaseRenderUnit* u : Units)
            if (u->DiscardBRU()) u->Free();
        if (Root->DiscardBRU()) Root->Free();
        TEngine = nullptr;
        EODestroyManager().Process();
        LuaMachine = nullptr;
    }
};

void PerNode(benchmark::State& state)
{
    state.counters["per_node"] = benchmark::Counter(static_cast<double>(state.iterations()) * kNodes,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RadarTick(benchmark::State& state)
{
    TField f;
    f.Make();
    for (auto _ : state) f.Radar->TickTree(16);
    PerNode(state);
    f.Free();
}

// The range test and the place from the positions alone.
void BM_BareRadarComputation(benchmark::State& state)
{
    TField f;
    f.Make();
    const TD3DXMatrix& v = f.Camera.View;
    std::vector<int32_t> xs(kNodes), ys(kNodes);
    std::vector<uint8_t> shown(kNodes);
    for (auto _ : state) {
        for (size_t i = 0; i < f.Positions.size(); ++i) {
            const TD3DXVector3& p = f.Positions[i];
            const float d = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
            shown[i] = d < 50000;
            if (!shown[i] || d == 0) continue;
            const float x = p.x * v._11 + p.y * v._21 + p.z * v._31 + v._41;
            const float y = p.x * v._12 + p.y * v._22 + p.z * v._32 + v._42;
            xs[i] = static_cast<int32_t>(100 + 100 * x / d);
            ys[i] = static_cast<int32_t>(100 - 100 * y / d);
        }
        benchmark::DoNotOptimize(xs.data());
        benchmark::DoNotOptimize(ys.data());
        benchmark::DoNotOptimize(shown.data());
    }
    PerNode(state);
    f.Free();
}

}  // namespace

BENCHMARK(BM_RadarTick);
BENCHMARK(BM_BareRadarComputation);
