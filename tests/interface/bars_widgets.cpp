// The HUD bars and read-outs over game objects made by hand: the layout and
// colours by level, the bar types, the parameter and condition bars with
// their bindings and blinking, a maximum of 0, refused handles, the range
// read-out.
#include <gtest/gtest.h>

#include "GaugesKit.h"
#include "interface/IE_Bars.h"
#include "interface/IE_LabelNode.h"
#include "interface/IE_Start.h"
#include "support/TestSupport.h"

using yorv_test::Reports;

namespace {

// Checks the HUD's bars and read-outs against game objects whose parameters and bodies are set by
// hand. A test binds a widget through its properties, with a handle in OBJPOINTER and a name in
// PARAMID, then ticks it and reads the parts, colours or text. Bar builds a bar with its two
// parts, whose widths share out the value. Refused colours, bar types and parameter names are
// reported and the call returns, while a handle of no live game object throws after its report.
class BarsTest : public gauges_test::TGaugesTest {
protected:
    // A bar of class T with its two parts, WIDTH 100 and HEIGHT 8, and the
    // six colours 1..6.
    template <class T>
    T* Bar(TSimpleNode* parent, const std::string& name = "bar")
    {
        T* bar = Add<T>(parent, name);
        // The parts must be the first children, in this order, since Part finds them by index.
        Add<TMegaButton>(bar, "Bar_1");
        Add<TMegaButton>(bar, "Bar_2");
        const char* const keys[] = {"DCOLOR1_100", "DCOLOR1_50", "DCOLOR1_25",
                                    "DCOLOR2_100", "DCOLOR2_50", "DCOLOR2_25"};
        // The keys run from the full level to the lowest, first part before second, so colours 1
        // to 3 belong to the first part and 4 to 6 to the second.
        for (int i = 0; i < 6; ++i) bar->SetProperty(keys[i], "FF00000" + std::to_string(i + 1));
        // With a width of 100 the split in pixels equals the value in percent.
        bar->SetProperty("WIDTH", "100");
        bar->SetProperty("HEIGHT", "8");
        return bar;
    }
    static TMegaButton* Part(TSimpleNode* bar, int i) { return static_cast<TMegaButton*>(bar->GetChild(i)); }
    void SetStat(const char* name, float cur, float max)
    {
        Stat(ShipObj, name)->Max()->SetValue(max);
        Stat(ShipObj, name)->Cur()->SetValue(cur);
    }
    // The first report of a fatal call.
    std::string Fatal(const std::function<void()>& call)
    {
        // Cleared so that the front report comes from this call. Without a report the result is an
        // empty string, which fails the comparison instead of reading past the end.
        Reports().clear();
        EXPECT_THROW(call(), EShutdownRequested);
        return Reports().empty() ? std::string() : Reports().front().Message;
    }
};

TEST_F(BarsTest, TheValueSplitsThePartsAndPicksTheLevelColours)
{
    // A value on a border takes the lower level: 0.5 already has the 50 colours and 0.25 the 25
    // ones.
    const struct {
        const char* Value;
        int32_t Split;
        int32_t Rest;
        uint32_t Colour1, Colour2;
    } cases[] = {
        {"0.6", 60, 40, 0xFF000001, 0xFF000004}, {"0.5", 50, 50, 0xFF000002, 0xFF000005},
        {"0.26", 26, 74, 0xFF000002, 0xFF000005}, {"0.25", 25, 75, 0xFF000003, 0xFF000006},
        {"1", 100, 0, 0xFF000001, 0xFF000004}, {"0", 0, 100, 0xFF000003, 0xFF000006},
        // Outside 0..1 the bar shows its end rather than a negative part.
        {"1.5", 100, 0, 0xFF000001, 0xFF000004}, {"-2", 0, 100, 0xFF000003, 0xFF000006},
    };
    auto* bar = Bar<TActiveHelperBar>(Root);
    for (const auto& c : cases) {
        bar->SetProperty("BARVALUE", c.Value);
        bar->TickTree(10);
        TMegaButton* b1 = Part(bar, 0);
        TMegaButton* b2 = Part(bar, 1);
        EXPECT_EQ(b1->Width, c.Split) << c.Value;
        EXPECT_EQ(b1->ImageWidth, c.Split) << c.Value;
        EXPECT_EQ(b1->Left, 0) << c.Value;
        EXPECT_EQ(b2->Left, c.Split) << c.Value;
        EXPECT_EQ(b2->Width, c.Rest) << c.Value;
        EXPECT_EQ(b2->ImageWidth, c.Rest) << c.Value;
        for (TMegaButton* b : {b1, b2}) {
            EXPECT_EQ(b->Height, 8);
            EXPECT_EQ(b->ImageHeight, 8);
            EXPECT_EQ(b->Top, 0);
        }
        EXPECT_EQ(b1->FillColor, c.Colour1) << c.Value;
        EXPECT_EQ(b1->ImageColor, c.Colour1) << c.Value;
        EXPECT_EQ(b2->FillColor, c.Colour2) << c.Value;
        EXPECT_EQ(b2->ImageColor, c.Colour2) << c.Value;
    }
    EXPECT_TRUE(Reports().empty());
}

TEST_F(BarsTest, BarTypesInAnyCaseAreTakenAndOthersRefused)
{
    auto* bar = Bar<TActiveHelperBar>(Root);
    const struct {
        const char* Value;
        int32_t Direction;  // -1: refused
    } cases[] = {{"downup", 3}, {"LEFTRIGHT", 0}, {"RightLeft", 1}, {"UPDOWN", 2}, {"diagonal", -1}, {"", -1}};
    for (const auto& c : cases) {
        Reports().clear();
        // 9 is no direction that BARTYPE gives, so finding it afterwards proves that a refused
        // value changed nothing.
        bar->Direction = 9;
        bar->SetProperty("BARTYPE", c.Value);
        if (c.Direction >= 0) {
            EXPECT_EQ(bar->Direction, c.Direction) << c.Value;
            EXPECT_TRUE(Reports().empty()) << c.Value;
            continue;
        }
        EXPECT_EQ(bar->Direction, 9) << c.Value;
        ASSERT_EQ(Reports().size(), 1u) << c.Value;
        EXPECT_EQ(Reports()[0].Message, std::string("TActiveHelperBar.SetProperty fault: property - BARTYPE, value - ") + c.Value);
        EXPECT_EQ(Reports()[0].Flags, "m");
    }
    // Every direction is laid out left to right.
    bar->SetProperty("BARTYPE", "DOWNUP");
    bar->SetProperty("BARVALUE", "0.6");
    bar->TickTree(10);
    EXPECT_EQ(Part(bar, 1)->Left, 60);
}

TEST_F(BarsTest, AColourThatIsNoHexNumberIsTheBarsFault)
{
    auto* bar = Bar<TActiveHelperBar>(Root);
    Reports().clear();
    bar->SetProperty("DCOLOR2_50", "green");
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].Message, "TActiveHelperBar.SetProperty fault: property - DCOLOR2_50, value - green");
    // The refused text leaves the colour that Bar set, number 5 of the six.
    EXPECT_EQ(bar->Colors2[1], 0xFF000005u);
}

