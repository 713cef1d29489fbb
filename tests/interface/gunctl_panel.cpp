// The gun controller on a ship with guns and launchers in slots and a HUD of
// plain buttons: the panel's places, colours and bars, the overflow report,
// the commands and their events and sounds.
#include <gtest/gtest.h>

#include "game/ObjectsKit.h"
#include "game/ge_items.h"
#include "interface/IE_GunController.h"
#include "interface/IE_LabelNode.h"
#include "interface/IE_Start.h"
#include "interface/IE_desktop.h"
#include "support/TestSupport.h"

using yorv_test::Reports;

namespace {

// Runs a TGunController against a player ship and a desktop of plain buttons. Weapon() fits items
// into new slots of the ship, Update() reads the fitting and writes places, colours, bars and
// texts to the buttons, and the tests read those back through Prop and Panel. Selecting, launching
// and using items leave their traces in two Lua tables, log for events and sounds for sounds. The
// buttons must exist before Bind, and a new weapon needs an Update before it can be selected.
// GunCtlStyleTest adds charge and text helpers to the same setup.
class GunCtlTest : public objtest::ObjectsKit {
protected:
    void SetUp() override
    {
        IE_RegisterScriptFunctions();
        ObjectsKit::SetUp();
        // The script side of the setup: the gun model that Weapon() names as its mesh, the sound
        // names, and a play_ex that records each sound in a table where Sounds() can read it.
        M.RunCommand("gunmodel = { g1 = { type = 'gun' } } sounds = {} "
                     "i_sound = { event_weapon_select = 'ws', event_missile_select = 'ms', event_packet_use = 'pu' } "
                     "function play_ex(s) sounds[#sounds + 1] = s end");
        ShipObj = Ship("s");
        MakePlayerShip(ShipObj);
        Tick();
        for (const char* name : {"power", "capacity"}) {
            Stat(ShipObj, name)->Max()->SetValue(1000);
            Stat(ShipObj, name)->Cur()->SetValue(name == std::string("power") ? 100.0f : 0.0f);
        }
        Desk = new TDeskTop();
        Desk->Create();
        DeskTop = Desk;
        Desk->SetMode(IMGAME);
        for (int i = 0; i < 5; ++i) {
            // Every row has its own TOP, so a test can tell which place a weapon was given: 130 is
            // gun place 3 and 230 is rocket place 3.
            Button("Gun_" + std::to_string(i))->SetProperty("TOP", std::to_string(100 + 10 * i));
            // This is the width a full bar is scaled from; at half reload the bar is 20 wide.
            Button("Gun_Bar_" + std::to_string(i))->SetProperty("IMAGELEFT", "40");
            Button("Rocket_" + std::to_string(i))->SetProperty("TOP", std::to_string(200 + 10 * i));
            Button("Rocket_Bar_" + std::to_string(i))->SetProperty("IMAGELEFT", "40");
        }
        // These two buttons supply the on and off colours that the weapon buttons are later
        // expected to wear.
        Button("dataWeaponOn")->SetProperty("COLOR", "FF00FF00");
        Button("dataWeaponOff")->SetProperty("COLOR", "FF808080");
        // Binding comes last because the controller can only bind to buttons that are already on
        // the desktop.
        Guns.Bind();
    }
    void TearDown() override
    {
        // The global is cleared before the desktop is freed, so nothing can reach the freed object
        // through it.
        DeskTop = nullptr;
        Desk->Free();
        // Units still attached are detached from the back of the list to the front, before the
        // base class clears up.
        for (auto u = Units.rbegin(); u != Units.rend(); ++u)
            if ((*u)->GetAttachCount() > 0) (*u)->Detach();
        ObjectsKit::TearDown();
    }
    TMegaButton* Button(const std::string& name)
    {
        auto* b = new TMegaButton();
        b->Name = name;
        Desk->AddChild(b, false);
        return b;
    }
    TMegaButton* Panel(const std::string& name)
    {
        bool notFound = false;
        return dynamic_cast<TMegaButton*>(Desk->GetChild(notFound, name, false));
    }
    // Reads a property back as text. The name must be that of a control on the desktop, such as
    // those made in SetUp.
    std::string Prop(const std::string& name, const char* key)
    {
        bool notFound = false;
        std::string v;
        Desk->GetChild(notFound, name, false)->GetProperty(key, v);
        return v;
    }
    // A gun (bulletType 2) or launcher (1) in a new slot of the ship.
    TGameItem* Weapon(const std::string& name, int32_t bulletType)
    {
        auto* slot = NewGameNode<TGameSlot>("slot_" + name, ShipObj->Find("slots"));
        slot->Find("class")->stringUpdate("gun");
        slot->Find("itemType")->stringUpdate("1");
        slot->Find("weaponType")->stringUpdate("0");
        static_cast<TGameObjectFreeLink*>(slot->Find("helperHex"))->SetValue(Body(nullptr, 1));
        auto* item = NewGameNode<TGameItem>(name, GetRootList("items"));
        item->Find("mesh")->stringUpdate("g1");
        item->Find("class")->stringUpdate("1");
        item->Find("bulletType")->stringUpdate(std::to_string(bulletType));
        item->Find("status")->stringUpdate("1");
        Body(item, 1);
        // The item is linked into the slot only after its own fields and body are set, so the ship
        // never holds a half-made weapon.
        static_cast<TGameItemLink*>(slot->Find("item"))->SetValue(item);
        // Makes the table the event scripts append to. Each further Weapon() call empties it, so
        // tests that read the log clear it themselves once the fitting is done.
        M.RunCommand("log = {}");
        // The shooting events start and end the items' use on their own.
        for (const char* ev : {"onEnable", "onDisable"})
            item->ItemEvent(ev)->stringUpdate("log[#log + 1] = '" + name + "." + ev + "'");
        return item;
    }
    // The time a reload takes follows from max over speed: a max of 2 at speed 1 takes 2 seconds.
    void Reload(TGameItem* item, float cur, float max, float speed)
    {
        auto* r = static_cast<TGameObjectParam*>(item->Find("reloading"));
        r->Max()->SetValue(max);
        r->Cur()->SetValue(cur);
        r->Speed()->SetValue(speed);
    }
    std::string Sounds() { return LuaEvalStr("table.concat(sounds, ' ')"); }

