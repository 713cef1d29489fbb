// The generated programs declare only the parameters they read: every slot
// the text reads is in the program's layout, and the plain coloured mesh
// carries little more than its one matrix.
#include <gtest/gtest.h>

#include <string>

#include "platform/gfx_glsl.h"

namespace {

using namespace gfx;

// Builds shader program keys and checks that the generated vertex and fragment texts agree with
// the parameter layout worked out from the same key. Plain gives the base key: stage 0 passes the
// vertex colour through and stage 1 is off. Each test takes a fresh copy, changes it, then asks
// for the layout. In that layout an index below zero means the slot is absent, and the transform
// slots are counted apart.
TProgramKey Plain()
{
    TProgramKey k{};
    k.HasDiffuse = 1;
    k.Stages[0] = {D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, 0};
    k.Stages[1].ColorOp = D3DTOP_DISABLE;
    return k;
}

// Change edits a fresh Plain key in place, so one case never carries settings into the next.
struct TCase {
    const char* Name;
    void (*Change)(TProgramKey&);
};

const TCase Cases[] = {
    {"plain", [](TProgramKey&) {}},
    {"pretransformed", [](TProgramKey& k) { k.Pretransformed = 1; }},
    {"lit point and directional", [](TProgramKey& k) {
         k.Lighting = 1; k.HasNormal = 1; k.LightType[0] = D3DLIGHT_POINT; k.LightType[5] = D3DLIGHT_DIRECTIONAL;
     }},
    {"lit with specular, material colours", [](TProgramKey& k) {
         // The diffuse source names a vertex colour while the mesh has none, so the text must cope
         // with a source that is not there.
         k.Lighting = 1; k.HasNormal = 1; k.SpecularEnable = 1; k.LocalViewer = 1; k.HasDiffuse = 0;
         k.DiffuseSource = D3DMCS_COLOR1; k.AmbientSource = D3DMCS_MATERIAL; k.LightType[7] = D3DLIGHT_POINT;
     }},
    {"linear fog", [](TProgramKey& k) { k.Fog = D3DFOG_LINEAR; }},
    {"exp2 range fog", [](TProgramKey& k) { k.Fog = D3DFOG_EXP2; k.RangeFog = 1; }},
    {"fog from specular", [](TProgramKey& k) { k.Fog = FogFromSpecular; k.HasSpecular = 1; }},
    {"texture factor", [](TProgramKey& k) { k.Stages[0].AlphaArg2 = D3DTA_TFACTOR; k.Stages[0].AlphaOp = D3DTOP_MODULATE; }},
    {"point sprites scaled", [](TProgramKey& k) { k.PointSprite = 1; k.PointScale = 1; k.HasPointSize = 1; }},
    {"clip plane", [](TProgramKey& k) { k.ClipPlane0 = 1; }},
};

TEST(GlslLayout, EverySlotReadIsInTheLayout)
{
    for (const TCase& c : Cases) {
        TProgramKey k = Plain();
        c.Change(k);
        const std::string vs = VertexShaderText(k), fs = FragmentShaderText(k, "");
        EXPECT_EQ(vs.find("not in the layout"), std::string::npos) << c.Name << "\n" << vs;
        EXPECT_EQ(fs.find("not in the layout"), std::string::npos) << c.Name << "\n" << fs;
        const TParameterLayout l = ParameterLayoutOf(k);
        // Both stages must declare the same array at exactly the layout's size; the plain key,
        // with six slots, needs "uniform vec4 uP[6];".
        const std::string decl = "uniform vec4 uP[" + std::to_string(l.Size()) + "];";
        EXPECT_NE(vs.find(decl), std::string::npos) << c.Name;
        EXPECT_NE(fs.find(decl), std::string::npos) << c.Name;
    }
}

TEST(GlslLayout, PlainMeshCarriesItsMatrixViewportAndPointSize)
{
    const TParameterLayout l = ParameterLayoutOf(Plain());
    EXPECT_EQ(l.TransformSlots, 4u);
    EXPECT_EQ(l.Size(), 6u);
    EXPECT_EQ(l.Index[SlotWorldViewProj], 0);
    // The matrix fills slots 0 to 3, so any other parameter starts at 4.
    EXPECT_GE(l.Index[SlotViewport], 4);
    EXPECT_LT(l.Index[SlotMatDiffuse], 0);
    EXPECT_LT(l.Index[SlotLightDiffuse], 0);
}

TEST(GlslLayout, PretransformedReadsNoMatrix)
{
    TProgramKey k = Plain();
    k.Pretransformed = 1;
    const TParameterLayout l = ParameterLayoutOf(k);
    EXPECT_EQ(l.TransformSlots, 0u);
    EXPECT_GE(l.Index[SlotDepth], 0);
}

TEST(GlslLayout, OnlyTheLightsInUse)
{
    TProgramKey k = Plain();
    k.Lighting = 1;
    k.HasNormal = 1;
    k.LightType[3] = D3DLIGHT_DIRECTIONAL;
    const TParameterLayout l = ParameterLayoutOf(k);
    EXPECT_EQ(l.TransformSlots, 12u);
    EXPECT_GE(l.Index[SlotLightDir + 3], 0);
    // A directional light has a direction but no position.
    EXPECT_LT(l.Index[SlotLightPos + 3], 0);
    EXPECT_LT(l.Index[SlotLightSpecular + 3], 0);  // no specular asked
    // Slots are addressed by the light's own number, so using light 3 must not bring in lights 0
    // to 2.
    for (uint32_t i = 0; i < 8; ++i)
        if (i != 3) {
            EXPECT_LT(l.Index[SlotLightDiffuse + i], 0) << i;
        }
}

}  // namespace
