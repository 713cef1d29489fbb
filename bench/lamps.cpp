// A frame's tick, transform pass and render-list walk over N ships (100,
// 1,000) with eight lamps each (blinking and pulsing, each driving its glow
// sprite), against the same ships without lamps, in one run. Items are ships;
// "us/ship" is the time a frame costs per ship.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/eClasses.h"
#include "fx/FX_Base.h"
#include "fx/FX_Particles.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_FXServices.h"
#include "render/RE_UnitLoad.h"
#include "scene/RE_Lamp.h"

namespace {

// Odd-numbered lamps blink and even ones pulse, so each ship carries four of either kind.
constexpr int LampsPerShip = 8;

struct TWorld {
    BRUManClass* Man = nullptr;
    TBaseRenderUnit* Template = nullptr;
    TBaseRenderUnit* Root = nullptr;
};

// Builds the whole scene outside the timed loop. The lamp class is installed and the
// "fx_simple_lamp" template is listed before the first AddLamp call, so both are in place when
// lamps are made.
TWorld Build(int ships, bool lamps)
{
    TWorld w;
    RE_InstallLampClass();
    w.Man = new BRUManClass();
    w.Template = FXParticleClass::Class().Init(nullptr);
    w.Template->SetName("fx_simple_lamp");
    FXTemplateList().push_back(w.Template);
    w.Root = TBaseRenderUnit::Class().Init(nullptr);
    for (int s = 0; s < ships; ++s) {
        TBaseRenderUnit* ship = TBaseRenderUnit::Class().Init(w.Root);
        TD3DXMatrix m = IdentityMatrix;
        m._41 = 50.0f + static_cast<float>(s);
        ship->SetLocalMatrix(m);
        w.Root->AddChild(ship);
        if (!lamps) continue;
        for (int i = 0; i < LampsPerShip; ++i) {
            // AddLamp's result is used only if it really is a TLampClass; a null or another type
            // leaves that lamp without settings.
            auto* lamp = dynamic_cast<TLampClass*>(ship->AddLamp("nav", {0, static_cast<float>(i), 0}, 2));
            if (!lamp) continue;
            lamp->SetColor(0x00FF8040);
            lamp->SetFrequency(0.5f + 0.1f * static_cast<float>(i));
            if (i % 2) lamp->SetModeBlink(); else lamp->SetModeSinus();
        }
    }
    w.Root->SmartTransform(nullptr);
    return w;
}

// Tears down in dependency order: the ships go first, the template list is emptied before its
// template is freed so that it holds no dangling pointer, and the manager is deleted last. Each
// step is followed by a pass of the destroy queue.
void Free(TWorld& w)
{
    if (w.Root->DiscardBRU()) w.Root->Free();
    EODestroyManager().Process();
    FXTemplateList().clear();
    if (w.Template->DiscardBRU()) w.Template->Free();
    EODestroyManager().Process();
    delete w.Man;
    EODestroyManager().Process();
    RE_LampClass = nullptr;
}

void Frame(benchmark::State& state, bool lamps)
{
    const int ships = static_cast<int>(state.range(0));
    TWorld w = Build(ships, lamps);
    for (auto _ : state) {
        w.Root->MakeTicks(16.0f);
        w.Root->SmartTransform(nullptr);
        w.Root->RenderInList(0, 1);
        // Reading the last ship's matrix keeps the result in use; back() needs at least one ship.
        benchmark::DoNotOptimize(w.Root->ChildsBRU.back()->GetWorldMatrix()._41);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * ships);
    // The inverted rate gives time / (iterations * ships * 1e-6): 1,000 frames of 100 ships in
    // 0.05 s show as 0.5.
    state.counters["us/ship"] = benchmark::Counter(static_cast<double>(ships) * 1e-6,
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
    Free(w);
}

void BM_ShipsWithEightLamps(benchmark::State& state)
{
    Frame(state, true);
}

void BM_ShipsWithoutLamps(benchmark::State& state)
{
    Frame(state, false);
}

}  // namespace

BENCHMARK(BM_ShipsWithEightLamps)->Arg(100)->Arg(1000);
BENCHMARK(BM_ShipsWithoutLamps)->Arg(100)->Arg(1000);