    TGameObject* ShipObj = nullptr;
    TDeskTop* Desk = nullptr;
    TGunController Guns;
};

TEST_F(GunCtlTest, TwoGunsAndALauncherSitAtTheLowestPlaces)
{
    try {
        Weapon("g_a", 2);
        Weapon("g_b", 2);
        Weapon("r_a", 1);
        Guns.Update();
    } catch (...) {
        // The exception alone does not say what went wrong, so the reports are added to the test's
        // output before it is thrown on.
        for (auto& r : Reports()) ADD_FAILURE() << r.Message;
        throw;
    }
    EXPECT_EQ(Guns.GunCount, 2);
    EXPECT_EQ(Guns.RocketCount, 1);
    // Weapons are pushed down to the end of the five places. Two guns start at place 5 - 2 = 3,
    // which is TOP 130, and one rocket at place 4, which is 240.
    EXPECT_EQ(Prop("Gun_0", "TOP"), "130");
    EXPECT_EQ(Prop("Gun_1", "TOP"), "140");
    EXPECT_EQ(Prop("Rocket_0", "TOP"), "240");
    EXPECT_EQ(Prop("Gun_0", "VISIBLE"), "1");
    // Buttons beyond the number of weapons are hidden.
    EXPECT_EQ(Prop("Gun_2", "VISIBLE"), "0");
}

TEST_F(GunCtlTest, ReloadBar)
{
    TGameItem* gun = Weapon("g_a", 2);
    // Both cases are half reloaded, so the width is 40 / 2 = 20 in each. Only the total time
    // differs, and it alone decides whether the bar can be seen.
    const struct {
        float Cur, Max, Speed;
        const char* Width;
        bool Lit;
    } cases[] = {
        {1, 2, 1, "20", true},         // half over 2 s: alpha 50
        {0.25f, 0.5f, 1, "20", false},  // half over 0.5 s: alpha 0
    };
    for (const auto& c : cases) {
        try {
            Reload(gun, c.Cur, c.Max, c.Speed);
            Guns.Update();
        } catch (...) {
            for (auto& r : Reports()) ADD_FAILURE() << r.Message;
            throw;
        }
        EXPECT_EQ(Prop("Gun_Bar_0", "WIDTH"), c.Width) << c.Max;
        // The top byte of the colour is its alpha; at 0 the bar keeps its width but is not
        // visible.
        EXPECT_EQ((Panel("Gun_Bar_0")->FillColor >> 24) != 0, c.Lit) << c.Max;
        EXPECT_EQ(Panel("Gun_0")->FillColor, 0u) << c.Max;
    }
}

TEST_F(GunCtlTest, SixGunsReportOnceUntilTheFittingChanges)
{
    // Six guns are one more than the five places.
    for (int i = 0; i < 6; ++i) Weapon("g" + std::to_string(i), 2);
    Reports().clear();
    // Three updates with the same fitting must give one report, not one for each frame.
    for (int i = 0; i < 3; ++i) Guns.Update();
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].Message, "TGunController.Update fault: Gun slots overflow!");
    EXPECT_EQ(Reports()[0].Flags, "m");
    // Emptying one slot brings the ship down to five guns, and g6 makes six again. The two changes
    // together add exactly one report.
    static_cast<TGameItemLink*>(ShipObj->Find("slots")->Find("slot_g5")->Find("item"))->SetValue(nullptr);
    Guns.Update();
    Weapon("g6", 2);
    Guns.Update();
    EXPECT_EQ(Reports().size(), 2u);
}

