// Ray groups: names compared without letter case, every fatal text, a group
// switched off and on at once, freed rays and groups leaving their lists,
// and ships building their ray cannons from "mesh:" strings.
#include <gtest/gtest.h>

#include <string>

#include "render/BRUTestKit.h"
#include "render/RE_MultiroleBRU.h"
#include "scene/RE_Cannon.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_Rays.h"
#include "scene/RE_Ship.h"
#include "scene/ShipTestKit.h"

using namespace shiptest;

namespace {

// Works on a bare unit without a ship. The ray operations are obtained by asking the unit for
// IID_IGameRaysInit, and Init and Ops are two views of that one object.
class Rays : public TShipTest {
public:
    void SetUp() override
    {
        TShipTest::SetUp();
        Unit = TBaseRenderUnit::Class().Init(nullptr);
        void* p = nullptr;
        ASSERT_TRUE(Unit->QueryInterface(IID_IGameRaysInit, &p));
        Init = static_cast<IGameRaysInit*>(p);
        // An unchecked downcast: it holds only while the unit answers IID_IGameRaysInit with a
        // RayOpsClass.
        Ops = static_cast<RayOpsClass*>(Init);
    }
    void TearDown() override
    {
        // Unit is null when a test has already freed the tree itself.
        if (Unit) brutest::FreeTree(Unit);
        TShipTest::TearDown();
    }
    // Ray("a") makes "a" under Unit and "a.part" under "a", so the part is the ray's ChildsBRU[0].
    // The ray belongs to no group until AddRay.
    TBaseRenderUnit* Ray(const std::string& name)
    {
        auto* r = brutest::Make<TBaseRenderUnit>(Unit, name);
        // A beam part under the ray, drawn on its own visibility.
        brutest::Make<TBaseRenderUnit>(r, name + ".part");
        return r;
    }
    TBaseRenderUnit* Unit = nullptr;
    IGameRaysInit* Init = nullptr;
    RayOpsClass* Ops = nullptr;
};

TEST_F(Rays, FatalTexts)
{
    struct Case {
        const char* what;
        std::function<void(Rays&)> call;
        std::string message;
    };
    const Case cases[] = {
        {"a name repeated in other case", [](Rays& t) { t.Init->AddGroup("BEAMS"); },
         "RayOpsClass.AddGroup: GetGroup(BEAMS,g): group already exists"},
        {"a ray for no group", [](Rays& t) { t.Init->AddRay("other", t.Ray("r")); },
         "RayOpsClass.AddRay: not GetGroup(other)"},
        {"switching no group", [](Rays& t) { t.Ops->EnableRay("other", false); },
         "RayOpsClass.EnableRay: not GetGroup(other,g)"},
    };
    // The one group present for all cases: "BEAMS" collides with it, while "other" matches
    // nothing.
    Init->AddGroup("beams");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(c.call(*this), EShutdownRequested);
        ASSERT_FALSE(yorv_test::Reports().empty());
        // Reports pile up over the cases, so the newest one is compared. The message repeats the
        // name as the caller spelled it, "BEAMS" and not "beams".
        EXPECT_EQ(yorv_test::Reports().back().Message, c.message);
    }
    // Neither the refused duplicate nor the two unknown names may leave a group behind.
    ASSERT_EQ(Ops->GetGroups().size(), 1u);
}

TEST_F(Rays, EnableRaySwitchesTheWholeGroupInAnyCase)
{
    Init->AddGroup("front");
    Init->AddGroup("rear");
    TBaseRenderUnit* a = Ray("a");
    TBaseRenderUnit* b = Ray("b");
    TBaseRenderUnit* c = Ray("c");
    Init->AddRay("front", a);
    // "Front" has to find the group added as "front", otherwise AddRay would be fatal. Ray c in
    // "rear" is the control that must stay visible.
    Init->AddRay("Front", b);
    Init->AddRay("rear", c);
    void* p = nullptr;
    ASSERT_TRUE(Unit->QueryInterface(IID_IGameRaysController, &p));
    auto* controller = static_cast<IGameRaysController*>(p);
    controller->EnableRay("FRONT", false);
    for (TBaseRenderUnit* r : {a, b}) {
        EXPECT_FALSE(r->_Is(BRU_VISIBLE)) << r->GetName();
        // Parts are drawn on their own visibility, so hiding just the ray would leave its beam on
        // the screen.
        EXPECT_FALSE(r->ChildsBRU[0]->_Is(BRU_VISIBLE)) << "the beam part of " << r->GetName();
    }
    EXPECT_TRUE(c->_Is(BRU_VISIBLE));
    EXPECT_TRUE(c->ChildsBRU[0]->_Is(BRU_VISIBLE));
    controller->EnableRay("front", true);
    for (TBaseRenderUnit* r : {a, b}) {
        EXPECT_TRUE(r->_Is(BRU_VISIBLE));
        EXPECT_TRUE(r->ChildsBRU[0]->_Is(BRU_VISIBLE));
    }
}

