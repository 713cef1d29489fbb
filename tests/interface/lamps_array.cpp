// The lamp array: lamps bound by name, switched by type number and name,
// their auto-off times, all-on, the test light, the reset, and arrays whose
// lamps are missing or were never bound.
#include <gtest/gtest.h>

#include "NodeTestKit.h"
#include "interface/IE_Indicator.h"
#include "interface/IE_LabelNode.h"
#include "support/TestSupport.h"

using yorv_test::Reports;

namespace {

// Builds an array with one hidden button for each name in IndicatorTypeNames. SetUp does not bind
// them: a test that switches lamps has to run INIT first, and one test relies on its absence.
class LampsTest : public ui_test::TTreeTest {
protected:
    void SetUp() override
    {
        TTreeTest::SetUp();
        Array = Add<TIndicator>(Desk, "IndicatorArray");
        for (const auto name : IndicatorTypeNames) {
            auto* lamp = Add<TMegaButton>(Array, std::string(name));
            lamp->SetVisible(false);
        }
    }
    // A type without a lamp, because it was never bound or has been deleted, counts as dark.
    bool Lit(int32_t t) { return Array->Lamp(t) && Array->Lamp(t)->Visible; }
    std::vector<int32_t> LitTypes()
    {
        std::vector<int32_t> out;
        for (int32_t t = 0; t < IndicatorTypeCount; ++t)
            if (Lit(t)) out.push_back(t);
        return out;
    }
    void Ticks(int n, int32_t dt)
    {
        for (int i = 0; i < n; ++i) Array->TickTree(dt);
    }
    // AUTOOFFTIME applies to the type that ACTIVEINDICATOR last chose, so the order of the two
    // lines matters. The choice stays in force for TURNON and TURNOFF.
    void AutoOff(const char* type, const char* ms)
    {
        Array->SetProperty("ACTIVEINDICATOR", type);
        Array->SetProperty("AUTOOFFTIME", ms);
    }

