// Spheres: the radius as the scale on all three axes, SetPosition ignored,
// colour times opacity in the material, and a model of other than one
// object fatal on the first drawn frame.
#include <gtest/gtest.h>

#include "fx/EmitterKit.h"
#include "render/RE_Materials.h"
#include "render/RE_RenderObject.h"

namespace {

// Each test gives the spawned sphere its render objects by hand, so their number is the test's
// choice. The template's own values differ from the spawn arguments, which shows which of the two
// reached the sphere.
class FxSphere : public emitterkit::TEmitterTest {
protected:
    void SetUp() override
    {
        TEmitterTest::SetUp();
        Load("fx.sp = {id = 'sp', type = 'sphere', r = '100', color = '808080', opacity = '0.5'}", {"sp"});
    }
    // A render object with one material, the sphere's own.
    static TRenderObject* Ro()
    {
        // The caller owns the object: the tests take it out of ROList and then free it themselves.
        auto* ro = new TRenderObject("base");
        ro->AddMaterial();
        return ro;
    }
};

TEST_F(FxSphere, TheRadiusScalesAllThreeAxesAndSetPositionIsIgnored)
{
    // After the ship's handle come radius, colour and opacity. They win over the template: the
    // radius read back is 50, not 100.
    auto* s = dynamic_cast<FXSphereClass*>(Spawn("sp", {ShipH(), "50", "FF8000", "0.5"}));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetParent(), Ship);
    EXPECT_FALSE(s->_Is(BRU_DEAD));
    EXPECT_TRUE(s->_Is(BRU_BLENDED));
    EXPECT_EQ(s->GetSphereRadius(), 50);
    TRenderObject* ro = Ro();
    s->AddRO(ro);
    // Called directly, this writes the matrix and the material without drawing a frame.
    s->UpdateBaseParams();
    const TD3DXMatrix& m = s->GetLocalMatrix();
    EXPECT_EQ(m._11, 50);
    EXPECT_EQ(m._22, 50);
    EXPECT_EQ(m._33, 50);
    EXPECT_EQ(m._12, 0);
    s->SetPosition({7, 8, 9});
    EXPECT_EQ(s->GetLocalMatrix()._41, 0) << "always at its parent's origin";
    gfx::TMaterial mat;
    ro->GetMaterial(0)->GetMaterial()->GetD3DMaterial(mat);
    // Red is 0xFF * 0.5 = 127.5, close to 0x80, hence the tolerance; green is 0x80 * 0.5 = 0x40.
    // Alpha stays 1, as the opacity goes into the colour.
    EXPECT_NEAR(mat.Ambient.r, 0x80 / 255.0f, 0.01f) << "colour times opacity";
    EXPECT_NEAR(mat.Ambient.g, 0x40 / 255.0f, 0.01f);
    EXPECT_EQ(mat.Ambient.b, 0);
    EXPECT_EQ(mat.Ambient.a, 1);
    for (int i = 0; i < 5; ++i) Frame(1000);
    EXPECT_FALSE(s->_Is(BRU_DEAD)) << "no lifetime";
    // The list is emptied first so that the sphere keeps no pointer to the freed object.
    s->ROList->clear();
    ro->Free();
}

TEST_F(FxSphere, TwoObjectsOrNoneAreFatalOnTheFirstDrawnFrame)
{
    auto* s = dynamic_cast<FXSphereClass*>(Spawn("sp", {ShipH(), "1", "FFFFFF", "1"}));
    ASSERT_NE(s, nullptr);
    EXPECT_THROW(s->RenderSelf(), EShutdownRequested) << "no model";
    TRenderObject* a = Ro();
    TRenderObject* b = Ro();
    s->AddRO(a);
    s->AddRO(b);
    // Drops the report of the first throw, so the message found below must come from the two
    // objects.
    yorv_test::Reports().clear();
    EXPECT_THROW(s->RenderSelf(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("FXSphereClass.UpdateBaseParams: ROList.Count<>1"));
    s->ROList->clear();
    a->Free();
    b->Free();
}

TEST_F(FxSphere, BadKeysAreFatalWithTheirValueAndName)
{
    Run("fx.bad = {id = 'bad', type = 'sphere', r = 'x', color = '1', opacity = '1'} fxorder = {'bad'}");
    EXPECT_THROW(LoadFxTemplates(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("FXSphereClass.CreateFromLua: r: x for bad"));
}

}  // namespace
