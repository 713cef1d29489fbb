// The target point of a unit: its helper, the lead point a shooter aims at,
// and the player's screen marker offset by the camera.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "render/BRUTestKit.h"
#include "render/RE_TEngine.h"
#include "render/RootTestKit.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_Helper.h"

namespace {

// A flight unit with a set velocity.
class TFlight : public TEngineObject, public IBRUFlightUnit {
public:
    void ForgetOwnerUnit() override {}
    void CopyMatrixToOwnerUnit() override {}
    // Returns true even for a zero velocity, so the "standing still" case below reaches the lead
    // calculation as a unit that has a flight unit but no motion.
    bool GetVelocity(TD3DXVector3& out) override
    {
        out = Velocity;
        return true;
    }
    float GetSpeed() override
    {
        return std::sqrt(Velocity.x * Velocity.x + Velocity.y * Velocity.y + Velocity.z * Velocity.z);
    }
    TD3DXVector3 Velocity{};
};

class TargetOps : public ::testing::Test {
protected:
    void SetUp() override
    {
        RE_InstallHelperMakers();
        RE_InstallGameOpsMaker();
        TD3DViewport9 rect{0, 0, 800, 600, 0, 1};
        Root->GetViewports()->SetViewport(0, rect);
        Root->GetViewports()->SetCamera(0, &Camera);
    }
    // A failed test prints the collected reports first. The reset then ends the root scope by
    // hand, while Camera, whose address viewport 0 was given, still exists.
    void TearDown() override
    {
        if (HasFailure()) std::fprintf(stderr, "reports:\n%s", roottest::ReportsText().c_str());
        Scope.reset();
    }
    // The matrix is a pure shift, and the unit is transformed at once against the root's world
    // matrix, so Position can read its place without a walk of the whole tree.
    TBaseRenderUnit* Placed(const TD3DXVector3& p, const std::string& strID = "")
    {
        auto* u = brutest::Make<TBaseRenderUnit>(Root);
        TD3DXMatrix m = IdentityMatrix;
        m._41 = p.x;
        m._42 = p.y;
        m._43 = p.z;
        u->SetLocalMatrix(m);
        u->SmartTransform(&Root->GetWorldMatrix());
        u->SetStrID(strID);
        return u;
    }
    // The unit frees its flight unit when it goes.
    void Fly(TBaseRenderUnit* unit, const TD3DXVector3& v)
    {
        auto* f = new TFlight();
        f->Velocity = v;
        unit->SetBPU(f);
    }
    // The && keeps QueryInterface from being called on a null object. In that case the check fails
    // without ending the test, and the caller gets null.
    ITargetOps* Target(TBaseRenderUnit* unit)
    {
        TEngineObject* object = nullptr;
        unit->GetGameOps()->GetTargetOps(object);
        void* p = nullptr;
        EXPECT_TRUE(object && object->QueryInterface(IID_ITargetOps, &p));
        return static_cast<ITargetOps*>(p);
    }
    static TD3DXVector3 Position(TBaseRenderUnit* u)
    {
        TD3DXVector3 p;
        u->GetPosition(p);
        return p;
    }
    static void ExpectNear(const TD3DXVector3& a, const TD3DXVector3& b)
    {
        EXPECT_NEAR(a.x, b.x, 1e-3f);
        EXPECT_NEAR(a.y, b.y, 1e-3f);
        EXPECT_NEAR(a.z, b.z, 1e-3f);
    }

