// The regenerator and the modificator in an item's effects: what they add to
// the ship that carries the item while it is in use, when the use ends, and
// the reports outside an item or without a ship. 125 ms ticks.
#include "ObjectsKit.h"
#include "game/ge_itemfx.h"
#include "game/ge_items.h"

using yorv_test::Reported;
using yorv_test::Reports;

namespace {

// The fixture gives the ship and the charge known starting numbers, so an effect's share can be
// read off as a difference from a speed of 1. No effect is made here: a test adds its own to the
// item's effects, then drives it by the item's events and by Tick().
class ItemEffects : public objtest::ObjectsKit {
protected:
    void SetUp() override
    {
        ObjectsKit::SetUp();
        ShipObj = Ship("s");
        Tick();
        for (const char* name : {"durability", "armor", "shield", "temperature"}) {
            Stat(ShipObj, name)->Max()->SetValue(100);
            // The std::string makes this a comparison of text, where two const char* would compare
            // addresses. Temperature gets a negative minimum so that a case can put it at 0
            // without that being the bottom of its range.
            Stat(ShipObj, name)->Min()->SetValue(name == std::string("temperature") ? -100.0f : 0.0f);
            Stat(ShipObj, name)->Cur()->SetValue(50);
            Stat(ShipObj, name)->Speed()->SetValue(1);
        }
        ItemObj = NewGameNode<TGameItem>("kit", GetRootList("items"));
        ItemObj->Find("mesh")->stringUpdate("m");
        Charge()->Max()->SetValue(10);
        Charge()->Cur()->SetValue(10);
        Charge()->Min()->SetValue(0);
        Charge()->Speed()->SetValue(-4);
        ItemObj->SetParentShip(ShipObj);
    }
    TGameObjectParam* Charge() { return static_cast<TGameObjectParam*>(ItemObj->Find("charge")); }
    void Fire(const char* event) { ItemObj->ItemEvent(event)->Event(); }
    // The item switched on (its effects' ticks run) and put into use.
    void Use()
    {
        Fire("onEnable");
        Fire("onStartUse");
    }
    int32_t Used() { return ItemObj->IntValue("used"); }
    // The new effect is not enabled here; the caller has to fire the events. Amounts and names are
    // paired by index, and the cast is unchecked, so each name must be a sub-parameter the effect
    // really has.
    TRegeneratorEffect* Regenerator(float dp, float ap, float sp, float td, TBaseGameObject* list = nullptr)
    {
        auto* r = NewGameNode<TRegeneratorEffect>("regen", list ? list : ItemObj->Effects());
        const float values[] = {dp, ap, sp, td};
        const char* names[] = {"DPRegen", "APRegen", "SPRegen", "temperatureDecrease"};
        for (int i = 0; i < 4; ++i) static_cast<TGameObjectSubParam*>(r->Find(names[i]))->SetValue(values[i]);
        return r;
    }
    // The order is durability, armor, shield, temperature; the expected vectors in the tests rely
    // on it.
    std::vector<float> Speeds()
    {
        std::vector<float> s;
        for (const char* name : {"durability", "armor", "shield", "temperature"})
            s.push_back(Stat(ShipObj, name)->Speed()->GetValue());
        return s;
    }
    float Cur(const char* name) { return Stat(ShipObj, name)->Cur()->GetValue(); }
    float Max(const char* name) { return Stat(ShipObj, name)->Max()->GetValue(); }