TEST_F(BarsTest, APatternGivesItsDirectionValueAndColours)
{
    auto* pattern = Add<TAHObjParamBar>(Root, "pattern");
    pattern->SetProperty("DCOLOR1_25", "80FF0000");
    pattern->SetProperty("DCOLOR2_100", "10");
    pattern->SetProperty("BARTYPE", "UPDOWN");
    pattern->SetProperty("BARVALUE", "0.75");
    pattern->SetProperty("PARAMID", "armor");
    auto* copy = Add<TAHObjParamBar>(Root, "copy");
    // Assign copies from the pattern into its argument, not the other way round.
    pattern->Assign(copy);
    EXPECT_EQ(copy->Direction, 2);
    EXPECT_EQ(copy->BarValue, 0.75f);
    EXPECT_EQ(copy->Colors1[2], 0x80FF0000u);
    // A short number is taken as it stands, so "10" is 0x10 with an alpha of 0.
    EXPECT_EQ(copy->Colors2[0], 0x10u);
    EXPECT_EQ(copy->ParamId, "armor");
}

TEST_F(BarsTest, TheParameterBarBindsInEitherOrder)
{
    SetStat("durability", 30, 120);
    // With the handle first there is no parameter to bind yet, so the handle has to wait in
    // PendingHandle until PARAMID arrives, and is cleared once bound. Either way 30 of 120 gives
    // 0.25.
    const bool handleFirst[] = {false, true};
    for (bool first : handleFirst) {
        auto* bar = Bar<TAHObjParamBar>(Root, first ? "b2" : "b1");
        if (first) bar->SetProperty("OBJPOINTER", Handle(ShipObj));
        bar->SetProperty("PARAMID", "durability");
        if (!first) bar->SetProperty("OBJPOINTER", Handle(ShipObj));
        EXPECT_EQ(bar->BoundObject(), Stat(ShipObj, "durability")) << first;
        EXPECT_TRUE(bar->PendingHandle.empty());
        bar->TickTree(10);
        EXPECT_FLOAT_EQ(bar->BarValue, 0.25f) << first;
        EXPECT_EQ(Part(bar, 0)->Width, 25) << first;
    }
    EXPECT_TRUE(Reports().empty());
}

