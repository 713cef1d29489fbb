// The ship preview scene: the renamed preview root, its "scene" with its own
// lights, the turning ship lit by them alone, jets hidden, solid fill, the
// viewport's camera at 1.5 radii, layer 2; a second build reuses the scene;
// it turns once a frame at the rate set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "render/RE_Counters.h"
#include "render/RE_MultiroleBRU.h"
#include "render/RE_Scene.h"
#include "render/RE_SceneLinks.h"
#include "render/RE_Shader.h"
#include "render/RE_Updater.h"
#include "render/RE_Viewport.h"
#include "render/RootTestKit.h"
#include "scene/RE_Nozzles.h"
#include "scene/RE_PhysicOps.h"
#include "scene/RE_Preview.h"
#include "scene/RE_Ship.h"
#include "scene/ShipTestKit.h"

namespace {

using namespace shiptest;

// The camera bits the preview clears: user control (1), fluctuation (8).
constexpr uint64_t ClearedBits = 1 | 8;

// The viewport's camera as the preview builder sees it: mode bits and pose.
class TPoseCamera : public IViewportCamera {
public:
    void GetViewMatrix(TD3DXMatrix& out) override { out = IdentityMatrix; }
    void GetProjectionMatrix(TD3DXMatrix& out) override { out = IdentityMatrix; }
    void GetRotationMatrix(TD3DXMatrix& out) override { out = IdentityMatrix; }
    void GetInverseViewMatrix(TD3DXMatrix& out) override { out = IdentityMatrix; }
    void RemoveObject(TBaseRenderUnit*) override {}
    void ClearModeBits(uint64_t mask) override { Mode &= ~mask; }
    uint64_t GetModeBits() override { return Mode; }
    void PlaceAt(const TD3DXVector3& eye, const TD3DXVector3& target) override
    {
        Eye = eye;
        Target = target;
    }
    void GetPosition(TD3DXVector3& out) override { out = Eye; }
    void GetTarget(TD3DXVector3& out) override { out = Target; }
    bool TestFlags(uint64_t mask) const { return (Mode & mask) != 0; }
    uint64_t Mode = 1 | 2 | 8 | 16;
    TD3DXVector3 Eye{}, Target{1, 1, 1};
};

class PreviewShip : public TShipTest {
protected:
    void SetUp() override
    {
        TShipTest::SetUp();
        Scope.emplace();
        Root = Scope->Root;
        Preview = static_cast<MultiroleBRUClass*>(MultiroleBRUClass::Class().Init(Root));
        Root->AddChild(Preview);
        Key = RootViewports->AddViewport(nullptr, &Camera);
        Preview->SetViewportRole(Key, 0);
    }
    void TearDown() override
    {
        Scope.reset();
        TShipTest::TearDown();
    }
    // One frame in the core's order: the root's transform, the global
    // updater (where the preview's scene is listed), the root's ticks, the
    // interface drawing the viewport (its own transform), the frame counter.
    void Frame(float dt)
    {
        Root->SortChilds();
        Root->SmartTransform(nullptr);
        int32_t steps = 0;
        IUpdaterTicks->Tick(steps, dt);
        Root->MakeTicks(dt);
        Preview->SmartTransform(nullptr);
        RenderFrameCounter->IncFrame();
    }
    std::optional<roottest::TRootScope> Scope;
    TEngineClass* Root = nullptr;
    MultiroleBRUClass* Preview = nullptr;
    TPoseCamera Camera;
    int32_t Key = 0;
};

TEST_F(PreviewShip, BuildsTheScene)
{
    ASSERT_TRUE(Camera.TestFlags(ClearedBits)) << "the test needs the bits set to see them cleared";
    ShipClass* ship = BuildShipPreview(Preview, "hc", Key);
    ASSERT_NE(ship, nullptr);
    EXPECT_EQ(Preview->GetName(), "vpch_hc");
    EXPECT_TRUE(Preview->_Is2(BRU2_SHIPPREVIEW));
    TBaseRenderUnit* scene = Preview->FindChildBRU("scene");
    ASSERT_NE(dynamic_cast<SceneClass*>(scene), nullptr);
    EXPECT_EQ(ship->_PParent, scene);
    EXPECT_TRUE(ship->_Is2(BRU2_PARENTLIGHTS));
    EXPECT_EQ(ship->GetLightingMode(), 4u);
    EXPECT_EQ(ship->GetViewportID(), Key);

    auto* rotator = dynamic_cast<RotatorClass*>(ship->FindRotator());
    ASSERT_NE(rotator, nullptr);
    EXPECT_EQ(rotator->AxisFlags, ROT_Z);
    EXPECT_FLOAT_EQ(rotator->ZSpeed, 0.2f);

    void* nozzles = nullptr;
    ASSERT_TRUE(ship->QueryInterface(IID_INozzles, &nozzles));
    for (const auto& record : static_cast<INozzles*>(nozzles)->GetJets())
        if (auto jet = record.lock())
            if (TBaseRenderUnit* unit = jet->GetJet()) {
                EXPECT_FALSE(unit->_Is(BRU_VISIBLE));
            }

    IRenderStatesInterface* states = ship->GetRenderStates();
    ASSERT_NE(states, nullptr);
    ASSERT_EQ(states->GetSetStates().size(), 1u);
    EXPECT_EQ(states->GetSetStates()[0].State, 8u);
    EXPECT_EQ(states->GetSetStates()[0].Value, 3u);
    ASSERT_EQ(states->GetRestoreStates().size(), 1u);
    EXPECT_EQ(states->GetRestoreStates()[0].Value, 3u);

    const float r = ship->GetRadiusSingle();
    ASSERT_GT(r, 0.0f);
    EXPECT_EQ(Camera.Mode, 2u | 16u) << "only bits 1 and 8 cleared";
    TD3DXVector3 eye;
    Camera.GetPosition(eye);
    const float c = r * std::sqrt(3.0f) / 2.0f;
    EXPECT_FLOAT_EQ(eye.x, c);
    EXPECT_FLOAT_EQ(eye.y, c);
    EXPECT_FLOAT_EQ(eye.z, c);
    TD3DXVector3 target;
    Camera.GetTarget(target);
    EXPECT_FLOAT_EQ(target.x, 0.0f);
    // The near plane before the hull's nearest point, half a radius off.
    ASSERT_NE(RootViewports->GetViewportRecord(Key), nullptr);
    EXPECT_FLOAT_EQ(RootViewports->GetViewportRecord(Key)->NearPlane, std::min(VIEWPORT_NEAR, 0.25f * r));
    EXPECT_LT(RootViewports->GetViewportRecord(Key)->NearPlane, 0.5f * r);

    auto* lights = dynamic_cast<ILightList*>(scene->GetLights());
    ASSERT_NE(lights, nullptr);
    ASSERT_EQ(lights->GetLightCount(), 2);
    EXPECT_FLOAT_EQ(lights->GetLightRecord(0).Position.x, 1.5f * r);
    EXPECT_FLOAT_EQ(lights->GetLightRecord(1).Position.x, 0.0f);
    EXPECT_FLOAT_EQ(lights->GetLightRecord(0).Diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(lights->GetLightRecord(0).Attenuation0, 1.0f);

    EXPECT_EQ(scene->GetLayer(), 2);
    EXPECT_EQ(ship->GetLayer(), 2);
    for (TBaseRenderUnit* u : ship->GetUnitsByFlags(~0ull)) EXPECT_EQ(u->GetLayer(), 2) << u->GetName();
}

TEST_F(PreviewShip, SecondBuildReusesTheScene)
{
    ShipClass* first = BuildShipPreview(Preview, "hc", Key);
    ShipClass* second = BuildShipPreview(Preview, "hc", Key);
    ASSERT_NE(first, second);
    TBaseRenderUnit* scene = Preview->FindChildBRU("scene");
    EXPECT_EQ(second->_PParent, scene);
    int scenes = 0;
    for (TBaseRenderUnit* c : Preview->ChildsBRU)
        if (dynamic_cast<SceneClass*>(c)) ++scenes;
    EXPECT_EQ(scenes, 1);
    EXPECT_EQ(dynamic_cast<ILightList*>(scene->GetLights())->GetLightCount(), 4);
}

// One second of game time in 30 frames or in 60 turns the ship a fifth of a
// turn, as its builder set: its scene is ticked once a frame, not by the
// updater and the root both.
TEST_F(PreviewShip, TurnsAFifthOfATurnInOneSecond)
{
    for (int fps : {30, 60}) {
        ShipClass* ship = BuildShipPreview(Preview, "hc", Key);
        ASSERT_NE(ship, nullptr);
        auto* rotator = dynamic_cast<RotatorClass*>(ship->FindRotator());
        ASSERT_NE(rotator, nullptr);
        rotator->ZAngle = 0;
        for (int i = 0; i < fps; ++i) Frame(1000.0f / float(fps));
        EXPECT_NEAR(rotator->ZAngle, 0.2 * 2 * 3.14159265358979, 1e-3) << fps << " frames a second";
        ship->ReleaseSelf();
        Root->CleanUp();
        EODestroyManager().Process();
    }
}

}  // namespace