    TGameObject* ShipObj = nullptr;
    TGameItem* ItemObj = nullptr;
};

TEST_F(ItemEffects, RegeneratorTable)
{
    struct Case {
        const char* What;
        float Dp, Ap, Sp, Td;
        float DurabilityCur, TemperatureCur, ChargeCur;
        // The base speed of 1 plus the amount, or minus it for temperature: amounts 5, 3, 2, 4
        // give 1+5, 1+3, 1+2 and 1-4, so 6, 4, 3, -3.
        std::vector<float> SpeedsInUse;
        // Use goes on while a raised statistic still has room. Durability at 100 of 100 ends it,
        // unless the shield, at 50, is being raised too. Cooling is done at temperature 0, not at
        // the minimum of -100.
        bool UsedAfterFirstTick;
    };
    const std::vector<float> plain{1, 1, 1, 1};
    const Case cases[] = {
        {"all four raised", 5, 3, 2, 4, 50, 50, 10, {6, 4, 3, -3}, true},
        {"durability already full", 5, 0, 0, 0, 100, 50, 10, {6, 1, 1, 1}, false},
        {"cooling at temperature 0", 0, 0, 0, 4, 50, 0, 10, {1, 1, 1, -3}, false},
        {"all amounts 0: ends at once", 0, 0, 0, 0, 50, 50, 10, plain, false},
        {"durability full, shield not", 5, 0, 2, 0, 100, 50, 10, {6, 1, 3, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Stat(ShipObj, "durability")->Cur()->SetValue(c.DurabilityCur);
        Stat(ShipObj, "temperature")->Cur()->SetValue(c.TemperatureCur);
        Charge()->Cur()->SetValue(c.ChargeCur);
        TRegeneratorEffect* regen = Regenerator(c.Dp, c.Ap, c.Sp, c.Td);
        Use();
        // This holds even for the case with zero amounts: starting the use does not end it, the
        // regenerator's tick does.
        EXPECT_EQ(Used(), 1);
        EXPECT_EQ(Speeds(), c.SpeedsInUse);
        EXPECT_TRUE(Charge()->OnTickEvent()->IsActive()) << "the charge drains while in use";
        // The ship's own statistics do not tick here (no ship class), so
        // only the regenerator decides.
        Tick();
        EXPECT_EQ(Used(), c.UsedAfterFirstTick ? 1 : 0);
        // A case whose use has already ended must not be ended again by hand. The check after it
        // therefore covers both ways out, by the regenerator itself and by the event.
        if (c.UsedAfterFirstTick) Fire("onEndUse");
        EXPECT_EQ(Speeds(), plain) << "given back";
        EXPECT_FALSE(Charge()->OnTickEvent()->IsActive());
        // Without this the next case would run with two regenerators in the item, and their
        // amounts would add up.
        regen->Delete();
        Tick();
    }
    EXPECT_TRUE(Reports().empty());
}

// The effect's own events are fired here, not the item's. Disabling must take back only what was
// really added: subtracting 5 after an enable that added nothing would leave a speed of -4.
TEST_F(ItemEffects, RegeneratorEnabledWithoutChargeChangesNothing)
{
    Charge()->Cur()->SetValue(0);
    TRegeneratorEffect* regen = Regenerator(5, 5, 5, 5);
    regen->OnEnable()->Event();
    EXPECT_EQ(Speeds(), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_FALSE(Charge()->OnTickEvent()->IsActive());
    regen->OnDisable()->Event();
    EXPECT_EQ(Speeds(), (std::vector<float>{1, 1, 1, 1}));
}

TEST_F(ItemEffects, RegeneratorRunsUntilTheChargeIsSpent)
{
    Regenerator(0, 0, 8, 0);
    Use();
    int ticks = 0;
    // The bound of 30 keeps a use that does not end from hanging the test. The shield stays at 50
    // because the ship's statistics do not tick, so only the charge can end the use.
    while (Used() == 1 && ticks < 30) {
        Tick();
        ++ticks;
    }
    // 10 charge at 4 a second: 0.5 a tick, spent at the 20th tick; the
    // regenerator, switched on before the charge, sees it in the next one.
    EXPECT_EQ(ticks, 21);
    EXPECT_EQ(Charge()->Cur()->GetValue(), 0);
    EXPECT_EQ(Speeds(), (std::vector<float>{1, 1, 1, 1}));
}

// The shield speed is 9 when the item loses its ship. The end of use must still find that ship and
// bring it back to 1, so the effect cannot look it up through the item at that point.
TEST_F(ItemEffects, RegeneratorGivesBackToTheShipItRaisedEvenAfterTheItemLeftIt)
{
    Regenerator(0, 0, 8, 0);
    Use();
    ItemObj->SetParentShip(nullptr);
    Fire("onEndUse");
    EXPECT_EQ(Speeds(), (std::vector<float>{1, 1, 1, 1}));
}

TEST_F(ItemEffects, OutsideAnItemBothReport)
{
    for (const TClassRef* cls : {&TRegeneratorEffect::StaticClass(), &TModificatorEffect::StaticClass()}) {
        SCOPED_TRACE(cls->Name);
        Reports().clear();
        // The ship's own effects list is the wrong place for these classes, which work through the
        // item that holds them.
        auto* effect = static_cast<TGameObjectEffect*>(CreateGameNode(*cls, "stray", ShipObj->Effects()));
        EXPECT_THROW(effect->OnEnable()->Event(), EShutdownRequested);
        EXPECT_TRUE(Reported(std::string(cls->Name) + ".onEnableFunc error: not in an item's effects ->stray->effects->s"));
        EXPECT_EQ(Speeds(), (std::vector<float>{1, 1, 1, 1}));
        Reports().clear();
    }
}

TEST_F(ItemEffects, ModificatorAddsWhileInUseAndPutsItsItemIntoUse)
{
    Stat(ShipObj, "shield")->Cur()->SetValue(100);
    auto* mod = NewGameNode<TModificatorEffect>("mod", ItemObj->Effects());
    // The amount has the same three parts as the statistic it changes: its maximum, current value
    // and speed are added to the shield's, giving 100+50, 100+50 and 1+2.
    TGameObjectParam* amount = mod->Amounts()->Param("shield");
    amount->Max()->SetValue(50);
    amount->Cur()->SetValue(50);
    amount->Speed()->SetValue(2);
    Fire("onEnable");
    EXPECT_EQ(Used(), 0);
    Tick();
    EXPECT_EQ(Used(), 1) << "its tick started the use";
    EXPECT_EQ(Cur("shield"), 150);
    EXPECT_EQ(Max("shield"), 150);
    EXPECT_EQ(Stat(ShipObj, "shield")->Speed()->GetValue(), 3);
    EXPECT_EQ(Cur("armor"), 50) << "zero amounts change nothing";
    // Ending the use takes the amounts off but leaves the effect enabled, so the next tick puts
    // the item into use again and adds them once more.
    Fire("onEndUse");
    EXPECT_EQ(Cur("shield"), 100);
    EXPECT_EQ(Max("shield"), 100);
    EXPECT_EQ(Stat(ShipObj, "shield")->Speed()->GetValue(), 1);
    Tick();
    EXPECT_EQ(Used(), 1) << "and again";
    EXPECT_EQ(Cur("shield"), 150);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(ItemEffects, ModificatorWithoutShipOrWithAStatTheShipLacks)
{
    auto* mod = NewGameNode<TModificatorEffect>("mod", ItemObj->Effects());
    ItemObj->SetParentShip(nullptr);
    EXPECT_THROW(mod->OnEnable()->Event(), EShutdownRequested);
    EXPECT_TRUE(Reported("TModificatorEffect.onEnableFunc error: lpShip=nil ->mod->effects->kit->items"));
    // Cleared so that the second check can only be met by the second report.
    Reports().clear();
    ItemObj->SetParentShip(ShipObj);
    // Amounts are matched to the ship's statistics by name. The ship has no luck, so enabling
    // fails in the lookup on the ship's own parameters.
    NewGameNode<TGameObjectParam>("luck", mod->Amounts());
    EXPECT_THROW(mod->OnEnable()->Event(), EShutdownRequested);
    EXPECT_TRUE(Reported("TBaseGameObject.Get error: в элементе ->param->s->obj->_G не найден элемент luck"))
        << (Reports().empty() ? std::string() : Reports().back().Message);
}

}  // namespace
