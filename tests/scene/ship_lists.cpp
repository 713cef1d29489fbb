// The root's ship lists: ships made by the root, per-mask caches of its
// tree, finds by string id, the live-ship check, and what a freed unit or a
// new frame does to them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/BRUTestKit.h"
#include "render/RE_Counters.h"
#include "render/RE_TEngine.h"
#include "render/RootTestKit.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_PhysicOps.h"
#include "scene/RE_Ship.h"
#include "scene/ShipTestKit.h"

using namespace shiptest;

namespace {

// Flag word 1 bit that wings and cannons carry.
constexpr uint64_t BRU_WINGLIKE = 0x40000;

class ShipLists : public TShipTest {
protected:
    void SetUp() override
    {
        TShipTest::SetUp();
        Scope = std::make_unique<roottest::TRootScope>();
        Root = Scope->Root;
        Ops = Root->GetShipsOps();
        ASSERT_NE(Ops, nullptr);
    }
    void TearDown() override
    {
        Scope.reset();
        TEngine = nullptr;
        TShipTest::TearDown();
    }
    // A plain unit under parent with flags and a string id.
    TBaseRenderUnit* Unit(TBaseRenderUnit* parent, uint64_t flags, const std::string& strID = "")
    {
        auto* u = brutest::Make<TBaseRenderUnit>(parent);
        u->_Set(flags);
        u->SetStrID(strID);
        return u;
    }
    static bool Has(const std::vector<TBaseRenderUnit*>& list, const TBaseRenderUnit* u)
    {
        return std::find(list.begin(), list.end(), u) != list.end();
    }
    std::unique_ptr<roottest::TRootScope> Scope;
    TEngineClass* Root = nullptr;
    IShipsOps* Ops = nullptr;
};

TEST_F(ShipLists, TheRootMakesShipsUnderItselfAndKeepsThem)
{
    TBaseRenderUnit* ship = Root->CreateShipBRU("hc", "hawk");
    ASSERT_NE(dynamic_cast<ShipClass*>(ship), nullptr);
    EXPECT_EQ(ship->GetParent(), Root);
    EXPECT_EQ(ship->GetName(), "hawk");
    TBaseRenderUnit* nose = nullptr;
    EXPECT_TRUE(ship->GetHelper("nose", nose)) << "built from the model";
    EXPECT_EQ(Root->ChildsBRU.back(), ship);
    EXPECT_TRUE(ship->_Is(BRU_SHIP));
    ASSERT_EQ(Ops->GetCreatedShips().size(), 1u);
    EXPECT_EQ(Ops->GetCreatedShips()[0], ship);
    // The root's game operations answer the same operations every time.
    EXPECT_EQ(Root->GetShipsOps(), Ops);
}

TEST_F(ShipLists, AFreedShipLeavesEveryList)
{
    TBaseRenderUnit* a = Root->CreateShipBRU("hc", "a");
    TBaseRenderUnit* b = Root->CreateShipBRU("hc", "b");
    EXPECT_EQ(Ops->GetCachedShipsList(BRU_SHIP).size(), 2u);
    EXPECT_EQ(Ops->GetCachedShipsList(BRU_SHIPLIKE).size(), 2u);
    a->ReleaseSelf();
    brutest::DrawnFrame(Root);
    for (uint64_t mask : {BRU_SHIP, BRU_SHIPLIKE}) {
        const auto& list = Ops->GetCachedShipsList(mask);
        ASSERT_EQ(list.size(), 1u) << mask;
        EXPECT_EQ(list[0], b);
    }
    ASSERT_EQ(Ops->GetCreatedShips().size(), 1u);
    EXPECT_EQ(Ops->GetCreatedShips()[0], b);
}

TEST_F(ShipLists, EachMaskGetsItsOwnUnits)
{
    TBaseRenderUnit* carrier = Unit(Root, BRU_SHIP, "carrier");
    TBaseRenderUnit* wing = Unit(carrier, BRU_WINGLIKE, "wing");
    TBaseRenderUnit* turret = Unit(carrier, BRU_TURRET, "turret");
    TBaseRenderUnit* other = Unit(Root, BRU_SHIP, "other");
    // Both orders of asking: the first mask asked must not decide the
    // second one's list.
    for (bool shipsFirst : {true, false}) {
        SCOPED_TRACE(shipsFirst ? "ships first" : "ship-like first");
        Ops->ClearShipsCache();
        std::vector<TBaseRenderUnit*> ships, all;
        if (shipsFirst) {
            ships = Ops->GetCachedShipsList(BRU_SHIP);
            all = Ops->GetCachedShipsList(BRU_SHIPLIKE);
        }
        else {
            all = Ops->GetCachedShipsList(BRU_SHIPLIKE);
            ships = Ops->GetCachedShipsList(BRU_SHIP);
        }
        EXPECT_EQ(ships, (std::vector<TBaseRenderUnit*>{carrier, other}));
        EXPECT_EQ(all, (std::vector<TBaseRenderUnit*>{carrier, wing, turret, other}));
    }
    // Physics sees the other ships only: never the carrier's wing.
    IPhysicOps* phys = carrier->GetPhysicOps();
    IOwnerBRU* owner = nullptr;
    phys->GetOwnerBRU(owner);
    std::vector<TBaseRenderUnit*> list{wing};
    EXPECT_EQ(owner->GetBRUList(&list), 1);
    EXPECT_EQ(list, (std::vector<TBaseRenderUnit*>{other}));
}

TEST_F(ShipLists, OwnListsAreFreshAndSkipDiscardedUnits)
{
    TBaseRenderUnit* a = Unit(Root, BRU_SHIP, "a");
    std::vector<TBaseRenderUnit*> cached = Ops->GetCachedShipsList(BRU_SHIP);
    TBaseRenderUnit* b = Unit(Root, BRU_SHIP, "b");
    TBaseRenderUnit* gone = Unit(Root, BRU_SHIP | BRU_UNDEFINED, "gone");
    std::vector<TBaseRenderUnit*> own;
    Ops->GetShipsList(own, BRU_SHIP);
    EXPECT_EQ(own, (std::vector<TBaseRenderUnit*>{a, b}));
    EXPECT_FALSE(Has(own, gone));
    // The cache is the frame's: the new ship joins it after a clear.
    EXPECT_EQ(Ops->GetCachedShipsList(BRU_SHIP), cached);
    Ops->ClearShipsCache();
    EXPECT_EQ(Ops->GetCachedShipsList(BRU_SHIP), own);
}

TEST_F(ShipLists, TheRootClearsTheCacheEachFrame)
{
    Unit(Root, BRU_SHIP, "a");
    EXPECT_EQ(Ops->GetCachedShipsList(BRU_SHIP).size(), 1u);
    Unit(Root, BRU_SHIP, "b");
    EXPECT_EQ(Ops->GetCachedShipsList(BRU_SHIP).size(), 1u);
    auto* cache = dynamic_cast<IShipsCache*>(Root->FindGameOps());
    ASSERT_NE(cache, nullptr);
    Root->RenderBefore();
    EXPECT_EQ(Ops->GetCachedShipsList(BRU_SHIP).size(), 2u);
}

// The stamp of a cached list stays while the list holds the same units and
// is never given again: a frame's clear, a freed ship and each mask's own
// list have stamps of their own.
TEST_F(ShipLists, ACachedListKeepsItsStampWhileItHoldsTheSameUnits)
{
    EXPECT_EQ(Ops->CachedShipsListStamp(BRU_SHIP), 0u) << "never asked for";
    TBaseRenderUnit* a = Root->CreateShipBRU("hc", "a");
    Root->CreateShipBRU("hc", "b");
    std::vector<uint64_t> seen;
    auto stamp = [&](uint64_t mask) {
        Ops->GetCachedShipsList(mask);
        const uint64_t s = Ops->CachedShipsListStamp(mask);
        EXPECT_NE(s, 0u);
        return s;
    };
    const uint64_t first = stamp(BRU_SHIP);
    EXPECT_EQ(stamp(BRU_SHIP), first) << "the same list";
    seen.push_back(first);
    seen.push_back(stamp(BRU_SHIPLIKE));
    Root->RenderBefore();
    EXPECT_EQ(Ops->CachedShipsListStamp(BRU_SHIP), 0u) << "cleared, not yet built again";
    seen.push_back(stamp(BRU_SHIP));
    a->ReleaseSelf();
    brutest::DrawnFrame(Root);
    seen.push_back(stamp(BRU_SHIP));
    EXPECT_EQ(Ops->GetCachedShipsList(BRU_SHIP).size(), 1u);
    std::vector<uint64_t> sorted = seen;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "no stamp given twice";
}

TEST_F(ShipLists, AFrameThatDrawsNoSceneStillStartsTheCacheAgain)
{
    Unit(Root, BRU_SHIP, "a");
    EXPECT_EQ(Ops->GetCachedShipsList(BRU_SHIP).size(), 1u);
    EXPECT_EQ(Ops->GetCachedShipsList(BRU_SHIPLIKE).size(), 1u);
    TBaseRenderUnit* b = Unit(Root, BRU_SHIP, "b");
    EXPECT_EQ(Ops->GetCachedShipsList(BRU_SHIP).size(), 1u) << "the frame's cache";
    // The scene switched off: the frame ends without the root's clear.
    RenderFrameCounter->IncFrame();
    for (uint64_t mask : {BRU_SHIP, BRU_SHIPLIKE}) {
        const auto& list = Ops->GetCachedShipsList(mask);
        ASSERT_EQ(list.size(), 2u) << mask;
        EXPECT_EQ(list[1], b);
    }
    TBaseRenderUnit* found = nullptr;
    EXPECT_TRUE(Ops->FindBRUByName("B", found)) << "the case-blind pass sees it too";
    EXPECT_EQ(found, b);
}

TEST_F(ShipLists, ClearingWithoutShipOperationsMakesNone)
{
    auto* unit = Unit(Root, 0);
    auto* game = dynamic_cast<GameOpsClass*>(unit->GetGameOps());
    ASSERT_NE(game, nullptr);
    const size_t before = LiveObjectCount();
    game->ClearShipsCache();
    EXPECT_EQ(LiveObjectCount(), before);
}

TEST_F(ShipLists, FindsByStringID)
{
    TBaseRenderUnit* kilo = Unit(Root, BRU_SHIP, "Kilo_07");
    TBaseRenderUnit* turret = Unit(kilo, BRU_TURRET, "kilo_07_turret");
    Ops->GetCachedShipsList(BRU_SHIPLIKE);
    TBaseRenderUnit* zulu = Unit(Root, BRU_SHIP, "Zulu");
    struct Case {
        const char* what;
        bool partOfName;
        std::string text;
        TBaseRenderUnit* found;
    };
    // In this order: a miss rebuilds the cache, which then holds "Zulu".
    const Case cases[] = {
        {"cached, other letter case", false, "kilo_07", kilo},
        {"cached, exact", false, "Kilo_07", kilo},
        {"made after the cache, other letter case", false, "zulu", nullptr},
        {"made after the cache, exact", false, "Zulu", zulu},
        {"unknown", false, "yankee", nullptr},
        {"a part, case kept", true, "lo_0", kilo},
        {"a part, other case", true, "LO_0", nullptr},
        {"a part of the turret only", true, "_turret", turret},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBaseRenderUnit* unit = reinterpret_cast<TBaseRenderUnit*>(1);
        const bool found =
            c.partOfName ? Ops->FindBRUByPartOfName(c.text, unit) : Ops->FindBRUByName(c.text, unit);
        EXPECT_EQ(found, c.found != nullptr);
        EXPECT_EQ(unit, c.found);
    }
    // The root forwards its finds.
    TBaseRenderUnit* unit = nullptr;
    EXPECT_TRUE(Root->FindBRUByName("KILO_07", unit));
    EXPECT_EQ(unit, kilo);
}

TEST_F(ShipLists, LiveShipCheck)
{
    TBaseRenderUnit* live = Unit(Root, BRU_SHIP, "live");
    TBaseRenderUnit* released = Unit(Root, BRU_SHIP, "released");
    TBaseRenderUnit* freed = Unit(Root, BRU_SHIP, "freed");
    TBaseRenderUnit* plain = Unit(Root, 0, "plain");
    Ops->GetCachedShipsList(BRU_SHIPLIKE);

    TBaseRenderUnit* u = live;
    EXPECT_TRUE(Root->FindShipBRU(u));
    EXPECT_EQ(u, live);
    u = plain;
    EXPECT_FALSE(Root->FindShipBRU(u));
    EXPECT_EQ(u, nullptr);

    released->ReleaseSelf();
    u = released;
    EXPECT_FALSE(Root->FindShipBRU(u)) << "released this frame";
    EXPECT_EQ(u, nullptr);

    // A freed ship's handle stays no ship, even with a new ship made since
    // (whatever address it got).
    const uint32_t freedId = freed->Handle();
    freed->ReleaseSelf();
    brutest::DrawnFrame(Root);
    TBaseRenderUnit* successor = Unit(Root, BRU_SHIP, "freed");
    Ops->ClearShipsCache();
    EXPECT_FALSE(Root->FindShipBRUByHandle(freedId, u));
    EXPECT_EQ(u, nullptr);
    EXPECT_TRUE(Root->FindShipBRUByHandle(successor->Handle(), u));
    EXPECT_EQ(u, successor);
    // A ship made after the cache is found through the rebuild.
    TBaseRenderUnit* late = Unit(Root, BRU_SHIP, "late");
    u = late;
    EXPECT_TRUE(Root->FindShipBRU(u));
    EXPECT_EQ(u, late);
}

TEST_F(ShipLists, LiveShipCheckOfNothingIsFatal)
{
    TBaseRenderUnit* u = nullptr;
    EXPECT_THROW(Ops->FindShipBRU(u), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("ShipsOpsClass.FindShipBRU: _shipBRU=nil"));
    // The handle form: handle 0 is simply no ship.
    EXPECT_FALSE(Ops->FindShipBRUByHandle(0, u));
}

TEST_F(ShipLists, FreedOperationsLetGoOfTheirUnits)
{
    TBaseRenderUnit* a = Root->CreateShipBRU("hc", "a");
    Ops->GetCachedShipsList(BRU_SHIPLIKE);
    TEngineObject* opsObject = nullptr;
    Root->GetGameOps()->GetShipsOps(opsObject);
    ASSERT_TRUE(a->IsSubscriber(opsObject));
    opsObject->Free();
    EXPECT_FALSE(a->IsSubscriber(opsObject));
    // Made anew on the next request, knowing nothing of the old ships.
    IShipsOps* again = Root->GetShipsOps();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->GetCreatedShips().empty());
    a->ReleaseSelf();
    brutest::DrawnFrame(Root);
}

}  // namespace