TEST_F(Rays, AFreedRayLeavesItsGroupSilently)
{
    Init->AddGroup("g");
    TBaseRenderUnit* a = Ray("a");
    TBaseRenderUnit* b = Ray("b");
    Init->AddRay("g", a);
    Init->AddRay("g", b);
    RayGroupClass* group = Ops->GetGroup("g");
    ASSERT_EQ(group->GetRays().size(), 2u);
    // The ray is detached first, so the unit's child list holds no freed pointer when TearDown
    // frees the tree.
    Unit->DropChild(a);
    a->Free();
    // The group shrinks from 2 to 1 by the time Free returns; no pass of the destroy manager is
    // needed in between.
    ASSERT_EQ(group->GetRays().size(), 1u);
    EXPECT_EQ(group->GetRays()[0], b);
    // Switching the group touches only what is left (ASan sees the rest).
    Ops->EnableRay("g", false);
    EXPECT_FALSE(b->_Is(BRU_VISIBLE));
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(Rays, TheOperationsAndGroupsGoWithTheUnit)
{
    Init->AddGroup("g");
    Init->AddRay("g", Ray("a"));
    // The handles are read while the objects live, since afterwards the pointers can't be used and
    // only a handle can still be asked about.
    const uint32_t ops = Ops->Handle(), group = Ops->GetGroup("g")->Handle();
    brutest::FreeTree(Unit);
    // Keeps TearDown from freeing the same tree a second time.
    Unit = nullptr;
    EODestroyManager().Process();
    EODestroyManager().Process();
    EXPECT_FALSE(brutest::Alive(ops));
    EXPECT_FALSE(brutest::Alive(group));
}

TEST_F(Rays, AFreedGroupLeavesTheOperations)
{
    Init->AddGroup("a");
    Init->AddGroup("b");
    // The group is freed directly and not through the operations, so their list has to drop it
    // without being told by the caller.
    Ops->GetGroup("a")->Free();
    ASSERT_EQ(Ops->GetGroups().size(), 1u);
    EXPECT_EQ(Ops->GetGroups()[0]->GetName(), "b");
    // The name is free again.
    Init->AddGroup("A");
    // "b" and the new "A". Had the freed "a" stayed listed, AddGroup("A") would have matched it
    // without regard to case and thrown.
    EXPECT_EQ(Ops->GetGroups().size(), 2u);
}

// --- Ships -------------------------------------------------------------------------------------

// A ray model "beam": object "beam" (the drawn part) and "glow" (not listed),
// helper "weapon".
std::string BeamModelBytes()
{
    using cmkit::F;
    using cmkit::Join;
    using cmkit::MatrixWords;
    cmkit::TCMFile f;
    f.Scene("beam");
    f.ObjectBegin("beam", "", MatrixWords(0, 0, 5), {0, 0, 0, F(-0.5f), F(-0.5f), F(0), F(0.5f), F(0.5f), F(10)});
    // Three vertices and the indices 0, 1, 2 give a single triangle, enough for a drawable part.
    f.VertexList({{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {0, 1, 10, 0, 0, 1, 0, 1}});
    f.IndexList({0, 1, 2});
    f.End(0x8);
    f.Triangle("glow");
    f.Chunk(0x8000);
    f.Chunk(0x800, Join({{f.S("weapon"), f.S("weapon_2"), F(0), F(0), F(1)}, MatrixWords(0, 0, 1)}), {}, 0);
    f.Chunk(0x1000);
    f.Chunk(0x10000);
    f.Chunk(0x40000);
    f.End(0x200000);
    f.End(0x80000);
    // The string table follows the chunks because it serves the names they refer to through f.S.
    f.StringTable().Eof();
    return f.Bytes();
}

class RayShips : public TShipTest {
protected:
    void SetUp() override
    {
        TShipTest::SetUp();
        yorv_test::WriteText(Dir + "/beam.cm", BeamModelBytes());
        // The list and the model differ both ways: "missing" is listed but not in the model, and
        // "glow" is in the model but not listed. Only "beam" is in both and may become a part.
        M.RunCommand("mesh.beam = {path = " + LuaQuote(Dir) + ", adsubobjects = {'beam', 'missing'}}");
        // Ray models are records of the mesh table as well.
        Table.Add("beam", "beam", Dir);
    }
    void TearDown() override
    {
        if (Ship) brutest::FreeTree(Ship);
        TShipTest::TearDown();
    }
    void Build()
    {
        // Ship is set before BuildUnit runs, so when the build throws, TearDown still has the
        // half-built ship to free.
        Ship = static_cast<ShipClass*>(ShipClass::Class().Init(nullptr));
        BuildUnit(Ship, 0, "unit1", "hc");
    }
    ShipClass* Ship = nullptr;
};

TEST_F(RayShips, EachStringMakesACannonOnItsSlot)
{
    // The mesh name is what remains without the prefix, in either case, and without the digits at
    // the end: "mesh:beam02" gives "beam" and "Mesh:laser7" gives "laser".
    Table.AddRays("hc", "front", {"mesh:beam02", "Mesh:laser7"});
    // "laser" shares the Lua entry of "beam" but needs its own table record and its own file. All
    // three must be in place before Build.
    M.RunCommand("mesh.laser = mesh.beam");
    Table.Add("laser", "laser", Dir);
    yorv_test::WriteText(Dir + "/laser.cm", BeamModelBytes());
    Build();
    RayOpsClass* ops = dynamic_cast<GameOpsClass*>(Ship->GetGameOps())->FindRayOps();
    ASSERT_NE(ops, nullptr);
    RayGroupClass* group = ops->GetGroup("front");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetRays().size(), 2u);
    // Rays stand in the order of their strings, so the first cannon comes from "mesh:beam02".
    TBaseRenderUnit* cannon = group->GetRays()[0];
    EXPECT_TRUE(IsExactClass(cannon, CannonClass::Class()));
    EXPECT_EQ(cannon->GetName(), "mesh:beam02.CannonClass_" + cannon->GetHex());
    // The cannon hangs on a slot and the slot on the ship. The slot is recognised by its StrID,
    // which holds the whole string with prefix and digits.
    TBaseRenderUnit* slot = cannon->GetParent();
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->GetStrID(), "mesh:beam02");
    EXPECT_EQ(slot->GetParent(), Ship);
    TBaseRenderUnit* helper = nullptr;
    EXPECT_TRUE(cannon->GetHelper("weapon", helper));
    // Only the listed object that the model has: one part, without fog.
    int parts = 0;
    for (TBaseRenderUnit* child : cannon->ChildsBRU) {
        auto* part = dynamic_cast<MultiroleBRUClass*>(child);
        if (!part) continue;
        ++parts;
        EXPECT_EQ(part->GetName(), "beam");
        EXPECT_TRUE(part->IsFogDisabled());
        EXPECT_TRUE(part->_Is(BRU_VISIBLE));
    }
    // One part from two listed names: "missing" adds none and causes no fatal error.
    EXPECT_EQ(parts, 1);

    // Switched off: the parts go too.
    void* p = nullptr;
    // The controller is asked of the ship itself, so callers need not know about the game
    // operations behind it.
    ASSERT_TRUE(Ship->QueryInterface(IID_IGameRaysController, &p));
    static_cast<IGameRaysController*>(p)->EnableRay("front", false);
    for (TBaseRenderUnit* ray : group->GetRays())
        for (TBaseRenderUnit* child : ray->ChildsBRU)
            if (dynamic_cast<MultiroleBRUClass*>(child)) {
                EXPECT_FALSE(child->_Is(BRU_VISIBLE));
            }
}

// SetUp registers only "beam", so "laser" can't be found. The message names the mesh as looked up,
// already cut down from "Mesh:laser7".
TEST_F(RayShips, ARayModelTheMeshTableLacksIsFatal)
{
    Table.AddRays("hc", "front", {"Mesh:laser7"});
    EXPECT_THROW(Build(), EShutdownRequested);
    EXPECT_EQ(yorv_test::Reports().back().Message, "CannonClass.LoadFromFile: mesh not found: laser");
}

TEST_F(RayShips, TheSameGroupTwiceIsFatal)
{
    Table.AddRays("hc", "front", {"mesh:beam02"});
    Table.AddRays("hc", "FRONT", {"Mesh:laser7"});
    EXPECT_THROW(Build(), EShutdownRequested);
    // "laser" has no mesh here either, yet the group error is the one reported: the group is added
    // before its rays are loaded.
    EXPECT_EQ(yorv_test::Reports().back().Message, "RayOpsClass.AddGroup: GetGroup(FRONT,g): group already exists");
}

}  // namespace
