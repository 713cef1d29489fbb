// A rocket from a gun: it homes on a target in "obj", counts on a ship's
// targeted lists, explodes at its lifetime or on a hit and is back in its
// pool the tick after; a target that turns invisible sends it straight back.
#include "RocketsKit.h"

using yorv_test::Reported;
using yorv_test::Reports;

namespace {

class RocketFlight : public rockettest::RocketsKit {
protected:
    // Plays a collision as an event: the struck object is set as the event data first, because
    // Event() runs the handler that reads it.
    void Strike(TGameObjectRocket* rocket, TEngineObject* obj)
    {
        TGameEvent* ev = rocket->OnCollision();
        ev->SetEventData(obj);
        ev->Event();
    }
};

TEST_F(RocketFlight, HomesOnATargetInObjAndRegistersWithIt)
{
    TGameObjectRocket* rocket = FireRocket(Target);
    ASSERT_NE(rocket, nullptr) << roottest::ReportsText();
    // The whole record is compared, so this one order to approach the target must be the only call
    // made.
    EXPECT_EQ(PhCalls(), rocket->Name() + "|approachToObj||target|0|0|1|;");
    EXPECT_EQ(rocket->SOClass(), 3);
    EXPECT_EQ(rocket->Find("mesh")->stringValue(), "general_missile") << "both model names empty";
    // The target keeps both a number and a list of the rockets after it, and a launch has to enter
    // both.
    EXPECT_EQ(IntOf(Target, "targetedRocket"), 1);
    EXPECT_EQ(static_cast<TBaseGameObjectList*>(Target->Find("targetedRocketList"))->Count(), 1);
    EXPECT_EQ(LiveRockets(), 1);
    EXPECT_TRUE(rocket->OnTick()->IsActive());
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
}

TEST_F(RocketFlight, AnAimPointOutsideObjFliesUnguided)
{
    // Taken from the gun before the shot, to compare with what the rocket holds as its target
    // afterwards.
    TBaseGameSceneObject* helper = ShotOf(GunItem)->TargetHelper();
    TGameObjectRocket* rocket = FireRocket(nullptr);
    ASSERT_NE(rocket, nullptr);
    EXPECT_EQ(rocket->GetCurTarget(), helper);
    // An empty record means that no approach order was given, although the rocket does have a
    // current target.
    EXPECT_EQ(PhCalls(), "");
}

TEST_F(RocketFlight, ExplodesAtItsLifetimeAndGoesBackTheTickAfter)
{
    TGameObjectRocket* rocket = FireRocket(Target);
    ASSERT_NE(rocket, nullptr);
    // Lifetime 3 s: 24 ticks of 125 ms.
    for (int i = 0; i < 23; ++i) Tick();
    // After 23 ticks 23 * 0.125 = 2.875 s have passed, so the rocket is still whole; the 24th tick
    // makes it 3 s.
    EXPECT_EQ(rocket->IsDestroyedValue(), 0);
    Tick();
    EXPECT_EQ(rocket->IsDestroyedValue(), 1);
    // The target stops counting the rocket at the explosion, one tick before the rocket is
    // deleted.
    EXPECT_EQ(IntOf(Target, "targetedRocket"), 0);
    // Between explosion and deletion the rocket's own tick event is off, but its slot is not yet
    // given back.
    EXPECT_FALSE(rocket->OnTick()->IsActive());
    EXPECT_FALSE(rocket->IsDeleted());
    Tick();
    EXPECT_TRUE(rocket->IsDeleted());
    EXPECT_EQ(LiveRockets(), 0);
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
}

// The pooled rocket must come back clean: one marked exploded, or with the
// timer of its last flight, would never explode or be deleted under its
// next user.
TEST_F(RocketFlight, ATargetTurningInvisibleSendsItBackCleanAndTheNextOneStillExplodes)
{
    TGameObjectRocket* rocket = FireRocket(Target);
    ASSERT_NE(rocket, nullptr);
    SetInvisible(Target, 1);
    Tick();
    EXPECT_TRUE(rocket->IsDeleted());
    // Not marked destroyed and without effects: it went back without exploding, unlike at the end
    // of its lifetime.
    EXPECT_EQ(rocket->IsDestroyedValue(), 0);
    EXPECT_EQ(rocket->Effects()->Count(), 0);
    EXPECT_EQ(IntOf(Target, "targetedRocket"), 0);
    EXPECT_EQ(static_cast<TBaseGameObjectList*>(Target->Find("targetedRocketList"))->Count(), 0);
    EXPECT_EQ(LiveRockets(), 0);
    // Visible again before the next shot, or the new rocket would meet the same condition that
    // sent the first one back.
    SetInvisible(Target, 0);
    TGameObjectRocket* next = FireRocket(Target);
    ASSERT_NE(next, nullptr);
    // The checks below mean something only if the object is reused: the same rocket then has to
    // live through a lifetime of its own, 24 ticks, and explode.
    EXPECT_EQ(next, rocket) << "the same pool slot";
    for (int i = 0; i < 24; ++i) Tick();
    EXPECT_EQ(next->IsDestroyedValue(), 1);
    Tick();
    EXPECT_TRUE(next->IsDeleted());
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
}

TEST_F(RocketFlight, TwoRocketsOnAShipCountDownThroughExplodeExpireAndDelete)
{
    TGameObjectRocket* a = FireRocket(Target);
    TGameObjectRocket* b = FireRocket(Target);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(IntOf(Target, "targetedRocket"), 2);
    // The count goes from 2 to 1 at this hit and to 0 when b explodes. The deletion of a falls
    // within the loop below and must not lower it as well.
    Strike(a, Target);
    EXPECT_EQ(a->IsDestroyedValue(), 1);
    EXPECT_EQ(IntOf(Target, "targetedRocket"), 1);
    // Stops as soon as b explodes, so that the single Tick after it is the one that deletes b; the
    // bound of 24 ticks is a full lifetime.
    for (int i = 0; i < 24 && !b->IsDestroyedValue(); ++i) Tick();
    EXPECT_EQ(b->IsDestroyedValue(), 1);
    EXPECT_EQ(IntOf(Target, "targetedRocket"), 0);
    Tick();
    EXPECT_TRUE(a->IsDeleted());
    EXPECT_TRUE(b->IsDeleted());
    EXPECT_EQ(IntOf(Target, "targetedRocket"), 0) << "a deletion after the explosion counts nothing more";
    EXPECT_EQ(LiveRockets(), 0);
}

TEST_F(RocketFlight, TheShootersOwnShipLetsItPassAndASplashOfZeroHurtsNobody)
{
    TGameObjectRocket* rocket = FireRocket(Target);
    ASSERT_NE(rocket, nullptr);
    // A hit on the shooter is ignored: the rocket is not destroyed and can still strike the target
    // afterwards.
    Strike(rocket, Shooter);
    EXPECT_EQ(rocket->IsDestroyedValue(), 0);
    ASSERT_EQ(rocket->Effects()->Count(), 1);
    Strike(rocket, Target);
    EXPECT_EQ(rocket->IsDestroyedValue(), 1);
    // Its damage goes out through the splash only: a splash of 0 hurts
    // nobody, the ship it hit included.
    EXPECT_FLOAT_EQ(Cur(Target, "shield"), 100);
    EXPECT_FLOAT_EQ(Cur(Target, "armor"), 100);
    // The "deffect" among the rocket's effects comes with the explosion; the deletion follows on
    // the next tick.
    EXPECT_NE(rocket->Effects()->Find("deffect"), nullptr);
    Tick();
    EXPECT_TRUE(rocket->IsDeleted());
}

TEST_F(RocketFlight, ALockReachesTheTargetsModelAndAModelWithoutTheEventIsPassedOver)
{
    // The table of models has to exist before "ai_model" is set, because the model is looked up
    // under "ai" straight after that. Only "hunter" is used for its "onRocketLock" event.
    M.RunCommand("locks = 0 ai = { hunter = { engineType = 'TGameObjectEmptyShipAIModel' }, "
                 "plain = { engineType = 'TGameObjectBaseAIModel' } }");
    Target->StringChild("ai_model")->SetValue("hunter");
    auto* model = dynamic_cast<TGameObjectBaseAIModel*>(Target->Find("ai"));
    ASSERT_NE(model, nullptr) << roottest::ReportsText();
    ASSERT_NE(model->AiEvent("onRocketLock"), nullptr);
    // The event's code counts in a Lua global, so the test sees how often it ran: once for one
    // rocket.
    model->AiEvent("onRocketLock")->SetCode("locks = locks + 1");
    TGameObjectRocket* rocket = FireRocket(Target);
    EXPECT_EQ(LuaNumber("locks"), 1);
    // The event carries the rocket, so a model's script can tell which one has locked on.
    EXPECT_EQ(model->AiEvent("onRocketLock")->GetEventData(), rocket);
    // The model is swapped while the first rocket is still in flight. The second has no lock event
    // to raise, yet the target counts it: 2 in all, with nothing reported.
    Target->StringChild("ai_model")->SetValue("plain");
    ASSERT_NE(FireRocket(Target), nullptr);
    EXPECT_EQ(IntOf(Target, "targetedRocket"), 2);
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
}

}  // namespace

