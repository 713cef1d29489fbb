// Variators over fixed ticks: the run, its delay, its shapes, repeats and
// reversal, pausing, chaining, every subclass's field, and controls that go
// away mid-run.
#include <gtest/gtest.h>

#include <cmath>

#include "NodeTestKit.h"
#include "interface/IE_LabelNode.h"
#include "interface/IE_Variator.h"
#include "physics/CA_GameCamera.h"

namespace {

using V = std::vector<std::string>;
using yorv_test::Reports;

// Runs variators, the nodes that move one field of a control from a begin value to an end value,
// over fixed ticks. Make builds one by class name, puts it on the desktop and points it at the
// shared control "box". Start or STARTVAR sets it ticking, and each NodeTick counts down the delay
// or advances the run, shapes the fraction done and writes the field. Unless a test sets them, a
// run goes from 0 to 100 in 1000 ms, so a 250 ms tick moves the box by 25. Ticked tells whether
// the variator still runs.
class VariatorTest : public ui_test::TTreeTest {
protected:
    // A variator of class cls on the desktop driving "box" (a label, so
    // every subclass finds its field).
    TVariator* Make(const char* cls, const char* name = "v")
    {
        // The box is made once and shared by later calls; a test that needs its own sets Box
        // first.
        if (!Box) Box = Add<TMegaButton>(Desk, "box");
        auto* v = dynamic_cast<TVariator*>(MakeNodeOfClass(cls));
        EXPECT_NE(v, nullptr) << cls;
        v->Name = name;
        v->Parent = Desk;
        Desk->AddChild(v, false);
        // The name is looked up as it is set and an unknown one faults, so the box must exist by
        // now.
        v->SetProperty("CONTROL", "box");
        return v;
    }
    // Records the box's Left after each step. A variator that has stopped is not ticked again, so
    // its last position repeats and the result still has one entry per step.
    static std::vector<int32_t> LeftsOver(TVariator* v, TRectNode* box, int ticks, int32_t dt)
    {
        std::vector<int32_t> out;
        for (int i = 0; i < ticks; ++i) {
            if (v->Ticked) v->NodeTick(dt);
            out.push_back(box->Left);
        }
        return out;
    }
    TMegaButton* Box = nullptr;
};

TEST_F(VariatorTest, ALineRunInQuarterTicksThenCompletes)
{
    TVariator* v = Make("TVarLeft");
    Set(v, {{"ONVARCOMPLETE", "calls[#calls + 1] = 'done'"}});
    v->CallMethod("STARTVAR");
    std::vector<int32_t> lefts;
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(v->Ticked);
        v->NodeTick(250);
        lefts.push_back(Box->Left);
    }
    EXPECT_EQ(lefts, (std::vector<int32_t>{25, 50, 75, 100}));
    EXPECT_FALSE(v->Ticked);
    EXPECT_EQ(Calls(), V{"done"});
}

TEST_F(VariatorTest, TheDelayOnlyCountsDown)
{
    TVariator* v = Make("TVarLeft");
    Set(v, {{"ACTIVATIONTIME", "300"}, {"TIME", "500"}});
    // -7 lies outside the run from 0 to 100, so a write during the delay would show.
    Box->SetLeft(-7);
    v->ExeMethod("STARTVAR");
    int ticks = 0;
    // The limit of 20 ends the loop if the variator never stops.
    while (v->Ticked && ticks < 20) {
        v->NodeTick(100);
        ++ticks;
        if (ticks <= 3) {
            EXPECT_EQ(Box->Left, -7) << ticks;
        }
    }
    // Three ticks for the 300 ms delay and five for the 500 ms run. The tick that ends the delay
    // does not move the box.
    EXPECT_EQ(ticks, 8);
    EXPECT_EQ(Box->Left, 100);
}

TEST_F(VariatorTest, Shapes)
{
    // T is the fraction of the run done, and Expected the fraction of the way from begin to end.
    // SIN makes a full wave, so it is 1 at a quarter and back at 0 at the end. LAMBDA ends near
    // 1.0004, not at exactly 1. The lower-case "sqr" shows that names are taken in either case.
    const struct {
        const char* Function;
        const char* ExtFunc;
        double T, Expected;
    } rows[] = {
        {"LINE", "", 0.5, 0.5},
        {"sqr", "", 0.5, 0.25},
        {"SQRT", "", 0.5, std::sqrt(0.5)},
        {"SIN", "", 0.25, 1.0},
        {"SIN", "", 1.0, 0.0},
        {"LAMBDA", "", 1.0, 3510.0 * std::exp(-8.163)},
        {"EXTERNAL", "vpr*2", 0.5, 1.0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Function);
        TVariator* v = Make("TVarLeft");
        Set(v, {{"FUNCTION", r.Function}, {"EXTFUNC", r.ExtFunc}});
        EXPECT_NEAR(v->Shape(r.T), r.Expected, 1e-6);
        v->Release();
    }
}

