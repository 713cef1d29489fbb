// The viewport node's source: the same name twice does nothing, an empty one
// hides the viewport, the kind follows the key, and the drawn node moves its
// viewport to its absolute rectangle in screen pixels at any screen size.
#include <gtest/gtest.h>

#include "ViewportNodeKit.h"

namespace {

using vpnodekit::TViewportNodeTest;

class ViewportNodeSource : public TViewportNodeTest {};

TEST_F(ViewportNodeSource, SameSourceTwiceDoesNothing)
{
    auto* node = Node<TViewportNode>();
    node->SetProperty("VIEWPORT", "head");
    ASSERT_EQ(node->GetIndex(), 0);
    ASSERT_EQ(List->Count(), 1);
    ASSERT_TRUE(Unit(0)->_Is(BRU_VISIBLE));
    List->HideViewPort(0);
    node->SetProperty("VIEWPORT", "head");
    EXPECT_EQ(List->Count(), 1);
    EXPECT_EQ(node->GetIndex(), 0);
    EXPECT_FALSE(Unit(0)->_Is(BRU_VISIBLE)) << "not shown again: nothing happened";
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(ViewportNodeSource, EmptySourceHides)
{
    auto* node = Node<TViewportNode>();
    node->SetProperty("VIEWPORT", "head");
    ASSERT_TRUE(Unit(0)->_Is(BRU_VISIBLE));
    node->SetProperty("VIEWPORT", "");
    EXPECT_EQ(node->GetIndex(), -1);
    EXPECT_EQ(node->GetSource(), "");
    EXPECT_FALSE(Unit(0)->_Is(BRU_VISIBLE));
    EXPECT_FALSE(Figure(0)->_Is(BRU_VISIBLE)) << "with its subtree";
    EXPECT_EQ(List->Count(), 1) << "the list keeps the slot";
    // Shown again by name: the same slot.
    node->SetProperty("VIEWPORT", "head");
    EXPECT_EQ(node->GetIndex(), 0);
    EXPECT_TRUE(Unit(0)->_Is(BRU_VISIBLE));
}

// A new source hides the viewport the node held before.
TEST_F(ViewportNodeSource, ANewSourceHidesTheOldOne)
{
    Lua.RunCommand("mesh[\"other\"] = { path = " + LuaQuote(Dir) + ", name = \"other\", adsubobjects = {} }");
    Save("other.cm", figurekit::HeadFile());
    Save("other.cma", figurekit::AnimFile({}));
    auto* node = Node<TViewportNode>();
    node->SetProperty("VIEWPORT", "head");
    node->SetProperty("VIEWPORT", "other");
    EXPECT_EQ(node->GetIndex(), 1);
    EXPECT_FALSE(Unit(0)->_Is(BRU_VISIBLE));
    EXPECT_TRUE(Unit(1)->_Is(BRU_VISIBLE));
}

TEST_F(ViewportNodeSource, KeysSetTheKindAndTheLoop)
{
    auto* node = Node<TViewportNode>();
    EXPECT_TRUE(node->Loop);
    EXPECT_FALSE(node->ShipMode);
    for (const auto& [value, loop] : {std::pair{"0", false}, {"1", true}, {"yes", false}, {"1", true}}) {
        node->SetProperty("loop", value);
        EXPECT_EQ(node->Loop, loop) << value;
    }
    node->SetProperty("VIEWPORTSHIP", "");
    EXPECT_TRUE(node->ShipMode);
    node->SetProperty("VIEWPORT", "");
    EXPECT_FALSE(node->ShipMode);
    // A hidden node's viewport is made hidden.
    node->Visible = false;
    node->SetProperty("VIEWPORT", "head");
    EXPECT_FALSE(Unit(0)->_Is(BRU_VISIBLE));
}

struct TScaleCase {
    float Sx, Sy;  // ScreenScaleX, ScreenScaleY
    uint32_t X, Y, W, H;
};

// The node at (100, 50) 200 x 150 inside a parent at (10, 20): its
// absolute rectangle (110, 70) .. (310, 220) lands on the screen's pixels
// once, at 1024 x 768 and doubled at 2048 x 1536.
TEST_F(ViewportNodeSource, TheDrawnNodeGivesItsAbsoluteRectangle)
{
    const TScaleCase cases[] = {{1, 1, 110, 70, 200, 150}, {2, 2, 220, 140, 400, 300}, {1.25f, 1.25f, 138, 88, 250, 188}};
    for (const TScaleCase& c : cases) {
        SCOPED_TRACE(c.Sx);
        auto* parent = Node<TViewportNode>("frame");
        parent->SetProperty("LEFT", "10");
        parent->SetProperty("TOP", "20");
        auto* node = Node<TViewportNode>();
        node->Parent = parent;
        parent->AddChild(node, false);
        for (const auto& [k, v] : {std::pair{"LEFT", "100"}, {"TOP", "50"}, {"WIDTH", "200"}, {"HEIGHT", "150"}})
            node->SetProperty(k, v);
        ScreenScaleX = c.Sx;
        ScreenScaleY = c.Sy;
        node->SetProperty("VIEWPORT", "head");
        node->Render();
        const TD3DViewport9 r = Pixels(node->GetIndex());
        EXPECT_EQ(r.X, c.X);
        EXPECT_EQ(r.Y, c.Y);
        EXPECT_EQ(r.Width, c.W);
        EXPECT_EQ(r.Height, c.H);
        node->SetProperty("VIEWPORT", "");
        parent->RemoveChild(node);
        node->Parent = nullptr;
    }
}

// Drawn at an opacity of 0.99 or less, the viewport stays where it was.
TEST_F(ViewportNodeSource, AFadingNodeLeavesItsViewport)
{
    auto* node = Node<TViewportNode>();
    node->SetProperty("WIDTH", "50");
    node->SetProperty("HEIGHT", "40");
    node->SetProperty("VIEWPORT", "head");
    List->SetViewPortRect(0, {1, 2, 3, 4});
    for (const auto& [left, opacity] : {std::pair{"300", 0.99f}, {"400", 0.5f}}) {
        node->SetProperty("LEFT", left);
        node->SetOpacity(opacity);
        node->Render();
        EXPECT_EQ(Pixels(0).X, 1u) << opacity;
    }
    node->SetOpacity(1);
    node->Render();
    EXPECT_EQ(Pixels(0).X, 400u);
}

// A node at size 0 (or smaller than a pixel) has nothing to draw in: the
// device would refuse the empty viewport, which would end the program.
TEST_F(ViewportNodeSource, ANodeOfNoSizeDrawsNothing)
{
    auto* node = Node<TViewportNode>();
    node->SetProperty("VIEWPORT", "head");
    Log->Clear();
    node->Render();
    ScreenScaleX = ScreenScaleY = 0.25f;
    node->SetProperty("WIDTH", "1");
    node->SetProperty("HEIGHT", "1");
    node->Render();
    EXPECT_EQ(CountPrefix("SetViewport"), 0u);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

}  // namespace
