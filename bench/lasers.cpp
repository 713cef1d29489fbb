// N lasers (1,000 and 5,000) between moving ships, a frame each: the ships
// move, every laser is ticked (its fade), follows its two ends and builds
// its view-space quad, in one run against two plain loops on bare arrays:
// one moving the same points and building the same quads, one doing all the
// arithmetic the engine's result needs (each ship's world and its bounding
// sphere's world, radius and moved mark, each laser's fade and world x view
// product). Items are laser-frames. No device: the quad is built, not
// submitted (the draw call is the device's cost, the same for all).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/LuaMachine.h"
#include "core/misc.h"
#include "fx/FX_Base.h"
#include "fx/FX_Laser.h"
#include "render/RE_Geometry.h"
#include "render/RE_Math.h"
#include "render/RE_MatrixProduct.h"
#include "render/RE_TEngine.h"
#include "scene/RE_Ship.h"

namespace {

constexpr float FrameMs = 16;

struct TLaserWorld {
    TLuaMachine Lua;
    TEngineClass* Root = nullptr;
    BRUManClass* Man = nullptr;
    std::vector<ShipClass*> Ships;
    std::vector<FXLaserClass*> Lasers;
    TD3DXMatrix View = IdentityMatrix;
    float Clock = 0;

    explicit TLaserWorld(int n)
    {
        Lua.Init();
        Lua.SetErrorEcho(false);
        LuaMachine = &Lua;
        RE_InstallSceneUnits();
        Root = static_cast<TEngineClass*>(TEngineClass::Class().Init(nullptr));
        TEngine = Root;
        Man = new BRUManClass();
        for (int i = 0; i < 2 * n; ++i) {
            auto* s = static_cast<ShipClass*>(ShipClass::Class().Init(Root));
            Root->AddChild(s);
            Ships.push_back(s);
        }
        Move();
        for (int i = 0; i < n; ++i) {
            auto* l = static_cast<FXLaserClass*>(FXLaserClass::Class().Init(Root));
            Root->AddChild(l);
            l->SetStartPosition(Ships[size_t(2 * i)], "");
            l->SetEndPosition(Ships[size_t(2 * i + 1)], "");
            l->SetColor(0xFFFFFFFF);
            Lasers.push_back(l);
        }
        View._43 = 1000;
    }
    ~TLaserWorld()
    {
        if (Root->DiscardBRU()) Root->Free();
        TEngine = nullptr;
        EODestroyManager().Process();
        delete Man;
        EODestroyManager().Process();
        LuaMachine = nullptr;
    }
    static TD3DXVector3 At(size_t i, float t)
    {
        const float f = float(i);
        return {std::cos(t + f) * 500 + f, std::sin(t * 0.5f + f) * 300, f * 2};
    }
    void Move()
    {
        Clock += FrameMs * 0.001f;
        for (size_t i = 0; i < Ships.size(); ++i) {
            Ships[i]->SetPosition(At(i, Clock));
            Ships[i]->SmartTransform(&IdentityMatrix);
        }
    }
    void Frame()
    {
        Move();
        for (FXLaserClass* l : Lasers) {
            l->Tick(0.001f);
            l->Follow();
            benchmark::DoNotOptimize(l->BuildViewQuad(View));
        }
    }
};

void BM_Lasers(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    TLaserWorld w(n);
    for (auto _ : state) w.Frame();
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Lasers)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The quad's six corners from a to b, len apart on screen.
inline void PlainQuad(const TD3DXVector3& a, const TD3DXVector3& b, float len, float thickness, TD3DXVector3* q)
{
    const float sx = (b.y - a.y) / len * thickness * 0.5f, sy = -(b.x - a.x) / len * thickness * 0.5f;
    q[0] = {a.x + sx, a.y + sy, a.z};
    q[1] = {a.x - sx, a.y - sy, a.z};
    q[2] = {b.x - sx, b.y - sy, b.z};
    q[3] = q[2];
    q[4] = {b.x + sx, b.y + sy, b.z};
    q[5] = q[0];
}

// The same moves, transforms and quads on plain arrays.
void BM_PlainLoop(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<TD3DXVector3> ends(size_t(2 * n));
    std::vector<TD3DXVector3> quads(size_t(6 * n));
    TD3DXMatrix view = IdentityMatrix;
    view._43 = 1000;
    float clock = 0, thickness = 10;
    for (auto _ : state) {
        clock += FrameMs * 0.001f;
        for (size_t i = 0; i < ends.size(); ++i) ends[i] = TLaserWorld::At(i, clock);
        for (int i = 0; i < n; ++i) {
            TD3DXVector3 a = ends[size_t(2 * i)], b = ends[size_t(2 * i + 1)];
            VecTransformInPlace(a, view);
            VecTransformInPlace(b, view);
            const float ddx = a.x - b.x, ddy = a.y - b.y, len = std::sqrt(ddx * ddx + ddy * ddy);
            if (len == 0) continue;
            PlainQuad(a, b, len, thickness, &quads[size_t(6 * i)]);
        }
        benchmark::DoNotOptimize(quads.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PlainLoop)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The arithmetic the engine cannot leave out for the same quads, colours
// and bounds, on bare arrays: a ship's world is its local times its
// parent's, its sphere's world the sphere's local times that, the sphere's
// radius its own times the largest axis scale, a sphere that moved bumps
// the collision epoch; a laser fades and sees its ends through its world
// times the view. The same sums in the same order as the engine's.
void BM_PlainSameWork(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const size_t ships = size_t(2 * n);
    struct TShip {
        TD3DXMatrix Local = IdentityMatrix, World = IdentityMatrix;
        TD3DXMatrix SphereLocal = IdentityMatrix, SphereWorld = IdentityMatrix;
        float SphereRadius = 0, WorldRadius = 0;
    };
    struct TBeam {
        TD3DXMatrix World = IdentityMatrix;
        float LifeTime = 100, Remaining = 100;
        uint32_t Color = 0xFFFFFFFF, CurColor = 0xFFFFFFFF;
        TD3DXVector3 Quad[6];
    };
    std::vector<TShip> ship(ships);
    std::vector<TBeam> beams(static_cast<size_t>(n));
    const TD3DXMatrix parent = IdentityMatrix;
    TD3DXMatrix view = IdentityMatrix;
    view._43 = 1000;
    float clock = 0, thickness = 10;
    uint64_t epoch = 0;
    const auto scale = [](const TD3DXMatrix& m) {
        const float sx = std::sqrt(m._11 * m._11 + m._12 * m._12 + m._13 * m._13);
        const float sy = std::sqrt(m._21 * m._21 + m._22 * m._22 + m._23 * m._23);
        const float sz = std::sqrt(m._31 * m._31 + m._32 * m._32 + m._33 * m._33);
        return std::max(sx, std::max(sy, sz));
    };
    const auto seen = [](const TD3DXVector3& v, const TD3DXMatrix& m) {
        return TD3DXVector3{v.x * m._11 + v.y * m._21 + v.z * m._31 + m._41,
                            v.x * m._12 + v.y * m._22 + v.z * m._32 + m._42,
                            v.x * m._13 + v.y * m._23 + v.z * m._33 + m._43};
    };
    for (auto _ : state) {
        clock += FrameMs * 0.001f;
        for (size_t i = 0; i < ships; ++i) {
            TShip& s = ship[i];
            const TD3DXVector3 at = TLaserWorld::At(i, clock);
            s.Local._41 = at.x;
            s.Local._42 = at.y;
            s.Local._43 = at.z;
            s.World = MatrixProduct(s.Local, parent);
            const float x = s.SphereWorld._41, y = s.SphereWorld._42, z = s.SphereWorld._43, r = s.WorldRadius;
            s.SphereWorld = MatrixProduct(s.SphereLocal, s.World);
            s.WorldRadius = s.SphereRadius * scale(s.SphereWorld);
            if (x != s.SphereWorld._41 || y != s.SphereWorld._42 || z != s.SphereWorld._43 || r != s.WorldRadius)
                ++epoch;
        }
        for (size_t i = 0; i < size_t(n); ++i) {
            TBeam& l = beams[i];
            l.Remaining -= 0.001f * 0.001f;
            if (l.Remaining < 0) {
                l.CurColor = 0;
                continue;
            }
            const float f = l.LifeTime == 0 ? 0 : 1.0f - (l.LifeTime - l.Remaining) / l.LifeTime;
            l.CurColor = ScaleColorRGB(l.Color, static_cast<float>(l.Color >> 24) / 255.0f * f);
            const TD3DXMatrix& start = ship[2 * i].World;
            const TD3DXMatrix& end = ship[2 * i + 1].World;
            const TD3DXMatrix toView = MatrixProduct(l.World, view);
            const TD3DXVector3 a = seen({start._41, start._42, start._43}, toView);
            const TD3DXVector3 b = seen({end._41, end._42, end._43}, toView);
            const float ddx = a.x - b.x, ddy = a.y - b.y, len = std::sqrt(ddx * ddx + ddy * ddy);
            if (len == 0 || !std::isfinite(len)) continue;
            PlainQuad(a, b, len, thickness, l.Quad);
        }
        benchmark::DoNotOptimize(beams.data());
        benchmark::DoNotOptimize(epoch);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PlainSameWork)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
