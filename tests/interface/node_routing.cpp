// How input, ticks and drawing walk the node tree: which node takes an
// event, which handlers run in which order, the tick schedule, and handlers
// that change the tree while it is being walked.
#include <gtest/gtest.h>

#include "NodeTestKit.h"
#include "interface/IE_RectNode.h"

namespace {

using V = std::vector<std::string>;
using yorv_test::Reports;

class RoutingTest : public ui_test::TTreeTest {
protected:
    // A rect node at (l, t) of size w x h whose every mouse handler records.
    TRectNode* Button(TSimpleNode* parent, const std::string& name, int l, int t, int w, int h)
    {
        return RecordingButton<TRectNode>(parent, name, l, t, w, h, false);
    }
    void MoveTo(int x, int y)
    {
        ICursor().X = static_cast<float>(x);
        ICursor().Y = static_cast<float>(y);
        Desk->DispatchMouseMove(x, y);
    }
    void Button(int button, bool down) { Desk->OnMouseButton(button, down); }
};

TEST_F(RoutingTest, LeavingWhilePressedCancelsTheClick)
{
    Button(Desk, "b", 100, 100, 50, 20);
    MoveTo(110, 110);
    Button(0, true);
    MoveTo(10, 10);
    MoveTo(110, 110);
    Button(0, false);
    EXPECT_EQ(Calls(), (V{"b:ONMOUSEOVER", "b:ONMOUSEDOWN", "b:ONLMOUSEDOWN", "b:ONMOUSEOUT", "b:ONMOUSEOVER",
                          "b:ONMOUSEUP", "b:ONLMOUSEUP"}));
}

TEST_F(RoutingTest, EveryButtonClicks)
{
    Button(Desk, "b", 0, 0, 50, 20);
    MoveTo(5, 5);
    ClearCalls();
    Button(1, true);
    Button(1, false);
    Button(2, true);
    Button(2, false);
    EXPECT_EQ(Calls(), (V{"b:ONMOUSEDOWN", "b:ONRMOUSEDOWN", "b:ONMOUSECLICK", "b:ONMOUSEUP", "b:ONRMOUSEUP",
                          "b:ONMOUSEDOWN", "b:ONMMOUSEDOWN", "b:ONMOUSECLICK", "b:ONMOUSEUP", "b:ONMMOUSEUP"}));
}

TEST_F(RoutingTest, ASecondLeftPressSoonAfterIsADoubleClick)
{
    Button(Desk, "b", 0, 0, 50, 20);
    MoveTo(5, 5);
    Button(0, true);
    Button(0, false);
    Desk->Tick(200);
    ClearCalls();
    Button(0, true);
    Button(0, false);
    EXPECT_EQ(Calls(), (V{"b:ONMOUSEDOWN", "b:ONLMOUSEDOWN", "b:ONMOUSEDBLCLICK", "b:ONMOUSEUP", "b:ONLMOUSEUP"}));
}

TEST_F(RoutingTest, TheLaterOfTwoOverlappingSiblingsTakesTheClick)
{
    Button(Desk, "under", 0, 0, 100, 100);
    auto* over = Button(Desk, "over", 50, 50, 100, 100);
    Button(over, "inner", 0, 0, 10, 10);  // at 50..60 absolute
    MoveTo(70, 70);
    EXPECT_EQ(Calls(), (V{"under:ONMOUSEOVER", "over:ONMOUSEOVER"}));
    ClearCalls();
    Button(0, true);
    EXPECT_EQ(Calls(), (V{"over:ONMOUSEDOWN", "over:ONLMOUSEDOWN"}));
    ClearCalls();
    // The deepest node under the cursor; its parents do not see it.
    MoveTo(55, 55);
    ClearCalls();
    Button(2, true);
    EXPECT_EQ(Calls(), (V{"inner:ONMOUSEDOWN", "inner:ONMMOUSEDOWN"}));
}

TEST_F(RoutingTest, ADisabledSubtreeGetsNoInputAnInvisibleNodeStillTakesKeys)
{
    auto* off = Button(Desk, "off", 0, 0, 100, 100);
    auto* kid = Button(off, "kid", 0, 0, 100, 100);
    kid->SetHotKey("A");
    off->Enabled = false;
    MoveTo(5, 5);
    Button(0, true);
    Desk->OnKey(30, true);
    EXPECT_EQ(Calls(), V{"Cheat:A"});
    off->Enabled = true;
    off->Visible = false;
    ClearCalls();
    MoveTo(6, 6);
    Button(0, false);
    Desk->OnKey(30, true);
    EXPECT_EQ(Calls(), (V{"Cheat:A", "kid:ONKEYDOWN"}));
}

TEST_F(RoutingTest, HoveredAndPressedSurviveHiding)
{
    auto* b = Button(Desk, "b", 0, 0, 100, 100);
    MoveTo(5, 5);
    Button(0, true);
    b->SetVisible(false);
    MoveTo(6, 6);
    b->SetVisible(true);
    ClearCalls();
    // Still hovered: no second ONMOUSEOVER; still pressed: the release clicks.
    MoveTo(7, 7);
    Button(0, false);
    EXPECT_EQ(Calls(), (V{"b:ONMOUSECLICK", "b:ONMOUSEUP", "b:ONLMOUSEUP"}));
}

TEST_F(RoutingTest, TheWheelGoesOnlyToNodesWithWheelHandlers)
{
    auto* w = Add<TRectNode>(Desk, "w");
    w->Width = w->Height = 100;
    auto* plain = Button(w, "plain", 0, 0, 100, 100);
    plain->Handlers[TScriptNode::ONMOUSEWHEELUP].clear();
    plain->Handlers[TScriptNode::ONMOUSEWHEELDOWN].clear();
    w->Handlers[TScriptNode::ONMOUSEWHEELUP] = "hit('up')";
    ICursor().X = ICursor().Y = 5;
    EXPECT_EQ(Desk->DispatchWheel(120), w);
    EXPECT_EQ(Desk->DispatchWheel(0), w);  // 0 counts as down, which has no text
    EXPECT_EQ(Calls(), V{"w:up"});
    w->Handlers[TScriptNode::ONMOUSEWHEELUP].clear();
    EXPECT_EQ(Desk->DispatchWheel(-120), nullptr);
}

TEST_F(RoutingTest, KeysAskTheNodeBeforeItsChildrenAndStopAtTheFirstTaker)
{
    auto* a = Add<THotKeyNode>(Desk, "a");
    auto* a1 = Add<THotKeyNode>(a, "a1");
    auto* b = Add<THotKeyNode>(Desk, "b");
    for (THotKeyNode* n : {a, a1, b}) {
        n->SetHotKey("F5");
        n->Handlers[TScriptNode::ONKEYDOWN] = "hit('down')";
        n->Handlers[TScriptNode::ONKEYUP] = "hit('up')";
    }
    EXPECT_EQ(Desk->DispatchKey(63, false), b);
    b->Enabled = false;
    EXPECT_EQ(Desk->DispatchKey(63, true), a);
    a->Handlers[TScriptNode::ONKEYDOWN].clear();
    EXPECT_EQ(Desk->DispatchKey(63, false), a1);
    EXPECT_EQ(Calls(), (V{"b:down", "a:up", "a1:down"}));
}

TEST_F(RoutingTest, TickTimeSchedule)
{
    auto* n = Add<THotKeyNode>(Desk, "n");
    n->SetProperty("ONTICK", "hit('t')");
    n->SetProperty("TICKTIME", "250");
    std::vector<int> ranAt;
    for (int tick = 1; tick <= 9; ++tick) {
        ClearCalls();
        Desk->Tick(100);
        if (!Calls().empty()) ranAt.push_back(tick);
    }
    EXPECT_EQ(ranAt, (std::vector<int>{3, 6, 9}));
    // Without a tick time ONTICK runs every tick; a skipped node skips its
    // subtree.
    auto* each = Add<THotKeyNode>(Desk, "each");
    auto* under = Add<THotKeyNode>(each, "under");
    each->Handlers[TScriptNode::ONTICK] = "hit('e')";
    under->Handlers[TScriptNode::ONTICK] = "hit('u')";
    n->Ticked = false;
    ClearCalls();
    Desk->Tick(100);
    Desk->Tick(100);
    EXPECT_EQ(Calls(), (V{"each:e", "under:u", "each:e", "under:u"}));
    each->Ticked = false;
    ClearCalls();
    Desk->Tick(100);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(RoutingTest, AHandlerClosingItsOwnWindowMidTick)
{
    auto* win = Add<THotKeyNode>(Desk, "win");
    for (const char* name : {"a", "b", "c"}) {
        auto* n = Add<THotKeyNode>(win, name);
        n->Handlers[TScriptNode::ONTICK] = "hit('t')";
    }
    // Children tick from the last to the first: c, then b, which closes the
    // window; a is released and must not run.
    dynamic_cast<THotKeyNode*>(win->GetChild(1))->Handlers[TScriptNode::ONTICK] = "hit('t'); run('delete', 'win')";
    auto* sibling = Add<THotKeyNode>(Desk, "later");
    sibling->Handlers[TScriptNode::ONTICK] = "hit('t'); run('delete', 'first')";
    auto* first = Add<THotKeyNode>(Desk, "first");
    first->Handlers[TScriptNode::ONTICK] = "hit('t')";
    // The desktop's children tick last to first too: first, then later
    // (which deletes first, already ticked), then win.
    Desk->Tick(10);
    EXPECT_EQ(Calls(), (V{"first:t", "later:t", "c:t", "b:t"}));
    EXPECT_TRUE(Reports().empty());
    ClearCalls();
    // Released nodes tick no more; a second delete of first finds nothing.
    Desk->Tick(10);
    EXPECT_EQ(Calls(), V{"later:t"});
    EXPECT_TRUE(yorv_test::Reported("TDesktop.RunScript fault. 5"));
    EndFrame();
    EXPECT_EQ(Desk->ChildCount(), 1);
}

TEST_F(RoutingTest, AMoveHandlerDeletingASiblingBeforeItIsAsked)
{
    auto* killer = Button(Desk, "killer", 0, 0, 100, 100);
    Button(Desk, "victim", 0, 0, 100, 100);
    killer->Handlers[TScriptNode::ONMOUSEOVER] = "run('delete', 'victim')";
    // Moves go from the first child to the last: the victim is released
    // before its turn and gets nothing, now or later.
    MoveTo(5, 5);
    EXPECT_EQ(Calls(), V{});
    Button(0, true);
    EXPECT_EQ(Calls(), (V{"killer:ONMOUSEDOWN", "killer:ONLMOUSEDOWN"}));
    EXPECT_TRUE(Reports().empty());
}

TEST_F(RoutingTest, OnNamesRunHandlersOtherNamesAreMethods)
{
    auto* n = Add<THotKeyNode>(Desk, "n");
    n->SetProperty("ONMOUSECLICK", "hit('click')");
    std::string text;
    ASSERT_TRUE(n->GetProperty("ONMOUSECLICK", text));
    EXPECT_EQ(text, "hit('click')");
    n->CallMethod("OnMouseClick");
    EXPECT_EQ(Calls(), V{"n:click"});
    EXPECT_THROW(n->CallMethod("blink"), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TScriptNode.ExeMethod fault - unknow Method: BLINK"));
}

TEST_F(RoutingTest, RebuildAndDrawSkipHiddenSubtrees)
{
    struct TCounting : THotKeyNode {
        int* Rebuilt;
        int* Drawn;
        void Rebuild() override { ++*Rebuilt; }
        void Render() override { ++*Drawn; }
    };
    int rebuilt = 0, drawn = 0;
    auto make = [&](TSimpleNode* parent, const char* name) {
        auto* n = Add<TCounting>(parent, name);
        n->Rebuilt = &rebuilt;
        n->Drawn = &drawn;
        return n;
    };
    auto* shown = make(Desk, "shown");
    make(shown, "kid");
    auto* hidden = make(Desk, "hidden");
    make(hidden, "kid2");
    hidden->Visible = false;
    Desk->RebuildVisible();
    EXPECT_EQ(rebuilt, 2);
    Desk->RebuildAll();
    EXPECT_EQ(rebuilt, 6);
    Desk->Ready = true;
    Desk->Standalone = false;
    Desk->Draw();
    EXPECT_EQ(drawn, 2);
    // The cursor layer is drawn again, last.
    auto* layer = make(Desk, "CursorLayer");
    make(layer, "arrow");
    drawn = 0;
    Desk->Draw();
    EXPECT_EQ(drawn, 2 + 2 + 1);
    Desk->DesktopMode = IMHIDEINTERFACE;
    drawn = 0;
    Desk->Draw();
    EXPECT_EQ(drawn, 0);
}

}  // namespace
