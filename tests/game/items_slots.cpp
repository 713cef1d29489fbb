// Items in slots: the fit checks and their reports, the ship an item
// belongs to, energy and mass, the use of items and the ship's trigger.
// Slots get hand-made mount units; items get hand-made bodies, but for the
// case of an item that makes its own body through the scene's classes.
#include "ObjectsKit.h"
#include "game/ge_items.h"
#include "render/RE_RenderObject.h"
#include "scene/RE_Turret.h"

using yorv_test::Reported;
using yorv_test::Reports;

namespace {

class Items : public objtest::ObjectsKit {
protected:
    void SetUp() override
    {
        ObjectsKit::SetUp();
        // Maps a model's name to its type, which the fit checks compare with the slot's class. One
        // key holds a quote, to show that a mesh name is quoted properly on its way into Lua.
        M.RunCommand("gunmodel = { g1 = { type = 'gun' }, t1 = { type = 'turret' }, laser = { type = 'laser' }, "
                     "['odd \\'name'] = { type = 'gun' } }");
        ShipObj = Ship("s");
        Tick();
        for (const char* name : {"power", "capacity"}) {
            Stat(ShipObj, name)->Max()->SetValue(1000);
            // Power 100 and capacity 0 make the cost of a mount easy to read: Item() takes 10
            // energy and weighs 5, so one mount leaves 90 and 5.
            Stat(ShipObj, name)->Cur()->SetValue(name == std::string("power") ? 100.0f : 0.0f);
        }
    }
    // The owner may be a ship or an item, since a turret has slots of its own. With the defaults
    // the slot accepts what Item() makes by default, as long as the model suits the class.
    TGameSlot* Slot(TBaseGameObject* owner, const std::string& name, const std::string& cls, int32_t itemType = 1,
                    int32_t weaponType = 0, bool mounted = true)
    {
        auto* slot = NewGameNode<TGameSlot>(name, owner->Find("slots"));
        slot->Find("class")->stringUpdate(cls);
        slot->Find("itemType")->stringUpdate(std::to_string(itemType));
        slot->Find("weaponType")->stringUpdate(std::to_string(weaponType));
        // The slot needs this unit to hang an item on; without it the slot stays unbound and a
        // mount has no effect.
        if (mounted) static_cast<TGameObjectFreeLink*>(slot->Find("helperHex"))->SetValue(Body(nullptr, 1));
        return slot;
    }
    // Items live in the root list and not under a ship; a slot refers to them by link. Pass body =
    // false to have the item build its own body from its model.
    TGameItem* Item(const std::string& name, const std::string& mesh, int32_t cls = 1, bool body = true)
    {
        auto* item = NewGameNode<TGameItem>(name, GetRootList("items"));
        item->Find("mesh")->stringUpdate(mesh);
        item->Find("class")->stringUpdate(std::to_string(cls));
        item->Find("energyTake")->stringUpdate("10");
        item->Find("mass")->stringUpdate("5");
        auto* charge = static_cast<TGameObjectParam*>(item->Find("charge"));
        charge->Max()->SetValue(10);
        charge->Cur()->SetValue(10);
        if (body) Body(item, 1);
        return item;
    }
    // Setting the link's value does the whole mount, with checks, energy and attachment. A null
    // item unmounts.
    void Mount(TGameSlot* slot, TGameItem* item) { static_cast<TGameItemLink*>(slot->Find("item"))->SetValue(item); }
    void Fire(TGameEvent* ev, TEngineObject* data = nullptr)
    {
        // The data goes in before the event runs, as the handlers read it from there. Without an
        // argument it is set to null, so nothing is left over from an earlier call.
        ev->SetEventData(data);
        ev->Event();
    }
    void TearDown() override
    {
        // Bodies hung on mount units would be freed by both.
        for (auto u = Units.rbegin(); u != Units.rend(); ++u)
            if ((*u)->GetAttachCount() > 0) (*u)->Detach();
        // Has to come last: the base class releases the bodies that the loop above has just
        // detached.
        ObjectsKit::TearDown();
    }
    float Cur(const char* name) { return Stat(ShipObj, name)->Cur()->GetValue(); }
    // Cuts off any fraction; meant for whole numbers such as status, used and the counters.
    int32_t Int(TBaseGameObject* node, const char* name) { return static_cast<int32_t>(node->Find(name)->singleValue()); }

