// Mesh effects: the lifetime with the pause, following the source, the
// release when the source's unit goes; the directed mesh aimed at the aim
// cursor, frozen, and under a non-root parent; an empty meshname.
#include <gtest/gtest.h>

#include "fx/EmitterKit.h"
#include "render/RE_Scene.h"

namespace {

// The player's aim object as the root makes it.
class TAimCursor : public TBaseRenderUnit {
    YORV_BRU_CLASS(TAimCursor)
protected:
    // The protected destructor keeps the cursor off the stack and out of reach of a plain delete
    // from outside; it has to be ended through its base class.
    ~TAimCursor() override = default;
};

class FxMesh : public emitterkit::TEmitterTest {
protected:
    // The cursor class is set before the base SetUp, because the root makes its aim object from
    // it. Setting it later would leave the root without this cursor.
    void SetUp() override
    {
        SavedCursor_ = RE_CursorClass;
        RE_CursorClass = &TAimCursor::Class();
        TEmitterTest::SetUp();
        Load("fx.m = {id = 'm', type = 'mesh', LifeTime = '2', meshname = 'beam'} "
             "fx.d = {id = 'd', type = 'directed_mesh', LifeTime = '2', meshname = 'beam'}",
             {"m", "d"});
        Other = brutest::Make(Root, "other");
    }
    void TearDown() override
    {
        // The reverse of SetUp: the base tears its scene down first, while the cursor class is
        // still the one it was built with, and the saved class is put back last.
        TEmitterTest::TearDown();
        RE_CursorClass = SavedCursor_;
    }
    TBaseRenderUnit* Cursor()
    {
        TBaseRenderUnit* c = nullptr;
        Root->GetCursor(c);
        return c;
    }
    TBaseRenderUnit* Other = nullptr;

private:
    const TBRUClass* SavedCursor_ = nullptr;
};

TEST_F(FxMesh, LivesItsLifetimeOfUnpausedTimeFollowingItsSource)
{
    auto* m = dynamic_cast<FXMeshClass*>(Spawn("m", {ShipH(), "h1"}));
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->GetWorldMatrix()._41, 100);
    auto* saved = DesktopPauseFlag;
    DesktopPauseFlag = [] { return true; };
    // 200 frames of 20 ms are 4 s, twice the lifetime of 2 s, so an effect that counted paused
    // time would be dead by the end of the loop.
    for (int i = 0; i < 200; ++i) Frame();
    EXPECT_FALSE(m->_Is(BRU_DEAD)) << "paused: no time passes";
    Place(Ship, 300);
    Frame();
    EXPECT_FLOAT_EQ(m->GetWorldMatrix()._41, 300) << "but it follows";
    DesktopPauseFlag = saved;
    // The handle is kept because the mesh is freed inside the loop below; after that m must not be
    // read, while a handle can still be asked about.
    const uint32_t id = m->Handle();
    int frames = 0;
    // The limit of 200 ends the loop when the mesh fails to die. Then frames is 200 and the check
    // against 100 fails instead of the test hanging.
    for (; frames < 200 && brutest::Alive(id); ++frames) Frame();
    EXPECT_NEAR(frames, 100, 1) << "2 s of 20 ms frames";
    EXPECT_FALSE(brutest::Alive(id));
}

TEST_F(FxMesh, ReleasedWhenItsSourceGoes)
{
    auto* m = Spawn("m", {ShipH(), "h1"});
    ASSERT_NE(m, nullptr);
    const uint32_t id = m->Handle();
    // The ship is taken out of the root's list before it is freed, so the root keeps no pointer to
    // it. The destroy queue then marks the mesh dead, and the next frame removes it, which is why
    // m may still be read in between.
    ASSERT_TRUE(Root->DropChild(Ship));
    brutest::FreeTree(Ship);
    Ship = nullptr;
    EODestroyManager().Process();
    EXPECT_TRUE(m->_Is(BRU_DEAD));
    Frame();
    EXPECT_FALSE(brutest::Alive(id));
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(FxMesh, TheDirectedMeshPointsAtTheAimCursorNotAtTheGivenUnit)
{
    ASSERT_NE(Cursor(), nullptr);
    // Other lies on the x axis, on the far side of the source at x = 100. A mesh aimed at it would
    // have the first axis (-1, 0, 0), clearly different from the (0, 1, 0) expected for the
    // cursor.
    Place(Other, -500);
    TD3DXMatrix c = IdentityMatrix;
    c._41 = 100;
    c._42 = 100;  // straight up the y axis from the ship
    Cursor()->SetLocalMatrix(c);
    // Carries the cursor's new local matrix into its world matrix before the mesh is spawned and
    // aimed.
    Root->SmartTransform(nullptr);
    auto* d = dynamic_cast<FXDirectedMeshClass*>(Spawn("d", {ShipH(), "h1", HandleText(Other)}));
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->GetDestination(), nullptr);
    EXPECT_FALSE(d->IsFrozen());
    d->Follow();
    const TD3DXMatrix& w = d->GetWorldMatrix();
    EXPECT_FLOAT_EQ(w._41, 100) << "at the source";
    EXPECT_NEAR(w._11, 0, 1e-5) << "its first axis towards the cursor";
    EXPECT_NEAR(w._12, 1, 1e-5);
    EXPECT_NEAR(w._13, 0, 1e-5);
    // Frozen: the direction found once stays.
    d->Freeze();
    // The cursor moves to (100, 0, 100), so a fresh aim would give (0, 0, 1) and _12 would fall to
    // 0. It stays 1 because the mesh is frozen.
    c._42 = 0;
    c._43 = 100;
    Cursor()->SetLocalMatrix(c);
    Root->SmartTransform(nullptr);
    d->Follow();
    EXPECT_NEAR(d->GetWorldMatrix()._12, 1, 1e-5);
}

TEST_F(FxMesh, UnderAnotherParentItTakesTheParentsOrientation)
{
    // A quarter turn about the z axis with an offset of 30 on x: the first axis becomes (0, 1, 0)
    // and the second (-1, 0, 0). These are the values the effect is expected to take over.
    TD3DXMatrix turned = IdentityMatrix;
    turned._11 = 0;
    turned._12 = 1;
    turned._21 = -1;
    turned._22 = 0;
    turned._41 = 30;
    Other->SetLocalMatrix(turned);
    Root->SmartTransform(nullptr);
    FXDescrStruct desc;
    desc.DirectedMesh = 1;
    // Spawned straight through the unit rather than through FXSpawn, so the parent is Other and
    // not the root. Such a mesh is frozen from the start and does not turn to the cursor.
    auto* d = dynamic_cast<FXDirectedMeshClass*>(Other->SpawnEffect(Template("d"), &desc));
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->IsFrozen());
    d->Follow();
    const TD3DXMatrix& w = d->GetWorldMatrix();
    EXPECT_FLOAT_EQ(w._41, 30);
    EXPECT_FLOAT_EQ(w._12, 1);
    EXPECT_FLOAT_EQ(w._21, -1);
}

TEST_F(FxMesh, AnEmptyMeshnameIsFatal)
{
    // The empty name is caught while loading, before anything is spawned, and the report names the
    // entry and the field.
    Run("fx.e = {id = 'e', type = 'mesh', LifeTime = '1', meshname = ''} fxorder = {'e'}");
    EXPECT_THROW(LoadFxTemplates(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("fx[\"e\"].meshname = \"\""));
}

}  // namespace
