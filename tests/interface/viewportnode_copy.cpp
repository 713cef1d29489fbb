// Copies and the end of viewport nodes: a copy takes the pattern's ship mode
// and shows the same source; a node's destruction hides its viewport; a
// video node copied from a pattern takes its end text and loop decision.
#include <gtest/gtest.h>

#include "ViewportNodeKit.h"

namespace {

using vpnodekit::TViewportNodeTest;

class ViewportNodeCopy : public TViewportNodeTest {};

TEST_F(ViewportNodeCopy, ACopyTakesTheShipModeAndTheSource)
{
    auto* pattern = Node<TViewportNode>("pattern");
    pattern->SetProperty("VIEWPORT", "head");
    pattern->SetProperty("LOOP", "0");
    auto* copy = Node<TViewportNode>("copy");
    pattern->Assign(copy);
    EXPECT_EQ(copy->GetSource(), "head");
    EXPECT_EQ(copy->GetIndex(), pattern->GetIndex()) << "one viewport a name";
    EXPECT_FALSE(copy->ShipMode);
    EXPECT_TRUE(copy->Loop) << "the loop flag is not copied";
    // The ship mode alone (no source: no ship model needed).
    auto* ships = Node<TViewportNode>("ships");
    ships->ShipMode = true;
    auto* copy2 = Node<TViewportNode>("copy2");
    ships->Assign(copy2);
    EXPECT_TRUE(copy2->ShipMode);
    EXPECT_EQ(copy2->GetIndex(), -1);
}

TEST_F(ViewportNodeCopy, DestructionHidesTheViewport)
{
    auto* node = Node<TViewportNode>();
    node->SetProperty("VIEWPORT", "head");
    ASSERT_TRUE(Unit(0)->_Is(BRU_VISIBLE));
    node->Free();
    EXPECT_FALSE(Unit(0)->_Is(BRU_VISIBLE));
    EXPECT_EQ(List->Count(), 1);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// The list's unit gone behind the node's back (released, then cleaned up):
// the node's end reads nothing of it.
TEST_F(ViewportNodeCopy, DestructionAfterTheUnitIsGone)
{
    auto* node = Node<TVideoNode>();
    WriteClip();
    node->SetProperty("VIDEOCLIP", "head");
    List->ReleaseViewports(TViewPortList::ObjectSelf);
    Root->CleanUp();
    EODestroyManager().Process();
    ASSERT_EQ(Unit(0), nullptr);
    node->Free();
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(ViewportNodeCopy, AVideoCopyTakesTheEndTextAndTheLoopDecision)
{
    WriteClip();
    for (const char* callback : {"note('end')", "LOOP"}) {
        SCOPED_TRACE(callback);
        auto* pattern = Node<TVideoNode>("pattern");
        pattern->SetProperty("CALLBACK", callback);
        auto* copy = Node<TVideoNode>("copy");
        pattern->Assign(copy);
        EXPECT_EQ(copy->Looping, pattern->Looping);
        EXPECT_EQ(copy->GetEndText(), pattern->GetEndText());
        EXPECT_NE(copy->GetEndEvent(), pattern->GetEndEvent()) << "each node its own event";
    }
    auto* pattern = Node<TVideoNode>("clip");
    pattern->SetProperty("VIDEOCLIP", "head");
    auto* copy = Node<TVideoNode>("clipcopy");
    pattern->Assign(copy);
    ASSERT_NE(Figure(0)->GetVideo(), nullptr);
    EXPECT_EQ(Figure(0)->GetVideo()->GetEndEventHandle(), copy->GetEndEvent()->Handle())
        << "the copy showed the clip last";
}

}  // namespace