TEST_F(GunCtlTest, SelectAndRevolve)
{
    Weapon("g_a", 2);
    Guns.Update();
    // After the first Update no gun counts as selected yet, so choosing index 0 is a change and
    // sounds.
    Guns.SelectGun(0);
    EXPECT_EQ(Sounds(), "ws");
    Guns.SelectGun(0);
    EXPECT_EQ(Sounds(), "ws") << "the selected index again plays nothing";
    Guns.RevolveGun();
    EXPECT_EQ(Sounds(), "ws") << "one gun: no sound";
    Weapon("g_b", 2);
    Guns.Update();
    Guns.RevolveGun();
    EXPECT_EQ(Sounds(), "ws ws");
    EXPECT_EQ(Guns.SelectedGun, 1);
    // Selecting is exclusive: turning to the second gun switches it on and the first one off.
    EXPECT_TRUE(Guns.Guns[1].On);
    EXPECT_FALSE(Guns.Guns[0].On);
}

TEST_F(GunCtlTest, IndexFaultsAndTheSecondUseSlot)
{
    // The indices lie outside 0 to 4 on either side, with 5 the first one past the end. Each call
    // reports once and returns without an exception.
    const struct {
        std::function<void(TGunController&)> Call;
        const char *Report, *Flags;
    } cases[] = {
        {[](TGunController& g) { g.SelectGun(7); }, "TGunController.SelectGun fault: wrong Gun Index - 7", "m"},
        {[](TGunController& g) { g.SwitchGun(-1); }, "TGunController.SwitchGun fault: wrong Gun Index - -1", "m"},
        {[](TGunController& g) { g.SelectRocket(5); }, "TGunController.SelectRocket fault: wrong Rocket Index - 5",
         "m"},
        {[](TGunController& g) { g.SwitchRocket(9); }, "TGunController.SwitchRocket fault: wrong Rocket Index - 9",
         "m"},
    };
    for (const auto& c : cases) {
        Reports().clear();
        c.Call(Guns);
        ASSERT_EQ(Reports().size(), 1u) << c.Report;
        EXPECT_EQ(Reports()[0].Message, c.Report);
        EXPECT_EQ(Reports()[0].Flags, c.Flags);
    }
    Reports().clear();
    // Unlike a wrong weapon index, a second item slot is fatal.
    EXPECT_THROW(Guns.UseItem(1), EShutdownRequested);
    EXPECT_EQ(Reports()[0].Message, "TGunController.UseItem fault: second slot not supported");
}