TEST_F(BarsTest, AMaximumOfZeroGivesAnEmptyBar)
{
    // A current value of 5 over a maximum of 0 would divide to infinity; the bar must show empty
    // instead.
    SetStat("armor", 5, 0);
    auto* bar = Bar<TAHObjParamBar>(Root);
    bar->SetProperty("PARAMID", "armor");
    bar->SetProperty("OBJPOINTER", Handle(ShipObj));
    bar->TickTree(10);
    EXPECT_EQ(bar->BarValue, 0.0f);
    EXPECT_EQ(Part(bar, 0)->Width, 0);
    auto* whole = Bar<TAHObjComplexParamBar>(Root, "whole");
    whole->SetProperty("OBJPOINTER", Handle(ShipObj));
    // All three maxima are 0, so the sum the condition bar divides by is 0 too.
    for (const char* name : {"shield", "armor", "durability"}) SetStat(name, 0, 0);
    whole->TickTree(10);
    EXPECT_EQ(whole->BarValue, 0.0f);
}

TEST_F(BarsTest, AnUnknownParameterIsTheParameterBarsFault)
{
    auto* bar = Bar<TAHObjParamBar>(Root);
    bar->SetProperty("OBJPOINTER", Handle(ShipObj));
    Reports().clear();
    bar->SetProperty("PARAMID", "charm");
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].Message, "TAHObjParamBar.SetProperty fault: property - PARAMID, value - charm");
    EXPECT_EQ(bar->BoundObject(), nullptr);
}

TEST_F(BarsTest, HandlesOfNoLiveGameObjectAreRefused)
{
    TGameObject* gone = Ship("gone");
    // The handle is written out while the object still lives, because it cannot be asked for
    // later.
    const std::string goneHandle = Handle(gone);
    gone->Delete();
    TGameObject* freed = Ship("freed");
    const std::string freedHandle = Handle(freed);
    freed->Delete();
    Tick();
    Tick();
    // Besides the handles of deleted objects there is one of a live object that is a parameter,
    // not a game object, and a number that belongs to nothing.
    const struct {
        std::string What, Handle;
    } cases[] = {
        {"deleted", goneHandle},
        {"freed", freedHandle},
        {"a parameter", Handle(Stat(ShipObj, "armor"))},
        {"unknown", "987654"},
    };
    for (const auto& c : cases) {
        auto* bar = Bar<TAHObjParamBar>(Root, "p" + c.What);
        bar->SetProperty("PARAMID", "armor");
        EXPECT_EQ(Fatal([&] { bar->SetProperty("OBJPOINTER", c.Handle); }),
                  "TAHObjParamBar.SetProperty: OBJPOINTER: (iobj as IEngineObject)=nil")
            << c.What;
        auto* whole = Bar<TAHObjComplexParamBar>(Root, "c" + c.What);
        EXPECT_EQ(Fatal([&] { whole->SetProperty("OBJPOINTER", c.Handle); }),
                  "TAHObjComplexParamBar.SetProperty: OBJPOINTER: (iobj as IEngineObject)=nil")
            << c.What;
        auto* speed = Add<TAHSpeed>(Root, "s" + c.What);
        EXPECT_EQ(Fatal([&] { speed->SetProperty("OBJPOINTER", c.Handle); }),
                  "TAHSpeed.SetProperty: OBJPOINTER: (iobj as IEngineObject)=nil")
            << c.What;
        EXPECT_EQ(speed->BoundObject(), nullptr);
        auto* range = Add<TAHRange>(Root, "r" + c.What);
        // Both keys of the range read-out report under the TAHSpeed prefix, so the expected text
        // differs by key alone.
        for (const char* key : {"OBJPOINTER", "OBJPOINTER2"})
            EXPECT_EQ(Fatal([&] { range->SetProperty(key, c.Handle); }),
                      std::string("TAHSpeed.SetProperty: ") + key + ": (iobj as IEngineObject)=nil")
                << c.What;
    }
    // A text that is no number is the handle reader's, named by the key.
    auto* speed = Add<TAHSpeed>(Root, "text");
    // Searched for rather than compared whole, since the rest of the message is the handle
    // reader's.
    EXPECT_NE(Fatal([&] { speed->SetProperty("OBJPOINTER", "ship"); }).find("TAHSpeed.SetProperty: OBJPOINTER"),
              std::string::npos);
}

