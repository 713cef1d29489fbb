// The status engine's target panel, its regime lamps and texts, the
// match-speed icon, and screens whose controls are missing, mistyped or
// deleted since the bind.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "StatusKit.h"
#include "support/TestSupport.h"

using yorv_test::Reports;

namespace {

// Each test starts from a bound panel that has ticked once, with the report list emptied. It then
// changes the selection, the player's regimes or a stat, calls Step, and reads controls and lamps
// back by name. Ships made by Enemy link to flight units that the fixture itself frees, so a new
// helper that makes one has to add it to Owned.
class StatusTarget : public status_test::StatusKit {
protected:
    void SetUp() override
    {
        StatusKit::SetUp();
        Bind();
        Step();  // the regime places are made by the first read
        // Whatever binding and the first tick reported is dropped, so a later look at Reports sees
        // the test's own ticks.
        Reports().clear();
    }
    // An enemy ship with a body and a flight unit at x.
    TGameObject* Enemy(const std::string& name, float x, float speed = 10)
    {
        TGameObject* e = Ship(name, "red");
        e->SetSOClass(2);
        Body(e, 5, {x, 0, 0});
        auto* ph = new BaseAIUnitClass();
        TShipPhysicParams p{};
        p.MaxVelocity = 100;
        ph->SetPhysicParams(p);
        SetSpeed(ph, speed);
        // The panel needs both the body and this "ph" link on a ship target; the fatal tests below
        // leave out one of them at a time.
        e->LinkChild("ph")->SetValue(ph);
        // Kept for TearDown, which frees it.
        Owned.push_back(ph);
        return e;
    }
    void TearDown() override
    {
        StatusKit::TearDown();
        // The units go after the kit's own teardown, because ships may still link to them through
        // "ph" while that runs.
        for (BaseAIUnitClass* ph : Owned) ph->Free();
    }
    bool Shown(const char* name) { return Control(name)->Visible; }
    // The first report's message of a tick that ends the program.
    std::string FatalTick()
    {
        // Old reports are cleared first, so front() below is the first one raised by this tick.
        Reports().clear();
        EXPECT_THROW(Step(), EShutdownRequested);
        // With no report the caller gets an empty string and its comparison fails; front() on an
        // empty list would be undefined.
        if (Reports().empty()) return {};
        EXPECT_EQ(Reports().front().Flags, "mhl");
        return Reports().front().Message;
    }

    // The lists without the objects' own ticks (the player's would pick
    // the automatic regime itself): replaced regimes leave their places.
    void Settle()
    {
        // Four passes in a fixed order, skipping a list that does not exist. Ticking the lists
        // directly brings a regime change through without a Step, so the status engine first meets
        // the new regime in the test's next tick.
        for (const char* name : {"created", "linked", "created2", "deleted"})
            if (TBaseGameObject* list = GetRootList(name)) list->Tick(16);
    }
    // Puts a regime into one of the player's places: 0 is the main one, 1 the automatic one, and
    // any other number the temperature one. The change is settled on return, so the caller can
    // Step at once.
    void Place(int place, const TClassRef& cls)
    {
        if (place == 0) Player->setPShipRegime(cls);
        else if (place == 1) Player->setPShipRegimeAuto(cls);
        else Player->setPShipRegime2(cls);
        Settle();
    }

