// The cockpit: the look controller's offsets and turns, its script actions,
// and the cockpit item's start and end of use (bodies shown and hidden, the
// camera's cockpit view), with its reports. A recorder stands in for the
// camera.
#include "PilotKit.h"
#include "game/ge_cockpit.h"
#include "game/ge_script.h"

using pilottest::TCall;
using yorv_test::Reported;
using yorv_test::Reports;

namespace {

// Exercises the cockpit from both ends: the look controller under the player, and the item that
// switches between outside and cockpit view. Camera requests end up in the recorder Rec as named
// calls with their numbers, so a test can compare exactly what was asked and in which order. Item
// builds a cockpit already attached to the player's ship, and Fire sends it the events of mounting
// and use. Visibility is read from the bodies themselves.
class Cockpit : public pilottest::PilotKit {
protected:
    void SetUp() override
    {
        GE_RegisterScriptFunctions();
        PilotKit::SetUp();
        Look = static_cast<TGameCockpitComponent*>(Player->Find("cockpit"));
        ShipBody = Body(PShip, 10);
        Gear = Body(nullptr, 1);
        ShipBody->AddChild(Gear);
    }
    // The flags leave out a camera helper and charge sets how much is left of a maximum of 1, so a
    // test can break one condition at a time. The counter keeps item names unique when a test
    // makes several.
    TGameItemCockpit* Item(bool eye = true, bool dir = true, float charge = 1)
    {
        auto* item = NewGameNode<TGameItemCockpit>("cockpit" + std::to_string(++Made_), GetRootList("items"));
        item->Find("mesh")->stringUpdate("cabin");
        item->Find("class")->stringUpdate("99");
        auto* c = static_cast<TGameObjectParam*>(item->Find("charge"));
        // The maximum is raised first so that the current charge fits beneath it.
        c->Max()->SetValue(1);
        c->Cur()->SetValue(charge);
        ShipClass* body = Body(item, 1);
        if (eye) body->AddHelper("cam_pos", {1, 0, 0});
        if (dir) body->AddHelper("cam_dir", {2, 0, 0});
        item->SetParentShip(PShip);
        return item;
    }
    void Fire(TGameItem* item, const char* event) { item->ItemEvent(event)->Event(); }
    static bool Shown(TBaseRenderUnit* u) { return u->_Is(BRU_VISIBLE); }

