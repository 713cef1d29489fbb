// N lasers (1,000 and 5,000) between moving ships, a frame each: the ships
// move, every laser is ticked (its fade), follows its two ends and builds
// its view-space quad, against a plain loop doing the same transforms and
// quad arithmetic on bare arrays, in one run. Items are laser-frames. No
// device: the quad is built, not submitted (the draw call is the device's
// cost, the same for both).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/LuaMachine.h"
#include "fx/FX_Base.h"
#include "fx/FX_Laser.h"
#include "render/RE_Geometry.h"
#include "render/RE_Math.h"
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
            const float sx = (b.y - a.y) / len * thickness * 0.5f, sy = -(b.x - a.x) / len * thickness * 0.5f;
            TD3DXVector3* q = &quads[size_t(6 * i)];
            q[0] = {a.x + sx, a.y + sy, a.z};
            q[1] = {a.x - sx, a.y - sy, a.z};
            q[2] = {b.x - sx, b.y - sy, b.z};
            q[3] = q[2];
            q[4] = {b.x + sx, b.y + sy, b.z};
            q[5] = q[0];
        }
        benchmark::DoNotOptimize(quads.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PlainLoop)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
