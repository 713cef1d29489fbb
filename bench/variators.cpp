// 10,000 variators each sliding its own node against setting the same
// values on the nodes directly; figures are per variator (per node) step.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/LuaMachine.h"
#include "core/eClasses.h"
#include "interface/IE_LabelNode.h"
#include "interface/IE_Start.h"
#include "interface/IE_Variator.h"
#include "interface/IE_desktop.h"

namespace {

// Boxes and variators are made in equal number, so one iteration of either benchmark counts as
// this many items.
constexpr int Count = 10000;

// Sets up a desk with pairs of a box and a variator that moves its left edge. The desk's tree
// holds the nodes, and the two vectors are just plain pointers for reaching them without a lookup.
class TAnimatedScreen {
public:
    TAnimatedScreen()
    {
        Machine.Init();
        LuaMachine = &Machine;
        InitInterfaceEngine();
        Desk = new TDeskTop();
        Desk->Create();
        DeskTop = Desk;
        for (int i = 0; i < Count; ++i) {
            auto* box = static_cast<TMegaButton*>(Desk->CreateChild("TMegaButton", "", false));
            box->Name = "box" + std::to_string(i);
            Boxes.push_back(box);
            auto* v = static_cast<TVariator*>(Desk->CreateChild("TVarLeft", "", false));
            v->Name = "var" + std::to_string(i);
            // The control, time and end value are all in place before Start sets the variator
            // going.
            v->SetControl(box);
            v->Time = 1000000;  // never completes within a run
            v->EndValue = 1000;
            v->Start();
            Vars.push_back(v);
        }
    }
    ~TAnimatedScreen()
    {
        // Frees the boxes and variators with the desk, so the pointers in Boxes and Vars are dead
        // from here on.
        Desk->Free();
        EODestroyManager().Process();
        LuaMachine = nullptr;
    }
    TAnimatedScreen(const TAnimatedScreen&) = delete;
    TAnimatedScreen& operator=(const TAnimatedScreen&) = delete;

    TLuaMachine Machine;
    TDeskTop* Desk = nullptr;
    std::vector<TMegaButton*> Boxes;
    std::vector<TVariator*> Vars;
};

void BM_VariatorsStep(benchmark::State& state)
{
    TAnimatedScreen s;
    for (auto _ : state) {
        for (TVariator* v : s.Vars) {
            // A variator that is not running is started again, so every iteration steps all 10,000
            // and none drops out of the count.
            if (!v->Ticked) v->Start();
            v->NodeTick(1);
        }
    }
    state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_VariatorsStep)->Unit(benchmark::kMicrosecond);

void BM_DirectSetLeft(benchmark::State& state)
{
    // The variators exist here too but are never ticked, which keeps the tree the same as in the
    // other benchmark.
    TAnimatedScreen s;
    int32_t left = 0;
    for (auto _ : state) {
        // Goes up by one each iteration, so every box is given a value it does not hold yet.
        ++left;
        for (TMegaButton* box : s.Boxes) box->SetLeft(left);
    }
    state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_DirectSetLeft)->Unit(benchmark::kMicrosecond);

}  // namespace
