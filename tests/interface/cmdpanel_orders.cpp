// The wingman command panel over the player's follower orders: a
// recharging order's bar grows in the disabled colour, a ready one shows
// width 0 in the enabled colour; missing buttons, a timer without a
// maximum, the panel's property faults.
#include <gtest/gtest.h>

#include "game/ObjectsKit.h"
#include "game/ge_followers.h"
#include "interface/IE_Counters.h"
#include "support/TestSupport.h"
#include "tests/interface/NodeAdd.h"

using yorv_test::Reports;

namespace {

// The fixture gives a real panel a text button and a "_bar" button per order, then binds it. A
// test sets an order's timer, ticks the panel and reads the outcome from the width of the bar and
// the text colour of the button.
class CmdPanelTest : public objtest::ObjectsKit {
protected:
    void SetUp() override
    {
        ObjectsKit::SetUp();
        Panel = new TCommandPanel();
        Panel->Name = "CommandPanel";
        for (const char* order : TCommandPanel::Orders) {
            Add(Panel, std::string("Command_") + order);
            Add(Panel, std::string("Command_") + order + "_bar");
        }
        // With 80 as the full width, a timer at a quarter of its maximum gives a bar of 20.
        Panel->SetProperty("BARMAXWIDTH", "80");
        Panel->SetProperty("TEXTENABLECOLOR", "FF00FF00");
        Panel->SetProperty("TEXTDISABLECOLOR", "FF808080");
        // Binding comes last, once the buttons exist under the names the panel looks for.
        Panel->Bind();
    }
    void TearDown() override
    {
        Panel->Free();
        EODestroyManager().Process();
        ObjectsKit::TearDown();
    }
    TMegaButton* Add(TSimpleNode* parent, const std::string& name)
    {
        return ui_test::AddNode<TMegaButton>(parent, name);
    }
    TMegaButton* Button(const std::string& name)
    {
        int32_t status = 0;
        // The cast is unchecked, so the name has to belong to a child that Add made.
        return static_cast<TMegaButton*>(Panel->ChildByName(status, name, false));
    }
    TGameObjectParam* Timer(const char* order)
    {
        auto* followers = static_cast<TFollowerList*>(Player->Find("followers"));
        // Takes the bare order name, without the "Command_" prefix of the buttons. Both casts are
        // unchecked, so the player must have a followers list that holds this order.
        return static_cast<TFollowerCommand*>(followers->Commands()->Find(order))->Timer();
    }
    void SetTimer(const char* order, float cur, float max)
    {
        Timer(order)->Max()->SetValue(max);
        Timer(order)->Cur()->SetValue(cur);
    }

    TCommandPanel* Panel = nullptr;
};

TEST_F(CmdPanelTest, ARecoveringOrderGrowsItsBarInTheDisabledColourThenShowsReady)
{
    // The guard order's timer over 10 s: (cur, bar width, text colour).
    const struct {
        float Cur;
        int32_t Width;
        // The width is cur / max * 80: 2.5 of 10 gives 20. At 9.99 the result 79.92 shows as 80,
        // so it is rounded, not cut. At 10 the order is ready and the bar drops back to 0.
        uint32_t Colour;
    } cases[] = {{0, 0, 0xFF808080}, {2.5f, 20, 0xFF808080}, {5, 40, 0xFF808080},
                 {9.99f, 80, 0xFF808080}, {10, 0, 0xFF00FF00}};
    for (const auto& c : cases) {
        SetTimer("guardMe", c.Cur, 10);
        Panel->Tick(100);
        EXPECT_EQ(Button("Command_guardMe_bar")->Width, c.Width) << c.Cur;
        EXPECT_EQ(Button("Command_guardMe")->TextColor, c.Colour) << c.Cur;
    }
    // Another order at its maximum is ready too.
    SetTimer("escape", 3, 3);
    Panel->Tick(100);
    EXPECT_EQ(Button("Command_escape")->TextColor, 0xFF00FF00u);
    EXPECT_EQ(Button("Command_escape_bar")->Width, 0);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(CmdPanelTest, MissingButtonsAreSkipped)
{
    // The buttons go after SetUp has bound the panel, and there is no new Bind before the tick, so
    // the panel has to notice that they are gone.
    Panel->DeleteChild("Command_rocketShot");
    Panel->DeleteChild("Command_attackMyTarget_bar");
    EODestroyManager().Process();
    SetTimer("rocketShot", 1, 4);
    SetTimer("attackMyTarget", 1, 4);
    Panel->Tick(100);
    // The two buttons of an order are handled apart: without its text button the bar still grows
    // to 1 / 4 * 80 = 20, and without its bar the text still takes the disabled colour.
    EXPECT_EQ(Button("Command_rocketShot_bar")->Width, 20);
    EXPECT_EQ(Button("Command_attackMyTarget")->TextColor, 0xFF808080u);
    // Bound again, a panel without its buttons does nothing.
    Panel->ReleaseChildren();
    EODestroyManager().Process();
    Panel->Bind();
    Panel->Tick(100);
}

TEST_F(CmdPanelTest, ATimerWithoutAMaximumIsReady)
{
    // With a maximum of 0 there is no ratio to take, and the order counts as ready instead of
    // recharging forever.
    SetTimer("attackMyAttacker", 0, 0);
    Panel->Tick(100);
    EXPECT_EQ(Button("Command_attackMyAttacker_bar")->Width, 0);
    EXPECT_EQ(Button("Command_attackMyAttacker")->TextColor, 0xFF00FF00u);
}

TEST_F(CmdPanelTest, WithoutAPlayerTheTickDoesNothing)
{
    FreeGlobalObjects();
    Panel->Tick(100);
    // The tick itself is still counted; just the work on the orders is left out.
    EXPECT_EQ(Panel->Ticks, 1);
    // Puts the globals back so that the teardown finds them as after the other tests.
    CreateGlobalObjects();
}

TEST_F(CmdPanelTest, BadValuesAreThePanelsFaults)
{
    Reports().clear();
    // Six digits carry no alpha, so FF is put in front; the eight digits of BARCOLOR below keep
    // their own alpha of 80.
    Panel->SetProperty("TEXTENABLECOLOR", "00FF00");
    EXPECT_EQ(Panel->TextEnableColor, 0xFF00FF00u);
    EXPECT_TRUE(Reports().empty());
    Panel->SetProperty("BARCOLOR", "80112233");
    EXPECT_EQ(Panel->BarColor, 0x80112233u);
    EXPECT_THROW(Panel->SetProperty("BARMAXWIDTH", "wide"), EShutdownRequested);
    // An assertion that stops the test, because the next line reads the first report.
    ASSERT_FALSE(Reports().empty());
    EXPECT_NE(Reports()[0].Message.find("TCommandPanel.SetProperty: BARMAXWIDTH"), std::string::npos)
        << Reports()[0].Message;
}

}  // namespace