TEST_F(VariatorTest, SinEndsWhereItBegan)
{
    TVariator* v = Make("TVarLeft");
    Set(v, {{"FUNCTION", "SIN"}, {"BEGINVALUE", "40"}});
    v->Start();
    // The value is 40 + 60 * sin(2 * pi * T): 100 at a quarter, 40 at half, -20 at three quarters,
    // and 40 again at the end.
    EXPECT_EQ(LeftsOver(v, Box, 4, 250), (std::vector<int32_t>{100, 40, -20, 40}));
    EXPECT_FALSE(v->Ticked);
}

TEST_F(VariatorTest, ExternalReadsTheExpressionsValue)
{
    TVariator* v = Make("TVarLeft");
    Set(v, {{"FUNCTION", "EXTERNAL"}, {"EXTFUNC", "vpr*2"}});
    v->Start();
    // vpr holds the fraction done, so the expression gives 1 and then 2. The second result goes
    // past the end value to 200 and is not cut back.
    EXPECT_EQ(LeftsOver(v, Box, 2, 500), (std::vector<int32_t>{100, 200}));
}

TEST_F(VariatorTest, RepeatsAndReversal)
{
    // Each pass takes two ticks of 500 ms. With REVERSE every second pass runs back, giving 50,
    // 100, then 50, 0. REPEAT 3 stops after the sixth tick, so the seventh entry repeats 100;
    // REPEAT 0 goes on without end.
    const struct {
        const char* Repeat;
        const char* Reverse;
        std::vector<int32_t> Lefts;
        bool TickedAfter;
    } rows[] = {
        {"3", "1", {50, 100, 50, 0, 50, 100, 100}, false},
        {"3", "0", {50, 100, 50, 100, 50, 100, 100}, false},
        {"0", "1", {50, 100, 50, 0, 50, 100, 50}, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.Repeat) + "/" + r.Reverse);
        TVariator* v = Make("TVarLeft");
        Set(v, {{"REPEAT", r.Repeat}, {"REVERSE", r.Reverse}});
        v->Start();
        EXPECT_EQ(LeftsOver(v, Box, 7, 500), r.Lefts);
        EXPECT_EQ(v->Ticked, r.TickedAfter);
        v->Release();
    }
}

TEST_F(VariatorTest, PauseAndResume)
{
    TVariator* v = Make("TVarLeft");
    v->Start();
    v->NodeTick(250);
    v->SetProperty("PAUSE", "1");
    std::string s;
    v->GetProperty("PAUSE", s);
    EXPECT_EQ(s, "1");
    EXPECT_FALSE(v->Ticked);
    v->SetProperty("PAUSE", "0");
    EXPECT_TRUE(v->Ticked);
    // The run picks up at the 250 ms it had reached, so this tick brings it to half way.
    v->NodeTick(250);
    EXPECT_EQ(Box->Left, 50);
    // Resuming a variator that was not paused changes nothing.
    v->Stop();
    v->SetProperty("PAUSE", "0");
    EXPECT_FALSE(v->Ticked);
}

TEST_F(VariatorTest, TheNextVariatorStartsOnCompletion)
{
    TVariator* a = Make("TVarLeft", "a");
    TVariator* b = Make("TVarTop", "b");
    Set(a, {{"NEXTVAR", "b"}, {"TIME", "100"}});
    a->Start();
    // The tick that completes a also starts b, with no tick between them.
    a->NodeTick(100);
    EXPECT_FALSE(a->Ticked);
    EXPECT_TRUE(b->Ticked);
    std::string s;
    a->GetProperty("NEXTVAR", s);
    EXPECT_EQ(s, "b");
}

