// The 3D cursor: never drawn, back under the root after its release and a
// drawn frame's clean-up, and far out along the game camera's centre ray.
#include <gtest/gtest.h>

#include "render/RE_TEngine.h"
#include "render/RootTestKit.h"
#include "scene/RE_Cursor.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_Ship.h"

using namespace roottest;

namespace {

// Each test builds a fresh root in a TRootScope, asks it for its cursor and checks the unit that
// comes back. The fixture installs the scene units first, so that the root can make a cursor of
// the scene's own class. The tests cover its class and flags, its survival of a release, and its
// place relative to the game camera.
class Cursor : public ::testing::Test {
protected:
    void SetUp() override { RE_InstallSceneUnits(); }
};

TEST_F(Cursor, MadeByTheRootWithItsGameOperations)
{
    TRootScope scope;
    TBaseRenderUnit* cursor = nullptr;
    ASSERT_EQ(scope.Root->GetCursor(cursor), 0);
    EXPECT_NE(dynamic_cast<CursorClass*>(cursor), nullptr);
    EXPECT_EQ(cursor->GetName(), "cursor");
    EXPECT_FALSE(cursor->_Is(BRU_SOLID | BRU_BLENDED));
    EXPECT_NE(dynamic_cast<GameOpsClass*>(cursor->FindGameOps()), nullptr);
}

TEST_F(Cursor, SurvivesReleaseAndCleanUpOnce)
{
    TRootScope scope;
    TBaseRenderUnit* cursor = nullptr;
    scope.Root->GetCursor(cursor);
    // The handle is taken before the release, so the later lookup needs no pointer that may have
    // gone stale.
    const uint32_t id = cursor->Handle();
    // An ordinary unit released the same way is the control: it must leave the child list while
    // the cursor stays.
    auto* other = MakeUnit<TBaseRenderUnit>(scope.Root, "other");
    cursor->ReleaseSelf();
    other->ReleaseSelf();
    scope.Root->CleanUp();
    EODestroyManager().Process();
    ASSERT_NE(FindObjectByHandle(id), nullptr);
    EXPECT_EQ(scope.Root->ChildsBRU, (std::vector<TBaseRenderUnit*>{cursor}));
    EXPECT_FALSE(cursor->_Is(BRU_DEAD));
    EXPECT_EQ(cursor->GetName(), "cursor");
    EXPECT_EQ(cursor->GetParent(), scope.Root);
}

TEST_F(Cursor, StandsFarOutAlongTheCentreRay)
{
    struct TCamera : TLookCamera {
        using TLookCamera::TLookCamera;
        void GetDirection(TD3DXVector3& out) override { out = {0, 0, 1}; }
        void GetUpVector(TD3DXVector3& out) override { out = {0, 1, 0}; }
    } camera({0, 0, 0}, {0, 0, 1});
    IViewportCamera* saved = RE_GameCamera;
    // The global points at a local, so the inner block ends the root before the old camera
    // returns.
    RE_GameCamera = &camera;
    {
        TRootScope scope;
        TBaseRenderUnit* cursor = nullptr;
        scope.Root->GetCursor(cursor);
        scope.Root->SmartTransform(nullptr);
        const TD3DXMatrix& w = cursor->GetWorldMatrix();
        EXPECT_NEAR(w._41, 0, 1e-3);
        EXPECT_NEAR(w._42, 0, 1e-3);
        // Eye 0 plus direction 1 times 9999999 along z; a float holds this whole number exactly.
        EXPECT_FLOAT_EQ(w._43, 9999999);
        EXPECT_FLOAT_EQ(cursor->GetLocalMatrix()._43, 9999999);
    }
    RE_GameCamera = saved;
}

}  // namespace
