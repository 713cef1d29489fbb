// A ship's rings: one TCylinder per "cylinders" record, built from its own
// model (levels of detail, lamps, helpers), placed at the ship's object,
// turning about the axis its type names, still for any other type, and
// keeping its angle while the interface is paused.
#include <gtest/gtest.h>

#include <algorithm>

#include "render/BRUTestKit.h"
#include "render/RE_LOD.h"
#include "render/RootTestKit.h"
#include "render/RE_Scene.h"
#include "scene/RE_Cylinder.h"
#include "scene/RE_Lamp.h"
#include "scene/RE_PhysicOps.h"
#include "scene/ShipTestKit.h"

namespace {

// The ring: "base" and "base_lod_20", helper "rh", light "rl" coloured red.
std::string RingModelBytes()
{
    using cmkit::F;
    using cmkit::Join;
    using cmkit::MatrixWords;
    cmkit::TCMFile f;
    f.Scene("ring");
    f.Triangle("base");
    // A second object named as a level of detail of "base". It is what gives the ring two levels.
    f.Triangle("base_lod_20");
    f.Chunk(0x8000);
    f.Chunk(0x800, Join({{f.S("rh"), f.S("rh_2"), F(0), F(2), F(0)}, MatrixWords(0, 2, 0)}), {}, 0);
    f.Chunk(0x1000);
    f.Chunk(0x10000);
    f.Chunk(0x40000);
    // The light's colour words 1, 0, 0 are what the lamp must later return as 0xFFFF0000.
    f.Chunk(0x100000, {f.S("rl"), f.S("rl_2"), F(0), F(0), F(1), 0, F(1), F(0), F(0), F(1)});
    f.End(0x200000);
    f.End(0x80000);
    f.StringTable().Eof();
    return f.Bytes();
}

class Rings : public shiptest::TShipTest {
protected:
    void SetUp() override
    {
        TShipTest::SetUp();
        yorv_test::WriteText(Dir + "/ring_m.cm", RingModelBytes());
        // The mesh is called "ring" and its file "ring_m", so a test can tell which of the two
        // names the ring takes.
        Table.Add("ring", "ring_m", Dir);
        M.RunCommand("mesh.ring = {path = " + LuaQuote(Dir) + ", name = 'ring_m'}");
    }
    void TearDown() override
    {
        // The pause hook is global. Clearing it here covers a test that stops at a failed
        // assertion before its own reset, which would leave later tests paused.
        DesktopPauseFlag = nullptr;
        if (Ship) brutest::FreeTree(Ship);
        TShipTest::TearDown();
    }
    // Adds to the "cylinders" of "hc" and must come before Build, which reads the records. Calling
    // it again adds another ring and replaces none.
    void Record(const std::string& type, const std::string& frequency)
    {
        Table.AddRecord("hc", "cylinders",
                        {{"mesh", "ring"}, {"name", "left"}, {"frequency", frequency}, {"type", type},
                         {"onship_object", "slot01"}});
    }
    std::vector<TCylinder*> Build()
    {
        // The sphere tree template of an earlier ship went with it.
        Table.Records["hc"]->Link = nullptr;
        // The old pointer is overwritten without being freed, so a test that builds twice frees
        // the first ship itself.
        Ship = static_cast<ShipClass*>(ShipClass::Class().Init(nullptr));
        Ship->LoadModel("hc", "ship", nullptr);
        std::vector<TCylinder*> out;
        for (TBaseRenderUnit* c : Ship->ChildsBRU)
            if (auto* r = dynamic_cast<TCylinder*>(c)) out.push_back(r);
        return out;
    }
    ShipClass* Ship = nullptr;
};

TEST_F(Rings, ARecordMakesARingFromItsOwnModel)
{
    Record("z", "0.5");
    const std::vector<TCylinder*> rings = Build();
    ASSERT_EQ(rings.size(), 1u) << roottest::ReportsText();
    TCylinder* r = rings[0];
    // The name comes from the record's "mesh" field; its "name" field, "left", is not used for it.
    EXPECT_EQ(r->GetName(), "ring");
    EXPECT_TRUE(r->_Is(BRU_SOLID | BRU_CYLINDER));
    // Each flag is also asked alone, so the check holds whether _Is wants all bits of a mask or
    // just one.
    EXPECT_TRUE(r->_Is(BRU_SOLID) && r->_Is(BRU_CYLINDER) && r->_Is(0x20ull << 32));
    EXPECT_TRUE(r->_Is2(BRU2_ENVAMBIENT));
    ASSERT_NE(r->GetLOD(), nullptr);
    EXPECT_EQ(r->GetLOD()->Records().size(), 2u);
    ASSERT_NE(r->GetROList(), nullptr);
    ASSERT_EQ(r->GetROList()->size(), 3u) << "both levels, then the first once more";
    EXPECT_EQ((*r->GetROList())[2], (*r->GetROList())[0]);
    // _41 is the x shift of a Direct3D matrix. Base and local matrix both hold 5, so the slot's
    // offset is applied once and not added up.
    EXPECT_FLOAT_EQ(r->GetBaseMatrix()._41, 5) << "at the ship's object slot01";
    EXPECT_FLOAT_EQ(r->GetLocalMatrix()._41, 5);
    TBaseRenderUnit* helper = nullptr;
    EXPECT_TRUE(r->GetHelper("rh", helper));
    TLampClass* lamp = nullptr;
    for (TBaseRenderUnit* c : r->ChildsBRU)
        if (auto* l = dynamic_cast<TLampClass*>(c)) lamp = l;
    ASSERT_NE(lamp, nullptr) << "the ring model's light";
    EXPECT_EQ(lamp->GetName(), "rl");
    EXPECT_EQ(lamp->GetColor(), 0xFFFF0000u);
    void* p = nullptr;
    EXPECT_TRUE(r->QueryInterface(IID_IRenderPause, &p));
    // The ring hands out the shared RenderPause object and not one of its own. The cast yields the
    // same base pointer that QueryInterface stores in p.
    EXPECT_EQ(p, static_cast<IRenderPause*>(RenderPause));
    EXPECT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
}

TEST_F(Rings, TheTypeNamesTheAxis)
{
    struct Case {
        const char* type;
        uint16_t axis;
    };
    // Axis 0 marks the types that name no axis, among them the empty string.
    const Case cases[] = {{"x", ROT_X}, {"X", ROT_X}, {"y", ROT_Y}, {"Y", ROT_Y},
                          {"z", ROT_Z}, {"Z", ROT_Z}, {"w", 0},     {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Records stay in the table from one case to the next. Without this removal the second
        // case would build two rings and fail the size check.
        Table.Records["hc"]->Kids.erase(
            std::remove_if(Table.Records["hc"]->Kids.begin(), Table.Records["hc"]->Kids.end(),
                           [](shiptest::TNode* n) { return n->Name == "cylinders"; }),
            Table.Records["hc"]->Kids.end());
        Record(c.type, "2");
        if (Ship) brutest::FreeTree(Ship);
        const std::vector<TCylinder*> rings = Build();
        ASSERT_EQ(rings.size(), 1u);
        auto* rot = dynamic_cast<RotatorClass*>(rings[0]->FindRotator());
        if (!c.axis) {
            // A still ring may have no rotator at all or one with no axis set; both are accepted.
            EXPECT_TRUE(!rot || rot->AxisFlags == 0) << "still";
            continue;
        }
        ASSERT_NE(rot, nullptr);
        EXPECT_EQ(rot->AxisFlags, c.axis);
        // The record's frequency "2" must arrive as the speed of the very axis the type names.
        const float speed = c.axis == ROT_X ? rot->XSpeed : c.axis == ROT_Y ? rot->YSpeed : rot->ZSpeed;
        EXPECT_FLOAT_EQ(speed, 2);
    }
}

TEST_F(Rings, TheAngleIsKeptOverAPause)
{
    Record("z", "0.25");
    const std::vector<TCylinder*> rings = Build();
    ASSERT_EQ(rings.size(), 1u);
    auto* rot = dynamic_cast<RotatorClass*>(rings[0]->FindRotator());
    ASSERT_NE(rot, nullptr);
    rings[0]->Tick(100);
    const float angle = rot->ZAngle;
    // Shows that the ring turns when not paused. With an angle of 0 the comparison after the pause
    // would prove nothing.
    EXPECT_NE(angle, 0);
    DesktopPauseFlag = [] { return true; };
    for (int i = 0; i < 10; ++i) rings[0]->Tick(100);
    // Compared exactly and not within a tolerance: ten paused ticks may not touch the angle even
    // by rounding.
    EXPECT_EQ(rot->ZAngle, angle);
    DesktopPauseFlag = nullptr;
    rings[0]->Tick(100);
    // Clearing the hook is enough to set the ring turning again.
    EXPECT_NE(rot->ZAngle, angle);
}

TEST_F(Rings, TwoRecordsTwoRingsInOrder)
{
    Record("x", "1");
    // An unknown type with an empty frequency still yields a ring and no report.
    Record("w", "");
    EXPECT_EQ(Build().size(), 2u);
    EXPECT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
}

TEST_F(Rings, NoEnvironmentIsFatal)
{
    Record("z", "1");
    TShipBuildContext c;
    // SetRingCM is called directly on a bare unit, so no other step of a ship's build can fail
    // first.
    c.Unit = TBaseRenderUnit::Class().Init(nullptr);
    RE_GetEnvironmentSetHook = nullptr;
    // The last child of "hc" is the "cylinders" node, and its last child is the record just added.
    EXPECT_THROW(SetRingCM(c, Table.Records["hc"]->Kids.back()->Kids.back()), EShutdownRequested);
    ASSERT_FALSE(yorv_test::Reports().empty());
    EXPECT_EQ(yorv_test::Reports().back().Message, "ShipClass.SetRingCM: RE_GetEnvironmentSet(pEnvSet)");
    // The fixture frees only Ship, which this test never sets, so the unit is freed here.
    brutest::FreeTree(c.Unit);
}

}  // namespace
