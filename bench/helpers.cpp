// The transform pass over N units with 16 helper points each (through their
// container, which removes the unit's scale) against N units with 16 plain
// children, and helper look-ups by name.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/eClasses.h"
#include "render/RE_BaseRenderUnit.h"
#include "scene/RE_Helper.h"

namespace {

constexpr int PointsPerUnit = 16;

const std::vector<std::string>& PointNames()
{
    // Built once, on the first call, and shared, so the set-up and the look-ups use the same
    // names.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (int i = 0; i < PointsPerUnit; ++i) n.push_back("Point" + std::to_string(i));
        return n;
    }();
    return names;
}

// n units under a root, each scaled by 2 and turned a little, each with 16
// helpers (or 16 plain children).
TBaseRenderUnit* Build(int n, bool helpers)
{
    // The makers must be installed before the first AddHelper.
    RE_InstallHelperMakers();
    TBaseRenderUnit* root = TBaseRenderUnit::Class().Init(nullptr);
    for (int u = 0; u < n; ++u) {
        TBaseRenderUnit* unit = TBaseRenderUnit::Class().Init(root);
        TD3DXMatrix m;
        // The angle grows by 0.001 radian a unit: unit 500 is turned by half a radian, unit 0 not
        // at all.
        D3DXMatrixRotationZ(m, 0.001f * static_cast<float>(u));
        // Doubles the three axis rows, x, y and z of each, and leaves the fourth column alone. The
        // translation is set afterwards, so it is not scaled.
        for (float* row : {&m._11, &m._21, &m._31})
            for (int i = 0; i < 3; ++i) row[i] *= 2;
        m._41 = static_cast<float>(u);
        unit->SetLocalMatrix(m);
        root->AddChild(unit);
        for (int i = 0; i < PointsPerUnit; ++i) {
            const TD3DXVector3 at{static_cast<float>(i), 1, 0};
            if (helpers) {
                // Helpers and plain children get the same local positions, so the two variants
                // differ only in the container and the removal of the scale.
                unit->AddHelper(PointNames()[static_cast<size_t>(i)], at);
            } else {
                TBaseRenderUnit* child = TBaseRenderUnit::Class().Init(unit);
                child->SetPosition(at);
                unit->AddChild(child);
            }
        }
    }
    return root;
}

void FreeTree(TBaseRenderUnit* root)
{
    // Free is called only if DiscardBRU answers true; the deferred frees are then carried out, so
    // the next benchmark starts without leftovers.
    if (root->DiscardBRU()) root->Free();
    EODestroyManager().Process();
}

void TransformPass(benchmark::State& state, bool helpers)
{
    const int n = static_cast<int>(state.range(0));
    TBaseRenderUnit* root = Build(n, helpers);
    for (auto _ : state) {
        root->SmartTransform(nullptr);
        // Reading a result of the last unit keeps the pass from being optimised away. The root
        // must have at least one child here, so n may not be zero.
        benchmark::DoNotOptimize(root->ChildsBRU.back()->GetWorldMatrix()._41);
    }
    // Counts points, not units: with n = 100 each iteration adds 1,600.
    state.counters["points/s"] = benchmark::Counter(
        static_cast<double>(n) * PointsPerUnit * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    FreeTree(root);
}

void BM_TransformHelpers(benchmark::State& state)
{
    TransformPass(state, true);
}

void BM_TransformPlainChildren(benchmark::State& state)
{
    TransformPass(state, false);
}

// Every helper of every unit by name, in another letter case.
void BM_HelperLookup(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    TBaseRenderUnit* root = Build(n, true);
    std::vector<std::string> upper;
    // Cuts off the five letters of "Point" and keeps the number: "Point12" becomes "POINT12". Done
    // before the loop, so no string is built in the timed part.
    for (const std::string& name : PointNames()) upper.push_back("POINT" + name.substr(5));
    for (auto _ : state) {
        for (TBaseRenderUnit* unit : root->ChildsBRU)
            for (const std::string& name : upper) {
                // Cleared for each look-up, so a miss can't pass on the helper found before it.
                TBaseRenderUnit* h = nullptr;
                unit->GetHelper(name, h);
                benchmark::DoNotOptimize(h);
            }
    }
    state.counters["lookups/s"] = benchmark::Counter(
        static_cast<double>(n) * PointsPerUnit * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    FreeTree(root);
}

}  // namespace

// The largest size has 10,000 units, thus 160,000 points. The three benchmarks share the same
// sizes, so their rows compare directly.
BENCHMARK(BM_TransformHelpers)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransformPlainChildren)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HelperLookup)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
