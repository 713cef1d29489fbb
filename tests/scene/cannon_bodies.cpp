// Cannons and their neighbours as the device and the ray builder see them:
// a ray cannon's extra parts, and who draws what (the slot nothing, the wing
// without a view test, the others only in view).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/BRUTestKit.h"
#include "render/DeviceKit.h"
#include "render/RE_MultiroleBRU.h"
#include "scene/RE_Cannon.h"
#include "scene/RE_Turret.h"
#include "scene/ShipTestKit.h"

using namespace shiptest;
using yorv_test::Reported;

namespace {

// Joins two fixtures: the base class records the calls made to the device, and the Kit member
// brings the ship tests' directory, tables and script. Units made with Make have no parent and
// belong to Units. TearDown frees them first, then the kit, then the base.
class CannonBodies : public devkit::TRecordTest {
protected:
    void SetUp() override
    {
        devkit::TRecordTest::SetUp();
        Kit.SetUpKit();
        const std::string& dir = Kit.Dir;
        // The file names are what the script entries below lead to: the guns "t" and "g" both use
        // the mesh entry 'guns', whose path is this directory.
        yorv_test::WriteText(dir + "/ray.cm", ShipModelBytes());
        yorv_test::WriteText(dir + "/t.cm", GunModelBytes(true));
        yorv_test::WriteText(dir + "/g.cm", GunModelBytes(false));
        // Only "ray" is entered in the table, which is what makes the load of "unlisted" fail
        // later.
        Kit.Table.Add("ray", "ray", dir);
        // Of the three names in adsubobjects, the middle one exists nowhere in the model, so a ray
        // cannon has to skip it and still go on to the third.
        Kit.M.RunCommand("mesh = { hc = {}, guns = { path = " + LuaQuote(dir) + " }, ray = { path = " +
                         LuaQuote(dir) + ", adsubobjects = { 'slot01', 'no such object', 'mesh:beam02' } } } "
                         "gunmodel = { t = { mesh = 'guns' }, g = { mesh = 'guns' } }");
    }
    void TearDown() override
    {
        for (TBaseRenderUnit* u : Units) brutest::FreeTree(u);
        Kit.TearDownKit();
        devkit::TRecordTest::TearDown();
    }
    template <class T>
    T* Make()
    {
        // The class object makes the unit, and the cast is right only because T::Class() is the
        // class of T itself.
        auto* unit = static_cast<T*>(T::Class().Init(nullptr));
        Units.push_back(unit);
        return unit;
    }
    // SetUp and TearDown are protected in a fixture, so the two wrappers let the outer fixture
    // call them. The empty TestBody is needed because it is pure virtual in the test base class,
    // and without it Kit could not be a member. The using lines open up the members needed
    // outside.
    struct TKit : TShipTest {
        void SetUpKit() { SetUp(); }
        void TearDownKit() { TearDown(); }
        void TestBody() override {}
        using TShipTest::Dir;
        using TShipTest::M;
        using TShipTest::Table;
    } Kit;
    std::vector<TBaseRenderUnit*> Units;
};

TEST_F(CannonBodies, ARayCannonHangsAVisiblePartForEachListedObject)
{
    auto* cannon = Make<CannonClass>();
    EXPECT_EQ(cannon->LoadRayModel("ray", "beam"), 1);
    std::vector<std::string> parts;
    for (TBaseRenderUnit* child : cannon->ChildsBRU)
        if (auto* part = dynamic_cast<MultiroleBRUClass*>(child)) {
            parts.push_back(part->GetName());
            EXPECT_TRUE(part->_Is(BRU_VISIBLE));
            ASSERT_NE(part->GetROList(), nullptr);
            EXPECT_EQ(part->GetROList()->size(), 1u);
        }
    // The comparison also fixes the order, which is that of the script's list.
    EXPECT_EQ(parts, (std::vector<std::string>{"slot01", "mesh:beam02"})) << "a missing object makes no part";
    TBaseRenderUnit* h = nullptr;
    EXPECT_TRUE(cannon->GetHelper("nose", h));
    ASSERT_NE(cannon->GetBoundingSpheres(), nullptr);
    EXPECT_EQ(cannon->GetBoundingSpheres()->size(), 1u);
    EXPECT_EQ(cannon->GetROList(), nullptr) << "a ray cannon has no gun object of its own";

    auto* bad = Make<CannonClass>();
    EXPECT_THROW(bad->LoadRayModel("unlisted", "beam"), EShutdownRequested);
    EXPECT_TRUE(Reported("CannonClass.LoadFromFile: mesh not found: unlisted"));
    // The failure comes before any part is hung on the cannon.
    EXPECT_TRUE(bad->ChildsBRU.empty());
}

TEST_F(CannonBodies, ABarrelWithoutItsObjectIsFatal)
{
    // The ship model has a "base" but no "cannon".
    yorv_test::WriteText(Kit.Dir + "/nobarrel.cm", ShipModelBytes());
    Kit.M.RunCommand("gunmodel.nobarrel = { mesh = 'guns' }");
    auto* turret = Make<TurretClass>();
    EXPECT_THROW(turret->LoadFromFile("nobarrel"), EShutdownRequested);
    EXPECT_TRUE(Reported("MeshClass.AddROFromCM: ro not found. " + Kit.Dir + "/nobarrel, cannon"))
        << yorv_test::Reports().back().Message;
}

// Each unit at a place in front of the camera-less view or on its vertical
// axis (out of view); the draw calls its RenderSelf makes.
TEST_F(CannonBodies, WhoDrawsWhat)
{
    auto* cannon = Make<CannonClass>();
    ASSERT_EQ(cannon->LoadFromFile("g", ""), 1);
    auto* turret = Make<TurretClass>();
    turret->LoadFromFile("t");
    // The barrel is a child of the turret, yet it is drawn through its own RenderSelf here. It is
    // not added to Units, as it goes with the turret's tree.
    auto* mesh = turret->Barrel();
    auto* wing = Make<WingClass>();
    wing->LoadFromFile("hc", "w");
    auto* slot = Make<TurretSlotClass>();
    EXPECT_TRUE(slot->_Is(BRU_TURRETSLOT) && slot->_Is(0x20ull << 32) && slot->_Is2(0x1000000));
    struct Case {
        const char* Name;
        TBaseRenderUnit* Unit;
        bool InView, Draws;
    };
    const Case cases[] = {
        {"cannon in view", cannon, true, true},   {"cannon out of view", cannon, false, false},
        {"turret in view", turret, true, true},   {"turret out of view", turret, false, false},
        {"barrel in view", mesh, true, true},     {"barrel out of view", mesh, false, false},
        {"wing in view", wing, true, true},       {"wing out of view", wing, false, true},
        {"slot in view", slot, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TD3DXMatrix m = IdentityMatrix;
        // In view means (0, 0, 100), and out of view means (0, 100, 0). The distance is the same,
        // so only the direction decides.
        m._42 = c.InView ? 0.0f : 100.0f;
        m._43 = c.InView ? 100.0f : 0.0f;
        c.Unit->SetLocalMatrix(m);
        c.Unit->SmartTransform(nullptr);
        // Cleared after the transform, so the log holds nothing but what RenderSelf calls.
        Log->Clear();
        c.Unit->RenderSelf();
        // This one render state call serves as the sign that a unit drew. The slot must not make
        // it even in view, and the wing must make it even out of view.
        EXPECT_EQ(Count("SetRenderState(146,0)") > 0, c.Draws) << ::testing::PrintToString(Calls());
        EXPECT_EQ(CountPrefix("SetTransform(256") > 0, c.Draws);
        c.Unit->SetVisible(false);
        Log->Clear();
        c.Unit->RenderSelf();
        EXPECT_EQ(Count("SetRenderState(146,0)"), 0u) << "hidden";
        // The same unit comes back in the next row, so it must not stay hidden.
        c.Unit->SetVisible(true);
    }
}

}  // namespace
