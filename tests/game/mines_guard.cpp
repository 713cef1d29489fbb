// A mine arms after its delay, keeps a post, chases only a visible hostile
// ship (scene class 2, attitude below 50) at most activateRadius away hull to
// hull, and goes back to its post the tick its target vanishes.
#include "RocketsKit.h"

using yorv_test::Reported;
using yorv_test::Reports;

namespace {

// Fixture for the mine tests. A test lays a mine, arms it, places a ship at a chosen hull
// distance, then reads the physics calls logged during one Tick.
class MineGuard : public rockettest::RocketsKit {
protected:
    void SetUp() override
    {
        RocketsKit::SetUp();
        // Stands in for the script that announces mines and keeps the handle it was given.
        M.RunCommand("announced = '' iActiveHelpers = { i_AddMineAHHers = function(h) announced = h end }");
        BodyAt = {5000, 0, 0};
    }
    // A mine laid by the shooter, armed (its post placed) after two ticks.
    TGameObjectMine* Lay(const std::string& name)
    {
        auto* mine = NewGameNode<TGameObjectMine>(name, Obj);
        mine->FloatChild("activateRadius")->SetValue(Radius);
        mine->FloatChild("activateTime")->SetValue(0.25f);
        mine->FloatChild("lifetime")->SetValue(1000);
        mine->LinkChild("spawner")->SetValue(Shooter);
        // Fired by hand after the fields are set, so that the handlers see the radius, the delay
        // and the spawner.
        mine->OnCreated()->Event();
        return mine;
    }
    // Ticks until the post exists, four times at most, so a mine that never arms fails instead of
    // looping forever. The ASSERT leaves only this helper, not the calling test.
    void Arm(TGameObjectMine* mine)
    {
        for (int i = 0; i < 4 && !mine->LinkChild("standingHelper")->GetValue(); ++i) Tick();
        ASSERT_NE(mine->LinkChild("standingHelper")->GetValue(), nullptr) << roottest::ReportsText();
    }
    // A ship of the fraction blue whose hull is hull units from the mine's.
    TGameObject* Intruder(const std::string& name, TGameObjectMine* mine, float hull)
    {
        // Turns a hull distance into a position: the mine's radius plus 20 for the ship plus the
        // gap. With hull 100 the centres lie mineR + 120 apart. This holds only while the mine
        // sits at BodyAt.
        const float mineR = mine->FloatChild("radius")->GetValue();
        return ArmedShip(name, "blue", {BodyAt.x + mineR + 20 + hull, 0, 0});
    }
    // The armed mine "m1" chasing the ship "prey", hull units off.
    std::pair<TGameObjectMine*, TGameObject*> Chase(float hull)
    {
        TGameObjectMine* mine = Lay("m1");
        Arm(mine);
        TGameObject* ship = Intruder("prey", mine, hull);
        Tick();
        EXPECT_TRUE(mine->Chasing());
        return {mine, ship};
    }
    float Radius = 100;
};

TEST_F(MineGuard, ArmsAtItsPostAndAnnouncesItself)
{
    TGameObjectMine* mine = Lay("m1");
    EXPECT_EQ(mine->SOClass(), 14);
    EXPECT_FALSE(mine->OnTick()->IsActive()) << "not armed yet";
    // The announcement comes with creation, before the mine is armed.
    EXPECT_EQ(LuaEvalStr("announced"), std::to_string(mine->Handle()));
    ClearPhCalls();
    Arm(mine);
    EXPECT_EQ(PhCalls(), "m1|stop||0|;");
    EXPECT_TRUE(mine->OnTick()->IsActive());
    auto* fraction = static_cast<TFractionLink*>(mine->Find("fraction"));
    EXPECT_EQ(fraction->GetValue(), Shooter->Fraction()) << "the side of its spawner";
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
}

// Runs all 16 combinations of class, visibility, attitude and distance. Only one reacts: class 2,
// visible, attitude 49, distance 100. An attitude of 50 is already not hostile, while a distance
// equal to the radius still counts as inside.
TEST_F(MineGuard, ReactsOnlyToAVisibleHostileShipWithinItsRadius)
{
    struct Case {
        int32_t SOClass, Invisible;
        float Attitude, Hull;
    };
    int32_t n = 0;
    for (int32_t so : {2, 3})
        for (int32_t inv : {0, 1})
            for (float att : {49.0f, 50.0f})
                for (float extra : {0.0f, 1.0f}) {
                    const Case c{so, inv, att, Radius + extra};
                    SCOPED_TRACE(testing::Message() << so << " " << inv << " " << att << " " << c.Hull);
                    const std::string id = std::to_string(n++);
                    TGameObjectMine* mine = Lay("mine" + id);
                    Arm(mine);
                    SetAttitude("red", "blue", c.Attitude);
                    TGameObject* ship = Intruder("ship" + id, mine, c.Hull);
                    ship->SetSOClass(c.SOClass);
                    SetInvisible(ship, c.Invisible);
                    // Checks the set-up itself, so a wrong placement is not mistaken for a wrong
                    // decision by the mine.
                    ASSERT_EQ(GetHexRange(mine->GetBRU(), ship->GetBRU()), static_cast<int32_t>(c.Hull));
                    ClearPhCalls();
                    Tick();
                    const bool reacts = so == 2 && inv == 0 && att == 49 && extra == 0;
                    EXPECT_EQ(mine->Chasing(), reacts);
                    EXPECT_EQ(PhCalls(), reacts ? mine->Name() + "|approachToObj||" + ship->Name() + "|0|0|1|;" : "");
                    // The ship counts the mines that chase it, so a mine that ignores it must
                    // leave the count at 0.
                    EXPECT_EQ(IntOf(ship, "targetedMines"), reacts && so == 2 ? 1 : 0);
                    // Both must be gone before the next round, or an earlier ship could be picked
                    // as the target.
                    mine->Delete();
                    ship->Delete();
                    Tick();
                }
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
}

TEST_F(MineGuard, ChasesTheFirstShipInListOrderThatPassesEveryTest)
{
    TGameObjectMine* mine = Lay("m1");
    Arm(mine);
    // The ships stand at 101, 10 (invisible), 100 and 10. The first two fail a test, so "near" is
    // chosen although "nearer" is closer: list order decides, not distance.
    Intruder("far", mine, Radius + 1);
    SetInvisible(Intruder("hidden", mine, 10), 1);
    Intruder("near", mine, Radius);
    Intruder("nearer", mine, 10);
    ClearPhCalls();
    Tick();
    ASSERT_TRUE(mine->Chasing());
    EXPECT_EQ(CachedCast<TBaseGameObject>(mine->GetCurTarget())->Name(), "near");
    EXPECT_EQ(PhCalls(), "m1|approachToObj||near|0|0|1|;");
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
}

TEST_F(MineGuard, ATargetTurningInvisibleSendsItBackInTheSameTick)
{
    auto [mine, ship] = Chase(50);
    EXPECT_EQ(IntOf(ship, "targetedMines"), 1);
    SetInvisible(ship, 1);
    ClearPhCalls();
    Tick();
    EXPECT_FALSE(mine->Chasing());
    EXPECT_EQ(mine->GetCurTarget(), nullptr);
    // The post is the standing helper made when arming; its body's handle is what the mine is told
    // to go to.
    auto* post = static_cast<TBaseGameSceneObject*>(mine->LinkChild("standingHelper")->GetValue());
    EXPECT_EQ(PhCalls(), "m1|stop||0|;m1|goToHelperHex||" + std::to_string(post->GetBRU()->Handle()) + "|;");
    EXPECT_EQ(IntOf(ship, "targetedMines"), 0);
    EXPECT_FALSE(mine->IsDeleted()) << "a mine keeps guarding";
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
}

TEST_F(MineGuard, GivesUpOneUnitBeyondItsRadius)
{
    auto [mine, ship] = Chase(Radius);
    TD3DXVector3 p;
    ship->GetBRU()->GetPosition(p);
    // The chase starts at exactly 100, so one more unit makes 101 and breaks it.
    p.x += 1;
    ship->GetBRU()->SetPosition(p);
    ship->GetBRU()->SmartTransform(nullptr);
    Tick();
    EXPECT_FALSE(mine->Chasing());
    EXPECT_EQ(IntOf(ship, "targetedMines"), 0);
}

TEST_F(MineGuard, ATargetThatLosesItsBodyHasEscaped)
{
    auto [mine, ship] = Chase(50);
    // Kept so that it can be given back at the end of the test.
    TBaseRenderUnit* body = ship->GetBRU();
    ship->SetBRUHex(nullptr);
    ClearPhCalls();
    Tick();
    EXPECT_FALSE(mine->Chasing());
    EXPECT_EQ(mine->GetCurTarget(), nullptr);
    // Looks only for the order to go home, since the other calls are not the point here.
    EXPECT_NE(PhCalls().find("m1|goToHelperHex||"), std::string::npos) << PhCalls();
    EXPECT_EQ(IntOf(ship, "targetedMines"), 0);
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
    ship->SetBRUHex(body);
}

}  // namespace
