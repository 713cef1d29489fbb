// One tick of 1,000 radar nodes, each tracking its own object, against the
// same range test and placing done in a plain loop over the positions: what
// the node walk, the object lookups and the node setters cost per node.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bench/HudFieldKit.h"
#include "interface/IE_Radar.h"

namespace {

constexpr int kNodes = 1000;

struct TField : benchhud::THudField {
    TRadar* Radar = nullptr;
    std::vector<TD3DXVector3> Positions;

    void Make()
    {
        MakeHud();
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
};

void PerNode(benchmark::State& state)
{
    benchhud::PerItem(state, "per_node", kNodes);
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
