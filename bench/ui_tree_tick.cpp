// One tick of the interface tree over 1,000 and 10,000 nodes, each with an
// ONTICK text, against the same texts run straight through the Lua host:
// what the walk, the snapshots and setting slf cost per node.
#include <benchmark/benchmark.h>

#include <string>

#include "core/LuaMachine.h"
#include "core/eClasses.h"
#include "interface/IE_HotKeyNode.h"
#include "interface/IE_Start.h"
#include "interface/IE_desktop.h"
#include "interface/IE_iTools.h"

namespace {

// 1,000 nodes make 10 windows and 10,000 make 100. A node count should be a multiple of this, as
// the division drops a remainder.
constexpr int WindowSize = 100;  // nodes under each window
const char* const TickText = "n = n + 1";

// Owns a Lua machine and a desk with windows of ticking nodes, and makes both current through
// globals for its lifetime. Two of them must not overlap, as the second would replace the first's
// globals.
class TUiWorld {
public:
    TUiWorld(int nodes, const char* tickText)
    {
        Machine.Init();
        LuaMachine = &Machine;
        // The handler adds to n, and in Lua adding to a nil value is an error, so n needs a number
        // first.
        Machine.RunCommand("n = 0");
        InitInterfaceEngine();
        Desk = new TDeskTop();
        Desk->Create();
        DeskTop = Desk;
        for (int w = 0; w < nodes / WindowSize; ++w) {
            TSimpleNode* win = Desk->CreateChild("THotKeyNode", "", false);
            win->Name = "win" + std::to_string(w);
            for (int i = 0; i < WindowSize; ++i) {
                // The cast is unchecked and relies on the type name passed to CreateChild.
                auto* n = static_cast<THotKeyNode*>(win->CreateChild("THotKeyNode", "", false));
                n->Name = win->Name + "_" + std::to_string(i);
                n->Handlers[TScriptNode::ONTICK] = tickText;
            }
        }
    }
    // The desk and the queued destructions go while LuaMachine is still set. Machine itself is a
    // member, so it is destroyed after this body has finished.
    ~TUiWorld()
    {
        Desk->Free();
        EODestroyManager().Process();
        LuaMachine = nullptr;
    }
    // A copy would leave the globals pointing into the other object.
    TUiWorld(const TUiWorld&) = delete;
    TUiWorld& operator=(const TUiWorld&) = delete;

    TLuaMachine Machine;
    TDeskTop* Desk = nullptr;
};

// Rate and inversion together give seconds per node: 10 iterations over 1,000 nodes in 0.02 s are
// 500,000 nodes a second, shown as 2 µs. The windows are walked too but not counted.
void PerNode(benchmark::State& state, int nodes)
{
    state.counters["per_node"] = benchmark::Counter(static_cast<double>(state.iterations()) * nodes,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TreeTick(benchmark::State& state)
{
    const int nodes = static_cast<int>(state.range(0));
    TUiWorld world(nodes, TickText);
    for (auto _ : state) world.Desk->TickTree(16);
    PerNode(state, nodes);
}

// The walk alone: the same tree without handler texts.
void BM_TreeWalkOnly(benchmark::State& state)
{
    const int nodes = static_cast<int>(state.range(0));
    TUiWorld world(nodes, "");
    for (auto _ : state) world.Desk->TickTree(16);
    PerNode(state, nodes);
}

// Builds the same world but never ticks it, so the commands run on a machine in the same state,
// once per node.
void BM_SameTextsThroughTheHost(benchmark::State& state)
{
    const int nodes = static_cast<int>(state.range(0));
    TUiWorld world(nodes, TickText);
    for (auto _ : state)
        for (int i = 0; i < nodes; ++i) world.Machine.RunCommand(TickText);
    PerNode(state, nodes);
}

}  // namespace

// The argument arrives as state.range(0). Comparing both sizes shows whether the cost per node
// grows with the tree.
BENCHMARK(BM_TreeTick)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeWalkOnly)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SameTextsThroughTheHost)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
