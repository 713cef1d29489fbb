// The shield ellipsoid's Intersect per call, on a ship turned and scaled in
// the world, over 1,024 segments aimed around it,
// against the plain segment-sphere test it is built on. Items are calls;
// "hits" counts the answers that met the ellipsoid.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/RE_BaseRenderUnit.h"
#include "render/RE_CMTree.h"
#include "render/RE_Geometry.h"
#include "render/RE_Math.h"
#include "scene/RE_Shield.h"
#include "scene/RE_Ship.h"
#include "tests/render/CMTestKit.h"

namespace {

constexpr int Segments = 1024;

struct TSegment {
    TD3DXVector3 A, B;
};

// Lines from far away towards the ship, aimed within twice the ellipsoid's
// semi-axes (40, 16, 8: the box's extents with the scale of 2 counted twice).
std::vector<TSegment> MakeSegments(const TD3DXVector3& at)
{
    std::vector<TSegment> list;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * 2 - 1;
    };
    for (int i = 0; i < Segments; ++i) {
        TD3DXVector3 from{next() * 200, next() * 200, next() * 200};
        TD3DXVector3 aim{at.x + next() * 80, at.y + next() * 32, at.z + next() * 16};
        list.push_back({{at.x + from.x, at.y + from.y, at.z + from.z}, aim});
    }
    return list;
}

class TShieldWorld {
public:
    TShieldWorld()
    {
        static int instance = 0;
        Dir_ = std::filesystem::temp_directory_path() /
               ("yorv_bench_intersect_" + std::to_string(reinterpret_cast<uintptr_t>(&instance)) + "_" +
                std::to_string(++instance));
        std::filesystem::create_directories(Dir_);
        const std::string path = (Dir_ / "box.cm").string();
        std::ofstream(path, std::ios::binary) << cmkit::BoxModelBytes(-5, -2, -1, 5, 2, 1);
        Tree_ = CMTreeManager().GetCMTree(path);
        Ship_ = ShipClass::Class().Init(nullptr);
        Ship_->AddRO(Tree_->CreateRO("base", 0, 0));
        TD3DXMatrix m;
        D3DXMatrixRotationZ(m, 0.7f);
        for (float* row : {&m._11, &m._21, &m._31})
            for (int i = 0; i < 3; ++i) row[i] *= 2;
        m._41 = 1000;
        m._42 = -500;
        m._43 = 250;
        Ship_->SetLocalMatrix(m);
        Ship_->SmartTransform(nullptr);
        // Drawn once (with nothing to draw) so the ship knows where it is.
        bShowLowpoly = true;
        Ship_->RenderBefore();
        bShowLowpoly = false;
        TEngineObject* object = nullptr;
        Ship_->GetGameOps()->GetEllipsoidShield(object);
        Shield_ = dynamic_cast<IEllipsoidShield*>(object);
        Shield_->SetFromCM(Tree_, "");
        Segments_ = MakeSegments({1000, -500, 250});
    }
    ~TShieldWorld()
    {
        if (Ship_->DiscardBRU()) Ship_->Free();
        Tree_.reset();
        CMTreeManager().Clear();
        std::filesystem::remove_all(Dir_);
    }
    IEllipsoidShield* Shield() const { return Shield_; }
    const std::vector<TSegment>& GetSegments() const { return Segments_; }

private:
    std::filesystem::path Dir_;
    TCMTreeRef Tree_;
    TBaseRenderUnit* Ship_ = nullptr;
    IEllipsoidShield* Shield_ = nullptr;
    std::vector<TSegment> Segments_;
};

void BM_ShieldIntersect(benchmark::State& state)
{
    TShieldWorld world;
    const auto& segments = world.GetSegments();
    size_t i = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        const TSegment& s = segments[i++ & (Segments - 1)];
        TD3DXVector3 p;
        const bool hit = world.Shield()->Intersect(s.A, s.B, p);
        benchmark::DoNotOptimize(p);
        hits += hit;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ShieldIntersect);

// The same lines against a sphere of the ellipsoid's largest semi-axis.
void BM_PlainSegmentSphere(benchmark::State& state)
{
    const auto segments = MakeSegments({1000, -500, 250});
    size_t i = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        const TSegment& s = segments[i++ & (Segments - 1)];
        TD3DXVector3 p;
        const bool hit = IntersectSegmentSphere(s.A, s.B, {1000, -500, 250}, 40, nullptr, p, nullptr);
        benchmark::DoNotOptimize(p);
        hits += hit;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PlainSegmentSphere);

}  // namespace