    TGameObject* ShipObj = nullptr;
};

TEST_F(Items, MountTable)
{
    struct Case {
        const char* SlotClass;
        const char* Mesh;
        int32_t SlotItemType, SlotWeapon, ItemClass, ItemWeapon;
        const char* Report;  // "" for a fit
    };
    // A gun slot takes a gun model, while doubleGun and turret slots take a turret model. After
    // the model, the slot's itemType must equal the item's class and the two weaponTypes must
    // agree. The last three rows break one of these rules each and expect the report for it.
    const Case cases[] = {
        {"gun", "g1", 1, 0, 1, 0, ""},
        {"doubleGun", "t1", 1, 0, 1, 0, ""},
        {"turret", "t1", 1, 0, 1, 0, ""},
        {"gun", "odd 'name", 1, 0, 1, 0, ""},
        {"gun", "t1", 1, 0, 1, 0, "slotItemType(gun)<> gunModelType(turret) "},
        {"gun", "g1", 2, 0, 1, 0, "TGameItem.onInSlotFunc error :_slot.itemType.value(2)in "},
        {"gun", "g1", 1, 1, 1, 0, "TGameItem.onInSlotFunc error :_slot.weaponType.value(1)in "},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.SlotClass << " x " << c.Mesh << " #" << n);
        Reports().clear();
        // A new slot and item for each row, so that a refused mount can't affect the next one.
        TGameSlot* slot = Slot(ShipObj, "slot" + std::to_string(++n), c.SlotClass, c.SlotItemType, c.SlotWeapon);
        TGameItem* item = Item("item" + std::to_string(n), c.Mesh, c.ItemClass);
        item->Find("weaponType")->stringUpdate(std::to_string(c.ItemWeapon));
        // An empty report text marks a row that must fit; the others have to throw as well as
        // report.
        if (*c.Report) {
            EXPECT_THROW(Mount(slot, item), EShutdownRequested);
            EXPECT_TRUE(Reported(c.Report));
            continue;
        }
        Mount(slot, item);
        EXPECT_TRUE(Reports().empty());
        EXPECT_EQ(item->ParentShip(), ShipObj);
        EXPECT_EQ(Int(item, "status"), 1);
        EXPECT_EQ(item->GetBRU()->GetAttachCount(), 1) << "hung on the slot's mount unit";
        EXPECT_EQ(item->Slot(), slot);
    }
}

