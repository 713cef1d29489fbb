// Turret aiming over 20 ms ticks: where a point lies for the turret (a table
// of places, never NaN), steps bounded by the turning speeds, the short way
// across the back, one callback per target, and the way back to rest when
// the target leaves the sector, goes, or its callback's owner goes.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "render/BRUTestKit.h"
#include "render/RE_Scene.h"
#include "scene/RE_Turret.h"
#include "scene/ShipTestKit.h"

using namespace shiptest;
using yorv_test::Reported;

namespace {

constexpr float Pi = std::numbers::pi_v<float>;

// What the callback leaves behind for a test to check: how often it came, and the handle of the
// owner it was given each time.
struct TCalls {
    int Count = 0;
    std::vector<uint32_t> Owners;
};
// At namespace scope because OnTarget is a plain function and cannot reach the fixture. It
// outlives a single test, so SetUp clears it.
TCalls Calls;

// Reads its owner, so a call for a freed owner is a use after free.
void OnTarget(TEngineObject* owner, TurretClass*)
{
    ++Calls.Count;
    // Most tests pass no owner; such a call is noted as handle 0, so Owners grows in step with
    // Count.
    Calls.Owners.push_back(owner ? owner->Handle() : 0);
}

class TurretAiming : public TShipTest {
protected:
    void SetUp() override
    {
        TShipTest::SetUp();
        Calls = {};
        // The name t ties the set-up together: the file t.cm, the gunmodel key t and
        // LoadFromFile("t"). File and tables are written before the turret loads.
        yorv_test::WriteText(Dir + "/t.cm", GunModelBytes(true));
        M.RunCommand("mesh = { guns = { path = " + LuaQuote(Dir) + " }, hc = {} } "
                     "gunmodel = { t = { type = 'turret', mesh = 'guns' } }");
        Turret = static_cast<TurretClass*>(TurretClass::Class().Init(nullptr));
        Turret->LoadFromFile("t");
        // The barrel at the turret's origin: angles read straight off the points.
        Turret->Barrel()->SetBaseMatrix(IdentityMatrix);
        // The turret is the first entry of Units, which the mount test relies on when it erases
        // Units.begin().
        Units.push_back(Turret);
    }
    void TearDown() override
    {
        // Frees whatever is still listed, so a unit that a test frees itself, or hands to a
        // parent, has to leave Units first or it would be freed twice.
        for (TBaseRenderUnit* u : Units) brutest::FreeTree(u);
        TShipTest::TearDown();
    }
    TBaseRenderUnit* Target(float x, float y, float z)
    {
        TBaseRenderUnit* unit = TBaseRenderUnit::Class().Init(nullptr);
        unit->SetWorldPosition({x, y, z});
        Units.push_back(unit);
        return unit;
    }
    // The target at yaw degrees around the turret, level, 100 away.
    TBaseRenderUnit* TargetAt(float degrees)
    {
        // Yaw grows from +X towards +Y: 60 degrees puts the target at about (50, 86.6, 0).
        const float a = degrees * Pi / 180;
        return Target(100 * std::cos(a), 100 * std::sin(a), 0);
    }
    // Takes the unit off the list without freeing it; call it before the test frees the unit.
    void Forget(TBaseRenderUnit* unit) { std::erase(Units, unit); }
    // Ticks until the callback or n ticks; the ticks taken.
    int TickUntilAimed(int n)
    {
        // Counting from 1 makes the result the number of ticks run. Since -1 means never aimed,
        // callers check for a result above 0.
        for (int i = 1; i <= n; ++i) {
            Turret->Tick(20);
            if (Turret->IsAimed()) return i;
        }
        return -1;
    }
    int TickUntilRest(int n)
    {
        for (int i = 1; i <= n; ++i) {
            Turret->Tick(20);
            // Asked only after a tick, so a turret already at rest still answers 1, not 0.
            if (!Turret->IsReturning()) return i;
        }
        return -1;
    }
    std::vector<TBaseRenderUnit*> Units;
    TurretClass* Turret = nullptr;
};

TEST_F(TurretAiming, PlacesAroundTheTurretReadAsYawAndPitchNeverNaN)
{
    struct Case {
        const char* Place;
        TD3DXVector3 Point;
        float Yaw, Pitch;
        bool InSector;
    };
    const float up = std::atan2(50.0f, 100.0f);
    // The two edge rows miss by very little: 90 / 57.3 = 1.57068 against Pi / 2 = 1.57080, and 180
    // / 57.3 = 3.14136 against Pi = 3.14159. A rounder conversion factor in the limits would flip
    // both to inside.
    const Case cases[] = {
        {"ahead", {100, 0, 0}, 0, 0, true},
        {"ahead and up", {100, 0, 50}, 0, up, true},
        {"aside left", {0, 100, 0}, Pi / 2, 0, true},
        {"aside right", {0, -100, 0}, -Pi / 2, 0, true},
        // The default down limit is 0: the plane itself is in, below is out.
        {"below the plane", {100, 0, -10}, 0, -std::atan2(10.0f, 100.0f), false},
        // 90 / 57.3 stays short of a right angle, as scripts were written against.
        {"straight above", {0, 0, 100}, 0, Pi / 2, false},
        // pi is past 180 / 57.3: dead behind is out of the default sector.
        {"dead behind", {-100, 0, 0}, Pi, 0, false},
        {"at the turret", {0, 0, 0}, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Place);
        TD3DXVector3 local;
        // Starting at -1 shows up a call that returns true without filling its results: the row at
        // the turret itself expects 0 in all three.
        float distance = -1, yaw = -1, pitch = -1;
        // The coordinates are given for points outside the sector too; only IsInSector judges the
        // limits.
        ASSERT_TRUE(Turret->GetObjSphericalCoord(c.Point, local, distance, yaw, pitch));
        EXPECT_FALSE(std::isnan(yaw) || std::isnan(pitch) || std::isnan(distance));
        EXPECT_NEAR(yaw, c.Yaw, 1e-5f);
        EXPECT_NEAR(pitch, c.Pitch, 1e-5f);
        EXPECT_NEAR(distance, Vec3Length(c.Point), 1e-3f);
        EXPECT_EQ(Turret->IsInSector(c.Point), c.InSector);
        TBaseRenderUnit* unit = Target(c.Point.x, c.Point.y, c.Point.z);
        // The same place asked through a unit has to agree with the answer for the bare point.
        EXPECT_EQ(TurretClass::IsTurretTurget(Turret, unit), c.InSector);
    }
    EXPECT_FALSE(Turret->IsTargetInSector(nullptr));
    // A missing target is an ordinary no, but a missing turret is reported and ends the program.
    // The unit passed here is a real one, so only the turret can be at fault.
    EXPECT_THROW(TurretClass::IsTurretTurget(nullptr, Units.back()), EShutdownRequested);
    EXPECT_TRUE(Reported("IsTurretTurget : _turret = nil"));
}

TEST_F(TurretAiming, TheSectorIsSeenFromTheMountNotTheWorld)
{
    // The slot turned a quarter about Z and lifted: world +Y is the turret's ahead.
    TBaseRenderUnit* slot = TurretSlotClass::Class().Init(nullptr);
    TD3DXMatrix m;
    D3DXMatrixRotationZ(m, Pi / 2);
    // Row-vector layout: the fourth row holds the translation, so this lifts the slot by 10 along
    // Z.
    m._43 = 10;
    slot->SetBaseMatrix(m);
    slot->SmartTransform(nullptr);
    // Once attached, the turret goes with the slot's tree, so the slot takes its place in the
    // list.
    Units.erase(Units.begin());
    Units.push_back(slot);
    slot->Attach(Turret);
    TD3DXVector3 local;
    float distance = 0, yaw = 0, pitch = 0;
    // Less the mount's (0, 0, 10) the point is (0, 100, 0); turned back a quarter it is (100, 0,
    // 0), dead ahead and level.
    ASSERT_TRUE(Turret->GetObjSphericalCoord({0, 100, 10}, local, distance, yaw, pitch));
    EXPECT_NEAR(yaw, 0, 1e-5f);
    EXPECT_NEAR(pitch, 0, 1e-5f);
    // Level with the world's origin is 10 below the mount, hence under the default down limit of
    // 0.
    EXPECT_FALSE(Turret->IsInSector({0, 100, 0})) << "below the mount";
}

TEST_F(TurretAiming, StepsStayWithinTheSpeedsAndTheCallbackComesOnce)
{
    TBaseRenderUnit* target = Target(100 * std::cos(1.2f), 100 * std::sin(1.2f), 40);
    Turret->SetTarget(target, &OnTarget, nullptr);
    ASSERT_TRUE(Turret->HasTarget());
    EXPECT_FLOAT_EQ(Turret->TargetYaw(), 1.2f);
    // 50 degrees a second over a 20 ms tick: 50 / 57.3 * 0.02 is about 0.01745 rad, close to one
    // degree. The same bound is used for the pitch below.
    const float yawStep = 50 / 57.3f * 0.02f;
    float yaw = 0, pitch = 0;
    int ticks = 0;
    // The cap ends the loop if the turret never arrives; the assertion after it then fails instead
    // of the test hanging.
    while (!Turret->IsAimed() && ticks < 500) {
        Turret->Tick(20);
        ++ticks;
        EXPECT_LE(std::abs(Turret->CurrentYaw() - yaw), yawStep + 1e-6f);
        EXPECT_LE(std::abs(Turret->CurrentPitch() - pitch), yawStep + 1e-6f);
        yaw = Turret->CurrentYaw();
        pitch = Turret->CurrentPitch();
    }
    ASSERT_TRUE(Turret->IsAimed());
    // The turret counts as aimed within 0.01 rad, so it needs 1.19 / 0.01745, about 68.2 ticks.
    // Yaw sets the time, as the pitch to cover is only atan(40 / 100), about 0.38.
    EXPECT_NEAR(ticks, (1.2f - 0.01f) / yawStep, 1.0f);
    EXPECT_NEAR(Turret->CurrentPitch(), -Turret->TargetPitch(), 0.01f) << "the barrel tilts by minus the elevation";
    EXPECT_EQ(Calls.Count, 1);
    for (int i = 0; i < 50; ++i) Turret->Tick(20);
    EXPECT_EQ(Calls.Count, 1) << "once per target, though it stays on target";
    // Being aimed does not stop the turning: the last hundredth is closed as well.
    EXPECT_FLOAT_EQ(Turret->CurrentYaw(), 1.2f);

    // Drawn where it points: the turret turned about Z, the barrel about Y.
    const TD3DXMatrix& l = Turret->GetLocalMatrix();
    EXPECT_NEAR(l._11, std::cos(1.2f), 1e-5f);
    EXPECT_NEAR(l._12, std::sin(1.2f), 1e-5f);
    const TD3DXMatrix& b = Turret->Barrel()->GetLocalMatrix();
    // The first row is where the barrel's +X goes. A turn of about -0.38 about Y gives it a Z part
    // of about +0.37, so a negative pitch points up.
    EXPECT_NEAR(b._13, -std::sin(Turret->CurrentPitch()), 1e-5f);
    EXPECT_GT(b._13, 0) << "the barrel's +X rises";

    // A new target is a new callback.
    Turret->SetTarget(TargetAt(1.0f * 180 / Pi), &OnTarget, nullptr);
    EXPECT_GT(TickUntilAimed(500), 0);
    EXPECT_EQ(Calls.Count, 2);
}

TEST_F(TurretAiming, From170To170OnTheOtherSideTheShortWay)
{
    // No callback on the first leg, so the count at the end belongs to the second target alone.
    Turret->SetTarget(TargetAt(170), nullptr, nullptr);
    ASSERT_GT(TickUntilAimed(1000), 0);
    Turret->SetTarget(TargetAt(-170), &OnTarget, nullptr);
    ASSERT_TRUE(Turret->HasTarget());
    const float step = 50 / 57.3f * 0.02f;
    float last = Turret->CurrentYaw();
    int ticks = 0;
    while (!Turret->IsAimed() && ticks < 1000) {
        Turret->Tick(20);
        ++ticks;
        const float now = Turret->CurrentYaw();
        float moved = now - last;
        // Yaw jumps from Pi to -Pi at the back. Going from 3.130 to -3.136 reads as -6.266; adding
        // 2 Pi gives the true step of about 0.017.
        if (moved < -Pi) moved += 2 * Pi;  // across the back
        EXPECT_GT(moved, 0) << "always on through the back";
        EXPECT_LE(moved, step + 1e-5f);
        EXPECT_GT(std::abs(now), 160 * Pi / 180) << "never round the front";
        last = now;
    }
    EXPECT_TRUE(Turret->IsAimed());
    // 20 degrees is 0.349 rad, just over 20 steps, so the ceiling is 21 and the bound 22; the long
    // way would take about 340.
    EXPECT_LE(ticks, static_cast<int>(std::ceil(20 * Pi / 180 / step)) + 1) << "20 degrees, not 340";
    EXPECT_EQ(Calls.Count, 1);
}

TEST_F(TurretAiming, ATargetOutsideTheSectorIsNotKept)
{
    Turret->SetTarget(Target(100, 0, -30), &OnTarget, nullptr);
    EXPECT_FALSE(Turret->HasTarget());
    // Refusing a target still starts the way back, even from rest, and the first tick ends it.
    EXPECT_TRUE(Turret->IsReturning());
    EXPECT_EQ(TickUntilRest(5), 1) << "already at rest";
    EXPECT_EQ(Calls.Count, 0);
    Turret->SetTarget(nullptr, &OnTarget, nullptr);
    EXPECT_FALSE(Turret->HasTarget());
}

TEST_F(TurretAiming, ATargetLeavingTheSectorOrGoingSendsTheTurretBackToRest)
{
    struct Case {
        const char* How;
        bool Free;
    };
    for (const Case c : {Case{"leaves the sector", false}, Case{"is freed", true}}) {
        SCOPED_TRACE(c.How);
        TBaseRenderUnit* target = TargetAt(60);
        Turret->SetTarget(target, &OnTarget, nullptr);
        for (int i = 0; i < 20; ++i) Turret->Tick(20);
        // 20 ticks turn about 0.35 rad: clearly under way, yet far short of the 1.05 rad at 60
        // degrees, so no callback is due.
        ASSERT_GT(Turret->CurrentYaw(), 0.2f);
        if (c.Free) {
            Forget(target);
            target->Free();
            EXPECT_FALSE(Turret->HasTarget()) << "told at once";
        } else {
            // Behind and below the turret. Moving a target tells the turret nothing; the next tick
            // finds it out of the sector.
            target->SetWorldPosition({-10, 0, -50});
            Turret->Tick(20);
            EXPECT_FALSE(Turret->HasTarget());
        }
        EXPECT_TRUE(Turret->IsReturning());
        EXPECT_GT(TickUntilRest(200), 0);
        // Exact equality: the turret settles on zero itself, so the second round starts from the
        // same state as the first.
        EXPECT_EQ(Turret->CurrentYaw(), 0.0f);
        EXPECT_EQ(Turret->CurrentPitch(), 0.0f);
        EODestroyManager().Process();
    }
    EXPECT_EQ(Calls.Count, 0) << "it never got there";
}

TEST_F(TurretAiming, ACallbackWhoseOwnerIsFreedIsNeverCalled)
{
    TBaseRenderUnit* owner = TBaseRenderUnit::Class().Init(nullptr);
    TBaseRenderUnit* live = TBaseRenderUnit::Class().Init(nullptr);
    Units.push_back(live);
    Turret->SetTarget(TargetAt(10), &OnTarget, owner);
    // The owner goes while the target stays. The turret must still finish aiming and only drop the
    // call; the live owner below shows that the same set-up does call.
    owner->Free();
    EXPECT_GT(TickUntilAimed(200), 0);
    EXPECT_EQ(Calls.Count, 0);

    Turret->SetTarget(TargetAt(20), &OnTarget, live);
    EXPECT_GT(TickUntilAimed(200), 0);
    ASSERT_EQ(Calls.Count, 1);
    EXPECT_EQ(Calls.Owners[0], live->Handle());
}

TEST_F(TurretAiming, TheTurretAndItsTargetGoInEitherOrder)
{
    TBaseRenderUnit* target = TargetAt(30);
    Turret->SetTarget(target, &OnTarget, nullptr);
    Turret->Tick(20);
    Forget(Turret);
    // DiscardBRU's answer decides whether the caller still has to free the unit.
    if (Turret->DiscardBRU()) Turret->Free();
    EODestroyManager().Process();
    // The target outlives the turret: nothing of the turret is told.
    Forget(target);
    target->Free();
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(TurretAiming, APausedGameHoldsTheTurretStill)
{
    Turret->SetTarget(TargetAt(45), &OnTarget, nullptr);
    DesktopPauseFlag = [] { return true; };
    // Two seconds of ticks, over twice what 45 degrees needs, so a turret that ignored the pause
    // would have arrived.
    for (int i = 0; i < 100; ++i) Turret->Tick(20);
    // The flag is global and would hold the turrets of later tests too.
    DesktopPauseFlag = nullptr;
    EXPECT_EQ(Turret->CurrentYaw(), 0.0f);
    EXPECT_EQ(Calls.Count, 0);
    Turret->Tick(20);
    EXPECT_GT(Turret->CurrentYaw(), 0.0f) << "on again once the pause ends";
}

TEST_F(TurretAiming, ChangedLimitsKeepTheFullCircleAsJudged)
{
    EXPECT_TRUE(Turret->FullCircle());
    // Values 2 and 3 narrow the yaw sector to 45 degrees either side, so 60 falls out and 40 stays
    // in, while the full circle verdict is not taken again.
    Turret->SetTurningValue(2, 45 / 57.3f);
    Turret->SetTurningValue(3, -45 / 57.3f);
    EXPECT_TRUE(Turret->FullCircle());
    EXPECT_FALSE(Turret->IsTargetInSector(TargetAt(60)));
    EXPECT_TRUE(Turret->IsTargetInSector(TargetAt(40)));
}

}  // namespace
