// The physics-ops component made by the unit's maker, and the rotator: its
// turns, chained axes, wrapping, copies and the carrier's rotate-all bit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/Errors.h"
#include "render/BRUTestKit.h"
#include "render/RE_Geometry.h"
#include "render/RE_ROBuilders.h"
#include "scene/RE_PhysicOps.h"
#include "scene/RE_Ship.h"
#include "support/TestSupport.h"

namespace {

constexpr float Pi = 3.14159265f;

// Compares the sixteen floats in a row, starting at _11. The tolerance is absolute, so it is as
// strict for a large translation as for a rotation term.
bool NearM(const TD3DXMatrix& a, const TD3DXMatrix& b, float eps = 1e-4f)
{
    const float* x = &a._11;
    const float* y = &b._11;
    for (int i = 0; i < 16; ++i)
        if (std::fabs(x[i] - y[i]) > eps) return false;
    return true;
}

// Installs the makers that give a unit its physics ops and rotator, and saves the former set so
// that other tests get it back.
class PhysicOps : public ::testing::Test {
protected:
    void SetUp() override
    {
        Saved = BRUComponentMakers();
        RE_InstallPhysicOpsMakers();
    }
    void TearDown() override
    {
        // The units go first, then the makers are restored and the destroy queue is worked off.
        for (TBaseRenderUnit* u : Units) brutest::FreeTree(u);
        BRUComponentMakers() = Saved;
        EODestroyManager().Process();
    }
    // Units are noted here and freed in TearDown, so a test does not free them itself.
    TBaseRenderUnit* Unit()
    {
        auto* u = static_cast<TBaseRenderUnit*>(TBaseRenderUnit::Class().Init(nullptr));
        Units.push_back(u);
        return u;
    }
    // Asks the unit for the interface, as other code would, then casts to the class behind it. If
    // the unit gives none, ops stays null and so does the result.
    static PhysicOpsClass* Ops(TBaseRenderUnit* u)
    {
        IPhysicOps* ops = nullptr;
        EXPECT_TRUE(u->QueryInterface(IID_IPhysicOps, reinterpret_cast<void**>(&ops)));
        return dynamic_cast<PhysicOpsClass*>(ops);
    }
    std::vector<TBaseRenderUnit*> Units;
    TBRUComponentMakers Saved;
};

TEST_F(PhysicOps, TheMakerGivesTheFourInterfaces)
{
    TBaseRenderUnit* u = Unit();
    PhysicOpsClass* ops = Ops(u);
    ASSERT_NE(ops, nullptr);
    IOwnerBBInfo* bb = nullptr;
    IOwnerBRU* owner = nullptr;
    ICollisionBRU* coll = nullptr;
    // Starts as a non-null dummy, so a null after the call could have come from nowhere but the
    // call.
    IMeshGeometry* mesh = reinterpret_cast<IMeshGeometry*>(1);
    ops->GetOwnerBBInfo(bb);
    ops->GetOwnerBRU(owner);
    ops->GetCollisionBRU(coll);
    ops->GetMeshGeometry(mesh);
    EXPECT_EQ(bb, static_cast<IOwnerBBInfo*>(ops));
    EXPECT_EQ(owner->GetBRU(), u);
    EXPECT_NE(coll, nullptr);
    ASSERT_NE(mesh, nullptr) << "every unit's physics ops own a collision mesh";
    EXPECT_EQ(mesh->GetVertexCount(), 0) << "empty until the model's low-poly object is loaded";
    IOwnerBBInfo* viaOwner = nullptr;
    EXPECT_EQ(owner->GetBBInterface(viaOwner), 0);
    EXPECT_EQ(viaOwner, bb);
    std::vector<TD3DXVector3> pos;
    // The list and the count go in with stale values to show that GetTriangles resets both.
    std::vector<int32_t> idx{1, 2};
    int32_t count = 5;
    coll->GetTriangles(pos, idx, count);
    EXPECT_TRUE(idx.empty());
    EXPECT_EQ(count, 0);
}

TEST_F(PhysicOps, SpherePositionAndCollisionEventAreTheCarriers)
{
    TBaseRenderUnit* u = Unit();
    TD3DXMatrix m = IdentityMatrix;
    m._41 = 4;
    u->SetBaseMatrix(m);
    u->SmartTransform(nullptr);
    PhysicOpsClass* ops = Ops(u);
    TD3DXVector3 centre, pos;
    float radius = -1;
    EXPECT_TRUE(ops->GetSphere(centre, radius));
    BoundingSphereStruct* own = nullptr;
    u->GetBoundingSphere(own);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(centre.x, own->WorldCentre.x);
    EXPECT_EQ(radius, own->WorldRadius);
    ops->GetPosition(pos);
    EXPECT_EQ(pos.x, 4);
    // Any distinct address will do: the event is just stored and compared, and no method is called
    // on it.
    auto* ev = reinterpret_cast<IGameCollisionEvent*>(&m);
    u->SetCollisionEvent(ev);
    IGameCollisionEvent* a = nullptr;
    IGameCollisionEvent* b = nullptr;
    static_cast<ICollisionBRU*>(ops)->GetCollisionEvent(a);
    static_cast<IOwnerBRU*>(ops)->GetCollisionEvent(b);
    EXPECT_EQ(a, ev);
    EXPECT_EQ(b, ev);
    // The address belongs to a local matrix, so it is taken out before the test ends and TearDown
    // frees the unit.
    u->SetCollisionEvent(nullptr);
}

TEST_F(PhysicOps, BBInfoAtScaleThreeHasUnitAxesAndTheSamePosition)
{
    TBaseRenderUnit* u = Unit();
    TD3DXMatrix m;
    D3DXMatrixRotationZ(m, 0.4f);
    MatrixScaleAxes(m, {3, 3, 3});
    m._41 = 5;
    m._42 = 6;
    m._43 = 7;
    u->SetBaseMatrix(m);
    u->SmartTransform(nullptr);
    TD3DXMatrix out;
    TD3DXVector3 size;
    EXPECT_TRUE(Ops(u)->GetBBInfo(out, size));
    TD3DXMatrix want;
    D3DXMatrixRotationZ(want, 0.4f);
    want._41 = 5;
    want._42 = 6;
    want._43 = 7;
    EXPECT_TRUE(NearM(out, want));
    // The size stays 2 although the carrier is scaled by 3: like the axes, it is given without the
    // scale.
    EXPECT_FLOAT_EQ(size.x, 2) << "box maximum - minimum";
}

TEST_F(PhysicOps, ShipListsAndTheirFaults)
{
    TBaseRenderUnit* u = Unit();
    PhysicOpsClass* ops = Ops(u);
    // Goes in with two entries and has to come back empty, so the call clears what it is given.
    std::vector<TBaseRenderUnit*> list{u, nullptr};
    EXPECT_EQ(ops->GetBRUList(&list), 0) << "the carrier is never in the list";
    EXPECT_TRUE(list.empty());
    EXPECT_THROW(ops->GetBRUList(nullptr), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("PhysicOpsClass.GetBRUList: _BRUList"));
    EXPECT_THROW(ops->GetBRUListWithSpecFlag(), EShutdownRequested);
    ASSERT_FALSE(yorv_test::Reports().empty());
    EXPECT_EQ(yorv_test::Reports().back().Message, "PhysicOpsClass.GetBRUListWithSpecFlag: XEP");
    EXPECT_EQ(yorv_test::Reports().back().Flags, "mhl");
}

// --- Rotator ---------------------------------------------------------------------------------

TEST_F(PhysicOps, ZAtFifthTurnPerSecondTurnsOnceInFiveSeconds)
{
    TBaseRenderUnit* u = Unit();
    auto* r = dynamic_cast<RotatorClass*>(u->GetRotator());
    ASSERT_NE(r, nullptr);
    r->SetAxisFlags(ROT_Z);
    r->SetZSpeed(0.2f);
    float maxAngle = 0;
    // A tick of 20 ms at 0.2 turns per second is 0.004 turns. After 125 ticks, at i = 124, that
    // makes 0.5 turns, and after 250 one full turn.
    for (int i = 0; i < 250; ++i) {
        r->Tick(20);
        maxAngle = std::max(maxAngle, r->ZAngle);
        if (i == 124) {
            EXPECT_NEAR(r->ZAngle, Pi, 1e-3) << "half a turn in half the time";
        }
    }
    EXPECT_LT(maxAngle, 2 * Pi);
    // Adding up 250 small steps may end a little short of the full turn or just past it, so the
    // angle may lie near either end of the range.
    EXPECT_TRUE(r->ZAngle < 1e-3f || r->ZAngle > 2 * Pi - 1e-3f) << r->ZAngle;
    EXPECT_EQ(r->XAngle, 0) << "only the flagged axis turns";
}

// A carrier drawn before its rotator's first tick (a preview built while
// the game is paused) keeps its own matrix: the turn of angle 0.
TEST_F(PhysicOps, BeforeItsFirstTickARotatorTurnsNothing)
{
    TBaseRenderUnit* u = Unit();
    auto* r = dynamic_cast<RotatorClass*>(u->GetRotator());
    ASSERT_NE(r, nullptr);
    r->SetAxisFlags(ROT_X | ROT_Y | ROT_Z | ROT_FREE);
    TD3DXMatrix m = IdentityMatrix;
    m._11 = 2;
    m._41 = 9;
    const TD3DXMatrix want = m;
    r->ApplyRotation(m);
    EXPECT_TRUE(NearM(m, want));
}

TEST_F(PhysicOps, AnglesWrapForEitherSign)
{
    TBaseRenderUnit* u = Unit();
    auto* r = dynamic_cast<RotatorClass*>(u->GetRotator());
    r->SetAxisFlags(ROT_X);
    // Speeds are in turns per second: -0.25 turns wrap to 0.75, which is 1.5 Pi.
    r->SetXSpeed(-0.25f);
    r->Tick(1000);
    EXPECT_NEAR(r->XAngle, 1.5f * Pi, 1e-4);
    // 0.75 + 3.5 = 4.25 turns, so four whole turns have to come off in a single tick, leaving 0.25
    // turns or 0.5 Pi.
    r->SetXSpeed(3.5f);
    r->Tick(1000);
    EXPECT_GE(r->XAngle, 0);
    EXPECT_LT(r->XAngle, 2 * Pi);
    EXPECT_NEAR(r->XAngle, 0.5f * Pi, 1e-3);
}

TEST_F(PhysicOps, SeveralFlagsChainAndAZeroFreeAxisIsTheIdentity)
{
    TBaseRenderUnit* u = Unit();
    auto* r = dynamic_cast<RotatorClass*>(u->GetRotator());
    r->SetAxisFlags(ROT_X | ROT_Z);
    r->SetXSpeed(0.25f);
    r->SetZSpeed(0.25f);
    r->Tick(1000);
    TD3DXMatrix m = IdentityMatrix;
    // The translation shows the order. Turned before the matrix, it stays at x = 9; turned after
    // it, the Z quarter turn would move it to y.
    m._41 = 9;
    r->ApplyRotation(m);
    TD3DXMatrix rx, rz, both, want;
    D3DXMatrixRotationX(rx, Pi / 2);
    D3DXMatrixRotationZ(rz, Pi / 2);
    D3DXMatrixMultiply(both, rx, rz);
    TD3DXMatrix t = IdentityMatrix;
    t._41 = 9;
    D3DXMatrixMultiply(want, both, t);
    EXPECT_TRUE(NearM(m, want)) << "X, then Z, then the matrix";

    // The flags are replaced, not added to. No free axis was ever set, so it is still zero, and a
    // turn about it has to leave the matrix alone.
    r->SetAxisFlags(ROT_FREE);
    r->SetFreeSpeed(0.1f);
    r->Tick(100);
    TD3DXMatrix f = IdentityMatrix;
    r->ApplyRotation(f);
    EXPECT_TRUE(NearM(f, IdentityMatrix)) << "no NaNs from a zero axis";
}

TEST_F(PhysicOps, ACopyDropsTheFreeAxis)
{
    TBaseRenderUnit* u = Unit();
    auto* r = dynamic_cast<RotatorClass*>(u->GetRotator());
    r->SetAxisFlags(ROT_Y | ROT_FREE);
    r->SetYSpeed(0.5f);
    r->SetFreeAxis({0, 0, 1});
    r->SetFreeSpeed(1);
    r->Tick(100);
    TBaseRenderUnit* other = Unit();
    TEngineObject* copyObj = r->CreateCopy(other);
    auto* c = dynamic_cast<RotatorClass*>(copyObj);
    ASSERT_NE(c, nullptr);
    // The ROT_FREE flag is copied although the axis and its speed are not. The copy's free axis is
    // therefore zero until it is set anew, which turns nothing.
    EXPECT_EQ(c->AxisFlags, ROT_Y | ROT_FREE);
    EXPECT_EQ(c->YSpeed, 0.5f);
    EXPECT_EQ(c->YAngle, r->YAngle);
    EXPECT_EQ(c->FreeSpeed, 0);
    EXPECT_EQ(c->FreeAxis.z, 0);
    EXPECT_EQ(c->GetCarrier(), other);
    // The copy is freed here by hand; both carriers are freed in TearDown.
    copyObj->Free();
}

// No axis flag is set. The bit on the carrier makes Tick move the angles anyway, while
// ApplyRotation still goes by the flags and leaves the matrix as it was.
TEST_F(PhysicOps, TheRotateAllBitTurnsEveryAngleButAppliesOnlyTheFlags)
{
    TBaseRenderUnit* u = Unit();
    u->_Set2(BRU2_ROTATEALL);
    auto* r = dynamic_cast<RotatorClass*>(u->GetRotator());
    r->SetXSpeed(0.1f);
    r->SetYSpeed(0.1f);
    r->Tick(1000);
    EXPECT_GT(r->XAngle, 0);
    EXPECT_GT(r->YAngle, 0);
    TD3DXMatrix m = IdentityMatrix;
    r->ApplyRotation(m);
    EXPECT_TRUE(NearM(m, IdentityMatrix));
}

}  // namespace
