// The shield ellipsoid of a ship: from the model's "shield" object or from
// its first render object's box, where lines enter it, the shield template,
// and the copy for another unit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render/BRUTestKit.h"
#include "render/RE_FXServices.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_Shield.h"
#include "scene/RE_Ship.h"
#include "scene/ShipTestKit.h"

using namespace shiptest;

namespace {

using cmkit::F;

// "base": the box min-max; with shield, an object "Shield" of the matrix words.
std::string BoxModel(TD3DXVector3 min, TD3DXVector3 max, const std::vector<uint32_t>* shield = nullptr)
{
    return cmkit::BoxModelBytes(min.x, min.y, min.z, max.x, max.y, max.z, shield ? "Shield" : "",
                                shield ? *shield : std::vector<uint32_t>{});
}

// Each unit a test makes goes into Ships and is freed as a whole tree in TearDown. Owned holds the
// table nodes through a deleter. It is emptied only when the fixture itself is destroyed, so the
// nodes outlive the ships built from them.
class Shield : public TShipTest {
protected:
    void TearDown() override
    {
        for (TBaseRenderUnit* s : Ships) brutest::FreeTree(s);
        TShipTest::TearDown();
    }
    // A ship of a new model from bytes, built with levels of detail and the
    // shield, scaled by scale.
    ShipClass* Ship(const std::string& bytes, float scale = 1, const std::string& templ = "")
    {
        // The name comes from the number of units so far: the first ship is m0, and a ship made
        // after two others is m2. Several ships in one test therefore never share a model file or
        // a table record.
        const std::string model = "m" + std::to_string(Ships.size());
        yorv_test::WriteText(Dir + "/" + model + ".cm", bytes);
        TNode* r = Table.Add(model, model, Dir);
        // The template name travels as the text of a "shield" child of the model's record. Kids
        // keeps only a plain pointer, so the node is put into Owned as well.
        auto* t = new TNode();
        t->Name = "shield";
        t->Text = templ;
        r->Kids.push_back(t);
        Owned.emplace_back(t);
        auto* ship = static_cast<ShipClass*>(ShipClass::Class().Init(nullptr));
        // Listed before the build, so that a build which throws, as with a missing template, still
        // leaves the ship for TearDown to free.
        Ships.push_back(ship);
        TD3DXMatrix m = IdentityMatrix;
        m._11 = m._22 = m._33 = scale;
        ship->SetLocalMatrix(m);
        BuildUnit(ship, BRUB_CREATE_LODS | BRUB_CREATE_SHIELD, model, model);
        return ship;
    }
    static IEllipsoidShield* ShieldOf(TBaseRenderUnit* unit)
    {
        // If no object comes back, the && skips QueryInterface and the result is null. The void
        // pointer is cast straight to the interface, so QueryInterface has to store exactly that
        // interface's address.
        TEngineObject* object = nullptr;
        unit->GetGameOps()->GetEllipsoidShield(object);
        void* p = nullptr;
        EXPECT_TRUE(object && object->QueryInterface(IID_IEllipsoidShield, &p));
        return static_cast<IEllipsoidShield*>(p);
    }
    struct TFree {
        void operator()(TNode* n) const { n->Free(); }
    };
    std::vector<std::unique_ptr<TNode, TFree>> Owned;
    std::vector<TBaseRenderUnit*> Ships;
};

void ExpectMatrix(const TD3DXMatrix& got, const TD3DXMatrix& want)
{
    // The sixteen floats are read as one run starting at _11 and compared without tolerance.
    const float* g = &got._11;
    const float* w = &want._11;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(g[i], w[i]) << "element " << i;
}

TEST_F(Shield, TheShieldObjectsMatrixExactly)
{
    // Four rows of three words fill the first three columns, and the fourth column becomes 0, 0,
    // 0, 1. The last three words, 7, -8 and 9.5, end up in _41 to _43. Neither the ship's scale 3
    // nor the box, which would give 10, 4 and 2, may show in the result.
    const std::vector<uint32_t> words = {F(2),   F(0.5f), F(0), F(-0.25f), F(3),  F(0),
                                         F(0.1f), F(0),    F(4), F(7),      F(-8), F(9.5f)};
    ShipClass* ship = Ship(BoxModel({-5, -2, -1}, {5, 2, 1}, &words), 3);
    TD3DXMatrix m;
    ShieldOf(ship)->GetEllipseMatrix(m);
    ExpectMatrix(m, {2, 0.5f, 0, 0, -0.25f, 3, 0, 0, 0.1f, 0, 4, 0, 7, -8, 9.5f, 1});
}

TEST_F(Shield, WithoutItTheBoxDiagonal)
{
    ShipClass* ship = Ship(BoxModel({-5, -2, -1}, {5, 2, 1}));
    TD3DXMatrix m;
    ShieldOf(ship)->GetEllipseMatrix(m);
    // The semi-axes are the box's full extents.
    ExpectMatrix(m, {10, 0, 0, 0, 0, 4, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
}

TEST_F(Shield, NoRenderObjectIsFatal)
{
    // This unit is never built, so it has no render objects, and the new tree has no shield object
    // either. Both sources of the ellipse are missing.
    auto* unit = static_cast<ShipClass*>(ShipClass::Class().Init(nullptr));
    Ships.push_back(unit);
    EXPECT_THROW(ShieldOf(unit)->SetFromCM(std::make_shared<CMTreeClass>("none.cm"), ""), EShutdownRequested);
    EXPECT_EQ(yorv_test::Reports().back().Message, "ShipClass.GetEllipseMatrix: ROList.Count<1 [BASE]");
}

TEST_F(Shield, IntersectTable)
{
    ShipClass* box = Ship(BoxModel({-5, -2, -1}, {5, 2, 1}));
    ShipClass* scaled = Ship(BoxModel({-5, -2, -1}, {5, 2, 1}), 2);
    // Minimum and maximum z are equal, so the third semi-axis is 0 and the ellipse matrix has no
    // inverse.
    ShipClass* flat = Ship(BoxModel({-5, -2, 0}, {5, 2, 0}));
    struct Case {
        const char* what;
        ShipClass* ship;
        TD3DXVector3 a, b;
        bool hit;
        TD3DXVector3 point;
    };
    // The unscaled semi-axes are 10, 4 and 2, so a line from -20 along x enters at -10, and a line
    // at y = 5 passes outside the 4. The segment from -30 to -25 stops before the surface but
    // still hits, because its line is extended. Equal end points give no direction. For the scaled
    // ship, 10 * 2 * 2 = 40.
    const Case cases[] = {
        {"through along x", box, {-20, 0, 0}, {20, 0, 0}, true, {-10, 0, 0}},
        {"through along y, from above", box, {0, 20, 0}, {0, -20, 0}, true, {0, 4, 0}},
        {"ending short still meets its line", box, {-30, 0, 0}, {-25, 0, 0}, true, {-10, 0, 0}},
        {"miss", box, {-20, 5, 0}, {20, 5, 0}, false, {}},
        {"too short a segment", box, {-20, 0, 0}, {-20, 0, 0}, false, {}},
        // The ship's scale 2 is in the ellipse and again in the local matrix.
        {"a scaled ship counts its scale twice", scaled, {-100, 0, 0}, {100, 0, 0}, true, {-40, 0, 0}},
        {"flat box", flat, {-20, 0, 0}, {20, 0, 0}, false, {}},
        {"flat box, across", flat, {0, 0, 20}, {0, 0, -20}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TD3DXVector3 p{123, 456, 789};
        const bool hit = ShieldOf(c.ship)->Intersect(c.a, c.b, p);
        EXPECT_EQ(hit, c.hit);
        if (!c.hit) continue;
        EXPECT_NEAR(p.x, c.point.x, 1e-4f);
        EXPECT_NEAR(p.y, c.point.y, 1e-4f);
        EXPECT_NEAR(p.z, c.point.z, 1e-4f);
    }
}

TEST_F(Shield, TemplateByNameAndTheCopy)
{
    // The template must be in the list before the ship is built, because the build looks it up by
    // name. It stays out of Ships, since the test frees it itself.
    auto* templ = TBaseRenderUnit::Class().Init(nullptr);
    templ->SetName("fx_shield");
    FXTemplateList().push_back(templ);
    ShipClass* ship = Ship(BoxModel({-5, -2, -1}, {5, 2, 1}), 1, "fx_shield");
    IEllipsoidShield* shield = ShieldOf(ship);
    TBaseRenderUnit* got = nullptr;
    EXPECT_TRUE(shield->GetShieldTemplate(got));
    EXPECT_EQ(got, templ);

    // Once for both slots of the interface: the same ellipse and template.
    auto* other = static_cast<ShipClass*>(ShipClass::Class().Init(nullptr));
    Ships.push_back(other);
    TEngineObject* copy = shield->CreateCopyFor(other);
    auto* copied = dynamic_cast<IEllipsoidShield*>(copy);
    ASSERT_NE(copied, nullptr);
    // The other unit has no model, so the equal matrix below can only have come from the source
    // shield.
    EXPECT_EQ(static_cast<EllipsoidShieldClass*>(copied)->GetUnit(), other);
    TD3DXMatrix a, b;
    shield->GetEllipseMatrix(a);
    copied->GetEllipseMatrix(b);
    ExpectMatrix(b, a);
    EXPECT_TRUE(copied->GetShieldTemplate(got));
    EXPECT_EQ(got, templ);
    copy->Free();

    // A template that goes is no template.
    std::erase(FXTemplateList(), templ);
    templ->Free();
    EXPECT_FALSE(shield->GetShieldTemplate(got));
    EXPECT_EQ(got, nullptr);

    // Without a template name there is none.
    ShipClass* plain = Ship(BoxModel({-5, -2, -1}, {5, 2, 1}));
    EXPECT_FALSE(ShieldOf(plain)->GetShieldTemplate(got));
}

TEST_F(Shield, AMissingTemplateIsFatal)
{
    EXPECT_THROW(Ship(BoxModel({-5, -2, -1}, {5, 2, 1}), 1, "fx_none"), EShutdownRequested);
    EXPECT_NE(yorv_test::Reports().back().Message.find("fx_none"), std::string::npos);
}

TEST_F(Shield, TheGameOperationsCopyTheirShield)
{
    ShipClass* ship = Ship(BoxModel({-5, -2, -1}, {5, 2, 1}));
    auto* ops = dynamic_cast<GameOpsClass*>(ship->GetGameOps());
    auto* unit = TBaseRenderUnit::Class().Init(nullptr);
    Ships.push_back(unit);
    GameOpsClass* copy = ops->CreateCopyFor(unit);
    TD3DXMatrix m;
    ShieldOf(ship);
    TEngineObject* object = nullptr;
    copy->GetEllipsoidShield(object);
    auto* shield = dynamic_cast<IEllipsoidShield*>(object);
    ASSERT_NE(shield, nullptr);
    shield->GetEllipseMatrix(m);
    ExpectMatrix(m, {10, 0, 0, 0, 0, 4, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
    // The handle is noted while the object still lives. After the copied operations are freed, it
    // shows that their shield went with them.
    const uint32_t id = object->Handle();
    copy->Free();
    EXPECT_FALSE(brutest::Alive(id));
}

}  // namespace
