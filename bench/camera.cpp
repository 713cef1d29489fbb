// The game camera's frame (its update and the listener) in orbit and in
// object view, at a short and a long frame, beside the engine's empty frame.
#include "bench/EmptyGame.h"
#include "physics/CA_GameCamera.h"
#include "render/RE_BaseRenderUnit.h"

namespace {

using benchgame::BM_EmptyFrame;
BENCHMARK(BM_EmptyFrame);

// A unit to look at: radius about 17 (a box of side 20), away from the origin.
TBaseRenderUnit* Target()
{
    static TBaseRenderUnit* unit = [] {
        TBaseRenderUnit* u = TBaseRenderUnit::Class().Init(nullptr);
        TD3DXMatrix m = IdentityMatrix;
        m._11 = m._22 = m._33 = 10;
        m._41 = 500;
        m._42 = -200;
        u->SetLocalMatrix(m);
        u->SmartTransform(nullptr);
        u->GetBounds(nullptr, nullptr, nullptr);
        return u;
    }();
    return unit;
}

enum Mode { Orbit, ObjectView };

void BM_GameCameraTick(benchmark::State& state)
{
    benchgame::StartEmptyGame();
    const Mode mode = static_cast<Mode>(state.range(0));
    const float dt = static_cast<float>(state.range(1));
    CameraClass* c = GameCamera->Camera();
    GameCamera->ResetObjectViewMode();
    GameCamera->CameraOnObj(Target());
    if (mode == ObjectView) {
        GameCamera->SetObjectViewMode(Target(), 60, 100, 900);
        GameCamera->SetMouseButtons(0, 0);
    } else {
        // The orbit steps while the second button is held.
        GameCamera->SetMouseButtons(0, 1);
    }
    int i = 0;
    for (auto _ : state) {
        // Some mouse motion and a wheel notch now and then, as a player gives.
        GameCamera->MouseMove((i % 7) - 3, (i % 5) - 2);
        if (i % 50 == 0) GameCamera->Zoom(i % 100 == 0 ? 10.0f : -10.0f);
        GameCamera->Tick(dt);
        ++i;
    }
    TD3DXVector3 eye;
    c->GetPosition(eye);
    benchmark::DoNotOptimize(eye);
    GameCamera->SetMouseButtons(0, 0);
    GameCamera->ResetObjectViewMode();
    state.SetLabel(mode == Orbit ? "orbit" : "object view");
}
BENCHMARK(BM_GameCameraTick)->ArgsProduct({{Orbit, ObjectView}, {16, 61}});

}  // namespace