TEST_F(GunCtlTest, LaunchOrder)
{
    Weapon("g_a", 2);
    Weapon("r_a", 1);
    M.RunCommand("log = {}");
    auto* events = static_cast<TBaseGameObjectList*>(Player->Find("events"));
    events->Find("onStartShooting")->stringUpdate("log[#log + 1] = 'start'");
    events->Find("onEndShooting")->stringUpdate("log[#log + 1] = 'end'");
    Guns.Update();
    Guns.SelectGun(0);
    Guns.SelectRocket(0);
    // Selecting has already written events to the log, so it is emptied to leave only those of the
    // launch.
    M.RunCommand("log = {}");
    // Without the trigger held, a launch ends shooting, disables the gun, enables the rocket,
    // fires by starting to shoot, and then disables the rocket, restores the gun and ends.
    Guns.LaunchRocket();
    EXPECT_EQ(LuaEvalStr("table.concat(log, ' ')"),
              "end g_a.onDisable r_a.onEnable start r_a.onDisable g_a.onEnable end");
    M.RunCommand("log = {}");
    Guns.ShootOn();
    // With the trigger held, the first "start" comes from ShootOn. The launch then runs as before
    // but finishes with "start" and not "end", so the gun goes on firing.
    Guns.LaunchRocket();
    EXPECT_EQ(LuaEvalStr("table.concat(log, ' ')"),
              "start end g_a.onDisable r_a.onEnable start r_a.onDisable g_a.onEnable start");
    // Paused, or outside flight: nothing.
    M.RunCommand("log = {}");
    Guns.ShootOff();
    Desk->Paused = true;
    Guns.ShootOn();
    Guns.LaunchRocket();
    Desk->Paused = false;
    Desk->SetMode(IMSHELL);
    Guns.ShootOn();
    // The single "end" belongs to ShootOff. The calls made while paused and those made in IMSHELL
    // must add nothing to it.
    EXPECT_EQ(LuaEvalStr("table.concat(log, ' ')"), "end");
    EXPECT_FALSE(Guns.Shooting);
}

