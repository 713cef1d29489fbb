// Titles over fixed ticks: the wait, the fades and their handlers, child
// titles, typing by decoded letters, and groups of variators.
#include <gtest/gtest.h>

#include "NodeTestKit.h"
#include "interface/IE_TitleNode.h"
#include "interface/IE_Variator.h"

namespace {

using V = std::vector<std::string>;
using yorv_test::Reports;

class TitleTest : public ui_test::TTreeTest {
protected:
    template <class T>
    T* Title(TSimpleNode* parent, const char* name, const char* activation, const char* fadeIn, const char* show,
             const char* fadeOut)
    {
        T* t = Add<T>(parent, name);
        Set(t, {{"ACTIVATIONTIME", activation}, {"FADEINTIME", fadeIn}, {"SHOWTIME", show}, {"FADEOUTTIME", fadeOut},
                {"ONFADEINCOMPLETE", "hit('in')"}, {"ONFADEOUTCOMPLETE", "hit('out')"}});
        return t;
    }
    // Ticks of dt until the node stops ticking; the handler calls with the
    // tick they came in.
    std::vector<std::string> Run(TSensNode* n, int32_t dt, int maxTicks = 100)
    {
        std::vector<std::string> out;
        for (int tick = 1; tick <= maxTicks && n->Ticked; ++tick) {
            ClearCalls();
            n->TickTree(dt);
            for (const auto& c : Calls()) out.push_back(std::to_string(tick) + " " + c);
        }
        return out;
    }
};

TEST_F(TitleTest, FadesInWaitsAndFadesOut)
{
    auto* t = Title<TTitleNode>(Desk, "t", "300", "100", "500", "100");
    t->CallMethod("SHOW");
    EXPECT_FLOAT_EQ(t->Opacity, 0.0f);
    EXPECT_EQ(Run(t, 100), (V{"3 t:in", "8 t:out"}));
    EXPECT_FALSE(t->Visible);
    EXPECT_FALSE(t->Active);
}

TEST_F(TitleTest, HiddenAgainAfterTheWholeRun)
{
    auto* t = Title<TTitleNode>(Desk, "t", "500", "100", "800", "100");
    t->ExeMethod("SHOW");
    int32_t elapsed = 0;
    while (t->Ticked && elapsed < 5000) {
        t->NodeTick(10);
        elapsed += 10;
    }
    // 500 + 100 + 800 + 100, less one tick for each of the two pauses: the
    // tick in which a pause runs out already runs fade time.
    EXPECT_EQ(elapsed, 1480);
    EXPECT_FALSE(t->Visible);
}

TEST_F(TitleTest, MidFadeOpacity)
{
    auto* t = Title<TTitleNode>(Desk, "t", "0", "400", "100", "100");
    t->Show();
    t->NodeTick(100);
    EXPECT_FLOAT_EQ(t->Opacity, 0.25f);
    t->NodeTick(200);
    EXPECT_FLOAT_EQ(t->Opacity, 0.75f);
}

TEST_F(TitleTest, ChildTitlesShowWithTheParentAndOthersArePassedOver)
{
    auto* t = Title<TTitleNode>(Desk, "t", "0", "100", "100", "100");
    auto* label = Add<TLabelNode>(t, "label");
    auto* child = Title<TTitleNode>(t, "child", "100", "100", "100", "100");
    t->Show();
    EXPECT_TRUE(child->Active);
    EXPECT_FALSE(label->Fading);
    EXPECT_TRUE(Reports().empty());
    // The parent ticks first, then its children; the child's 100 ms wait
    // ends in the tick that also runs its fade.
    EXPECT_EQ(Run(t, 100), (V{"1 t:in", "1 child:in", "2 t:out", "2 child:out"}));
}

TEST_F(TitleTest, TitleFaults)
{
    auto* t = Add<TTitleNode>(Desk, "t");
    EXPECT_THROW(t->SetProperty("SHOWTIME", "long"), EShutdownRequested);
    EXPECT_EQ(Reports().back().Message, "TTitleNode.SetProperty fault: control - t, property - SHOWTIME, value - long");
    std::string s = "?";
    EXPECT_TRUE(t->GetProperty("--", s));
    EXPECT_EQ(s, "");
}

TEST_F(TitleTest, Typing)
{
    const struct {
        const char* TypeTime;
        const char* Show;
        std::vector<size_t> Lengths;  // after each 100 ms tick past the fade-in
    } rows[] = {
        {"50", "2000", {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20}},
        {"0", "2000", {20}},
        // The fade-out starts while it still types.
        {"100", "300", {1, 2, 3, 4, 5}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.TypeTime);
        auto* t = Title<TTypeNode>(Desk, "t", "0", "100", r.Show, "200");
        Set(t, {{"TYPETIME", r.TypeTime}, {"TEXT", "abcdefghijklmnopqrst"}});
        t->Show();
        EXPECT_EQ(t->GetText(), "");
        t->NodeTick(100);  // completes the fade-in
        EXPECT_EQ(t->GetText(), "");
        for (size_t i = 0; i < r.Lengths.size(); ++i) {
            t->NodeTick(100);
            EXPECT_EQ(t->GetText().size(), r.Lengths[i]) << i;
        }
        if (std::string(r.Show) == "300") {
            EXPECT_FALSE(t->Visible);
        }
        t->Release();
    }
}

TEST_F(TitleTest, AnEncodedCaptionTypesWholeLetters)
{
    auto* t = Title<TTypeNode>(Desk, "t", "0", "100", "2000", "100");
    // Three letters: A, a Cyrillic letter written as its group, and the
    // ruble sign, which only a group can carry.
    Set(t, {{"TYPETIME", "100"}, {"TEXT", "A@0416@@20BD@"}});
    t->Show();
    t->NodeTick(100);
    t->NodeTick(100);
    EXPECT_EQ(t->GetText(), "A");
    t->NodeTick(100);
    EXPECT_EQ(t->GetText(), "A\xC6");
    t->NodeTick(100);
    EXPECT_EQ(t->GetText(), "A\xC6@20BD@");
    EXPECT_FALSE(t->Typing);
}

TEST_F(TitleTest, AVarNodeRestartsItsVariators)
{
    auto* box = Add<TMegaButton>(Desk, "box");
    auto* group = Add<TVarNode>(Desk, "group");
    TVariator* vars[2];
    const char* classes[2] = {"TVarLeft", "TVarTop"};
    for (int i = 0; i < 2; ++i) {
        vars[i] = dynamic_cast<TVariator*>(MakeNodeOfClass(classes[i]));
        vars[i]->Name = classes[i];
        vars[i]->Parent = group;
        group->AddChild(vars[i], false);
        vars[i]->SetProperty("CONTROL", "box");
    }
    Add<TMegaButton>(group, "stray");  // not a variator: passed over
    group->CallMethod("STARTVAR");
    group->TickTree(500);
    EXPECT_EQ(box->Left, 50);
    EXPECT_EQ(box->Top, 50);
    group->CallMethod("STARTVAR");
    EXPECT_EQ(vars[0]->Remaining, 1000);
    EXPECT_FLOAT_EQ(vars[1]->T, 0.0f);
    group->TickTree(250);
    EXPECT_EQ(box->Left, 25);
    group->CallMethod("STOPVAR");
    EXPECT_FALSE(group->Ticked);
    EXPECT_FALSE(vars[0]->Ticked);
    EXPECT_FALSE(vars[1]->Ticked);
    EXPECT_TRUE(Reports().empty());
}

}  // namespace
