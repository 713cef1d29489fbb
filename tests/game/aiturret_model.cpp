// The turret AI: a red station at the origin carries a turret item (its
// body a real turret, at rest facing +X, sector above its XY plane) whose
// model picks hostiles among "targetedObjects" and aims; the turret is
// turned by hand (20 ms steps) until it calls back and the gun fires.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "GunsKit.h"
#include "game/ai_turret.h"
#include "scene/RE_Turret.h"

using namespace guntest;
using yorv_test::Reported;

namespace {

class AiTurret : public GunsKit {
protected:
    void SetUp() override
    {
        GunsKit::SetUp();
        yorv_test::WriteText(Dir + "/t.cm", shiptest::GunModelBytes(true));
        M.RunCommand("mesh = mesh or {} mesh.tguns = { path = " + LuaQuote(Dir) +
                     " } gunmodel = gunmodel or {} gunmodel.t = { type = 'turret', mesh = 'tguns' }");
        Fraction("green");
        SetAttitude("red", "green", 49);
        Body = static_cast<TurretClass*>(TurretClass::Class().Init(nullptr));
        Body->LoadFromFile("t");
        Body->Barrel()->SetBaseMatrix(IdentityMatrix);
        // Attached: the bullets rise from the barrel into the root's frame.
        Scope->Root->Attach(Body);
        Body->SmartTransform(nullptr);
        Item = Gun<TGameObjectTurretEffect>("turret1", Shooter, Body);
        Item->SetIntValue("status", 1);
        static_cast<TGameObjectSubParam*>(Item->Find("range"))->SetValue(2000);
        Effect = static_cast<TGameObjectTurretEffect*>(GunOf(Item));
        Model = Effect->Model();
        SetTurrets(1);
        Targetable(Target);
        // The effect's creation; its first tick chose already: forgotten,
        // so each test starts from no target.
        Tick();
        Model->BestEnemy()->SetValue(nullptr);
        Body->ResetTarget();
        ASSERT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
    }
    // A fresh fixture for the next row of a table.
    void Restart()
    {
        TearDown();
        Units.clear();
        SetUp();
    }
    void SetTurrets(int32_t v) { GetRootList("ini")->Find("turretsEnabled")->stringUpdate(std::to_string(v)); }
    static void Targetable(TGameObject* ship) { static_cast<TGameEvent*>(ship->Find("isTargeted"))->Activate(); }
    // A targetable ship of radius 150 at p.
    TGameObject* Other(const std::string& name, const TD3DXVector3& p, const std::string& fraction = "blue")
    {
        TGameObject* ship = ArmedShip(name, fraction, p, 150);
        Targetable(ship);
        return ship;
    }
    TEngineObject* Best() const { return Model->BestEnemy()->GetValue(); }
    // Turns the turret until it calls back; whether it did.
    bool TurnUntilAimed(int n = 400)
    {
        for (int i = 0; i < n; ++i) {
            Body->Tick(20);
            if (Body->IsAimed()) return true;
        }
        return false;
    }