TEST_F(Items, ASlotsMeshReplacesTheItemsAndItsLinkResolvesByName)
{
    TGameSlot* slot = Slot(ShipObj, "slot", "gun");
    // The slot's mesh wins over the item's t1. With its own mesh this item would be refused, since
    // t1 is a turret model and the slot takes guns.
    slot->Find("mesh")->stringUpdate("g1");
    TGameItem* item = Item("gun", "t1");
    // Written as text, the link holds just a name and is looked up on the next tick; a mount
    // through SetValue takes effect at once.
    slot->Find("item")->stringUpdate("gun");
    EXPECT_EQ(item->Slot(), nullptr) << "resolved in the next pass";
    Tick();
    EXPECT_EQ(item->Slot(), slot);
    EXPECT_EQ(item->Mesh(), "g1");
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Items, AnItemWithABodyAndNoMeshMountsUncheckedAndOneWithoutEitherIsReported)
{
    // Class 7 does not match the slot's itemType of 1, which shows that the checks are skipped
    // when there is no mesh to check.
    TGameItem* bare = Item("bare", "", 7);
    Mount(Slot(ShipObj, "a", "gun"), bare);
    EXPECT_EQ(bare->ParentShip(), ShipObj);
    EXPECT_EQ(bare->GetBRU()->GetAttachCount(), 0) << "no checks, no attaching";
    // The body was never attached, so unmounting must not detach it.
    Mount(static_cast<TGameSlot*>(ShipObj->Find("slots")->Find("a")), nullptr);
    EXPECT_EQ(bare->ParentShip(), nullptr) << "unmounted without a second detach";
    EXPECT_TRUE(Reports().empty());
    // With neither mesh nor body there is nothing to mount, and this is an error and not a silent
    // skip.
    TGameItem* none = Item("none", "", 1, false);
    EXPECT_THROW(Mount(Slot(ShipObj, "b", "gun"), none), EShutdownRequested);
    EXPECT_TRUE(Reported("TGameItem.werifyMesh error: у предмета "));
    EXPECT_TRUE(Reported(" не прописан меш!"));
}

TEST_F(Items, AnItemWithoutABodyMakesItsOwnByGunModelTypeAndHangsItInTheSlot)
{
    const std::string dir = yorv_test::MakeTempDir();
    // The flag picks the turret form of the model. The Lua tables below lead from a gun model
    // through its mesh entry to this folder, where the file carries the model's name.
    yorv_test::WriteText(dir + "/g1.cm", shiptest::GunModelBytes(false));
    yorv_test::WriteText(dir + "/t1.cm", shiptest::GunModelBytes(true));
    // The folder's path is quoted for Lua, since it can hold backslashes.
    M.RunCommand("mesh = { guns = { path = " + LuaQuote(dir) +
                 " } } gunmodel.g1.mesh = 'guns' gunmodel.t1.mesh = 'guns'");
    struct Case {
        const char* SlotClass;
        const char* Mesh;
        int32_t Weapon;
        const char* BodyClass;
        const char* Object;
    };
    // The model type decides the class of the body and the name of its first render object. Weapon
    // type 1 on a gun adds a second cannon, linked as hex2, without changing the first.
    const Case cases[] = {
        {"gun", "g1", 0, "CannonClass", "cannon"},
        {"gun", "g1", 1, "CannonClass", "cannon"},
        {"turret", "t1", 0, "TurretClass", "base"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Mesh << " weapon " << c.Weapon);
        TGameSlot* slot = Slot(ShipObj, "slot" + std::to_string(++n), c.SlotClass, 1, c.Weapon);
        TGameItem* item = Item("item" + std::to_string(n), c.Mesh, 1, false);
        // Must agree with the slot's weaponType, or the fit check would refuse the item before the
        // body is looked at.
        item->Find("weaponType")->stringUpdate(std::to_string(c.Weapon));
        Mount(slot, item);
        EXPECT_TRUE(Reports().empty());
        TBaseRenderUnit* body = item->GetBRU();
        ASSERT_NE(body, nullptr);
        EXPECT_STREQ(body->ClassName(), c.BodyClass);
        // The name is built from mesh, class and the unit's own hex, which differs from run to run
        // and so is taken from the body.
        EXPECT_EQ(body->GetName(), std::string(c.Mesh) + "." + c.BodyClass + "_" + body->GetHex());
        ASSERT_NE(body->GetROList(), nullptr);
        EXPECT_EQ(body->GetROList()->front()->GetName(), c.Object);
        EXPECT_EQ(body->GetAttachCount(), 1) << "hung on the slot's mount unit";
        EXPECT_EQ(item->ParentShip(), ShipObj);
        auto* hex2 = dynamic_cast<TGameObjectFreeLink*>(item->Find("hex2"));
        EXPECT_EQ(hex2 != nullptr, c.Weapon == 1);
        if (hex2) {
            EXPECT_NE(dynamic_cast<CannonClass*>(hex2->GetValue()), nullptr) << "the second barrel";
        }
        if (auto* turret = dynamic_cast<TurretClass*>(body)) {
            EXPECT_NE(turret->Barrel(), nullptr);
        }
        // Unmounting detaches the body from the mount unit but leaves it with the item.
        Mount(slot, nullptr);
        EXPECT_EQ(body->GetAttachCount(), 0);
    }
}

