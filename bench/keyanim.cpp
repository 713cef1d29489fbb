// A frame of N units (100, 1,000) each playing a 31-key track through the
// updater's key-animation queue, against the same units given a local matrix
// each by plain writes, and against the inverted-key form. Items are units;
// "ns/unit" is the time a frame costs per unit.
// A frame of a morphed figure with 8 targets of N vertices (100, 1,000):
// its clock and the processor blend of the frame it shows. Items are
// vertices.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/gfx_record.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_CMTree.h"
#include "render/RE_D3D.h"
#include "render/RE_KeyAnimation.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Updater.h"
#include "scene/RE_MorphedAnimatedObj.h"

namespace {

constexpr int Keys = 31;

// One helper "dish" whose track moves key i to (i, 0, 0).
TCMTreeRef MakeTree()
{
    auto tree = std::make_shared<CMTreeClass>("bench.cm");
    auto helper = std::make_unique<CMHelperStruct>();
    helper->Name = "dish";
    auto track = std::make_unique<CMAnimationTrackStruct>();
    track->Name = "dishtrack";
    track->StartFrame = 0;
    track->EndFrame = Keys - 1;
    track->KeyCount = Keys;
    track->AnimationKeys.resize(Keys);
    for (int i = 0; i < Keys; ++i) {
        TD3DXMatrix m = IdentityMatrix;
        m._41 = static_cast<float>(i);
        m._22 = 1.0f + 0.01f * static_cast<float>(i);
        track->AnimationKeys[static_cast<size_t>(i)].Matrix = m;
    }
    helper->Track = std::move(track);
    tree->Helpers.push_back(std::move(helper));
    return tree;
}

struct TWorld {
    TBaseRenderUnit* Root = nullptr;
    TCMTreeRef Tree;
};

TWorld Build(int units, bool keyed, uint32_t flags)
{
    TWorld w;
    w.Tree = MakeTree();
    w.Root = TBaseRenderUnit::Class().Init(nullptr);
    for (int i = 0; i < units; ++i) {
        TBaseRenderUnit* u = TBaseRenderUnit::Class().Init(w.Root);
        w.Root->AddChild(u);
        if (!keyed) continue;
        u->AttachKeyAnimation(w.Tree, "dish");
        if (IKeyAnimation* a = u->GetKeyAnimation()) a->SetFlags(flags);
    }
    return w;
}

void Free(TWorld& w)
{
    if (w.Root->DiscardBRU()) w.Root->Free();
    EODestroyManager().Process();
    // A tick sweeps the freed components' holes out of the queue, so the next
    // run walks its own units only.
    int32_t steps = 0;
    IUpdaterTicks->Tick(steps, 20.0f);
}

void Report(benchmark::State& state, int units)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * units);
    state.counters["ns/unit"] = benchmark::Counter(static_cast<double>(units) * 1e-9,
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void Keyed(benchmark::State& state, uint32_t flags)
{
    const int units = static_cast<int>(state.range(0));
    TWorld w = Build(units, true, flags);
    UpdaterClass* queue = IUpdaterTicks->GetKeyAnimationQueue();
    if (!queue || queue->EntryCount() != static_cast<size_t>(units))
        state.SkipWithError("the key-animation queue does not hold just the units");
    for (auto _ : state) {
        int32_t steps = 0;
        // One whole 20 ms step: every component ticks once a frame.
        IUpdaterTicks->Tick(steps, 20.0f);
        benchmark::DoNotOptimize(w.Root->ChildsBRU.back()->GetLocalMatrix()._41);
    }
    Report(state, units);
    Free(w);
}

void BM_KeyAnimatedUnits(benchmark::State& state) { Keyed(state, 0); }
void BM_KeyAnimatedUnitsInverted(benchmark::State& state) { Keyed(state, KEYANIM_INVERSE); }

// The same number of local-matrix writes, the matrix picked as cheaply as a
// key (a moving translation), without the clock.
void BM_PlainLocalMatrixWrites(benchmark::State& state)
{
    const int units = static_cast<int>(state.range(0));
    TWorld w = Build(units, false, 0);
    float t = 0;
    for (auto _ : state) {
        t += 1.0f;
        if (t > Keys) t = 0;
        TD3DXMatrix m = IdentityMatrix;
        m._41 = t;
        for (TBaseRenderUnit* u : w.Root->ChildsBRU) u->SetLocalMatrix(m);
        benchmark::DoNotOptimize(w.Root->ChildsBRU.back()->GetLocalMatrix()._41);
    }
    Report(state, units);
    Free(w);
}

constexpr int MorphTargets = 8;

// "face" and 8 targets of n vertices each, every target with a scene track
// of 31 keys whose weights change from key to key. No materials: the blend,
// not the drawing, is measured.
TCMTreeRef MorphTree(int n)
{
    auto tree = std::make_shared<CMTreeClass>("face.cm");
    for (int t = 0; t <= MorphTargets; ++t) {
        auto g = std::make_unique<GeomObjStruct>();
        g->Name = t == 0 ? "face" : "target" + std::to_string(t);
        for (int i = 0; i < n; ++i) {
            const float x = static_cast<float>(i % 32), y = static_cast<float>(i / 32);
            g->Vertices.push_back({{x, y, 0.1f * static_cast<float>(t)}, {0, 0, 1}, 0, 0});
        }
        g->VertexCount = static_cast<uint32_t>(n);
        tree->Objects.push_back(std::move(g));
        if (t == 0) continue;
        auto track = std::make_unique<CMAnimationTrackStruct>();
        track->Name = "target" + std::to_string(t);
        track->EndFrame = Keys - 1;
        track->KeyCount = Keys;
        track->AnimationKeys.resize(Keys);
        for (int k = 0; k < Keys; ++k)
            for (float& w : track->AnimationKeys[static_cast<size_t>(k)].Weight)
                w = static_cast<float>((k + t) % Keys) / Keys;
        tree->SceneTracks.push_back(std::move(track));
    }
    tree->SceneAnimationRoot = std::make_unique<CMAnimationRootStruct>();
    return tree;
}

void BM_MorphFigureFrame(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto log = std::make_shared<gfx::TCallLog>();
    auto driver = gfx::CreateRecordDriver(gfx::TRecordOptions{}, log);
    gfx::TPresentParams p;
    p.Windowed = 1;
    p.BackBufferFormat = gfx::D3DFMT_X8R8G8B8;
    driver->CreateDevice(0, gfx::D3DDEVTYPE_HAL, nullptr, 0x44, p, d3dd);
    const TCMTreeRef tree = MorphTree(n);
    auto* fig = static_cast<TMorphedAnimatedObjClass*>(TMorphedAnimatedObjClass::Class().Init(nullptr));
    TRenderObject* ro = tree->CreateMorphRO("face", 0, CMRO_MORPH_FIXED);
    fig->AddRO(ro);
    fig->SetCMTree(tree);
    if (!ro || !fig->BindAnimation(tree, "face")) state.SkipWithError("no morph figure");
    fig->SetLoop(true);
    fig->Play(0);
    for (auto _ : state) {
        // A 33 ms frame: the clock moves on about a key, and the frame's
        // targets are blended as the figure's drawing does.
        fig->Tick(33.0f);
        ro->SetMorphTime(fig->GetCurFrame());
        log->Clear();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
    if (fig->DiscardBRU()) fig->Free();
    EODestroyManager().Process();
    d3dd.reset();
}

}  // namespace

BENCHMARK(BM_MorphFigureFrame)->Arg(100)->Arg(1000);
BENCHMARK(BM_KeyAnimatedUnits)->Arg(100)->Arg(1000);
BENCHMARK(BM_KeyAnimatedUnitsInverted)->Arg(100)->Arg(1000);
BENCHMARK(BM_PlainLocalMatrixWrites)->Arg(100)->Arg(1000);