    // Flight units made by Enemy, in order of creation, freed in TearDown.
    std::vector<BaseAIUnitClass*> Owned;
};

TEST_F(StatusTarget, ANonShipSelectionShowsTheAnimationFace)
{
    const struct {
        const char* What;
        int32_t SOClass;  // -1: nothing selected
    } cases[] = {{"nothing", -1}, {"a station", 1}, {"a rocket", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // Stays null for the -1 row, so Select then clears the selection.
        TGameObject* obj = nullptr;
        if (c.SOClass >= 0) {
            obj = Ship(std::string("obj") + std::to_string(c.SOClass));
            obj->SetSOClass(c.SOClass);
        }
        Select(obj);
        // The controls are first put into the opposite of the expected state, so the checks pass
        // only if the tick itself writes them.
        Control("EnemyShipInfo")->SetVisible(true);
        Control("Deflection")->SetVisible(true);
        Control("TargetAnimationPanel")->Ticked = false;
        Step();
        EXPECT_FALSE(Shown("EnemyShipInfo"));
        EXPECT_TRUE(Shown("TargetAnimationPanel"));
        EXPECT_TRUE(Control("TargetAnimationPanel")->Ticked);
        EXPECT_FALSE(Shown("Deflection"));
        EXPECT_FALSE(ControlAs<TViewportNode>("TargetViewport")->Visible);
    }
}

TEST_F(StatusTarget, AShipTargetFillsThePanel)
{
    // The fraction shows that the panel prints whole numbers: 42.4 has to read 42.
    TGameObject* e = Enemy("e1", 1000, 42.4f);
    static_cast<TGameObjectStringParam*>(e->Find("name"))->SetValue("Raider");
    // The bars hold current over maximum: 50 of 200 gives 0.25 and 100 of 100 gives 1. With a
    // maximum of 0 there is no ratio to take, and the armor bar has to read 0.
    Stat(e, "durability")->Max()->SetValue(200);
    Stat(e, "durability")->Cur()->SetValue(50);
    Stat(e, "armor")->Max()->SetValue(0);
    Stat(e, "shield")->Max()->SetValue(100);
    Stat(e, "shield")->Cur()->SetValue(100);
    Select(e);
    Step();
    EXPECT_TRUE(Shown("EnemyShipInfo"));
    EXPECT_FALSE(Shown("TargetAnimationPanel"));
    EXPECT_FALSE(Control("TargetAnimationPanel")->Ticked);
    EXPECT_TRUE(ControlAs<TViewportNode>("TargetViewport")->Visible);
    EXPECT_EQ(Text("ShipName"), "Raider");
    EXPECT_EQ(Text("SpeedValue"), "42");
    EXPECT_EQ(Text("RangeValue"), "990");  // hull to hull
    EXPECT_EQ(ControlAs<TAHObjParamBar>("TargetDurabilityBar")->BarValue, 0.25f);
    EXPECT_EQ(ControlAs<TAHObjParamBar>("TargetArmorBar")->BarValue, 0.0f);  // a maximum of 0
    EXPECT_EQ(ControlAs<TAHObjParamBar>("TargetShieldBar")->BarValue, 1.0f);
    // No camera here: the lead point is at the screen's corner.
    EXPECT_FALSE(Shown("Deflection"));
}

TEST_F(StatusTarget, KillMessageComesWithTheLossAndGoesWithANewShip)
{
    TGameObject* a = Enemy("a", 500);
    TGameObject* b = Enemy("b", 600);
    // Shown beforehand, so the first tick with a new target has to hide it.
    Control("KillMessage")->SetVisible(true);
    Select(a);
    Step();
    EXPECT_FALSE(Shown("KillMessage"));
    // Set by hand so that the loss has a running speed match to end.
    Ctl.Matching = true;
    // The loss is announced through the HUD links and not on the engine directly, so the links
    // have to be made first.
    IE_LinkHud();
    GameHudLinks().OnSelectedTargetLost("killer");
    EXPECT_TRUE(Shown("KillMessage"));
    EXPECT_FALSE(Ctl.Matching);
    Step();  // the same target: the message stays
    EXPECT_TRUE(Shown("KillMessage"));
    // A different ship counts as a new target, and that alone takes the message away; the repeated
    // tick on the first ship did not.
    Select(b);
    Step();
    EXPECT_FALSE(Shown("KillMessage"));
}

TEST_F(StatusTarget, TheLastTargetIsKnownByHandleNotAddress)
{
    Select(Enemy("a", 500));
    Step();
    // Brings the message up, so that the last check can tell a new target from the remembered one.
    Status().OnSelectedTargetLost("");
    // The target is freed; whatever comes next, maybe at its address, is new.
    static_cast<TBaseGameObject*>(Obj->Find("a"))->Delete();
    // The tick and the destroy pass finish the deletion before "a2" is created. Only then can the
    // new ship land on the old address, where a comparison of pointers would take it for the old
    // target and leave the message up.
    Tick();
    EODestroyManager().Process();
    Select(Enemy("a2", 500));
    Step();
    EXPECT_FALSE(Shown("KillMessage"));
}

// The rows sit on both sides of each limit. Range has to be below 5000, speed anything but 0 (so
// -3 counts), X from 1 to 1022, Y from 1 to 766, and the attitude below 50: 49 shows the marker
// and 50 hides it.
TEST_F(StatusTarget, TheDeflectionRule)
{
    const struct {
        int32_t Range, Speed, X, Y;
        float Attitude;
        bool Shown;
    } cases[] = {
        {4999, 10, 500, 300, 0, true},  {5000, 10, 500, 300, 0, false}, {100, 0, 500, 300, 0, false},
        {100, -3, 500, 300, 0, true},   {100, 10, 0, 300, 0, false},    {100, 10, 1, 300, 0, true},
        {100, 10, 1022, 300, 0, true},  {100, 10, 1023, 300, 0, false}, {100, 10, 500, 0, 0, false},
        {100, 10, 500, 766, 0, true},   {100, 10, 500, 767, 0, false},  {100, 10, 500, 300, 49, true},
        {100, 10, 500, 300, 50, false},
    };
    for (const auto& c : cases) {
        int asked = 0;
        // The attitude comes as a callback, so the test can count how often the rule asks for it.
        const bool shown = TStatusEngine::DeflectionShown(c.Range, c.Speed, c.X, c.Y, [&] {
            ++asked;
            return c.Attitude;
        });
        EXPECT_EQ(shown, c.Shown) << c.Range << " " << c.Speed << " " << c.X << " " << c.Y << " " << c.Attitude;
        // The attitude is asked last, once the rest holds.
        const bool rest = c.Range < 5000 && c.Speed != 0 && c.X > 0 && c.X < 1023 && c.Y > 0 && c.Y < 767;
        EXPECT_EQ(asked, rest ? 1 : 0);
    }
}

TEST_F(StatusTarget, ATargetWithoutFlightUnitIsFatal)
{
    // Enemy is not used here because it would link a flight unit. The body is added, so that the
    // missing unit is the one gap.
    TGameObject* e = Ship("drifter", "red");
    e->SetSOClass(2);
    Body(e, 5, {300, 0, 0});
    Select(e);
    EXPECT_EQ(FatalTick(), "Какая-то лажа при вызове TStatusEngine.UpdateEnemyShipInfo");
}

TEST_F(StatusTarget, ATargetWithoutBodyIsFatal)
{
    TGameObject* e = Enemy("ghost", 300);
    // The flight unit is fetched before the body is taken away and linked again afterwards, so the
    // missing body is what ends the tick and not a lost "ph".
    auto* ph = e->GetPh();
    e->SetBRUHex(nullptr);
    e->LinkChild("ph")->SetValue(ph);
    Select(e);
    EXPECT_EQ(FatalTick(), "TStatusEngine.UpdateEnemyShipInfo: AV");
}

TEST_F(StatusTarget, MatchSpeedTicksWhileTheIconShows)
{
    Select(Enemy("e", 500, 30));
    SetStat("p_engine", 100, 100);
    Ctl.MatchSpeedOn();
    EXPECT_TRUE(Shown("MachSpeedIcon"));
    // A paused match flashes the icon from the read-out's tick.
    Ctl.MatchPause = 1000;
    // 500 of the 1000 are used up by this tick, which leaves the 500 checked below.
    Step(500);
    EXPECT_TRUE(Control("MachSpeedIcon")->Flashing);
    EXPECT_EQ(Ctl.MatchPause, 500);
    Ctl.MatchSpeedOff();
    // The same step again with the icon hidden: had the match still ticked, the pause would have
    // dropped to 0.
    Step(500);
    EXPECT_EQ(Ctl.MatchPause, 500);  // no tick while the icon is hidden
    EXPECT_FALSE(Shown("MachSpeedIcon"));
    // The flash can be switched directly, even while the icon is hidden.
    Status().SetMatchSpeedIconFlash(true);
    EXPECT_TRUE(Control("MachSpeedIcon")->Flashing);
    Status().SetMatchSpeedIconFlash(false);
    EXPECT_FALSE(Control("MachSpeedIcon")->Flashing);
}

TEST_F(StatusTarget, StealthToBerserkRunsItsTextsOnce)
{
    // The rows build on each other, each starting from the regime the row before left. The third
    // repeats berserk and expects no calls, since the texts belong to the change and not to the
    // state.
    const struct {
        const TClassRef* Cls;
        std::vector<std::string> Calls;
        bool Stealth, Berserk;
    } steps[] = {
        {&TPlayerShipStealthRegime::StaticClass(), {"CorterModeOff", "StealthModeOn"}, true, false},
        {&TPlayerShipBerserkRegime::StaticClass(), {"StealthModeOff", "CorterModeOn"}, false, true},
        {&TPlayerShipBerserkRegime::StaticClass(), {}, false, true},
        {&TPlayerShipBaseRegime::StaticClass(), {"CorterModeOff", "StealthModeOff"}, false, false},
    };
    Step();
    for (const auto& s : steps) {
        Place(1, *s.Cls);
        // Cleared after the regime is placed, so that only calls made by the two ticks are
        // compared.
        ClearCalls();
        Step();
        // The second tick has to add nothing; a text run on every tick would appear twice in the
        // list.
        Step();
        std::vector<std::string> modes;
        // Other calls may be recorded in the same ticks, so only those with "Mode" in them are
        // kept, in their order.
        for (const auto& c : Calls())
            if (c.find("Mode") != std::string::npos) modes.push_back(c);
        EXPECT_EQ(modes, s.Calls) << s.Cls->Name;
        EXPECT_EQ(Lit(itStealthMode), s.Stealth);
        EXPECT_EQ(Lit(itBerserkMode), s.Berserk);
    }
}

TEST_F(StatusTarget, TheRegimeLampsFollowTheirPlaces)
{
    // Rows come in opposing pairs. The attack lamp lit by the first row has to be out after the
    // second, and likewise heat after freeze, so replacing a regime is tested along with setting
    // it.
    const struct {
        int Place;  // 0 main, 2 temperature
        const TClassRef* Cls;
        int32_t On, Off;
    } cases[] = {
        {0, &TPlayerShipAttackRegime::StaticClass(), itAttackMode, itDefendMode},
        {0, &TPlayerShipDefenceRegime::StaticClass(), itDefendMode, itAttackMode},
        {2, &TPlayerShipHeatRegime::StaticClass(), itHeatMode, itFreezeMode},
        {2, &TPlayerShipFreezeRegime::StaticClass(), itFreezeMode, itHeatMode},
    };
    for (const auto& c : cases) {
        Place(c.Place, *c.Cls);
        Step();
        EXPECT_TRUE(Lit(c.On)) << c.Cls->Name;
        EXPECT_FALSE(Lit(c.Off)) << c.Cls->Name;
    }
    // Neither of these two regimes has a lamp here, so all four have to go dark.
    Place(0, TPlayerShipBaseRegime::StaticClass());
    Place(2, TPlayerShipStabilizationRegime::StaticClass());
    Step();
    for (int32_t t : {itAttackMode, itDefendMode, itHeatMode, itFreezeMode}) EXPECT_FALSE(Lit(t)) << t;
}

TEST_F(StatusTarget, ARegimeOfAnUnknownClassIsFatal)
{
    const struct {
        int Place;  // 0 main, 1 auto, 2 temperature
        const char* Text;
    } cases[] = {
        {1, "TStatusEngine.UpdateShipInfo fault: unknow value of Player.getPShipRegimeAuto.getRegimeClass"},
        {2, "TStatusEngine.UpdateShipInfo fault: unknow value of Player.getPShipRegime2.getRegimeClass"},
        {0, "TStatusEngine.UpdateShipInfo fault: unknow value of Player.getPShipRegime.getRegimeClass"},
    };
    for (const auto& c : cases) {
        // The afterburner is in no place's table.
        const TClassRef& odd = TPlayerShipLSFreezeRegime::StaticClass();
        Place(c.Place, odd);
        EXPECT_EQ(FatalTick(), c.Text);
        // A known regime goes back in, so that the next row's report is about its own place and
        // not about this one.
        Place(c.Place, TPlayerShipBaseRegime::StaticClass());
    }
}

TEST_F(StatusTarget, TheAfterburnerShowsItsOverlay)
{
    Step();
    EXPECT_FALSE(Shown("ForsageTransporant"));
    // The afterburner has its own setter, which Place does not cover, so Settle is called by hand.
    Player->setPShipRegimeForsage(TPlayerShipForsageRegime::StaticClass());
    Settle();
    Step();
    EXPECT_TRUE(Shown("ForsageTransporant"));
}

TEST_F(StatusTarget, StealthDetectedLightsItsLamp)
{
    TBaseGameObject* invisible = PShip->Find("invisible");
    // The lamp needs both flags: detected without an active stealth leaves it dark, and so does
    // active stealth that is not detected.
    for (const auto& [active, detected, lit] : {std::tuple{1, 1, true}, {1, 0, false}, {0, 1, false}}) {
        static_cast<TGameObjectIntParam*>(invisible->Find("active"))->SetValue(active);
        static_cast<TGameObjectIntParam*>(invisible->Find("detected"))->SetValue(detected);
        Step();
        EXPECT_EQ(Lit(itIsDetected), lit) << active << detected;
    }
}

TEST_F(StatusTarget, AnAttackerLightsTheAimLamp)
{
    TGameObject* e = Enemy("hunter", 800);
    auto* targeted = static_cast<TSmartList*>(PShip->Find("targeted"));
    targeted->AddObject(e);
    // Cleared just before the tick, so the sound counted below is the one played as the lamp comes
    // on.
    ClearCalls();
    Step();
    EXPECT_TRUE(Lit(itOnAim));
    EXPECT_EQ(CallsOf("play event_on_aim").size(), 1u);
    targeted->RemoveObject(e);
    Step();
    EXPECT_FALSE(Lit(itOnAim));
}

// --- The target's model in TargetViewport -------------------------------------------------

// TargetViewport's sources as they change (the node does nothing for the
// source it has: only changes come through).
class TSourceLog : public TViewportNode {
public:
    void SetSource(const std::string& name) override
    {
        // Compared before the base call, which may replace Source; afterwards the old name would
        // be lost.
        if (name != Source) Changes.push_back(name);
        TViewportNode::SetSource(name);
    }
    std::vector<std::string> Changes;
};

class StatusViewport : public StatusTarget {
protected:
    // Swaps the plain viewport for the logging one under the same parent and name, so that a
    // lookup by name finds the log. The old node leaves the panel before it is freed, so the panel
    // keeps no pointer to it.
    void BuildHud() override
    {
        StatusKit::BuildHud();
        TSimpleNode* panel = Control("TargetPanel");
        TSimpleNode* plain = ControlAs<TViewportNode>("TargetViewport");
        panel->RemoveChild(plain);
        plain->Free();
        Log = Add<TSourceLog>(panel, "TargetViewport");
        EODestroyManager().Process();
    }
    // The logging node inside TargetPanel, null until BuildHud has run.
    TSourceLog* Log = nullptr;
};

TEST_F(StatusViewport, TheSelectedShipsModelInShipMode)
{
    // What each tick selects: the ships by model, "-" nothing, "station" a
    // non-ship of model "dock".
    const struct {
        const char* What;
        // In this row the node already holds "fighter" but not in ship mode. Setting the same name
        // would do nothing, so the engine has to empty the source first, and the log reads "" and
        // then "fighter".
        bool StartAsHead;  // the screen showed a head named "fighter" before
        std::vector<const char*> Ticks;
        // Hiding the viewport does not empty it: after "fighter" and "-" the source is still
        // "fighter". Selecting that ship again therefore logs no second change.
        std::vector<std::string> Changes;
        const char* Source;
        bool Visible;
    } cases[] = {
        {"one ship, three ticks", false, {"fighter", "fighter", "fighter"}, {"fighter"}, "fighter", true},
        {"another ship's model", false, {"fighter", "hc"}, {"fighter", "hc"}, "hc", true},
        {"a ship without a model empties it", false, {"fighter", ""}, {"fighter", ""}, "", true},
        {"the target gone hides it", false, {"fighter", "-"}, {"fighter"}, "fighter", false},
        {"a non-ship hides it", false, {"fighter", "station"}, {"fighter"}, "fighter", false},
        {"the same ship again", false, {"fighter", "-", "fighter"}, {"fighter"}, "fighter", true},
        {"a head of the name is loaded anew", true, {"fighter", "fighter"}, {"", "fighter"}, "fighter", true},
    };
    // Counts on across the rows, so each ship made here gets a name of its own.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Log->Changes.clear();
        Log->ShipMode = false;
        Log->SetSource(c.StartAsHead ? "fighter" : "");
        // Cleared a second time, because the SetSource above may itself have logged a change.
        Log->Changes.clear();
        // Made anew for each row. Within a row the same model name gives the same ship, so
        // "fighter", "-", "fighter" comes back to one object and not to a twin.
        std::map<std::string, TGameObject*> made;
        for (const char* t : c.Ticks) {
            const std::string what = t;
            TGameObject* obj = nullptr;
            if (what == "station") {
                obj = Ship("st" + std::to_string(++n), "red");
                obj->SetSOClass(1);
                obj->Find("spacemodel")->stringUpdate("dock");
            } else if (what != "-") {
                // A reference into the map, so that the ship made below is stored for later ticks.
                // An empty name is a key like the others and stands for a ship without a model.
                TGameObject*& e = made[what];
                if (!e) {
                    e = Enemy("e" + std::to_string(++n), 1000);
                    e->Find("spacemodel")->stringUpdate(what);
                }
                obj = e;
            }
            Select(obj);
            Step();
        }
        EXPECT_EQ(Log->Changes, c.Changes);
        EXPECT_EQ(Log->GetSource(), c.Source);
        EXPECT_TRUE(Log->ShipMode);
        EXPECT_EQ(Log->Visible, c.Visible);
        EXPECT_TRUE(Reports().empty());
    }
}

// --- Screens with gaps --------------------------------------------------------------------

class StatusGaps : public status_test::StatusKit {
protected:
    // The gaps are made while the HUD is built and the tests call Bind themselves, so they can
    // watch what the bind reports.
    void BuildHud() override
    {
        StatusKit::BuildHud();
        // sp_bar as a plain button, ShipName gone.
        TSimpleNode* params = Control("ParametersPanel");
        TSimpleNode* bar = Control("sp_bar");
        params->RemoveChild(bar);
        bar->Free();
        // The name is found but the type is wrong, unlike ShipName, which is not found at all.
        Add<TMegaButton>(params, "sp_bar");
        Control("TargetPanel")->DeleteChild("ShipName");
        EODestroyManager().Process();
    }
};

TEST_F(StatusGaps, AMistypedControlIsReportedAndLeftOut)
{
    Reports().clear();
    Bind();
    bool mistyped = false, missing = false;
    for (const auto& r : Reports()) {
        if (r.Message == "TStatusEngine.Bind fault: control sp_bar is a TMegaButton, left out") mistyped = true;
        if (r.Message.find("ShipName") != std::string::npos) missing = true;
        // The ticks that end the program report with "mhl"; reports about a gap have to come
        // without the h.
        EXPECT_EQ(r.Flags.find('h'), std::string::npos) << r.Message;
    }
    EXPECT_TRUE(mistyped);
    EXPECT_TRUE(missing);
    // The read-out runs on without them; the shield lamps still see the
    // crossing.
    SetCur("shield", 15);
    Step();
    SetCur("shield", 5);
    Step();
    EXPECT_TRUE(Lit(itShieldOff));
    EXPECT_TRUE(Lit(itShieldOffPermanent));
    EXPECT_EQ(Text("sp_label"), "5");
    Select(nullptr);
    // Nothing is checked afterwards: the tick only has to come through without a target.
    Step();
}

TEST_F(StatusGaps, ControlsDeletedSinceTheBindAreSkipped)
{
    Bind();
    for (const char* name : {"ParametersPanel", "TargetPanel", "bar_Speed", "IndicatorArray", "Deflection"})
        Desk->DeleteChild(name);
    // The destroy pass finishes the deletions before the next tick, so the engine has to cope with
    // controls that were there at the bind and are now gone.
    EODestroyManager().Process();
    SetCur("shield", 5);
    Step();
    TGameObject* e = Ship("e", "red");
    // Class 1 is a non-ship, so this tick takes the panel's other branch, after the one with
    // nothing selected.
    e->SetSOClass(1);
    Select(e);
    Step();
    // Shows that the ticks still did their work and were not simply cut short at the first lost
    // control.
    EXPECT_EQ(Status().LastShield, 5.0f);
}

}  // namespace

namespace {

TEST_F(StatusTarget, ThePointerBacksOffOnMotionAndStopsInThePause)
{
    TMovingNode* pointer = Status().MovingMarker();
    // An assert and not an expect, because the pointer is used right below.
    ASSERT_NE(pointer, nullptr);
    // Set by hand so that the mouse movement has something to undo.
    pointer->Settled = true;
    Desk->OnMouseMove(3, 0);
    EXPECT_FALSE(pointer->Settled);
    Desk->SetPause(true);
    EXPECT_FALSE(pointer->Ticked);
    Desk->SetPause(false);
    EXPECT_TRUE(pointer->Ticked);
    // Without a ship target it tracks nothing.
    Select(nullptr);
    Step();
    EXPECT_EQ(pointer->GetTarget(), nullptr);
}

}  // namespace
