// 500 enemy markers over a camera that turns each frame: the projection of
// every unit (as the renderer makes it) and then the markers' tick, against
// the projection alone. The difference is what a marker costs a frame.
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
#include "interface/IE_Helpers.h"
#include "interface/IE_Start.h"
#include "interface/IE_desktop.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_TEngine.h"
#include "render/RE_Viewport.h"

namespace {

constexpr int kNodes = 500;

// The player's camera: at the origin looking along +x, +z up.
class TBenchCamera : public IViewportCamera {
public:
    TBenchCamera()
    {
        Turn(0);
        D3DXMatrixPerspectiveFovLH(Projection, 1.3f, 4.0f / 3.0f, 1.0f, 100000.0f);
    }
    // Looking along +x turned by a round the z axis.
    void Turn(float a)
    {
        const TD3DXVector3 ahead{std::cos(a), std::sin(a), 0};
        D3DXMatrixLookAtLH(View, TD3DXVector3{0, 0, 0}, ahead, TD3DXVector3{0, 0, 1});
        D3DXMatrixInverse(Inverse, nullptr, View);
    }
    void GetViewMatrix(TD3DXMatrix& out) override { out = View; }
    void GetProjectionMatrix(TD3DXMatrix& out) override { out = Projection; }
    void GetRotationMatrix(TD3DXMatrix& out) override { out = View; }
    void GetInverseViewMatrix(TD3DXMatrix& out) override { out = Inverse; }
    void RemoveObject(TBaseRenderUnit*) override {}
    void SetTransforms(bool, const TD3DXVector3*, const TD3DXVector3*, float, float) override {}
    void SetScreenSize(float, float) override {}
    float GetFOV() override { return 75.0f; }
    void GetPosition(TD3DXVector3& out) override { out = {}; }

    TD3DXMatrix View, Inverse, Projection;
};

struct TField {
    TLuaMachine Machine;
    TEngineClass* Root = nullptr;
    TBenchCamera Camera;
    TDeskTop* Desk = nullptr;
    TAHLayer* Layer = nullptr;
    TSimpleNode* Enemies = nullptr;
    std::vector<TBaseRenderUnit*> Units;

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
    TSimpleNode* Node(TSimpleNode* parent, const char* cls, const std::string& name)
    {
        TSimpleNode* n = parent->CreateChild(cls, "", false);
        n->Name = name;
        return n;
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
        Layer = static_cast<TAHLayer*>(Node(Desk, "TAHLayer", "spaceAH"));
        Enemies = Node(Layer, "TMegaButton", "EnemyAHLayer");
        TSimpleNode* holder = Node(Desk, "TMegaButton", "MarkerPatterns");
        TSimpleNode* pattern = Node(holder, "TEnemyShipHelper", "TESHelper");
        for (const char* s : {"MAXDIST=1000000", "MINRADIUS=20", "MAXRADIUS=60", "WIDTH=40", "HEIGHT=40"}) {
            const std::string kv = s;
            pattern->SetProperty(kv.substr(0, kv.find('=')), kv.substr(kv.find('=') + 1));
        }
        for (const char* part : {"HelperFrame", "ActiveFrame", "HelperPointer", "ActivePointer"})
            Node(pattern, "TMegaButton", part)->SetProperty("WIDTH", "20");
        Layer->BindLayers();
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> at(-60000, 60000);
        for (int i = 0; i < kNodes; ++i)
            Layer->AddEnemyShip(MakeObject("o" + std::to_string(i), TD3DXVector3{at(rng), at(rng), at(rng)}));
    }
    // The camera turns a little each frame; the projection the renderer
    // makes for every unit.
    void Project(int frame)
    {
        Camera.Turn(0.01f * static_cast<float>(frame % 628));
        for (size_t i = 1; i < Units.size(); ++i) Units[i]->UpdateScreenData();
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

void PerMarker(benchmark::State& state)
{
    state.counters["per_marker"] = benchmark::Counter(static_cast<double>(state.iterations()) * kNodes,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The projection and then every marker's tick.
void BM_MarkerTick(benchmark::State& state)
{
    TField f;
    f.Make();
    int frame = 0;
    for (auto _ : state) {
        f.Project(++frame);
        f.Enemies->AsSens()->TickTree(16);
    }
    PerMarker(state);
    f.Free();
}

// The projection alone.
void BM_BareProjection(benchmark::State& state)
{
    TField f;
    f.Make();
    int frame = 0;
    for (auto _ : state) f.Project(++frame);
    PerMarker(state);
    f.Free();
}

}  // namespace

BENCHMARK(BM_MarkerTick);
BENCHMARK(BM_BareProjection);
