// 500 enemy markers over a camera that turns each frame: the projection of
// every unit (as the renderer makes it) and then the markers' tick, against
// the projection alone. The difference is what a marker costs a frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bench/HudFieldKit.h"
#include "interface/IE_Helpers.h"

namespace {

constexpr int kNodes = 500;

struct TField : benchhud::THudField {
    TAHLayer* Layer = nullptr;
    TSimpleNode* Enemies = nullptr;

    TSimpleNode* Node(TSimpleNode* parent, const char* cls, const std::string& name)
    {
        TSimpleNode* n = parent->CreateChild(cls, "", false);
        n->Name = name;
        return n;
    }
    void Make()
    {
        MakeHud();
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
};

void PerMarker(benchmark::State& state)
{
    benchhud::PerItem(state, "per_marker", kNodes);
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
