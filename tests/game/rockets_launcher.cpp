// A launcher item: one launch per use after a full reload with charge left;
// what it makes copies its launch description, its damage scaled by the
// ship's damage factor and the ship heated by each effect's temperatureSelf.
// A container stops and switches its effects on; a description without
// "bulletType" or with a missing template ends the program.
#include "RocketsKit.h"

using yorv_test::Reported;
using yorv_test::Reports;

namespace {

// A launcher item on the shooter's ship with one launcher effect. A test fills the effect with
// Describe, sets it off with Use and reads the result with Made.
class Launcher : public rockettest::RocketsKit {
protected:
    void SetUp() override
    {
        RocketsKit::SetUp();
        // An empty function under the name the scripts use, so a call to it does nothing.
        M.RunCommand("iActiveHelpers = { i_AddMineAHHers = function(h) end }");
        Item = NewGameNode<TGameItem>("dropper", GetRootList("items"));
        Item->Find("class")->stringUpdate("2");
        static_cast<TGameObjectFreeLink*>(Item->Find("parentShip"))->SetValue(Shooter);
        // Gives the item a body; a launched mine has to name this very body as its gun.
        RootBody(Item, 1, {0, 0, 0});
        auto* charge = static_cast<TGameObjectParam*>(Item->Find("charge"));
        charge->Max()->SetValue(10);
        charge->Cur()->SetValue(3);
        // What one launch adds to the charge: 3 + (-1) leaves 2.
        charge->Speed()->SetValue(-1);
        // Reloading starts full, 2 of 2, so the first use can launch at once.
        Reloading()->Max()->SetValue(2);
        Reloading()->Cur()->SetValue(2);
        Effect = NewGameNode<TGameObjectLauncherEffect>("launcher", Item->Effects());
    }
    // Builds a launch description with one damage effect. A null type leaves "bulletType" out
    // altogether, and startFx can name a template that does not exist.
    TGameObjectLaunchEffect* Describe(const char* type, const char* startFx = "muzzle")
    {
        auto* d = NewGameNode<TGameObjectLaunchEffect>("d1", Effect->Find("shots"));
        for (auto [key, value] : {std::pair{"startFx", startFx}, {"endFx", "ending"}, {"lifetime", "100"},
                                  {"helperId", "drop"}, {"spacemodel", "general_missile"}})
            d->Find(key)->stringUpdate(value);
        // This node is added by hand, unlike the fields filled above, which the description
        // already has.
        if (type) NewGameNode<TGameObjectStringParam>("bulletType", d)->SetValue(type);
        auto* dmg = NewGameNode<TDamageEffect>("hit", d->Find("effects"));
        // Three different numbers, so that a mix-up between the kinds of damage would show in the
        // copy.
        dmg->SetDamage(10);
        dmg->SetShieldDamage(20);
        dmg->SetArmorDamage(30);
        dmg->SetTemperatureSelf(4);
        // Has to come last: this event resolves the template names filled in above into links such
        // as "startFxLink", and it ends the program for a name it cannot find.
        d->OnCreated()->Event();
        return d;
    }
    TGameObjectParam* Reloading() { return static_cast<TGameObjectParam*>(Item->Find("reloading")); }
    // A use of the item: "used" and the effect switched on, as the item's
    // use does.
    void Use()
    {
        Item->SetIntValue("used", 1);
        Effect->OnEnable()->Event();
    }
    // Collects the children of "obj" that are of class T. Deleted ones are passed over, since an
    // object may still be in the list after its deletion.
    template <class T>
    std::vector<T*> Made()
    {
        std::vector<T*> out;
        int32_t it;
        Obj->FirstChild(it);
        TBaseGameObject* child;
        while (Obj->NextChild(it, child))
            if (auto* r = dynamic_cast<T*>(child); r && !r->IsDeleted()) out.push_back(r);
        return out;
    }
    TGameItem* Item = nullptr;
    TGameObjectLauncherEffect* Effect = nullptr;
};

TEST_F(Launcher, OneLaunchPerUseAndNoneBeforeTheReload)
{
    TGameObjectLaunchEffect* d = Describe("TGameObjectMine");
    EXPECT_NE(IntOf(d, "startFxLink"), 0) << "its templates resolved";
    // A factor of 50 out of 100 halves the damage: 10, 20 and 30 in the description become 5, 10
    // and 15 in the mine.
    SetStat(Shooter, "damagefactor", 50, 100);
    Use();
    ASSERT_EQ(Made<TGameObjectMine>().size(), 1u) << roottest::ReportsText();
    EXPECT_EQ(Item->IntValue("used"), 0) << "the launch ends the use";
    TGameObjectMine* mine = Made<TGameObjectMine>()[0];
    EXPECT_EQ(mine->Name(), "bullet_" + std::to_string(mine->Handle()));
    EXPECT_EQ(mine->LinkChild("spawner")->GetValue(), Shooter);
    EXPECT_EQ(mine->GetGunId(), Item->GetBRU());
    EXPECT_EQ(mine->IntChild("startFxLink")->GetValue(), IntOf(d, "startFxLink"));
    EXPECT_EQ(mine->StringChild("helperId")->GetValue(), "drop");
    auto* dmg = dynamic_cast<TDamageEffect*>(mine->Effects()->Find("hit"));
    ASSERT_NE(dmg, nullptr);
    EXPECT_FLOAT_EQ(dmg->GetDamage(), 5);
    EXPECT_FLOAT_EQ(dmg->GetShieldDamage(), 10);
    EXPECT_FLOAT_EQ(dmg->GetArmorDamage(), 15);
    // The heat is not scaled by the damage factor: the full 4 of the description reaches the
    // shooter.
    EXPECT_FLOAT_EQ(Cur(Shooter, "temperature"), 4);
    EXPECT_FLOAT_EQ(static_cast<TGameObjectParam*>(Item->Find("charge"))->Cur()->GetValue(), 2);
    // Used again before the reload: nothing.
    Use();
    // No tick runs between the two uses, so the item has not reloaded; the next line fills it by
    // hand.
    EXPECT_EQ(Made<TGameObjectMine>().size(), 1u);
    Reloading()->Cur()->SetValue(2);
    Use();
    EXPECT_EQ(Made<TGameObjectMine>().size(), 2u);
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
}

TEST_F(Launcher, NoChargeNoLaunch)
{
    Describe("TGameObjectMine");
    // 0.4 is above zero but less than the 1 that a launch takes, so a mere remainder of charge
    // must not launch.
    static_cast<TGameObjectParam*>(Item->Find("charge"))->Cur()->SetValue(0.4f);
    Use();
    EXPECT_TRUE(Made<TGameObjectMine>().empty());
}

TEST_F(Launcher, AContainerStopsAndSwitchesItsEffectsOn)
{
    Describe("TGameObjectContainer");
    // Drops what was recorded so far, so that the comparison below sees only the calls of this
    // launch.
    ClearPhCalls();
    Use();
    ASSERT_EQ(Made<TGameObjectContainer>().size(), 1u) << roottest::ReportsText();
    TGameObjectContainer* box = Made<TGameObjectContainer>()[0];
    EXPECT_EQ(box->SOClass(), 5);
    EXPECT_EQ(PhCalls(), box->Name() + "|stop||0|;");
    auto* dmg = dynamic_cast<TDamageEffect*>(box->Effects()->Find("hit"));
    // Fails only if the effect is still there, not deleted and switched off; a missing or deleted
    // one counts as spent.
    EXPECT_TRUE(!dmg || dmg->IsEnabled() || dmg->IsDeleted()) << "switched on (and spent)";
}

TEST_F(Launcher, ADescriptionWithoutBulletTypeEndsTheProgram)
{
    // The description is accepted without its type; the error comes only when the item is used.
    Describe(nullptr);
    EXPECT_THROW(Use(), EShutdownRequested);
    EXPECT_TRUE(Reported("TBaseGameObject.Get error")) << roottest::ReportsText();
}

TEST_F(Launcher, AMissingTemplateEndsTheProgramWithItsName)
{
    // Here the error comes while the description is being created, before any use, and the report
    // names the missing template.
    EXPECT_THROW(Describe("TGameObjectMine", "nothing"), EShutdownRequested);
    EXPECT_TRUE(Reported("TGameObjectLaunchEffect.onCreatedFunc error: (")) << roottest::ReportsText();
    EXPECT_TRUE(Reported("визуального эффекта nothing не существует")) << roottest::ReportsText();
}

}  // namespace