    TGameCockpitComponent* Look = nullptr;
    TBaseRenderUnit* ShipBody = nullptr;
    TBaseRenderUnit* Gear = nullptr;  // a part below the ship's body

private:
    int Made_ = 0;
};

TEST_F(Cockpit, LookTable)
{
    struct Step {
        float H, V;
        std::vector<TCall> Turns;
        float OffH, OffV;
    };
    // Each inner list is one run of steps from the centre. Offsets add up and are limited to -1
    // and 1, and the camera is sent the size of the new offset, not the step: 0.5 and 0.5 send
    // 0.5, then 1. An offset of 0 sends nothing, as when 1 and -1 cancel the limited -1 and 1.
    const std::vector<std::vector<Step>> runs = {
        {{0.5f, 0, {{"right", {0.5f}}}, 0.5f, 0},
         {0.5f, 0, {{"right", {1}}}, 1, 0},
         {0.5f, 0, {{"right", {1}}}, 1, 0}},  // 1, not 1.5
        {{-0.2f, 0.3f, {{"left", {0.2f}}, {"up", {0.3f}}}, -0.2f, 0.3f}},
        {{0, 0, {}, 0, 0}},
        {{0, -1.5f, {{"down", {1}}}, 0, -1}},
        {{-3, 3, {{"left", {1}}, {"up", {1}}}, -1, 1}, {1, -1, {}, 0, 0}},
        {{0.25f, -0.75f, {{"right", {0.25f}}, {"down", {0.75f}}}, 0.25f, -0.75f}},
    };
    for (size_t r = 0; r < runs.size(); ++r) {
        SCOPED_TRACE(r);
        // Returns the offsets to zero between runs. The reset call this records is dropped by the
        // clear at the start of the next step.
        Look->Action("center", 0);
        for (const Step& s : runs[r]) {
            Rec.Calls.clear();
            Look->Look(s.H, s.V);
            EXPECT_EQ(Rec.Calls, s.Turns);
            EXPECT_EQ(Look->Horizontal(), s.OffH);
            EXPECT_EQ(Look->Vertical(), s.OffV);
        }
    }
}

TEST_F(Cockpit, ScriptActions)
{
    Look->Look(0.5f, 0.5f);
    Rec.Calls.clear();
    M.RunCommand("engine_Execute('player.cockpit', 'up', 0.25) engine_Execute('player.cockpit', 'down', 0.5) "
                 "engine_Execute('player.cockpit', 'left', 0.75) engine_Execute('player.cockpit', 'right', 1)");
    EXPECT_EQ(Rec.Calls, (std::vector<TCall>{{"up", {0.25f}}, {"down", {0.5f}}, {"left", {0.75f}}, {"right", {1}}}));
    EXPECT_EQ(Look->Horizontal(), 0.5f) << "turning actions leave the offsets";
    M.RunCommand("engine_Execute('player.cockpit', 'center')");
    EXPECT_EQ(Rec.Calls.back(), (TCall{"reset", {}}));
    EXPECT_EQ(Look->Horizontal(), 0);
    EXPECT_EQ(Look->Vertical(), 0);
    Rec.Calls.clear();
    Look->Look(0.1f, 0);
    // The turn is 0.1 and not 0.6, which shows that centring cleared the earlier 0.5.
    EXPECT_EQ(Rec.Calls, (std::vector<TCall>{{"right", {0.1f}}})) << "from zero again";
    EXPECT_TRUE(Reports().empty());
    EXPECT_THROW(Look->Action("back", 1), EShutdownRequested);
    ASSERT_FALSE(Reports().empty());
    EXPECT_EQ(Reports().back().Message, "TGameCockpitComponent.Execute error: action- \"back\" не используется");
    EXPECT_EQ(Reports().back().Flags, "mhl");
}

TEST_F(Cockpit, UseSwitchesTheViewAndEndOfUseSwitchesBack)
{
    TGameItemCockpit* item = Item();
    Fire(item, "onInSlot");
    EXPECT_FALSE(Shown(item->GetBRU())) << "mounted, the cockpit stays hidden";
    // The ship is made visible beforehand, so finding it hidden later must be the work of
    // onStartUse.
    ShipBody->SetVisibleRecursive(true);
    Fire(item, "onStartUse");
    EXPECT_EQ(item->IntValue("used"), 1);
    EXPECT_EQ(Rec.Calls, (std::vector<TCall>{{"cockpit", {0.5f, 2.0f}}}));
    EXPECT_EQ(Rec.Body, item->GetBRU());
    // The helpers are looked up by name on the item's body, and the recorder must have been given
    // these very objects.
    TBaseRenderUnit *eye = nullptr, *dir = nullptr;
    item->GetBRU()->GetHelper("cam_pos", eye);
    item->GetBRU()->GetHelper("cam_dir", dir);
    EXPECT_EQ(Rec.Eye, eye);
    EXPECT_EQ(Rec.Dir, dir);
    EXPECT_FALSE(Shown(ShipBody));
    EXPECT_FALSE(Shown(Gear)) << "the ship's parts too";
    EXPECT_TRUE(Shown(item->GetBRU()));
    Fire(item, "onStartUse");
    EXPECT_EQ(Rec.Calls.size(), 1u) << "a second start changes nothing";
    Fire(item, "onEndUse");
    EXPECT_EQ(Rec.Calls.back(), (TCall{"outside", {}}));
    EXPECT_EQ(item->IntValue("used"), 0);
    EXPECT_TRUE(Shown(ShipBody));
    EXPECT_TRUE(Shown(Gear));
    EXPECT_FALSE(Shown(item->GetBRU()));
    Fire(item, "onEndUse");
    EXPECT_EQ(Rec.Calls.size(), 2u) << "a second end changes nothing";
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Cockpit, AChargeZeroCockpitLeavesTheViewOutside)
{
    TGameItemCockpit* item = Item(true, true, 0);
    ShipBody->SetVisibleRecursive(true);
    // Both bodies are put in the outside-view state first, so a wrong switch in either direction
    // would show.
    item->GetBRU()->SetVisibleRecursive(false);
    Fire(item, "onStartUse");
    EXPECT_EQ(item->IntValue("used"), 0);
    EXPECT_TRUE(Rec.Calls.empty());
    EXPECT_TRUE(Shown(ShipBody));
    EXPECT_FALSE(Shown(item->GetBRU()));
}

TEST_F(Cockpit, WithoutAShipNoBodyIsTouched)
{
    TGameItemCockpit* item = Item();
    // Undoes the attachment made by Item. Use is still marked with used 1, but with no ship there
    // is no view to switch.
    item->SetParentShip(nullptr);
    ShipBody->SetVisibleRecursive(true);
    item->GetBRU()->SetVisibleRecursive(false);
    Fire(item, "onStartUse");
    EXPECT_EQ(item->IntValue("used"), 1);
    EXPECT_TRUE(Rec.Calls.empty());
    EXPECT_TRUE(Shown(ShipBody));
    EXPECT_FALSE(Shown(item->GetBRU()));
    Fire(item, "onEndUse");
    EXPECT_TRUE(Rec.Calls.empty());
}

TEST_F(Cockpit, AModelWithoutAHelperIsReported)
{
    // The first pass has neither helper and cam_pos is the one named; the second has cam_pos, and
    // cam_dir is named. The eye is thus reported ahead of the direction.
    for (bool eye : {false, true}) {
        SCOPED_TRACE(eye ? "no cam_dir" : "no cam_pos");
        Reports().clear();
        TGameItemCockpit* item = Item(eye, false);
        ShipBody->SetVisibleRecursive(true);
        EXPECT_THROW(Fire(item, "onStartUse"), EShutdownRequested);
        EXPECT_TRUE(Reported("TGameItemCockpit.onStartUseFunc error: в кокпите " + item->GetDebugPath() +
                             " не приписан один из хелперов камеры (" + (eye ? "cam_dir" : "cam_pos") + ")"));
        EXPECT_TRUE(Rec.Calls.empty());
        // The helpers have to be checked before anything is hidden, or a fatal report would leave
        // the ship invisible.
        EXPECT_TRUE(Shown(ShipBody)) << "nothing switched";
        Reports().clear();
    }
}

}  // namespace