    // Declared before Scope, since members are destroyed in reverse order and the viewport is
    // given this camera's address.
    roottest::TLookCamera Camera{{-50, 0, 20}, {100, 0, 0}};
    std::unique_ptr<roottest::TRootScope> Scope = std::make_unique<roottest::TRootScope>();
    // Initialised from Scope, so it must stay declared after it.
    TEngineClass* Root = Scope->Root;
};

TEST_F(TargetOps, TheHelperIsTheUnitsAtItsOrigin)
{
    TBaseRenderUnit* unit = Placed({10, 20, 30});
    // The returned pointer is not needed here; after the call the unit must have a helper named
    // from its own hex string.
    Target(unit);
    TBaseRenderUnit* helper = nullptr;
    ASSERT_TRUE(unit->GetHelper("targetH_" + unit->GetHex(), helper));
    ExpectNear(Position(helper), {10, 20, 30});
}

TEST_F(TargetOps, LeadPoints)
{
    struct Case {
        const char* what;
        TD3DXVector3 target;
        bool flies;
        TD3DXVector3 velocity;
        TD3DXVector3 lead;
    };
    // The leads fit a flight time of distance / 3000 seconds: 3000 away gives 1 s, so 100 a second
    // adds 100; 1500 away gives 0.5 s, so 40 a second adds 20. At 0.85 a second the lead would be
    // 3000.85, which the 1e-3 tolerance would catch, but no lead is expected.
    const Case cases[] = {
        {"no flight unit", {3000, 0, 0}, false, {}, {3000, 0, 0}},
        {"standing still", {3000, 0, 0}, true, {0, 0, 0}, {3000, 0, 0}},
        {"slower than 1 a second", {3000, 0, 0}, true, {0.85f, 0, 0}, {3000, 0, 0}},
        {"3000 away moving (100, 0, 0)", {3000, 0, 0}, true, {100, 0, 0}, {3100, 0, 0}},
        {"1500 away moving (0, 40, 0)", {0, 1500, 0}, true, {0, 40, 0}, {0, 1520, 0}},
    };
    // At the origin, so each target's coordinates are also its distance from the shooter.
    TBaseRenderUnit* shooter = Placed({0, 0, 0}, "gunship");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBaseRenderUnit* target = Placed(c.target);
        if (c.flies) Fly(target, c.velocity);
        ITargetOps* ops = Target(target);
        IBRUTransform* aim = nullptr;
        ASSERT_TRUE(ops->GetTargetTransform(shooter, aim));
        ExpectNear(Position(aim), c.lead);
        IScreenOps* screen = nullptr;
        ASSERT_TRUE(ops->GetTargetScreenOps(shooter, screen));
        // The shooter is not the player's ship, so the marker has to lie on the aim point itself.
        ExpectNear(Position(screen), c.lead);
    }
}

TEST_F(TargetOps, ThePlayersMarkerIsOffsetByItsCamera)
{
    TBaseRenderUnit* player = Placed({-40, 0, 0}, "playership1");
    // 2960 - (-40) is 3000, so the lead is one second of flight: 2960 + 100 = 3060.
    TBaseRenderUnit* target = Placed({2960, 0, 0});
    Fly(target, {100, 0, 0});
    ITargetOps* ops = Target(target);
    IBRUTransform* aim = nullptr;
    ASSERT_TRUE(ops->GetTargetTransform(player, aim));
    const TD3DXVector3 lead = Position(aim);
    ExpectNear(lead, {3060, 0, 0});
    IScreenOps* screen = nullptr;
    // The marker is shifted by camera minus ship, (-50, 0, 20) - (-40, 0, 0) = (-10, 0, 20), which
    // puts it at (3050, 0, 20).
    ASSERT_TRUE(ops->GetTargetScreenOps(player, screen));
    // Camera at (-50, 0, 20), ship at (-40, 0, 0).
    ExpectNear(Position(screen), {lead.x - 10, 0, 20});
    // Any other string id aims and marks at the same point.
    TBaseRenderUnit* other = Placed({-40, 0, 0}, "PlayerShip1");
    // This id differs from the player's in case alone. The unit stands where the player does, so
    // the lead worked out above holds for it too.
    ASSERT_TRUE(ops->GetTargetScreenOps(other, screen));
    ExpectNear(Position(screen), lead);
}

TEST_F(TargetOps, NothingIsHandedOutOnceTheUnitIsGone)
{
    TBaseRenderUnit* unit = Placed({1, 0, 0});
    TEngineObject* object = nullptr;
    unit->GetGameOps()->GetTargetOps(object);
    // The handle is taken while the object exists, since the pointer may not be used after the
    // release. The drawn frame then lets the release finish before the handle is looked up.
    const uint32_t id = object->Handle();
    unit->ReleaseSelf();
    brutest::DrawnFrame(Root);
    EXPECT_FALSE(brutest::Alive(id)) << "freed with the unit's game operations";
}

}  // namespace
