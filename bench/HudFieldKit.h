#pragma once
// What the HUD benchmarks stand on: the player's camera at the origin and the
// started interface with a player's ship and a desktop.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/PlacedObjects.h"
#include "core/LuaMachine.h"
#include "core/eClasses.h"
#include "game/ge_player.h"
#include "interface/IE_Start.h"
#include "interface/IE_desktop.h"
#include "render/RE_TEngine.h"
#include "render/RE_Viewport.h"

namespace benchhud {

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

// The interface started over a root whose camera is the player's, the
// player's ship "pship" at the origin and a desktop.
struct THudField : TPlacedObjects {
    TLuaMachine Machine;
    TEngineClass* Root = nullptr;
    TBenchCamera Camera;
    TDeskTop* Desk = nullptr;

    void MakeHud()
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
    }
    void Free()
    {
        Desk->Free();
        DeskTop = nullptr;
        EODestroyManager().Process();
        FreeGlobalObjects();
        FreeObjManagers();
        FreeUnits();
        if (Root->DiscardBRU()) Root->Free();
        TEngine = nullptr;
        EODestroyManager().Process();
        LuaMachine = nullptr;
    }
};

// The time per item of a benchmark whose iteration handles count items.
inline void PerItem(benchmark::State& state, const char* name, int count)
{
    state.counters[name] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace benchhud