TEST_F(GunCtlTest, Services)
{
    // The script services act on the desktop's own controller and not on the fixture's Guns, so
    // one is made and bound here.
    Desk->GunController = std::make_unique<TGunController>();
    Desk->GunController->Bind();
    Weapon("g_a", 2);
    Weapon("g_b", 2);
    // Small letters are used here and capitals below: service and command words are matched
    // without regard to case.
    M.RunCommand("engine_Serv('gunengine', 'update')");
    EXPECT_EQ(Desk->GunController->GunCount, 2);
    M.RunCommand("engine_Serv('GUNS', 'SELECT', 1)");
    EXPECT_EQ(Desk->GunController->SelectedGun, 1);
    M.RunCommand("engine_Serv('GUNENGINE', 'RESET')");
    EXPECT_EQ(Desk->GunController->SelectedGun, 0);
    M.RunCommand("engine_Serv('guns', 'shooton')");
    EXPECT_TRUE(Desk->GunController->Shooting);
    M.RunCommand("engine_Serv('GUNS', 'SHOOTOFF')");
    EXPECT_FALSE(Desk->GunController->Shooting);
    // Nothing fills the presets: every gun is in preset 0.
    M.RunCommand("engine_Serv('GUNS', 'PRESET', 0)");
    EXPECT_TRUE(Desk->GunController->Guns[0].On && Desk->GunController->Guns[1].On);
    M.RunCommand("engine_Serv('GUNS', 'PRESET', 2)");
    // No gun belongs to preset 2, so choosing it switches all of them off.
    EXPECT_FALSE(Desk->GunController->Guns[0].On || Desk->GunController->Guns[1].On);
    // An index fault is a message box and the script goes on.
    Reports().clear();
    // The assignment stands after the faulty call in the same chunk, so it is reached only if that
    // call returns normally.
    M.RunCommand("engine_Serv('GUNS', 'SELECT', 7) reached = 1");
    EXPECT_EQ(LuaEvalStr("reached"), "1");
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].Message, "TGunController.SelectGun fault: wrong Gun Index - 7");
    // An index that is not a whole number is treated more harshly than one out of range: the call
    // throws.
    for (const char* call : {"engine_Serv('GUNS', 'SELECT', 'x')", "engine_Serv('ROCKETS', 'SWITCH', '1.5')"}) {
        Reports().clear();
        EXPECT_THROW(M.RunCommand(call), EShutdownRequested) << call;
        ASSERT_FALSE(Reports().empty());
        EXPECT_EQ(Reports()[0].Message.rfind("engine_Serv fault - critical error", 0), 0u) << call;
    }
    for (const char* call : {"engine_Serv('GUNS', 'FIRE')", "engine_Serv('ROCKETS', 'FIRE')",
                             "engine_Serv('GUNENGINE', 'FIX')"}) {
        Reports().clear();
        EXPECT_THROW(M.RunCommand(call), EShutdownRequested) << call;
        ASSERT_FALSE(Reports().empty());
        // The text "(FI" is common to FIRE and FIX, so one check serves all three unknown
        // commands.
        EXPECT_NE(Reports()[0].Message.find("incorrect command (FI"), std::string::npos) << call;
    }
    // USESLOT takes any command word; without an item it does nothing.
    Reports().clear();
    M.RunCommand("engine_Serv('USESLOT', 'whatever')");
    EXPECT_TRUE(Reports().empty());
}

TEST_F(GunCtlTest, UseSlotTwice)
{
    TGameItem* kit = Weapon("kit", 2);
    // This makes the item one to be used and not a gun, though it was built with a gun's bullet
    // type. It is therefore shown as item 0 and the gun count stays 0.
    kit->Find("functionalType")->stringUpdate("1");
    kit->ItemEvent("onStartUse")->stringUpdate("log[#log + 1] = 'start'");
    kit->ItemEvent("onEndUse")->stringUpdate("log[#log + 1] = 'end'");
    Guns.Update();
    ASSERT_EQ(Guns.ShownItem, 0);
    EXPECT_EQ(Guns.GunCount, 0);
    M.RunCommand("log = {}");
    Guns.UseItem(0);
    // The test marks the item as in use itself, so the second UseItem must end the use and not
    // start it again.
    kit->SetIntValue("used", 1);
    Guns.UseItem(0);
    EXPECT_EQ(LuaEvalStr("table.concat(log, ' ')"), "start end");
    EXPECT_EQ(Sounds(), "pu") << "only the start sounds";
}

}  // namespace

