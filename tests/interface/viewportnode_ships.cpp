// A viewport node in ship mode holds one slot of the preview list however
// often its ship changes: the renamed ship viewports are never found by
// name again, so without that every change of target added a unit, a
// camera and a root viewport record for the rest of the run.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/CoreServices.h"
#include "interface/IE_ViewPortList.h"
#include "interface/IE_ViewportNode.h"
#include "render/RE_Components.h"
#include "render/RE_Counters.h"
#include "render/RE_MultiroleBRU.h"
#include "render/RE_SceneLinks.h"
#include "render/RootTestKit.h"
#include "scene/RE_Ship.h"
#include "scene/ShipTestKit.h"

namespace {

class ViewportNodeShips : public shiptest::TShipTest {
protected:
    void SetUp() override
    {
        TShipTest::SetUp();
        M.RunCommand("mesh.hd = {}");
        Table.Add("hd", "hc_hull", Dir);
        Scope.emplace();
        Root = Scope->Root;
        List.emplace();
        SavedList_ = ViewPortList;
        ViewPortList = &*List;
        SavedX_ = ScreenScaleX;
        SavedY_ = ScreenScaleY;
        ScreenScaleX = ScreenScaleY = 1.0f;
    }
    void TearDown() override
    {
        for (uint32_t id : Nodes_)
            if (TEngineObject* n = FindObjectByHandle(id)) n->Free();
        ViewPortList = SavedList_;
        List.reset();
        Scope.reset();
        ScreenScaleX = SavedX_;
        ScreenScaleY = SavedY_;
        TShipTest::TearDown();
    }
    TViewportNode* ShipNode()
    {
        auto* n = new TViewportNode();
        n->Name = "TargetViewport";
        n->ShipMode = true;
        Nodes_.push_back(n->Handle());
        return n;
    }
    void Clean()
    {
        Root->CleanUp();
        EODestroyManager().Process();
    }
    // The live ships under slot's "scene".
    int Ships(int32_t slot) const
    {
        MultiroleBRUClass* unit = List->UnitAt(slot);
        TBaseRenderUnit* scene = unit ? unit->FindChildBRU("scene") : nullptr;
        int n = 0;
        if (scene)
            for (TBaseRenderUnit* c : scene->ChildsBRU)
                if (dynamic_cast<ShipClass*>(c) && !c->_Is(BRU_DEAD)) ++n;
        return n;
    }
    int Lights(int32_t slot) const
    {
        TBaseRenderUnit* scene = List->UnitAt(slot)->FindChildBRU("scene");
        auto* lights = dynamic_cast<ILightList*>(scene->GetLights());
        return lights ? lights->GetLightCount() : -1;
    }

    std::optional<roottest::TRootScope> Scope;
    TEngineClass* Root = nullptr;
    std::optional<TViewPortList> List;

private:
    std::vector<uint32_t> Nodes_;
    TViewPortList* SavedList_ = nullptr;
    float SavedX_ = 1, SavedY_ = 1;
};

// Two targets in turn, now and then none, fifty times: one slot, one ship
// in two lights, and as many live units after the last change as after the
// second.
TEST_F(ViewportNodeShips, CyclingTargetsKeepsOneSlot)
{
    TViewportNode* node = ShipNode();
    int32_t unitsAfterSecond = -1;
    for (int i = 0; i < 50; ++i) {
        node->SetSource(i % 2 ? "hd" : "hc");
        if (i % 7 == 3) node->SetSource("");
        Clean();
        if (i == 1) unitsAfterSecond = LiveBRUCount;
    }
    EXPECT_EQ(List->Count(), 1);
    EXPECT_EQ(LiveBRUCount, unitsAfterSecond);
    EXPECT_EQ(node->GetIndex(), 0);
    MultiroleBRUClass* unit = List->UnitAt(0);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->GetName(), "vpch_hd") << "still renamed after its ship";
    EXPECT_TRUE(unit->_Is(BRU_VISIBLE));
    EXPECT_EQ(Ships(0), 1);
    EXPECT_EQ(Lights(0), 2);
    EXPECT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
}

// The list itself keeps the renamed viewport: a ship asked for twice by
// name is two viewports; a node's copy makes a slot of its own.
TEST_F(ViewportNodeShips, TheListStillAddsARenamedShipAndCopiesTakeTheirOwnSlot)
{
    EXPECT_EQ(List->SetViewPort("hc", {}, true, TViewPortList::KindShip, 0, true), 0);
    EXPECT_EQ(List->SetViewPort("hc", {}, true, TViewPortList::KindShip, 0, true), 1);
    TViewportNode* node = ShipNode();
    node->SetSource("hc");
    EXPECT_EQ(node->GetIndex(), 2);
    TViewportNode* copy = ShipNode();
    node->Assign(copy);
    EXPECT_EQ(copy->GetIndex(), 3);
    node->SetSource("hd");
    copy->SetSource("hd");
    EXPECT_EQ(node->GetIndex(), 2);
    EXPECT_EQ(copy->GetIndex(), 3);
    EXPECT_EQ(List->Count(), 4);
}

// A slot that lost its unit (released by the list) is not built into: the
// node gets a new one.
TEST_F(ViewportNodeShips, AReleasedSlotIsNotReused)
{
    TViewportNode* node = ShipNode();
    node->SetSource("hc");
    List->UnitAt(0)->ReleaseSelf();
    Clean();
    node->SetSource("hd");
    EXPECT_EQ(node->GetIndex(), 1);
    EXPECT_EQ(Ships(1), 1);
}

}  // namespace
