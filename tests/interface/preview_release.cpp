// A released ship viewport takes its scene and ship with it: before the
// scene was torn down with its preview root, both stayed alive, out of
// every list, for the rest of the run.
#include <gtest/gtest.h>

#include <optional>

#include "interface/IE_ViewPortList.h"
#include "render/RE_Counters.h"
#include "render/RE_MultiroleBRU.h"
#include "render/RE_Updater.h"
#include "render/RootTestKit.h"
#include "scene/RE_Ship.h"
#include "scene/ShipTestKit.h"

namespace {

class PreviewRelease : public shiptest::TShipTest {
protected:
    void SetUp() override
    {
        TShipTest::SetUp();
        Scope.emplace();
        Root = Scope->Root;
        List.emplace();
    }
    void TearDown() override
    {
        List.reset();
        Scope.reset();
        TShipTest::TearDown();
    }
    void Clean()
    {
        Root->CleanUp();
        EODestroyManager().Process();
    }
    std::optional<roottest::TRootScope> Scope;
    TEngineClass* Root = nullptr;
    std::optional<TViewPortList> List;
};

// Kinds 0, 1 and 2 leave a ship viewport be (it has no "vpSelf_" or
// "vpExt_" child); its own release frees all of it, scene and ship too.
TEST_F(PreviewRelease, AShipViewportGoesWhole)
{
    // The first build leaves the model's cached templates behind.
    List->UnitAt(List->SetViewPort("hc", {0, 0, 100, 100}, true, TViewPortList::KindShip, 0, true))->ReleaseSelf();
    Clean();
    const int32_t before = LiveBRUCount;
    const int32_t slot = List->SetViewPort("hc", {0, 0, 100, 100}, true, TViewPortList::KindShip, 0, true);
    MultiroleBRUClass* unit = List->UnitAt(slot);
    ASSERT_NE(unit, nullptr);
    TBaseRenderUnit* scene = unit->FindChildBRU("scene");
    ASSERT_NE(scene, nullptr);
    const uint32_t sceneId = scene->Handle();
    Clean();
    const int32_t built = LiveBRUCount;
    ASSERT_GT(built, before);
    for (int32_t kind : {0, 1, 2}) {
        List->ReleaseViewports(kind);
        Clean();
        EXPECT_EQ(LiveBRUCount, built) << kind;
        EXPECT_NE(List->UnitAt(slot), nullptr) << kind;
    }
    unit->ReleaseSelf();
    Clean();
    EXPECT_EQ(List->UnitAt(slot), nullptr);
    EXPECT_EQ(FindObjectByHandle(sceneId), nullptr);
    EXPECT_EQ(LiveBRUCount, before) << "the scene and the ship are freed with the viewport";
    int32_t steps = 0;
    IUpdaterTicks->Tick(steps, 16);
    EXPECT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
}

}  // namespace
