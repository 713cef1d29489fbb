// Game operations: the parent ship, turret slots, the shield-hit interval on
// a test clock, the model's file name, copies and what is freed with them.
#include <gtest/gtest.h>

#include <string>

#include "render/BRUTestKit.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_Ship.h"
#include "scene/RE_Turret.h"
#include "scene/ShipTestKit.h"

using namespace shiptest;

namespace {

// The clock's reading in ticks. It is global and the fixture does not reset it, so a test that
// depends on the time must set it first.
int64_t ClockMs = 0;
int64_t TestCounter()
{
    return ClockMs;
}
int64_t TestFrequency()
{
    // A thousand ticks a second makes one step of ClockMs one millisecond.
    return 1000;
}

// Runs each test on the millisecond clock above and owns the units made through Root, which
// TearDown frees as whole trees.
class GameOps : public TShipTest {
protected:
    void SetUp() override
    {
        TShipTest::SetUp();
        // The clock is shared by the whole program, so the real one is kept and put back in
        // TearDown; otherwise later tests would run on a clock that stands still.
        Saved = GameOpsClock();
        GameOpsClock() = {&TestCounter, &TestFrequency};
    }
    void TearDown() override
    {
        for (TBaseRenderUnit* r : Roots) brutest::FreeTree(r);
        GameOpsClock() = Saved;
        TShipTest::TearDown();
    }
    template <class T>
    T* Root(uint64_t flags = 0)
    {
        auto* u = static_cast<T*>(T::Class().Init(nullptr));
        u->_Set(flags);
        // TearDown frees what is listed here together with its children, so only top units belong
        // in Roots.
        Roots.push_back(u);
        return u;
    }
    std::vector<TBaseRenderUnit*> Roots;
    TGameOpsClock Saved;
};

// The search starts above the unit and takes the nearest ship there, so gun answers wing and not
// top, and wing answers top and not itself. Only when no ancestor is a ship does a ship answer
// itself, as lone does.
TEST_F(GameOps, AnAncestorShipWinsOverTheUnit)
{
    auto* top = Root<TBaseRenderUnit>(BRU_SHIP);
    auto* wing = brutest::Make<TBaseRenderUnit>(top, "wing");
    wing->_Set(BRU_SHIP);
    auto* gun = brutest::Make<TBaseRenderUnit>(wing, "gun");
    auto* lone = Root<TBaseRenderUnit>(BRU_SHIP);
    auto* plain = Root<TBaseRenderUnit>();
    struct Case {
        const char* what;
        TBaseRenderUnit* unit;
        bool found;
        TBaseRenderUnit* ship;
    };
    const Case cases[] = {
        {"ship under a ship", wing, true, top},
        {"part of a ship under a ship", gun, true, wing},
        {"a ship alone", lone, true, lone},
        {"no ship anywhere", plain, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from a pointer that is neither null nor a unit shows that a failed search
        // writes null and does not just leave the argument alone.
        TBaseRenderUnit* ship = reinterpret_cast<TBaseRenderUnit*>(1);
        EXPECT_EQ(c.unit->GetGameOps()->GetParentShip(ship), c.found);
        EXPECT_EQ(ship, c.ship);
    }
}

TEST_F(GameOps, HitIntervalShowsOneHitAQuarterSecond)
{
    auto* ship = Root<ShipClass>();
    IGameInterface* ops = ship->GetGameOps();
    // The interval counts from the last hit shown, not from the last one asked about. 100 and 500
    // come 100 ms and 200 ms after a shown hit and are refused; 560 comes 260 ms after the one at
    // 300 and passes, although only 60 ms have gone by since the refusal at 500.
    const std::pair<int64_t, bool> steps[] = {{0, true}, {100, false}, {300, true}, {500, false}, {560, true}};
    for (auto [ms, expected] : steps) {
        ClockMs = ms;
        EXPECT_EQ(ops->CheckHitInterval(), expected) << ms << " ms";
    }
}

TEST_F(GameOps, SlotsAtCMObjects)
{
    auto* ship = Root<ShipClass>();
    TCMTreeRef tree = CMTreeManager().GetCMTree(Dir + "/hc_hull.cm");
    TBaseRenderUnit* slot = nullptr;
    ASSERT_TRUE(ship->GetGameOps()->AttachSlot2(tree, "SLOT01", slot));
    ASSERT_NE(dynamic_cast<TurretSlotClass*>(slot), nullptr);
    EXPECT_EQ(slot->GetParent(), ship);
    EXPECT_EQ(ship->ChildsBRU.back(), slot);
    // The name carries the handle in hex, so two slots at the same object still differ; the bare
    // object name is kept in the string id.
    EXPECT_EQ(slot->GetName(), "SLOT01slot_" + slot->GetHex());
    EXPECT_EQ(slot->GetStrID(), "SLOT01");
    EXPECT_FLOAT_EQ(slot->GetBaseMatrix()._41, 5);

    // Both spellings are found in the same file, and the string id keeps the one the caller
    // passed.
    ASSERT_TRUE(ship->GetGameOps()->AttachSlot(Dir + "/hc_hull.cm", "slot01", slot));
    EXPECT_EQ(slot->GetStrID(), "slot01");

    // The fatal texts quote the ship's name, so it is fixed here to let whole messages be
    // compared.
    ship->SetName("s1");
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string message;
    };
    IGameInterface* ops = ship->GetGameOps();
    const Case cases[] = {
        {"empty path", [&] { ops->AttachSlot("", "slot01", slot); },
         "GameOpsClass.AttachSlot: (_CMPath=')or(not FileExists(_CMPath)): "},
        {"missing file", [&] { ops->AttachSlot(Dir + "/none.cm", "slot01", slot); },
         "GameOpsClass.AttachSlot: (_CMPath=')or(not FileExists(_CMPath)): " + Dir + "/none.cm"},
        {"missing object", [&] { ops->AttachSlot(Dir + "/hc_hull.cm", "nope", slot); },
         "GameOpsClass.AttachSlot: pgeomobj=nil; there is not  slot \"nope\" in [ShipClass]\"s1\""},
        {"missing object, tree given", [&] { ops->AttachSlot2(tree, "nope", slot); },
         "GameOpsClass.AttachSlot2: pgeomobj=nil; there is not  slot \"nope\" in [ShipClass]\"s1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(c.call(), EShutdownRequested);
        EXPECT_EQ(yorv_test::Reports().back().Message, c.message);
    }
}

TEST_F(GameOps, FileNameNeedsTheTreeInterfaceAndATree)
{
    auto* ship = Root<ShipClass>();
    std::string path = "x";
    EXPECT_THROW(ship->GetGameOps()->GetFileName(path), EShutdownRequested);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // leaves the rest of the text open.
    EXPECT_EQ(yorv_test::Reports().back().Message.rfind("GameOpsClass.GetFileName: fCMTreeInfo.GetCMTree", 0), 0u);

    auto* plain = Root<TBaseRenderUnit>();
    EXPECT_THROW(plain->GetGameOps()->GetFileName(path), EShutdownRequested);
    EXPECT_EQ(yorv_test::Reports().back().Message.rfind("GameOpsClass.GetFileName: ", 0), 0u);
}

TEST_F(GameOps, CopiesTakeTheTreeAndTheShieldOnly)
{
    auto* unit = Root<TBaseRenderUnit>();
    auto* ops = dynamic_cast<GameOpsClass*>(unit->GetGameOps());
    ASSERT_NE(ops, nullptr);
    TCMTreeRef tree = std::make_shared<CMTreeClass>("m.cm");
    ops->SetCMTree(tree);
    TEngineObject* shield = nullptr;
    TEngineObject* target = nullptr;
    ops->GetEllipsoidShield(shield);
    ops->GetTargetOps(target);
    auto* copyUnit = Root<TBaseRenderUnit>();
    GameOpsClass* copy = ops->CreateCopyFor(copyUnit);
    EXPECT_EQ(copy->GetUnit(), copyUnit);
    // The tree is shared by reference with the copy, while the shield below has to be an object of
    // the copy's own.
    EXPECT_EQ(copy->GetCMTree(), tree);
    EXPECT_FALSE(copy->HasCollisionDetector());
    TEngineObject* copyShield = nullptr;
    copy->GetEllipsoidShield(copyShield);
    EXPECT_NE(copyShield, shield);
    copy->Free();

    // Freed with the game operations: nothing of theirs outlives them.
    const uint32_t shieldId = shield->Handle(), targetId = target->Handle();
    // The handles were read beforehand because both pointers dangle after this call.
    ops->Free();
    EXPECT_FALSE(brutest::Alive(shieldId));
    EXPECT_FALSE(brutest::Alive(targetId));
}

TEST_F(GameOps, RayQueriesMakeTheRayOperationsOnlyWhenInitialising)
{
    auto* unit = Root<TBaseRenderUnit>();
    void* p = reinterpret_cast<void*>(1);
    EXPECT_FALSE(unit->QueryInterface(IID_IGameRaysController, &p));
    EXPECT_EQ(p, nullptr);
    ASSERT_TRUE(unit->QueryInterface(IID_IGameRaysInit, &p));
    static_cast<IGameRaysInit*>(p)->AddGroup("g");
    EXPECT_TRUE(unit->QueryInterface(IID_IGameRaysController, &p));
    // The void pointer must first go back to the interface type that was asked for; casting it
    // straight to RayOpsClass would give a wrong address if that base does not lie at the start of
    // the object.
    RayGroupClass* group = static_cast<RayOpsClass*>(static_cast<IGameRaysController*>(p))->GetGroup("g");
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->GetRays().empty());
}

TEST_F(GameOps, DefectTemplateAnsweredWhileSet)
{
    auto* unit = Root<TBaseRenderUnit>();
    auto* templ = Root<TBaseRenderUnit>();
    void* p = nullptr;
    EXPECT_FALSE(unit->QueryInterface(IID_IDefectTemplate, &p));
    auto* ops = dynamic_cast<GameOpsClass*>(unit->GetGameOps());
    ops->SetDefectTemplate(templ);
    ASSERT_TRUE(unit->QueryInterface(IID_IDefectTemplate, &p));
    EXPECT_EQ(static_cast<IDefectTemplate*>(p)->GetDefectTemplate(), templ);
}

}  // namespace
