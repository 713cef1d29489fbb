// Rectangles, fades, blinking, bound objects and rotation over time.
#include <gtest/gtest.h>

#include <cmath>

#include "NodeTestKit.h"
#include "game/ge_BGU.h"
#include "interface/IE_ObjectNode.h"

namespace {

using V = std::vector<std::string>;
using yorv_test::Reported;
using yorv_test::Reports;

// Tests here move time by hand: one NodeTick(100) is 100 ms, so each expected value can be worked
// out from the tick count. Two records are kept apart: Calls() holds what the nodes' event texts
// passed to hit, prefixed with the node's name ("n:out"), and Log holds the toggles of the Flasher
// node.
class VisualTest : public ui_test::TTreeTest {
protected:
    // A node whose toggles record, on the desktop.
    struct TFlashRec : TTransformNode {
        // Must be set before the flash starts: the overrides use it without a null check. Flasher
        // sets it before handing the node out.
        std::vector<std::string>* Log = nullptr;
        // The two toggles only record and do not call the base, while FlashStopped records first
        // and then passes on to it.
        void ToggleOn() override { Log->push_back("on"); }
        void ToggleOff() override { Log->push_back("off"); }
        void FlashStopped() override
        {
            Log->push_back("stopped");
            TTransformNode::FlashStopped();
        }
    };
    TFlashRec* Flasher()
    {
        auto* n = Add<TFlashRec>(Desk, "f");
        n->Log = &Log;
        return n;
    }
    // Declared on the fixture so that a test can push its own time marks between the toggles and
    // compare one ordered list.
    std::vector<std::string> Log;
};

TEST_F(VisualTest, FadeOutInTenSteps)
{
    auto* n = Add<TOpacityNode>(Desk, "n");
    Set(n, {{"ALPHATIME", "1000"}, {"ONFADEOUTCOMPLETE", "hit('out')"}});
    n->CallMethod("FadeOut");
    EXPECT_FLOAT_EQ(n->Opacity, 1.0f);
    // With ALPHATIME 1000 each tick takes 100/1000 = 0.1 off the opacity. After the ninth tick it
    // is 0.1 and the node is still visible; the tenth brings it to 0 and hides it.
    for (int i = 1; i <= 10; ++i) {
        n->NodeTick(100);
        EXPECT_NEAR(n->Opacity, 1.0f - 0.1f * static_cast<float>(i), 1e-5) << i;
        EXPECT_EQ(n->Visible, i < 10) << i;
    }
    EXPECT_EQ(Calls(), V{"n:out"});
    EXPECT_EQ(n->OpacityType, TOpacityNode::OT_PARENT);
    // One tick past the end: the completion text must not run a second time.
    n->NodeTick(100);
    EXPECT_EQ(Calls(), V{"n:out"});
}

TEST_F(VisualTest, AFadeTheOtherWayContinuesFromWhereItWas)
{
    auto* n = Add<TOpacityNode>(Desk, "n");
    Set(n, {{"ALPHATIME", "1000"}, {"VISIBLE", "0"}, {"ONFADEINCOMPLETE", "hit('in')"},
            {"ONFADEOUTCOMPLETE", "hit('out')"}});
    n->FadeIn();
    EXPECT_TRUE(n->Visible);
    EXPECT_FLOAT_EQ(n->Opacity, 0.0f);
    for (int i = 0; i < 4; ++i) n->NodeTick(100);
    EXPECT_NEAR(n->Opacity, 0.4f, 1e-5);
    n->FadeOut();
    EXPECT_NEAR(n->Opacity, 0.4f, 1e-5);
    // The way back takes only the share already covered: 0.4 of 1000 ms is 400 ms, so four ticks
    // finish it, not ten.
    EXPECT_EQ(n->FadeRemaining, 400);
    for (int i = 0; i < 4; ++i) n->NodeTick(100);
    EXPECT_FALSE(n->Visible);
    // The fade-in that was turned round never reached its end, so its completion text is absent.
    EXPECT_EQ(Calls(), V{"n:out"});
}

TEST_F(VisualTest, ThePausesLastTickRunsFadeTime)
{
    auto* n = Add<TOpacityNode>(Desk, "n");
    Set(n, {{"ALPHATIME", "1000"}, {"ALPHAPAUSE", "500"}});
    n->FadeOut();
    // Four ticks use up 400 of the 500 ms pause, and the fade time stays untouched at 1000.
    for (int i = 1; i <= 4; ++i) {
        n->NodeTick(100);
        EXPECT_EQ(n->FadeRemaining, 1000) << i;
    }
    n->NodeTick(100);  // the pause reaches 0 and the fade runs
    EXPECT_EQ(n->AlphaPause, 0);
    EXPECT_EQ(n->FadeRemaining, 900);
    EXPECT_NEAR(n->Opacity, 0.9f, 1e-5);
    // 900 ms are left after the fifth tick, hence nine more.
    for (int i = 0; i < 9; ++i) n->NodeTick(100);
    EXPECT_FALSE(n->Visible);
    // The pause is used up: a second fade starts at once.
    n->FadeIn();
    n->NodeTick(100);
    EXPECT_NEAR(n->Opacity, 0.1f, 1e-5);
}

TEST_F(VisualTest, HidingDuringAFadeEndsIt)
{
    auto* n = Add<TOpacityNode>(Desk, "n");
    Set(n, {{"ALPHATIME", "1000"}, {"VISIBLE", "0"}, {"ONFADEINCOMPLETE", "hit('in')"}});
    n->FadeIn();
    n->NodeTick(100);
    n->SetProperty("VISIBLE", "0");
    // Hiding finishes the fade-in early: its completion text runs though only 100 of the 1000 ms
    // have passed, and the opacity goes to 0 instead of staying at 0.1.
    EXPECT_EQ(Calls(), V{"n:in"});
    EXPECT_FLOAT_EQ(n->Opacity, 0.0f);
    EXPECT_FALSE(n->Fading);
    // A node shown and not fading does not fade in.
    n->SetVisible(true);
    n->FadeIn();
    EXPECT_FALSE(n->Fading);
}

TEST_F(VisualTest, EffectiveOpacity)
{
    auto* outer = Add<TOpacityNode>(Desk, "outer");
    auto* inner = Add<TOpacityNode>(outer, "inner");
    outer->SetOpacity(0.25f);
    EXPECT_EQ(outer->OpacityType, TOpacityNode::OT_SELF);
    EXPECT_FLOAT_EQ(inner->GetEffectiveOpacity(), 0.25f);
    inner->SetOpacity(0.5f);
    // A node's own opacity replaces the parent's and is not multiplied with it: 0.5, not 0.5 *
    // 0.25 = 0.125.
    EXPECT_FLOAT_EQ(inner->GetEffectiveOpacity(), 0.5f);
    inner->SetOpacity(1.0f);  // back to the parent's
    EXPECT_FLOAT_EQ(inner->GetEffectiveOpacity(), 0.25f);
}

TEST_F(VisualTest, FlashTimeline)
{
    auto* n = Flasher();
    Set(n, {{"FLASHFREQUENCY", "500"}, {"FLASH", "1"}});
    EXPECT_EQ(Log, V{"on"});
    for (int t = 100; t <= 1500; t += 100) {
        n->NodeTick(100);
        // The mark is pushed after the tick, so a toggle made by the tick that reaches 500 ms
        // stands before "500" in the list.
        if (t % 500 == 0) Log.push_back(std::to_string(t));
    }
    EXPECT_EQ(Log, (V{"on", "on", "500", "off", "1000", "on", "1500"}));
    Log.clear();
    n->SetProperty("FLASH", "0");
    // Switching off by property reports the stop alone, with no "off" before it.
    EXPECT_EQ(Log, V{"stopped"});
    std::string v;
    n->GetProperty("FLASH", v);
    EXPECT_EQ(v, "0");
}

TEST_F(VisualTest, ATimedFlashStopsWithoutAPhaseChange)
{
    auto* n = Flasher();
    int stops = 0;
    n->OnFlashStop = [&](TFlashNode* sender) {
        EXPECT_EQ(sender, n);
        ++stops;
    };
    Set(n, {{"FLASHFREQUENCY", "500"}, {"FLASHTIME", "1000"}});
    n->StartTimedFlash();
    for (int i = 1; i <= 10; ++i) n->NodeTick(100);
    // on at the start, on at 500 ms; the tenth tick stops before its phase change.
    EXPECT_EQ(Log, (V{"on", "on", "stopped"}));
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(n->Flashing);
    // Without a flash time the flash has no end.
    Log.clear();
    n->FlashTime = 0;
    n->StartTimedFlash();
    for (int i = 0; i < 40; ++i) n->NodeTick(100);
    EXPECT_TRUE(n->Flashing);
}

TEST_F(VisualTest, FlashingTheVisibility)
{
    auto* n = Flasher();
    Set(n, {{"FLASHVISIBLE", "1"}, {"FLASHFREQUENCY", "200"}, {"FLASH", "1"}});
    EXPECT_FALSE(n->Visible);  // starts hidden
    std::string shown;
    for (int i = 0; i < 8; ++i) {
        n->NodeTick(100);
        shown += n->Visible ? "1" : "0";
    }
    // The phase changes every 200 ms, on each second tick: hidden at 100, shown at 200 and 300,
    // hidden at 400 and 500, and so on.
    EXPECT_EQ(shown, "01100110");
    // In this mode the flash switches Visible and leaves the toggles uncalled.
    EXPECT_TRUE(Log.empty());
}

TEST_F(VisualTest, RotationAndAngle)
{
    auto* n = Add<TTransformNode>(Desk, "n");
    EXPECT_NEAR(n->Angle, 3.14159265f, 1e-6);
    // Hundredths of a radian per second: 314 over ten ticks of 100 ms adds 3.14 to the starting
    // angle of pi.
    n->SetProperty("ROTATION", "314");
    for (int i = 0; i < 10; ++i) n->NodeTick(100);
    EXPECT_NEAR(n->Angle, 3.14159265f + 3.14f, 1e-4);
    // With Ticked off, a tick leaves the angle alone although the rotation is still set.
    n->Ticked = false;
    n->NodeTick(100);
    EXPECT_NEAR(n->Angle, 3.14159265f + 3.14f, 1e-4);
}

TEST_F(VisualTest, RectanglesAndTheHitTest)
{
    auto* win = Add<TRectNode>(Desk, "win");
    Set(win, {{"LEFT", "100"}, {"TOP", "50"}, {"WIDTH", "200"}, {"HEIGHT", "100"}});
    auto* keys = Add<THotKeyNode>(win, "keys");
    auto* under = Add<TRectNode>(keys, "under");
    Set(under, {{"LEFT", "5"}, {"TOP", "6"}, {"WIDTH", "10"}, {"HEIGHT", "10"}});
    auto* btn = Add<TRectNode>(win, "btn");
    Set(btn, {{"LEFT", "10"}, {"TOP", "10"}, {"WIDTH", "31"}, {"HEIGHT", "31"}});
    EXPECT_EQ(btn->GetAbsRect(), (TNodeRect{110, 60, 141, 91}));
    // A hot-key node between: it has no corner, so it counts as 0, 0.
    EXPECT_EQ(under->GetAbsRect(), (TNodeRect{5, 6, 15, 16}));
    btn->CenterAt(100, 100);
    // Centred in the parent's coordinates, with half the size rounded down: 100 - 31 / 2 = 100 -
    // 15 = 85.
    EXPECT_EQ(btn->Left, 85);
    EXPECT_EQ(btn->Top, 85);
    const struct {
        float X, Y;
        bool Over;
    } cases[] = {{185, 135, true}, {215, 135, true}, {216, 135, false}, {185, 166, false}, {184, 135, false}};
    // On screen the button now spans 185..216 by 135..166. The left and top edges belong to it,
    // the right and bottom do not: x 215 hits, 216 misses.
    for (const auto& c : cases) {
        ICursor().X = c.X;
        ICursor().Y = c.Y;
        EXPECT_EQ(btn->IsMouseOver(), c.Over) << c.X << "," << c.Y;
    }
    // The centred cursor image reports the screen centre.
    ICursor().ImageIndex = 1;
    // X and Y still hold 184 and 135 from the last case, but with image 1 they are not what is
    // reported.
    EXPECT_EQ(ICursor().GetX(), 511);
    EXPECT_EQ(ICursor().GetY(), 383);
    ICursor().ImageIndex = 0;
    ICursor().SetX(12);
    ICursor().SetY(13);
    EXPECT_EQ(ICursor().GetScreenPos().X, 12);
    EXPECT_EQ(ICursor().GetScreenPos().Y, 13);
}

TEST_F(VisualTest, AnObjectNodeGoesWithItsObject)
{
    auto* obj = new TEngineObject();
    auto* n = Add<TObjectNode>(Desk, "mark");
    auto* kid = Add<THotKeyNode>(n, "label");
    n->SetProperty("OBJPOINTER", std::to_string(obj->Handle()));
    EXPECT_EQ(n->BoundObject(), obj);
    // The same object twice is a fault.
    EXPECT_THROW(n->SetProperty("OBJPOINTER", "$" + obj->GetHex()), EShutdownRequested);
    EXPECT_TRUE(Reported("TObjectNode.SetProperty: Try to create double ActiveHelper by name mark"));
    // Emptied so that the check after Free sees only what the object's end reports.
    Reports().clear();
    obj->Free();
    EXPECT_EQ(n->Name, "deleted__deleted_mark");
    EXPECT_FALSE(n->Enabled);
    EXPECT_EQ(n->BoundObject(), nullptr);
    // The nodes are only queued for destruction here, so their fields can still be read; after
    // EndFrame neither pointer may be used.
    EXPECT_TRUE(n->InDestroyList());
    EXPECT_TRUE(kid->InDestroyList());
    EXPECT_TRUE(Reports().empty());
    EndFrame();
    EXPECT_EQ(Desk->ChildCount(), 0);
}

TEST_F(VisualTest, AMarkerBoundByNameGoesWhenItsGameObjectIsDeleted)
{
    CreateGlobalObjects();
    CreateGlobalLists();
    TBaseGameObject* ship = NewGameNode<TBaseGameObjectList>("ship1", GetRootList("obj"));
    auto* mark = Add<TObjectNode>(Desk, "mark");
    mark->BindByName("ship1");
    EXPECT_EQ(mark->BoundObject(), ship);
    ship->Delete();
    EXPECT_EQ(mark->Name, "deleted__deleted_mark");
    EXPECT_TRUE(mark->InDestroyList());
    EXPECT_EQ(mark->BoundObject(), nullptr);
    // An empty name unbinds; a missing one is the game tree's fault.
    auto* other = Add<TObjectNode>(Desk, "other");
    other->BindByName("");
    EXPECT_EQ(other->BoundObject(), nullptr);
    EXPECT_THROW(other->BindByName("nobody"), EShutdownRequested);
    EndFrame();
    FreeGlobalObjects();
    EndFrame();
}

TEST_F(VisualTest, ADeadOrUnknownHandleIsRefused)
{
    auto* gone = new TEngineObject();
    // Taken while the object lives, as it cannot be asked once freed.
    const std::string deadHandle = std::to_string(gone->Handle());
    gone->Free();
    auto* n = Add<TObjectNode>(Desk, "mark");
    for (const std::string& handle : {deadHandle, std::string("0"), std::string("$7FFFFFF0")}) {
        // Cleared each round, or the report of an earlier handle would satisfy the check for this
        // one.
        Reports().clear();
        EXPECT_THROW(n->SetProperty("OBJPOINTER", handle), EShutdownRequested) << handle;
        EXPECT_TRUE(Reported("TActiveHelper.SetProperty: ( iobj as IEngineObject) = nil")) << handle;
        EXPECT_EQ(n->BoundObject(), nullptr);
    }
    Reports().clear();
    // Text that is no number fails differently from a handle without an object: the report names
    // the node, the property and the value.
    EXPECT_THROW(n->SetProperty("OBJPOINTER", "abc"), EShutdownRequested);
    EXPECT_TRUE(Reported("TObjectNode.SetProperty fault: control - mark, property - OBJPOINTER, value - abc"));
}

TEST_F(VisualTest, ARebindUnlinksTheOldObjectAndAFreedNodeUnlinksItself)
{
    auto* first = new TEngineObject();
    auto* second = new TEngineObject();
    auto* n = Add<TObjectNode>(Desk, "mark");
    n->BindObject(first);
    n->BindObject(second);
    EXPECT_FALSE(first->IsSubscriber(n));
    EXPECT_TRUE(second->IsSubscriber(n));
    n->Release();
    EndFrame();
    // The node has left the object's subscribers by the time it is destroyed, so freeing the
    // object afterwards has no dead node to notify.
    EXPECT_TRUE(second->Subscribers().empty());
    first->Free();
    second->Free();
}

}  // namespace