TEST_F(Items, GunModelTypesOutsideTheListAreReported)
{
    TGameItem* item = Item("odd", "laser", 1, false);
    // The laser model is listed in gunmodel, but its type has no body class. Firing the load event
    // by hand reaches that check without a slot.
    EXPECT_THROW(Fire(item->ItemEvent("onLoadItem")), EShutdownRequested);
    EXPECT_TRUE(Reported("TGameItem.onCreatedFunc error : тип меша предмета laser не поддерживается!"));
}

TEST_F(Items, ASlotOfABodilessShipStaysUnboundAndMountsNothing)
{
    TGameSlot* slot = Slot(ShipObj, "s", "gun", 1, 0, false);
    TGameItem* gun = Item("g", "g1");
    // Neither refused nor mounted: no report is made, no energy is taken and the item does not
    // learn of the slot.
    Mount(slot, gun);
    EXPECT_EQ(slot->HelperUnit(), nullptr);
    EXPECT_EQ(gun->Slot(), nullptr);
    EXPECT_EQ(gun->ParentShip(), nullptr);
    EXPECT_EQ(Cur("power"), 100.0f);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Items, AGunInATurretGetsTheShipAndLosesItWithTheTurret)
{
    TGameItem* turret = Item("turret", "t1");
    TGameItem* gun = Item("gun", "g1");
    // The gun goes in first, while the turret is still loose. Mounting the turret later must hand
    // the ship down to what it carries, and unmounting it must take the ship away from both.
    Mount(Slot(turret, "barrel", "gun"), gun);
    EXPECT_EQ(gun->ParentShip(), nullptr) << "the turret carries no ship yet";
    TGameSlot* shipSlot = Slot(ShipObj, "top", "turret");
    Mount(shipSlot, turret);
    EXPECT_EQ(turret->ParentShip(), ShipObj);
    EXPECT_EQ(gun->ParentShip(), ShipObj);
    Mount(shipSlot, nullptr);
    EXPECT_EQ(turret->ParentShip(), nullptr);
    EXPECT_EQ(gun->ParentShip(), nullptr);
    EXPECT_EQ(turret->Slot(), nullptr);
    EXPECT_EQ(Int(turret, "status"), 0);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Items, RemountingTakesTheEnergyAgain)
{
    TGameItem* gun = Item("gun", "g1");
    TGameSlot* a = Slot(ShipObj, "a", "gun");
    TGameSlot* b = Slot(ShipObj, "b", "gun");
    Mount(a, gun);
    EXPECT_EQ(Cur("power"), 90.0f);
    EXPECT_EQ(Cur("capacity"), 5.0f);
    // Mounted in b without leaving a first. An item has one holder, so a is emptied, but the 10
    // energy and 5 mass are charged a second time: 100, 90, 80 and 0, 5, 10.
    Mount(b, gun);
    EXPECT_EQ(Cur("power"), 80.0f) << "unmounting gives nothing back";
    EXPECT_EQ(Cur("capacity"), 10.0f);
    EXPECT_EQ(a->Item(), nullptr) << "the old slot lets go";
    EXPECT_EQ(gun->Slot(), b);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Items, UseTable)
{
    struct Case {
        int32_t FunctionalType;
        float Charge;
        int32_t Used, Repaired, Cooling;
        bool EffectOn;
    };
    // Type 1 raises the ship's repairedCount, type 2 its coolingCount, type 0 neither. An item
    // with no charge does not start at all, whatever its type.
    const Case cases[] = {
        {0, 0, 0, 0, 0, false},
        {0, 10, 1, 0, 0, true},
        {1, 10, 1, 1, 0, true},
        {2, 10, 1, 0, 1, true},
        {1, 0, 0, 0, 0, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        TGameItem* kit = Item("kit" + std::to_string(++n), "g1");
        kit->Find("functionalType")->stringUpdate(std::to_string(c.FunctionalType));
        static_cast<TGameObjectParam*>(kit->Find("charge"))->Cur()->SetValue(c.Charge);
        auto* effect = NewGameNode<TGameObjectEffect>("work", kit->Effects());
        Mount(Slot(ShipObj, "slot" + std::to_string(n), "gun"), kit);
        // The second start finds the item already in use and must leave the ship's counters alone;
        // otherwise one end could not bring them back to 0.
        for (int twice = 0; twice < 2; ++twice) {
            Fire(kit->ItemEvent("onStartUse"), ShipObj);
            EXPECT_EQ(Int(kit, "used"), c.Used);
            EXPECT_EQ(Int(ShipObj, "repairedCount"), c.Repaired) << "counted once";
            EXPECT_EQ(Int(ShipObj, "coolingCount"), c.Cooling);
            EXPECT_EQ(effect->IsEnabled(), c.EffectOn);
        }
        // Also fired for the items that never started. Their counters have to stay at 0 and not
        // fall to -1.
        Fire(kit->ItemEvent("onEndUse"), ShipObj);
        EXPECT_EQ(Int(kit, "used"), 0);
        EXPECT_EQ(Int(ShipObj, "repairedCount"), 0);
        EXPECT_EQ(Int(ShipObj, "coolingCount"), 0);
        EXPECT_FALSE(effect->IsEnabled());
    }
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Items, TheTriggerSkipsDisabledItemsWithTheirOwnSlotsAndEndsThemAll)
{
    TGameItem* turret = Item("turret", "t1");
    TGameItem* inner = Item("inner", "g1");
    TGameItem* gun = Item("gun", "g1");
    TGameItem* kit = Item("kit", "g1", 2);
    // Puts inner two levels down: ship, turret, inner. The walk over the ship's slots reaches it
    // through the turret alone.
    Mount(Slot(turret, "barrel", "gun"), inner);
    Mount(Slot(ShipObj, "top", "turret"), turret);
    Mount(Slot(ShipObj, "nose", "gun"), gun);
    // A slot with itemType 2, because the kit's class is 2 and the fit check compares them.
    Mount(Slot(ShipObj, "box", "gun", 2), kit);
    // Sets the turret's status to 0 while it stays mounted.
    Fire(turret->ItemEvent("onDisable"));
    Fire(ShipObj->Event("onShipBeginShot"), ShipObj);
    EXPECT_EQ(Int(gun, "used"), 1);
    EXPECT_EQ(Int(turret, "used"), 0) << "status 0";
    EXPECT_EQ(Int(inner, "used"), 0) << "skipped with the disabled turret";
    EXPECT_EQ(Int(kit, "used"), 0) << "class 2 is no weapon";
    // Started by hand, since the trigger passed it over. The end of the shot must still find it
    // inside the disabled turret, or it would stay in use.
    Fire(inner->ItemEvent("onStartUse"));
    Fire(ShipObj->Event("onShipEndShot"), ShipObj);
    EXPECT_EQ(Int(gun, "used"), 0);
    EXPECT_EQ(Int(inner, "used"), 0) << "ending reaches every status";
    EXPECT_TRUE(Reports().empty());
}

// The rocket lock's drop: every enabled antirocket device in the ship's slots
// is started and ended at once; a disabled one and other items are not used.
TEST_F(Items, DroppingAntirocketsUsesEveryEnabledAntirocketOnce)
{
    // A log kept in Lua: the handlers set below append their event and item to it, so one string
    // shows both the calls and their order.
    M.RunCommand("uses = ''");
    struct Row {
        const char* Name;
        int32_t FunctionalType, Status;
        bool Used;
    };
    const Row rows[] = {
        {"flare", 4, 1, true},
        {"spare", 4, 0, false},
        {"gun", 0, 1, false},
        {"kit", 1, 1, false},
        {"chaff", 4, 1, true},
    };
    for (const Row& r : rows) {
        TGameItem* item = Item(r.Name, "g1");
        item->Find("functionalType")->stringUpdate(std::to_string(r.FunctionalType));
        Mount(Slot(ShipObj, std::string("slot_") + r.Name, "gun"), item);
        // Set after the mount, because mounting itself puts the status to 1 and would enable the
        // spare again.
        item->SetIntValue("status", r.Status);
        for (const char* ev : {"onStartUse", "onEndUse"})
            item->ItemEvent(ev)->SetCode(std::string("uses = uses .. '") + ev + ":" + r.Name + " '");
    }
    Fire(ShipObj->Event("onShipDropAntirocket"), ShipObj);
    // Each device is ended before the next one starts, in the order of the slots. The gun and the
    // kit are enabled but have other functional types, so they don't appear.
    EXPECT_EQ(LuaEvalStr("uses"), "onStartUse:flare onEndUse:flare onStartUse:chaff onEndUse:chaff ");
    for (const Row& r : rows) {
        auto* item = dynamic_cast<TGameItem*>(GetRootList("items")->Find(r.Name));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(Int(item, "used"), 0) << r.Name << ": ended as it started";
    }
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Items, AnItemInItsOwnSlotsIsVisitedOnce)
{
    TGameItem* odd = Item("odd", "g1");
    TGameSlot* self = Slot(odd, "self", "gun");
    Mount(Slot(ShipObj, "nose", "gun"), odd);
    // Moves the item out of the ship's slot into one of its own. Looking for its ship now leads
    // back to the item itself, and walking its slots would go round for ever if items already
    // visited were entered again.
    Mount(self, odd);
    EXPECT_EQ(odd->Slot(), self);
    EXPECT_EQ(odd->ParentShip(), nullptr) << "its own ship: none";
    odd->OwnSlots()->StartUse(1, nullptr);
    EXPECT_EQ(Int(odd, "used"), 1);
    odd->OwnSlots()->EndUse(1, nullptr);
    EXPECT_EQ(Int(odd, "used"), 0);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Items, ALinkOutsideSlotAndCargoIsReportedAndCargoTakesItems)
{
    TGameItem* gun = Item("gun", "g1");
    auto* cargoLink = NewGameNode<TGameItemLink>("c", ShipObj->Find("cargo"));
    // A cargo link becomes the item's holder but does none of the mounting, so the status stays 0.
    cargoLink->SetValue(gun);
    EXPECT_EQ(gun->HoldingLink(), cargoLink);
    EXPECT_EQ(Int(gun, "status"), 0) << "cargo mounts nothing";
    // This link's parent is neither a slot nor a cargo list. Setting the item is what raises the
    // error, not creating the link, and the report names the class of the parent found.
    auto* stray = NewGameNode<TGameItemLink>("stray", Obj);
    EXPECT_THROW(stray->SetValue(gun), EShutdownRequested);
    EXPECT_TRUE(Reported(" неизвестный тип предка TGameObjects"));
}

TEST_F(Items, DeletingAMountedItemEmptiesItsSlot)
{
    TGameItem* gun = Item("gun", "g1");
    TGameSlot* slot = Slot(ShipObj, "nose", "gun");
    Mount(slot, gun);
    gun->Delete();
    // The link is emptied at once, before any tick. The tick that follows shows that the next pass
    // runs without a report.
    EXPECT_EQ(slot->Item(), nullptr);
    Tick();
    EXPECT_TRUE(Reports().empty());
}

}  // namespace
