// INTERFACE RESETINDICATORS: every lamp of the bound array goes out; before
// the array is bound, and for another command, the dispatcher's faults.
#include <gtest/gtest.h>

#include "NodeTestKit.h"
#include "interface/IE_Indicator.h"
#include "interface/IE_LabelNode.h"

namespace {

using yorv_test::Reports;

// Works on a loaded HUD screen through the script functions, where LampsTest calls the array
// itself.
class LampsServTest : public ui_test::TTreeTest {
protected:
    void SetUp() override
    {
        TTreeTest::SetUp();
        M.RunCommand("iCursor = { SetPos = function() end }");
        LoadHudScreen();
        // Only three lamps are inserted, and INIT comes after them because it binds what is in the
        // tree at that moment.
        M.RunCommand("for _, n in ipairs({'itImpact', 'itFire', 'itRepair'}) do "
                     "engine_Desktop('insert', n, 'IndicatorArray', '', 'TMegaButton') end "
                     "engine_Desktop('IndicatorArray::INIT')");
        // The lamps this screen lacks have been reported.
        Reports().clear();
    }
    bool Lit(int32_t t)
    {
        // Needs Upload first: the desktop's array pointer is used without a check.
        TMegaButton* lamp = Desk->IndicatorArray()->Lamp(t);
        return lamp && lamp->Visible;
    }
};

TEST_F(LampsServTest, ResetIndicatorsPutsOutEveryLampOfTheBoundArray)
{
    // Makes the screen's array the one IndicatorArray() returns, which the command works on.
    Desk->Upload();
    TIndicator* lamps = Desk->IndicatorArray();
    ASSERT_NE(lamps, nullptr);
    M.RunCommand("engine_Desktop('IndicatorArray::TURNONALL')");
    EXPECT_TRUE(Lit(itImpact) && Lit(itFire) && Lit(itRepair));
    // Service and command are accepted in lower case too.
    M.RunCommand("engine_Serv('interface', 'resetindicators')");
    EXPECT_FALSE(Lit(itImpact) || Lit(itFire) || Lit(itRepair));
    EXPECT_FALSE(lamps->AllOn);
    M.RunCommand("visible_after = tostring(get_visible('itFire'))");
    EXPECT_EQ(Global("visible_after"), "0");
    EXPECT_TRUE(Reports().empty());
}

// Without Upload no array is bound, and the command faults instead of doing nothing. ParamCount
// counts the service and the command themselves.
TEST_F(LampsServTest, BeforeUploadItIsACriticalError)
{
    EXPECT_EQ(FailingCall("engine_Serv('INTERFACE', 'RESETINDICATORS')"),
              "engine_Serv fault - critical error; Service: INTERFACE, Command: RESETINDICATORS, ParamCount= 2");
}

// The command has to match in full: RESET, the beginning of RESETINDICATORS, is refused even with
// the array bound.
TEST_F(LampsServTest, AnotherCommandIsIncorrect)
{
    Desk->Upload();
    EXPECT_EQ(FailingCall("engine_Serv('INTERFACE', 'RESET')"),
              "engine_Serv fault - incorrect command (RESET); Service: INTERFACE, Command: RESET, ParamCount= 2");
}

}  // namespace