TEST_F(VariatorTest, ANextVariatorOutsideTheGroupIsRefused)
{
    auto* group = Add<TMegaButton>(Desk, "group");
    auto* other = Add<TMegaButton>(Desk, "other");
    auto* outside = dynamic_cast<TVariator*>(MakeNodeOfClass("TVarTop"));
    outside->Name = "outside";
    // The variator exists, but under another parent. A next variator is looked for in the
    // variator's own group, so the name counts as unknown and the link stays null.
    outside->Parent = other;
    other->AddChild(outside, false);
    auto* v = dynamic_cast<TVariator*>(MakeNodeOfClass("TVarTop"));
    v->Name = "v";
    v->Parent = group;
    group->AddChild(v, false);
    EXPECT_THROW(v->SetProperty("NEXTVAR", "outside"), EShutdownRequested);
    ASSERT_FALSE(Reports().empty());
    EXPECT_EQ(Reports().back().Message,
              "TVariator.SetNextVarName fault: unknow variation name - outside, variation name - v");
    EXPECT_EQ(v->NextVar(), nullptr);
}

TEST_F(VariatorTest, Faults)
{
    // The prefix of each message names the method that refused the value: CONTROL and FUNCTION
    // have their own setters, TIME is refused in the common SetProperty, and a colour in the
    // subclass.
    const struct {
        const char* Class;
        const char* Key;
        const char* Value;
        const char* Message;
    } rows[] = {
        {"TVarLeft", "CONTROL", "nobody", "TVariator.SetControlName fault: control not found - nobody, variation name - v"},
        {"TVarLeft", "FUNCTION", "cubic", "TVariator.SetFunctionName fault: unknow fuinction name - cubic, variation name - v"},
        {"TVarLeft", "TIME", "x", "TVariator.SetProperty fault: control - v, property - TIME, value - x"},
        {"TVarColor", "BEGINVALUE", "zz", "TVarColor.SetProperty fault: control - v, property - BEGINVALUE, value - zz"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Key);
        TVariator* v = Make(r.Class);
        Reports().clear();
        EXPECT_THROW(v->SetProperty(r.Key, r.Value), EShutdownRequested);
        ASSERT_FALSE(Reports().empty());
        EXPECT_EQ(Reports().back().Message, r.Message);
        v->Release();
    }
}

TEST_F(VariatorTest, EverySubclassWritesItsField)
{
    auto* image = Add<TMegaButton>(Desk, "box");
    // Set beforehand so that Make does not add a second "box".
    Box = image;
    // Every row is read half way through its run. Opacity is given in percent and stored as a
    // fraction, so 0 to 50 gives 0.25; angles are given in thousandths. Colours blend each channel
    // apart, alpha included, and 127.5 rounds up to 80 hex whether the channel rises or falls.
    const struct {
        const char* Class;
        const char* Begin;
        const char* End;
        std::function<double()> Read;
        double Expected;
    } rows[] = {
        {"TVarTop", "0", "10", [&] { return image->Top; }, 5},
        {"TVarLeft", "0", "10", [&] { return image->Left; }, 5},
        {"TVarWidth", "0", "10", [&] { return image->Width; }, 5},
        {"TVarHeight", "0", "10", [&] { return image->Height; }, 5},
        {"TVarOpacity", "0", "50", [&] { return image->Opacity; }, 0.25},
        {"TVarAngle", "0", "2000", [&] { return image->Angle; }, 1.0},
        {"TVarImageTop", "0", "10", [&] { return image->ImageTop; }, 5},
        {"TVarImageLeft", "0", "10", [&] { return image->ImageLeft; }, 5},
        {"TVarImageWidth", "0", "10", [&] { return image->ImageWidth; }, 5},
        {"TVarImageHeight", "0", "10", [&] { return image->ImageHeight; }, 5},
        {"TVarFontSize", "10", "20", [&] { return image->FontSize; }, 15},
        {"TVarColor", "FF000000", "FFFFFFFF", [&] { return image->FillColor; }, 0xFF808080u},
        {"TVarFrameColor", "00000000", "FF0000FF", [&] { return image->FrameColor; }, 0x80000080u},
        {"TVarImageColor", "FF00FF00", "FF000000", [&] { return image->ImageColor; }, 0xFF008000u},
        {"TVarTextColor", "FFFF0000", "FF0000FF", [&] { return image->TextColor; }, 0xFF800080u},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Class);
        TVariator* v = Make(r.Class);
        Set(v, {{"BEGINVALUE", r.Begin}, {"ENDVALUE", r.End}});
        v->Start();
        v->NodeTick(500);
        EXPECT_NEAR(r.Read(), r.Expected, 1e-5);
        v->Release();
    }
}