    TIndicator* Array = nullptr;
};

// Lamps are addressed by number as well as by name, so a changed order in the list would switch
// the wrong lamp. The names are matched with their case: "itimpact" is unknown.
TEST_F(LampsTest, TheTypesAreNumberedInTheirOrder)
{
    const struct {
        const char* Name;
        int32_t Number;
    } cases[] = {{"itApproach", 0}, {"itShieldOff", 1}, {"itFire", 7}, {"itImpact", 19}, {"itFreez", 25},
                 {"itNewMission", 29}, {"itMissionFailed", 31}, {"itCheckFormation", 34}};
    for (const auto& c : cases) {
        EXPECT_EQ(IndicatorTypeByName(c.Name), c.Number) << c.Name;
        EXPECT_EQ(IndicatorTypeNames[static_cast<size_t>(c.Number)], c.Name);
    }
    EXPECT_FALSE(IndicatorTypeByName("itimpact").has_value());
    EXPECT_FALSE(IndicatorTypeByName("").has_value());
}

TEST_F(LampsTest, AutoOffTimeRunsOutAndASecondTurnOnRestartsIt)
{
    Array->ExeMethod("INIT");
    AutoOff("itImpact", "2000");
    EXPECT_EQ(Array->Lamps[itImpact].AutoOffTime, 2000);
    std::string v;
    Array->GetProperty("ACTIVEINDICATOR", v);
    EXPECT_EQ(v, "itImpact");
    // dt 100: (ticks after the first TurnOn, second TurnOn at, lit after).
    const struct {
        int Ticks;
        int SecondAt;  // -1: none
        bool Lit;
    } cases[] = {{19, -1, true}, {20, -1, false}, {25, 10, true}, {29, 10, true}, {30, 10, false}};
    // 2000 ms at 100 ms a tick last 20 ticks, so the lamp is lit after 19 and dark after 20.
    // Turned on again after 10 ticks it starts from 2000 once more and goes out at 10 + 20 = 30.
    for (const auto& c : cases) {
        // Turned off first so that no countdown runs over from the case before.
        Array->TurnOff(itImpact);
        Array->TurnOn(itImpact);
        for (int i = 0; i < c.Ticks; ++i) {
            // The second switch comes before the tick of the same number, so exactly SecondAt
            // ticks have passed by then.
            if (i == c.SecondAt) Array->TurnOnByName("itImpact");
            Array->TickTree(100);
        }
        EXPECT_EQ(Lit(itImpact), c.Lit) << c.Ticks << " ticks, again at " << c.SecondAt;
    }
    EXPECT_TRUE(Reports().empty());
}

// Zero means no countdown at all, not one that ends at once: the lamp is still lit after 100 ticks
// of 100 ms.
TEST_F(LampsTest, AutoOffTimeZeroStaysLitUntilTurnedOff)
{
    Array->ExeMethod("INIT");
    AutoOff("itFire", "0");
    Array->ExeMethod("TURNON");
    Ticks(100, 100);
    EXPECT_TRUE(Lit(itFire));
    Array->ExeMethod("TURNOFF");
    EXPECT_FALSE(Lit(itFire));
    Array->TurnOnByName("itRepair");
    EXPECT_TRUE(Lit(itRepair));
    Array->TurnOffByName("itRepair");
    EXPECT_FALSE(Lit(itRepair));
}

TEST_F(LampsTest, TurnOnAllHoldsTheCountdownsUntilTurnOffAll)
{
    Array->ExeMethod("INIT");
    AutoOff("itImpact", "300");
    Array->TurnOn(itImpact);
    Array->ExeMethod("TURNONALL");
    EXPECT_EQ(LitTypes().size(), 35u);
    Ticks(10, 100);
    EXPECT_EQ(LitTypes().size(), 35u);
    // Ten ticks make 1000 ms, more than three times the 300, yet nothing was taken off while all
    // lamps were held on.
    EXPECT_EQ(Array->Lamps[itImpact].Remaining, 300);
    Array->ExeMethod("TURNOFFALL");
    // itImpact goes out with the others, although it was lit before TURNONALL.
    EXPECT_TRUE(LitTypes().empty());
    EXPECT_FALSE(Array->AllOn);
}

TEST_F(LampsTest, TestModeStepsEveryHalfSecondFromTheFirstLamp)
{
    // The elapsed time has to exceed 500 ms: five ticks make exactly 500 and change nothing, the
    // sixth makes 600 and moves the light, and the count starts again from zero.
    Array->ExeMethod("INIT");
    Array->ExeMethod("TESTON");
    // At 100 ms a tick the light moves on every 6th tick (above 500 ms).
    const struct {
        int Ticks;
        // Ticks add up over the rows, so the checks fall after 5, 6, 11, 12 and 18 ticks.
        std::vector<int32_t> Lit;
    } cases[] = {{5, {}}, {1, {itApproach}}, {5, {itApproach}}, {1, {itShieldOff}}, {6, {itShieldOffPermanent}}};
    int total = 0;
    for (const auto& c : cases) {
        Ticks(c.Ticks, 100);
        total += c.Ticks;
        EXPECT_EQ(LitTypes(), c.Lit) << "after " << total << " ticks";
    }
    // After the last lamp it starts over.
    Ticks(6 * 32, 100);
    // The light stood on lamp 2 and 32 more steps bring it to 34, the last one; the next step goes
    // back to 0.
    EXPECT_EQ(LitTypes(), std::vector<int32_t>{itCheckFormation});
    Ticks(6, 100);
    EXPECT_EQ(LitTypes(), std::vector<int32_t>{itApproach});
    Array->ExeMethod("TESTOFF");
    Ticks(12, 100);
    // TESTOFF stops the light but does not put it out.
    EXPECT_EQ(LitTypes(), std::vector<int32_t>{itApproach});
}

// The reset also clears what is not visible: the AllOn state and the remaining time of each lamp.
TEST_F(LampsTest, ResetAllPutsEveryLampOutAndEndsAllOn)
{
    Array->ExeMethod("INIT");
    Array->ExeMethod("TURNONALL");
    Array->ResetAll();
    EXPECT_TRUE(LitTypes().empty());
    EXPECT_FALSE(Array->AllOn);
    for (const auto& lamp : Array->Lamps) EXPECT_EQ(lamp.Remaining, 0);
}

TEST_F(LampsTest, AnArrayNeverBoundSkipsItsLamps)
{
    // Without INIT nothing is bound: switching, ticking and resetting touch
    // no lamp.
    Array->TurnOn(itImpact);
    Array->ExeMethod("TURNONALL");
    Array->ExeMethod("TURNOFFALL");
    Array->ExeMethod("TESTON");
    Ticks(20, 100);
    Array->ResetAll();
    // The buttons are read straight from the tree because Lamp() has nothing to return before
    // INIT. The cast holds because SetUp adds only TMegaButton children.
    for (TSimpleNode* c : Array->Children) EXPECT_FALSE(static_cast<TMegaButton*>(c)->Visible);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(LampsTest, AMissingLampIsReportedAtInitAndSkippedAfter)
{
    Array->DeleteChild("itOnAim");
    // Emptied so that the front report below is the one INIT makes.
    Reports().clear();
    Array->ExeMethod("INIT");
    ASSERT_FALSE(Reports().empty());
    EXPECT_NE(Reports().front().Message.find("itOnAim"), std::string::npos) << Reports().front().Message;
    EXPECT_EQ(Reports().front().Flags.find('h'), std::string::npos);
    Array->TurnOn(itOnAim);
    Array->TurnOn(itOnGunning);
    // A gap does not shift the others: the missing type is passed over and the next one still
    // switches its own lamp.
    EXPECT_EQ(LitTypes(), std::vector<int32_t>{itOnGunning});
}

TEST_F(LampsTest, ADeletedLampReadsAsNone)
{
    Array->ExeMethod("INIT");
    AutoOff("itMineField", "200");
    Array->TurnOn(itMineField);
    Array->DeleteChild("itMineField");
    EndFrame();
    EXPECT_EQ(Array->Lamp(itMineField), nullptr);
    // The 200 ms run out during these 500 ms with the lamp already gone. The ticks, the switch and
    // the reset after it only have to get through without touching the deleted node.
    Ticks(5, 100);
    Array->TurnOn(itMineField);
    Array->ResetAll();
}

// Unlike a missing lamp, an unknown name ends in EShutdownRequested. Wrong case and the empty name
// count as unknown too.
TEST_F(LampsTest, ANameThatIsNoLampTypeIsFatal)
{
    const char* const cases[] = {"itBogus", "ITIMPACT", ""};
    for (const char* name : cases) {
        Reports().clear();
        EXPECT_THROW(Array->TurnOnByName(name), EShutdownRequested) << name;
        ASSERT_FALSE(Reports().empty());
        EXPECT_EQ(Reports().front().Message,
                  std::string("TIndicator.StrToIndicatorType fault: control - IndicatorArray, value - ") + name);
    }
    Reports().clear();
    // The property converts its value through the same lookup, so the fault names
    // StrToIndicatorType and not SetProperty.
    EXPECT_THROW(Array->SetProperty("ACTIVEINDICATOR", "itNothing"), EShutdownRequested);
    ASSERT_FALSE(Reports().empty());
    EXPECT_EQ(Reports().front().Message,
              "TIndicator.StrToIndicatorType fault: control - IndicatorArray, value - itNothing");
}

// Here the value is a number and not a lamp name, so the fault comes from SetProperty and names
// the property.
TEST_F(LampsTest, ABadAutoOffTimeIsTheArraysPropertyFault)
{
    Reports().clear();
    EXPECT_THROW(Array->SetProperty("AUTOOFFTIME", "soon"), EShutdownRequested);
    ASSERT_FALSE(Reports().empty());
    EXPECT_EQ(Reports().front().Message,
              "TIndicator.SetProperty fault: control - IndicatorArray, property - AUTOOFFTIME, value - soon");
}

TEST_F(LampsTest, LampsGoOutWhereTheyAreNotOwned)
{
    // A lamp deeper in the array's subtree is found by its name too.
    auto* box = Add<TMegaButton>(Array, "box");
    // The direct child is removed first, so the one inside the box is the only itSafety left to
    // find.
    Array->DeleteChild("itSafety");
    Add<TMegaButton>(box, "itSafety");
    // Binding happens here, so the nested lamp has to be in the tree by now.
    Array->Init();
    Array->TurnOn(itSafety);
    EXPECT_TRUE(Lit(itSafety));
}

}  // namespace