    TurretClass* Body = nullptr;
    TGameItem* Item = nullptr;
    TGameObjectTurretEffect* Effect = nullptr;
    TGameObjectTurretAIModel* Model = nullptr;
};

TEST_F(AiTurret, CreationStartsTheTickAndTakesTheItemsRange)
{
    EXPECT_FLOAT_EQ(Effect->MaxRange(), 2000);
    EXPECT_TRUE(Model->OnTick()->IsActive());
    EXPECT_EQ(Model->getOwner(), Shooter);
    // Switching the effect only moves its flag: no shot on its own.
    Pull(Item, Target);
    EXPECT_TRUE(Effect->IsEnabled());
    EXPECT_EQ(ShotsFired(), 0);
    Release(Item);
    EXPECT_FALSE(Effect->IsEnabled());
    Model->AiEvent("onShutdown")->Event();
    EXPECT_FALSE(Model->OnTick()->IsActive());
}

TEST_F(AiTurret, TheNearestQualifyingTargetWinsTheLaterAmongEquals)
{
    // Target (blue, radius 150) sits at 1000 ahead: hull 830 from the station.
    struct Case {
        const char* What;
        std::function<void()> Add;
        const char* Chosen;  // nullptr: none
    };
    const Case cases[] = {
        {"alone", [] {}, "target"},
        {"a nearer one", [this] { Other("near", {600, 0, 0}); }, "near"},
        {"equal distances: the later",
         [this] {
             Other("left", {0, 1000, 0});
             Other("right", {0, -1000, 0});
         },
         "right"},
        {"below the sector", [this] { Other("near", {600, 0, -300}); }, "target"},
        {"invisible", [this] { Other("near", {600, 0, 0})->Invisible()->setValue(1); }, "target"},
        {"attitude 49", [this] { Other("near", {600, 0, 0}, "green"); }, "near"},
        {"attitude 50",
         [this] {
             SetAttitude("red", "green", 50);
             Other("near", {600, 0, 0}, "green");
         },
         "target"},
        {"no ship class", [this] { Other("near", {600, 0, 0})->SetSOClass(3); }, "target"},
        {"range exactly at the limit",
         [this] { static_cast<TGameObjectSubParam*>(Effect->Find("maxRange"))->SetValue(830); }, "target"},
        {"range just short",
         [this] { static_cast<TGameObjectSubParam*>(Effect->Find("maxRange"))->SetValue(829); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Restart();
        c.Add();
        Tick();
        ASSERT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
        auto* chosen = dynamic_cast<TBaseGameObject*>(Best());
        EXPECT_EQ(chosen ? chosen->Name() : std::string("none"), c.Chosen ? c.Chosen : "none");
        EXPECT_EQ(Model->PrevBestEnemy()->GetValue(), Best());
        EXPECT_EQ(Body->HasTarget(), c.Chosen != nullptr);
    }
}

TEST_F(AiTurret, AKeptTargetStaysUntilItNoLongerQualifies)
{
    const std::vector<std::pair<const char*, std::function<void()>>> drops = {
        {"left the sector",
         [this] {
             Target->GetBRU()->SetPosition({1000, 0, -500});
             Target->GetBRU()->SmartTransform(nullptr);
         }},
        {"beyond the range", [this] { static_cast<TGameObjectSubParam*>(Effect->Find("maxRange"))->SetValue(700); }},
        {"turned invisible", [this] { Target->Invisible()->setValue(1); }},
        {"no longer hostile", [this] { SetAttitude("red", "blue", 50); }},
    };
    for (const auto& [what, drop] : drops) {
        SCOPED_TRACE(what);
        Restart();
        Tick();
        ASSERT_EQ(Best(), Target);
        // Nearer, but the old target stays while it qualifies.
        TGameObject* near = Other("near", {700, 0, 0}, "green");
        Tick();
        EXPECT_EQ(Best(), Target);
        drop();
        Tick();
        EXPECT_EQ(Best(), near);
    }
}

TEST_F(AiTurret, ScriptsNameTheEffectNotTheModel)
{
    EXPECT_NE(GameClassManager().FindClass("TGameObjectTurretEffect"), nullptr);
    // The model comes only with its effect.
    EXPECT_THROW(GameClassManager().FindClass("TGameObjectTurretAIModel"), EShutdownRequested);
    EXPECT_TRUE(Reported("TGameObjectTurretAIModel"));
}

TEST_F(AiTurret, WithTurretsDisabledTheOldTargetStaysAndNoneIsPicked)
{
    SetTurrets(0);
    Tick();
    EXPECT_EQ(Best(), nullptr);
    EXPECT_FALSE(Body->HasTarget());
    Model->BestEnemy()->SetValue(Target);
    Other("near", {600, 0, 0});
    // Even out of range the old target is kept: nothing is judged.
    static_cast<TGameObjectSubParam*>(Effect->Find("maxRange"))->SetValue(10);
    Tick();
    EXPECT_EQ(Best(), Target);
    EXPECT_TRUE(Body->HasTarget());
}

TEST_F(AiTurret, NoStatusNoOwnerOrNoBodyDoesNothing)
{
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"status 0", [this] { Item->SetIntValue("status", 0); }},
        {"no owner ship", [this] { static_cast<TGameObjectFreeLink*>(Item->Find("parentShip"))->SetValue(nullptr); }},
        {"owner without body", [this] { Shooter->SetBRUHex(nullptr); }},
    };
    for (const auto& [what, set] : cases) {
        SCOPED_TRACE(what);
        Restart();
        set();
        Tick();
        EXPECT_EQ(Best(), nullptr);
        EXPECT_FALSE(Body->HasTarget());
        EXPECT_FALSE(TurnUntilAimed(50));
        EXPECT_EQ(ShotsFired(), 0);
        EXPECT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
    }
}

TEST_F(AiTurret, OnTargetTheGunFiresOneShotAtIt)
{
    Other("left", {0, 1000, 0});
    Tick();
    ASSERT_EQ(dynamic_cast<TBaseGameObject*>(Best())->Name(), "left");
    ASSERT_TRUE(TurnUntilAimed());
    EXPECT_EQ(ShotsFired(), 1);
    EXPECT_EQ(LiveBullets(), 1);
    // The trigger let go again.
    EXPECT_EQ(Effect->CurTarget()->GetValue(), nullptr);
    EXPECT_FALSE(Effect->IsEnabled());
    EXPECT_EQ(Item->IntValue("used"), 0);
    // Aimed on: the next callbacks wait for the reload.
    Tick();
    ASSERT_TRUE(TurnUntilAimed());
    EXPECT_EQ(ShotsFired(), 1);
}

TEST_F(AiTurret, ACallbackAfterTheModelWentDoesNothing)
{
    Tick();
    ASSERT_TRUE(Body->HasTarget());
    Model->Delete();
    Tick();
    // The turret still turns onto the target and calls back.
    ASSERT_TRUE(TurnUntilAimed());
    EXPECT_EQ(ShotsFired(), 0);
    EXPECT_EQ(Item->IntValue("used"), 0);
}

TEST_F(AiTurret, RangeWithoutTheItemsBodyIsFatal)
{
    EXPECT_FLOAT_EQ(Model->getRangeToObj(Target), float(GetHexRange(Body, Target->GetBRU())));
    EXPECT_GT(Model->getRangeToObj(Target), 800);
    Item->SetBRUHex(nullptr);
    EXPECT_THROW(Model->getRangeToObj(Target), EShutdownRequested);
    EXPECT_TRUE(Reported("TGameObjectTurretAIModel.getRangeToObj error: " + Model->GetDebugPath() + " _main.hex=nil"));
}

}  // namespace
