// 1,000 turrets on one carrier, each following its own target round a
// circle above it: per turret and 20 ms tick the target's move, the
// turret's aiming tick and the transform of the turret and its barrel,
// against 1,000 plain units transformed on the same carrier, in one run.
// Items are turrets (or units); the time per item is the time per turret
// and tick.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/eClasses.h"
#include "render/RE_BaseRenderUnit.h"
#include "scene/RE_Turret.h"

namespace {

constexpr int Count = 1000;
constexpr float TickMs = 20;

TBaseRenderUnit* Carrier()
{
    TBaseRenderUnit* carrier = TBaseRenderUnit::Class().Init(nullptr);
    TD3DXMatrix m = IdentityMatrix;
    m._41 = 10;
    m._42 = -5;
    carrier->SetBaseMatrix(m);
    carrier->SmartTransform(nullptr);
    return carrier;
}

void FreeTree(TBaseRenderUnit* unit)
{
    if (unit->DiscardBRU()) unit->Free();
    EODestroyManager().Process();
}

void BM_TurretsTrackingMovingTargets(benchmark::State& state)
{
    TBaseRenderUnit* carrier = Carrier();
    TBaseRenderUnit* targets = TBaseRenderUnit::Class().Init(nullptr);
    std::vector<TurretClass*> turrets;
    std::vector<TBaseRenderUnit*> marks;
    for (int i = 0; i < Count; ++i) {
        auto* turret = static_cast<TurretClass*>(TurretClass::Class().Init(carrier));
        carrier->AddChild(turret);
        auto* barrel = static_cast<MeshClass*>(MeshClass::Class().Init(turret));
        barrel->SetName("burel");
        turret->AddChild(barrel);
        TBaseRenderUnit* mark = TBaseRenderUnit::Class().Init(targets);
        targets->AddChild(mark);
        mark->SetWorldPosition({100, 0, 30});
        turret->SetTarget(mark);
        turrets.push_back(turret);
        marks.push_back(mark);
    }
    float t = 0;
    for (auto _ : state) {
        t += TickMs * 0.001f;
        for (int i = 0; i < Count; ++i) {
            const float a = t * 0.5f + i * 0.01f;
            marks[i]->SetWorldPosition({10 + 100 * std::cos(a), -5 + 100 * std::sin(a), 30});
            turrets[i]->Tick(TickMs);
            turrets[i]->SmartTransform(&carrier->GetWorldMatrix());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Count);
    int aimed = 0;
    for (TurretClass* turret : turrets) aimed += turret->HasTarget() ? 1 : 0;
    state.counters["tracking"] = aimed;
    FreeTree(carrier);
    FreeTree(targets);
}
BENCHMARK(BM_TurretsTrackingMovingTargets)->Unit(benchmark::kMicrosecond);

void BM_PlainUnitTransforms(benchmark::State& state)
{
    TBaseRenderUnit* carrier = Carrier();
    std::vector<TBaseRenderUnit*> units;
    for (int i = 0; i < Count; ++i) {
        TBaseRenderUnit* unit = TBaseRenderUnit::Class().Init(carrier);
        carrier->AddChild(unit);
        units.push_back(unit);
    }
    for (auto _ : state) {
        for (TBaseRenderUnit* unit : units) unit->SmartTransform(&carrier->GetWorldMatrix());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Count);
    FreeTree(carrier);
}
BENCHMARK(BM_PlainUnitTransforms)->Unit(benchmark::kMicrosecond);

}  // namespace