namespace {

// Adds nothing to the kit; it only gives the tests below a suite name of their own.
class RocketMends : public rockettest::RocketsKit {};

// A stale event of a rocket back in its pool must leave the slot alone: a
// "deffect" made now would delete the slot's next rocket.
TEST_F(RocketMends, NoHandlerOfARocketBackInItsPoolRuns)
{
    TGameObjectRocket* rocket = FireRocket(Target);
    ASSERT_NE(rocket, nullptr);
    rocket->Delete();
    ASSERT_TRUE(rocket->IsDeleted());
    // The handlers are called directly, as a late event would reach them after Delete. Each has to
    // leave the rocket unmarked and without effects.
    rocket->onDestroyedFunc(rocket, nullptr);
    rocket->onCollisionFunc(rocket, Target);
    rocket->onTickFunc(rocket, nullptr);
    EXPECT_EQ(rocket->IsDestroyedValue(), 0);
    EXPECT_EQ(rocket->Effects()->Count(), 0);
    EXPECT_EQ(LiveRockets(), 0);
}

TEST_F(RocketMends, AHitMarkNeedsTheRocketsBodyAndALiveBodyRefusingItsInfoIsReported)
{
    TGameObjectRocket* rocket = FireRocket(Target);
    ASSERT_NE(rocket, nullptr);
    // With the "hex" link empty the collision handler has no body to ask for the hit's place; the
    // explosion must not depend on it.
    rocket->LinkChild("hex")->SetValue(nullptr);
    rocket->onCollisionFunc(rocket, Target);
    EXPECT_EQ(rocket->IsDestroyedValue(), 1) << "it still explodes";
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
    // AnswerInfo() gives a reference to a switch: from here on the recording effect refuses its
    // collision info. The second rocket keeps its body, so the refusal ends the program instead of
    // being passed over.
    guntest::TRecordingFx::AnswerInfo() = false;
    TGameObjectRocket* second = FireRocket(Target);
    ASSERT_NE(second, nullptr);
    EXPECT_THROW(second->onCollisionFunc(second, Target), EShutdownRequested);
    EXPECT_TRUE(Reported("QueryInterface(IID_IBRUCollisionInfo, fCi): ")) << roottest::ReportsText();
}

}  // namespace