TEST_F(VariatorTest, ColoursReadBackInDecimal)
{
    TVariator* v = Make("TVarColor");
    Set(v, {{"BEGINVALUE", "FF000010"}});
    std::string s;
    v->GetProperty("BEGINVALUE", s);
    // The colour reads back as a signed 32-bit number: FF000010 hex is 16777200 below zero.
    EXPECT_EQ(s, "-16777200");
    std::string out;
    v->WriteProperties(out, "\t");
    EXPECT_NE(out.find("\tBeginValue=-16777200;\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\tControl=box;\n"), std::string::npos) << out;
    // A time that was never set is not written out. The search would also find "ActivationTime=",
    // so it covers both.
    EXPECT_EQ(out.find("Time="), std::string::npos) << out;
}

TEST_F(VariatorTest, TheFieldOfViewVariatorNeedsNoControl)
{
    TGameCamera camera;
    camera.CreateCamera("generic", 60.0f);
    TGameCamera* old = GameCamera;
    // The variator writes to the global camera. The local one stands in for it and dies with the
    // test, so the old pointer must be put back.
    GameCamera = &camera;
    auto* v = dynamic_cast<TVariator*>(MakeNodeOfClass("TVarFOV"));
    v->Name = "fov";
    v->Parent = Desk;
    Desk->AddChild(v, false);
    Set(v, {{"BEGINVALUE", "60"}, {"ENDVALUE", "90"}});
    v->Start();
    v->NodeTick(1000);
    EXPECT_NEAR(camera.GetFOV(), 90.0f, 1e-3);
    GameCamera = old;
}

TEST_F(VariatorTest, NoTimeLandsOnTheEndAndCompletes)
{
    for (const char* time : {"0", "-5"}) {
        SCOPED_TRACE(time);
        TVariator* v = Make("TVarLeft");
        // SIN would end at the begin value and REPEAT 0 would never stop, but a time of 0 or less
        // overrides both: one tick lands on the end value and completes.
        Set(v, {{"TIME", time}, {"REPEAT", "0"}, {"FUNCTION", "SIN"}});
        v->Start();
        v->NodeTick(10);
        EXPECT_EQ(Box->Left, 100);
        EXPECT_FALSE(v->Ticked);
        v->Release();
    }
}

TEST_F(VariatorTest, AControlDeletedMidRunStopsTheVariator)
{
    TVariator* v = Make("TVarLeft");
    v->Start();
    v->NodeTick(250);
    Desk->DeleteChild("box");
    // The node is freed here, which leaves Box dangling; the rest of the test reads the variator
    // alone.
    EndFrame();
    v->NodeTick(250);  // would write through the freed node
    EXPECT_FALSE(v->Ticked);
    std::string s = "?";
    v->GetProperty("CONTROL", s);
    EXPECT_EQ(s, "");
}

TEST_F(VariatorTest, WithoutAControlNothingHappens)
{
    auto* v = dynamic_cast<TVariator*>(MakeNodeOfClass("TVarLeft"));
    v->Name = "v";
    v->Parent = Desk;
    Desk->AddChild(v, false);
    v->Start();
    // Twice the length of a run, yet the variator neither completes nor stops while it has no
    // control.
    v->NodeTick(2000);
    EXPECT_TRUE(v->Ticked);
    std::string s = "?";
    v->GetProperty("CONTROL", s);
    EXPECT_EQ(s, "");
    v->GetProperty("NEXTVAR", s);
    EXPECT_EQ(s, "");
}

TEST_F(VariatorTest, APatternCopyChainsItsOwnNextVariator)
{
    auto* pattern = Add<TMegaButton>(Desk, "pattern");
    Box = Add<TMegaButton>(Desk, "box");
    for (const char* name : {"a", "b"}) {
        auto* v = dynamic_cast<TVariator*>(MakeNodeOfClass("TVarLeft"));
        v->Name = name;
        v->Parent = pattern;
        pattern->AddChild(v, false);
        Set(v, {{"CONTROL", "box"}, {"TIME", "100"}});
    }
    // Set after both children exist, because the name is looked up at once.
    dynamic_cast<TVariator*>(pattern->Children[0])->SetProperty("NEXTVAR", "b");
    TSimpleNode* copy = Desk->CreateChild("TMegaButton", "pattern", false);
    copy->Name = "copy";
    ASSERT_EQ(copy->ChildCount(), 2);
    auto* a = dynamic_cast<TVariator*>(copy->Children[0]);
    auto* b = dynamic_cast<TVariator*>(copy->Children[1]);
    a->Start();
    a->NodeTick(100);
    // The copied a must start the b beside it. A link copied as a plain pointer would start the
    // pattern's b instead.
    EXPECT_TRUE(b->Ticked);
    EXPECT_FALSE(dynamic_cast<TVariator*>(pattern->Children[1])->Ticked);
}

}  // namespace
