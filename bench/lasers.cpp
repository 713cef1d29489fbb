// N lasers (1,000 and 5,000) between moving ships, a frame each: the ships
// move, every laser is ticked (its fade), follows its two ends and builds
// its view-space quad, in one run against two plain loops on bare arrays:
// one moving the same points and building the same quads, one doing all the
// arithmetic the engine's result needs (each ship's world and its bounding
// sphere's world, radius and moved mark, each laser's fade, kept ends and
// world x view product; checked to give the engine's quads, colours and
// ends bit for bit), both frames in turn in one loop (their ratio under the
// same machine), and each frame's beam pass alone (the lasers' own part,
// without the ships' transforms). Items are laser-frames. No device:
// the quad is built, not submitted (the draw call is the device's cost, the
// same for all).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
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
        ShipPass();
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
    void ShipPass()
    {
        Clock += FrameMs * 0.001f;
        for (size_t i = 0; i < Ships.size(); ++i) {
            Ships[i]->SetPosition(At(i, Clock));
            Ships[i]->SmartTransform(&IdentityMatrix);
        }
    }
    // The lasers' own part of a frame: each one's fade, ends and quad.
    void BeamPass()
    {
        for (FXLaserClass* l : Lasers) {
            l->Tick(0.001f);
            l->Follow();
            benchmark::DoNotOptimize(l->BuildViewQuad(View));
        }
    }
    // Out of line: a profiler can take the frame alone.
    [[gnu::noinline]] void Frame()
    {
        ShipPass();
        BeamPass();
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
// radius its own (half its ship's box diagonal) times the largest axis
// scale, a sphere that moved bumps the collision epoch; a laser fades, keeps
// its ends (other effects read them) and sees them through its world times
// the view. The same sums in the same order as the engine's.
struct TPlainSameWork {
    struct TShip {
        TD3DXMatrix Local = IdentityMatrix, World = IdentityMatrix;
        TD3DXMatrix SphereLocal = IdentityMatrix, SphereWorld = IdentityMatrix;
        // Half the diagonal of the engine's default box, (-1, -1, -1) to (1, 1, 1).
        float SphereRadius = std::sqrt(12.0f) * 0.5f, WorldRadius = 0;
    };
    struct TBeam {
        TD3DXMatrix World = IdentityMatrix;
        float LifeTime = 100, Remaining = 100;
        uint32_t Color = 0xFFFFFFFF, CurColor = 0xFFFFFFFF;
        TD3DXVector3 Start{}, End{};
        TD3DXVector3 Quad[6];
    };
    std::vector<TShip> Ship;
    std::vector<TBeam> Beams;
    TD3DXMatrix View = IdentityMatrix;
    float Clock = 0, Thickness = 10;
    uint64_t Epoch = 0;

    explicit TPlainSameWork(int n) : Ship(size_t(2 * n)), Beams(size_t(n)) { View._43 = 1000; }
    static float Scale(const TD3DXMatrix& m)
    {
        const float sx = std::sqrt(m._11 * m._11 + m._12 * m._12 + m._13 * m._13);
        const float sy = std::sqrt(m._21 * m._21 + m._22 * m._22 + m._23 * m._23);
        const float sz = std::sqrt(m._31 * m._31 + m._32 * m._32 + m._33 * m._33);
        return std::max(sx, std::max(sy, sz));
    }
    static TD3DXVector3 Seen(const TD3DXVector3& v, const TD3DXMatrix& m)
    {
        return TD3DXVector3{v.x * m._11 + v.y * m._21 + v.z * m._31 + m._41,
                            v.x * m._12 + v.y * m._22 + v.z * m._32 + m._42,
                            v.x * m._13 + v.y * m._23 + v.z * m._33 + m._43};
    }
    // Out of line as the engine's frame is.
    [[gnu::noinline]] void Frame()
    {
        ShipPass();
        BeamPass();
    }
    // In line in the frame, which was one function before it was split.
    [[gnu::always_inline]] void ShipPass()
    {
        const TD3DXMatrix parent = IdentityMatrix;
        Clock += FrameMs * 0.001f;
        for (size_t i = 0; i < Ship.size(); ++i) {
            TShip& s = Ship[i];
            const TD3DXVector3 at = TLaserWorld::At(i, Clock);
            s.Local._41 = at.x;
            s.Local._42 = at.y;
            s.Local._43 = at.z;
            s.World = MatrixProduct(s.Local, parent);
            const float x = s.SphereWorld._41, y = s.SphereWorld._42, z = s.SphereWorld._43, r = s.WorldRadius;
            s.SphereWorld = MatrixProduct(s.SphereLocal, s.World);
            s.WorldRadius = s.SphereRadius * Scale(s.SphereWorld);
            if (x != s.SphereWorld._41 || y != s.SphereWorld._42 || z != s.SphereWorld._43 || r != s.WorldRadius)
                ++Epoch;
        }
        benchmark::DoNotOptimize(Epoch);
    }
    [[gnu::always_inline]] void BeamPass()
    {
        for (size_t i = 0; i < Beams.size(); ++i) {
            TBeam& l = Beams[i];
            l.Remaining -= 0.001f * 0.001f;
            if (l.Remaining < 0) {
                l.CurColor = 0;
                continue;
            }
            const float f = l.LifeTime == 0 ? 0 : 1.0f - (l.LifeTime - l.Remaining) / l.LifeTime;
            l.CurColor = ScaleColorRGB(l.Color, static_cast<float>(l.Color >> 24) / 255.0f * f);
            const TD3DXMatrix& start = Ship[2 * i].World;
            const TD3DXMatrix& end = Ship[2 * i + 1].World;
            l.Start = {start._41, start._42, start._43};
            l.End = {end._41, end._42, end._43};
            const TD3DXMatrix toView = MatrixProduct(l.World, View);
            const TD3DXVector3 a = Seen(l.Start, toView);
            const TD3DXVector3 b = Seen(l.End, toView);
            const float ddx = a.x - b.x, ddy = a.y - b.y, len = std::sqrt(ddx * ddx + ddy * ddy);
            if (len == 0 || !std::isfinite(len)) continue;
            PlainQuad(a, b, len, Thickness, l.Quad);
        }
        benchmark::DoNotOptimize(Beams.data());
    }
};

bool SameBits(const void* a, const void* b, size_t bytes)
{
    return std::memcmp(a, b, bytes) == 0;
}

// Both loops' frames over a few lasers: the same quads, colours and ends.
bool PlainDoesTheEnginesWork()
{
    constexpr int N = 64;
    TLaserWorld engine(N);
    TPlainSameWork plain(N);
    plain.Clock = engine.Clock;  // the engine's world was placed once when made
    for (int frame = 0; frame < 3; ++frame) {
        engine.Frame();
        plain.Frame();
        for (size_t i = 0; i < size_t(N); ++i) {
            const FXLaserClass& l = *engine.Lasers[i];
            const TPlainSameWork::TBeam& b = plain.Beams[i];
            const std::array<TD3DXVector3, 6> quad = l.GetQuad();
            const uint32_t colour = l.GetCurrentColor();
            if (!SameBits(quad.data(), b.Quad, sizeof b.Quad) || colour != b.CurColor ||
                !SameBits(&l.GetStartPoint(), &b.Start, sizeof b.Start) ||
                !SameBits(&l.GetEndPoint(), &b.End, sizeof b.End))
                return false;
        }
    }
    return true;
}

// Once a run (a profiler counting frames then sees 3 small ones only).
bool PlainCheckedOrSkipped(benchmark::State& state)
{
    static const bool same = PlainDoesTheEnginesWork();
    if (!same) state.SkipWithError("the plain loop's frames are not the engine's");
    return same;
}

void BM_PlainSameWork(benchmark::State& state)
{
    if (!PlainCheckedOrSkipped(state)) return;
    const int n = static_cast<int>(state.range(0));
    TPlainSameWork w(n);
    for (auto _ : state) w.Frame();
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PlainSameWork)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The thread's processor time in seconds: a frame's own, without the time
// other processes took the core meanwhile.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The engine's frame and the same-work loop's in turn, each timed on its
// own (processor time): what the machine does meanwhile (other processes,
// the shared cache) falls on both alike, so their ratio holds from run to
// run where the two benchmarks' own times swing apart. Time is the engine's
// frame, plain_us the loop's, ratio the one over the other.
void BM_LasersBesideSameWork(benchmark::State& state)
{
    if (!PlainCheckedOrSkipped(state)) return;
    const int n = static_cast<int>(state.range(0));
    TLaserWorld engine(n);
    TPlainSameWork plain(n);
    double engineSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        engine.Frame();
        const double between = ThreadSeconds();
        plain.Frame();
        const double end = ThreadSeconds();
        engineSeconds += between - start;
        plainSeconds += end - between;
        state.SetIterationTime(between - start);
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["plain_us"] = frames > 0 ? plainSeconds * 1e6 / frames : 0;
    state.counters["ratio"] = plainSeconds > 0 ? engineSeconds / plainSeconds : 0;
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LasersBesideSameWork)->Arg(1000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Each loop's beam pass alone, the ships standing where one move put them:
// the lasers' own part of a frame (fades, ends, quads) beside the same-work
// loop's, apart from the ships' transforms both frames begin with.
template <class TWorld>
void BM_BeamPassOnly(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    TWorld w(n);
    w.ShipPass();
    for (auto _ : state) w.BeamPass();
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK_TEMPLATE(BM_BeamPassOnly, TLaserWorld)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_BeamPassOnly, TPlainSameWork)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