TEST_F(BarsTest, TheConditionBarBlinksItsPanelWhenItFalls)
{
    // (shield cur, max) before and after the fall, and the blink expected.
    const struct {
        const char* What;
        float Shield, ShieldMax;
        bool Falls;
        // A fall blinks at 300 with no time limit while the shield is low, and otherwise at 100
        // for the lamp's own FlashTime.
        int32_t Frequency;  // 0: no blink
        bool Timed;
    } cases[] = {
        {"low shield", 30, 100, true, 300, false},
        {"no shield", 0, 0, true, 300, false},
        {"shield above the threshold", 31, 100, true, 100, true},
        {"rising", 50, 100, false, 0, false},
    };
    for (const auto& c : cases) {
        auto* panel = Add<TMegaButton>(Root, std::string("panel ") + c.What);
        auto* bar = Bar<TAHObjComplexParamBar>(panel);
        Add<TMegaButton>(panel, "name");
        // The lamp is the panel's third child, after the bar and the name. In a panel of two
        // children nothing blinks, as the next test shows.
        auto* lamp = Add<TMegaButton>(panel, "frame");
        lamp->FlashTime = 700;
        SetStat("shield", c.Shield, c.ShieldMax);
        SetStat("armor", 50, 100);
        SetStat("durability", c.Falls ? 100 : 10, 100);
        bar->SetProperty("OBJPOINTER", Handle(ShipObj));
        // This tick just stores a value to compare with; a fall needs an earlier one.
        bar->TickTree(10);
        EXPECT_FALSE(lamp->Flashing) << c.What << ": the first value is no fall";
        SetStat("durability", c.Falls ? 60 : 90, 100);
        bar->TickTree(10);
        EXPECT_EQ(bar->Low, c.Frequency == 300) << c.What;
        EXPECT_EQ(lamp->Flashing, c.Frequency != 0) << c.What;
        if (c.Frequency) {
            EXPECT_EQ(lamp->FlashFrequency, c.Frequency) << c.What;
        }
        // Only the bar is ticked, not the lamp, so a timed blink still has its full 700 left.
        EXPECT_EQ(lamp->FlashRemaining, c.Timed ? 700 : 0) << c.What;
        // The three current values are added and divided by the three maxima. For the low shield
        // that is (30 + 50 + 60) / 300, about 0.47.
        const float total = c.Shield + 50 + (c.Falls ? 60 : 90);
        EXPECT_FLOAT_EQ(bar->BarValue, total / (c.ShieldMax + 200)) << c.What;
    }
}

TEST_F(BarsTest, TheConditionBarLeavesAPanelOfOtherSizeAlone)
{
    auto* panel = Add<TMegaButton>(Root, "panel");
    auto* bar = Bar<TAHObjComplexParamBar>(panel);
    auto* other = Add<TMegaButton>(panel, "other");
    SetStat("durability", 100, 100);
    bar->SetProperty("OBJPOINTER", Handle(ShipObj));
    bar->TickTree(10);
    // A fall this large would blink if the panel had its third child.
    SetStat("durability", 10, 100);
    bar->TickTree(10);
    EXPECT_FALSE(other->Flashing);
}

TEST_F(BarsTest, TheRangeIsHullToHullToThePlayersShip)
{
    auto* range = Add<TAHRange>(Root, "range");
    // The dash marks text that no tick has written yet.
    range->SetText("-");
    TGameObject* other = Ship("other");
    Body(ShipObj, 2, {0, 0, 0});
    // The centres are 105 apart; taking off the radii 2 and 3 leaves the 100 expected below.
    Body(other, 3, {0, 0, 105});
    range->SetProperty("OBJPOINTER", Handle(other));
    range->SetProperty("OBJPOINTER2", Handle(ShipObj));
    // Without a player ship there is nothing to measure to.
    range->TickTree(10);
    EXPECT_EQ(range->Text, "-");
    MakePlayerShip(ShipObj);
    range->TickTree(10);
    EXPECT_EQ(range->Text, "100");
    EXPECT_EQ(range->SecondObject(), ShipObj);
    // Overlapping hulls read 0.
    TGameObject* near = Ship("near");
    // 1 - 2 - 3 is negative, and the read-out stops at 0.
    Body(near, 3, {0, 0, 1});
    range->SetProperty("OBJPOINTER", Handle(near));
    range->TickTree(10);
    EXPECT_EQ(range->Text, "0");
}

TEST_F(BarsTest, TheSpeedReadOutWaitsForAFlightUnit)
{
    auto* speed = Add<TAHSpeed>(Root, "speed");
    speed->SetText("-");
    // A body alone gives no speed to show, so the dash stays although the ship is bound.
    Body(ShipObj, 2);
    speed->SetProperty("OBJPOINTER", Handle(ShipObj));
    EXPECT_EQ(speed->BoundObject(), ShipObj);
    speed->TickTree(10);
    EXPECT_EQ(speed->Text, "-");
    // A new object replaces the old one.
    TGameObject* other = Ship("other");
    speed->SetProperty("OBJPOINTER", Handle(other));
    EXPECT_EQ(speed->BoundObject(), other);
    // Binding another object must end the subscription to the first, or the old ship would still
    // hold the read-out as its subscriber.
    EXPECT_FALSE(ShipObj->IsSubscriber(speed));
}

}  // namespace