namespace {

class GunCtlStyleTest : public GunCtlTest {
protected:
    // The maximum is fixed at 100; the tests vary only the current charge and its speed.
    void Charge(TGameItem* item, float cur, float speed)
    {
        auto* c = static_cast<TGameObjectParam*>(item->Find("charge"));
        c->Max()->SetValue(100);
        c->Cur()->SetValue(cur);
        c->Speed()->SetValue(speed);
    }
    std::string Text(const std::string& name) { return Panel(name)->GetText(); }
};

TEST_F(GunCtlStyleTest, CountPrefixAndFlash)
{
    TGameItem* gun = Weapon("g_a", 2);
    gun->Find("shortName")->stringUpdate("Laser");
    const struct {
        float Cur, Speed;
        const char* Text;
        bool Flash;
    } cases[] = {
        {3, 1, "[3] Laser", false},
        {0, 1, "[0] Laser", true},  // out of charge: flashes
        {5, 0, "Laser", false},     // no charge speed: count -1, no prefix
    };
    // The same gun goes through all the cases, so the last one also proves that flashing is
    // switched off again and the old prefix removed.
    for (const auto& c : cases) {
        Charge(gun, c.Cur, c.Speed);
        Guns.Update();
        EXPECT_EQ(Text("Gun_0"), c.Text);
        EXPECT_EQ(Panel("Gun_0")->Flashing, c.Flash) << c.Text;
    }
}

TEST_F(GunCtlStyleTest, BarAlphaIsHalfAtHalfway)
{
    TGameItem* gun = Weapon("g_a", 2);
    Reload(gun, 1, 2, 1);
    Guns.Update();
    // ReloadBar asks only that the bar be visible; here its exact strength at 1 of 2 seconds is
    // checked.
    EXPECT_EQ(TPolygonNode::GetAlphaPercent(Panel("Gun_Bar_0")->FillColor), 50);
    EXPECT_EQ(Prop("Gun_Bar_0", "WIDTH"), "20");
}

TEST_F(GunCtlStyleTest, ColourStyles)
{
    TGameItem* gun = Weapon("g_a", 2);
    TGameItem* rocket = Weapon("r_a", 1);
    TGameItem* spare = Weapon("r_b", 1);
    // The controller must have seen the rockets before one can be selected. r_a becomes the chosen
    // one and r_b stays unselected.
    Guns.Update();
    Guns.SelectRocket(0);
    const struct {
        float Reload;
        uint32_t Gun, Rocket, Spare;
    } cases[] = {
        {1.0f, 0xFF00FF00u, 0xFF00FF00u, 0xFF808080u},  // ready: the on style; unselected rocket: off
        {0.5f, 0u, 0xFF808080u, 0xFF808080u},           // reloading: a gun clear, a rocket the off style
    };
    for (const auto& c : cases) {
        // All three weapons get the same reload, so differences in colour come only from kind and
        // selection.
        for (TGameItem* item : {gun, rocket, spare}) Reload(item, c.Reload, 1, 1);
        Guns.Update();
        EXPECT_EQ(Panel("Gun_0")->FillColor, c.Gun) << c.Reload;
        EXPECT_EQ(Panel("Rocket_0")->FillColor, c.Rocket) << c.Reload;
        EXPECT_EQ(Panel("Rocket_1")->FillColor, c.Spare) << c.Reload;
    }
    // A gun switched off wears the off style whatever its reload.
    gun->Find("status")->stringUpdate("0");
    Guns.Update();
    // The reload is still at 0.5, which left the gun clear while it was on. Being switched off
    // therefore takes precedence over reloading.
    EXPECT_EQ(Panel("Gun_0")->FillColor, 0xFF808080u);
}

TEST_F(GunCtlStyleTest, ResetAlone)
{
    Weapon("g_a", 2);
    Weapon("g_b", 2);
    Weapon("r_a", 1);
    Weapon("r_b", 1);
    Guns.Update();
    // The second gun and the second rocket are chosen so that going back to index 0 is a real
    // change for both, and both sounds are heard.
    Guns.SelectGun(1);
    Guns.SelectRocket(1);
    M.RunCommand("log = {} sounds = {}");
    Guns.Reset();
    EXPECT_EQ(Guns.SelectedGun, 0);
    EXPECT_EQ(Guns.SelectedRocket, 0);
    EXPECT_TRUE(Guns.Guns[0].On);
    EXPECT_FALSE(Guns.Guns[1].On);
    // The rocket is marked as on, yet the log below holds no r_a.onEnable. A chosen rocket gets
    // that event only when it is launched.
    EXPECT_TRUE(Guns.Rockets[0].On);
    EXPECT_FALSE(Guns.Rockets[1].On);
    // Every weapon hears onDisable, on or not, then the first gun comes on;
    // the rocket is picked before the gun.
    EXPECT_EQ(LuaEvalStr("table.concat(log, ' ')"),
              "g_a.onDisable g_b.onDisable r_a.onDisable r_b.onDisable g_a.onEnable");
    EXPECT_EQ(Sounds(), "ms ws");
}

}  // namespace
