// Materials on the recording device: the texturing-technique table, how a
// material reaches the device, cloning, and materials read from a Lua
// `materials` table (colours, fallbacks, numbered and named maps, the
// forbidden map combinations and the error texts).
#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/VarManager.h"
#include "platform/gfx_consts.h"
#include "render/RE_D3D.h"
#include "render/RE_Materials.h"
#include "render/RE_Shader.h"
#include "render/RE_TextureMan.h"
#include "support/TestSupport.h"
#include "tests/render/DeviceKit.h"
#include "tests/render/TextureKit.h"

namespace {

using namespace gfx;

// --- Stage text ---------------------------------------------------------------------------

std::string OpName(uint32_t v)
{
    // Operations outside this table print as plain numbers, so a mismatch still shows the value
    // that was set.
    static const std::map<uint32_t, std::string> names = {{D3DTOP_DISABLE, "DISABLE"},
                                                          {D3DTOP_SELECTARG1, "SELECTARG1"},
                                                          {D3DTOP_MODULATE, "MODULATE"},
                                                          {D3DTOP_MODULATE2X, "MODULATE2X"},
                                                          {D3DTOP_MODULATE4X, "MODULATE4X"},
                                                          {D3DTOP_ADD, "ADD"}};
    auto it = names.find(v);
    return it == names.end() ? std::to_string(v) : it->second;
}

// Names the three arguments the technique table uses; other values print as numbers, as in OpName.
std::string ArgName(uint32_t v)
{
    switch (v) {
    case D3DTA_DIFFUSE: return "DIFFUSE";
    case D3DTA_CURRENT: return "CURRENT";
    case D3DTA_TEXTURE: return "TEXTURE";
    default: return std::to_string(v);
    }
}

// Writes one stage state as "NAME=value". The state type decides how the value is read, because
// the same number means different things as an operation and as an argument: D3DTSS_COLOROP with
// D3DTOP_ADD becomes "COLOROP=ADD". Other types print as number=number.
std::string StateText(uint32_t type, uint32_t value)
{
    switch (type) {
    case D3DTSS_COLOROP: return "COLOROP=" + OpName(value);
    case D3DTSS_ALPHAOP: return "ALPHAOP=" + OpName(value);
    case D3DTSS_COLORARG1: return "COLORARG1=" + ArgName(value);
    case D3DTSS_COLORARG2: return "COLORARG2=" + ArgName(value);
    case D3DTSS_ALPHAARG1: return "ALPHAARG1=" + ArgName(value);
    case D3DTSS_ALPHAARG2: return "ALPHAARG2=" + ArgName(value);
    case D3DTSS_TEXCOORDINDEX: return "TEXCOORD=" + std::to_string(value);
    default: return std::to_string(type) + "=" + std::to_string(value);
    }
}

// Only the blend factors the technique table expects have names here.
std::string BlendName(uint32_t v)
{
    switch (v) {
    case D3DBLEND_ONE: return "ONE";
    case D3DBLEND_SRCALPHA: return "SRCALPHA";
    case D3DBLEND_INVSRCALPHA: return "INVSRCALPHA";
    default: return std::to_string(v);
    }
}

// "render states | stage states / after: after-draw states"; a state of
// another stage than the stage's own is marked with "@n".
std::string StageText(const TexturePropertiesClass* s)
{
    // The three kinds of state are gathered separately and joined at the end, each in the order in
    // which the stage holds them, so a changed order fails the comparison too.
    std::string rs, ss, after;
    for (const auto& r : s->RenderStates) {
        if (!rs.empty()) rs += ' ';
        if (r.State == D3DRS_ALPHABLENDENABLE) rs += "BLEND=" + std::to_string(r.Value);
        else if (r.State == D3DRS_SRCBLEND) rs += "SRC=" + BlendName(r.Value);
        else if (r.State == D3DRS_DESTBLEND) rs += "DEST=" + BlendName(r.Value);
        else rs += std::to_string(r.State) + "=" + std::to_string(r.Value);
    }
    // Appends one state with a space before it unless it is the first. A state for device stage 1
    // held by the stage 0 object would print as "TEXCOORD=0@1".
    const auto add = [&](std::string& out, const TexturePropertiesClass::TStageState& st) {
        if (!out.empty()) out += ' ';
        out += StateText(st.Type, st.Value);
        if (st.Stage != s->Stage) out += "@" + std::to_string(st.Stage);
    };
    for (const auto& st : s->StageStates) add(ss, st);
    for (const auto& st : s->AfterDrawStageStates) add(after, st);
    // Without render states the bar is left out, so most second stages start directly with their
    // stage states. With render states but no stage states the text ends in a bar and a space,
    // which is why codes 130 and 131 expect "BLEND=0 | ".
    std::string text = rs.empty() ? ss : rs + " | " + ss;
    if (!after.empty()) text += " / after: " + after;
    return text;
}

// Runs on the recording device of the base class and adds a folder for texture files. Materials
// made through Make() are remembered and freed in TearDown.
class Materials : public devkit::TRecordTest {
protected:
    void SetUp() override
    {
        TRecordTest::SetUp();
        Data.Make();
    }
    void TearDown() override
    {
        // Materials are remembered by handle, not by pointer, so one that a test has already freed
        // is not found here and is not freed a second time. They go before the data folder and the
        // base class are taken down.
        for (uint32_t id : Made)
            if (TEngineObject* o = FindObjectByHandle(id)) o->Free();
        Data.Drop();
        TRecordTest::TearDown();
    }
    MaterialClass* Make()
    {
        auto* m = new MaterialClass();
        Made.push_back(m->Handle());
        return m;
    }
    std::vector<uint32_t> Made;
    texkit::TDataFolder Data;
};

// --- The technique table ---------------------------------------------------------------------

const std::string Dis = "COLOROP=DISABLE ALPHAOP=DISABLE";
// These prefixes spell the render states exactly as StageText prints them, bar included: blending
// off, additive, and alpha blending.
const std::string Off = "BLEND=0 | ";
const std::string OneOne = "BLEND=1 SRC=ONE DEST=ONE | ";
const std::string SrcAlpha = "BLEND=1 SRC=SRCALPHA DEST=INVSRCALPHA | ";
// SELECTARG1 ignores the second argument, so the text has no COLORARG2. A row that does set one
// has to spell it out.
std::string Sel(const std::string& a)
{
    return "COLOROP=SELECTARG1 COLORARG1=" + a;
}
// The defaults suit a first stage, texture with vertex colour. A second stage passes CURRENT to
// work on the result of the stage before it.
std::string Col(const std::string& op, const std::string& a = "TEXTURE", const std::string& b = "DIFFUSE")
{
    return "COLOROP=" + op + " COLORARG1=" + a + " COLORARG2=" + b;
}
// The alpha counterpart of Col, with the same defaults.
std::string Alpha(const std::string& op, const std::string& a = "TEXTURE", const std::string& b = "DIFFUSE")
{
    return "ALPHAOP=" + op + " ALPHAARG1=" + a + " ALPHAARG2=" + b;
}
const std::string ADis = "ALPHAOP=DISABLE";

// Sets each code on a fresh material and compares the text of all three stages. Each row holds
// stages 0 and 1; stage 2 stays empty for every code listed.
TEST_F(Materials, TechniqueTable)
{
    struct TRow {
        int32_t Code;
        std::string Stage0, Stage1;
    };
    // The second stage adds its texture to the first stage's result. It has to ask for coordinate
    // set 0 because a device stage uses the set of its own number by default, which would be set 1
    // here.
    const std::string addOver = "TEXCOORD=0 " + Col("ADD", "TEXTURE", "CURRENT") + " " + ADis;
    // The light map in stage 0 reads coordinate set 1 and the base texture in stage 1 reads set 0,
    // the reverse of the default. The after-draw part gives each stage its own set back, so the
    // next material does not inherit the swap.
    const std::string lightBase = "BLEND=0 | TEXCOORD=1 COLOROP=SELECTARG1 COLORARG1=TEXTURE COLORARG2=DIFFUSE "
                                  "ALPHAOP=DISABLE / after: TEXCOORD=0";
    // The second stage multiplies its texture with the light map's result; only the operation
    // differs between codes 114, 115 and 116.
    const auto lightTimes = [](const std::string& op) {
        return "TEXCOORD=0 " + Col(op, "TEXTURE", "CURRENT") + " ALPHAOP=DISABLE / after: TEXCOORD=1";
    };
    // Where a group of codes multiplies, its members differ in the strength of the colour
    // operation: 30, 31 and 32 use MODULATE, MODULATE2X and MODULATE4X. Rows 110 to 112 also
    // double the alpha product, unlike 80 to 82. Code 113 sets nothing at all, so such a material
    // draws with whatever states are already on the device.
    const TRow rows[] = {
        {10, Off + Sel("DIFFUSE") + " " + ADis, Dis},
        {20, Off + Sel("TEXTURE") + " " + ADis, Dis},
        {30, Off + Col("MODULATE") + " " + ADis, Dis},
        {31, Off + Col("MODULATE2X") + " " + ADis, Dis},
        {32, Off + Col("MODULATE4X") + " " + ADis, Dis},
        {40, Off + Col("MODULATE") + " " + ADis, addOver},
        {41, Off + Col("MODULATE2X") + " " + ADis, addOver},
        {42, Off + Col("MODULATE4X") + " " + ADis, addOver},
        {50, OneOne + Sel("TEXTURE") + " " + ADis, Dis},
        {51, OneOne + Sel("DIFFUSE") + " " + ADis, Dis},
        {60, OneOne + Col("MODULATE") + " " + ADis, Dis},
        {61, OneOne + Col("MODULATE2X") + " " + ADis, Dis},
        {62, OneOne + Col("MODULATE4X") + " " + ADis, Dis},
        {70, SrcAlpha + Sel("TEXTURE") + " ALPHAOP=SELECTARG1 ALPHAARG1=TEXTURE", ADis},
        {80, SrcAlpha + Col("MODULATE") + " " + Alpha("MODULATE"), Dis},
        {81, SrcAlpha + Col("MODULATE2X") + " " + Alpha("MODULATE"), Dis},
        {82, SrcAlpha + Col("MODULATE4X") + " " + Alpha("MODULATE"), Dis},
        {90, SrcAlpha + Dis, Dis},
        {100, SrcAlpha + Col("MODULATE") + " ALPHAOP=SELECTARG1 ALPHAARG1=TEXTURE", Dis},
        {101, SrcAlpha + Col("MODULATE2X") + " ALPHAOP=SELECTARG1 ALPHAARG1=TEXTURE", Dis},
        {102, SrcAlpha + Col("MODULATE4X") + " ALPHAOP=SELECTARG1 ALPHAARG1=TEXTURE", Dis},
        {110, SrcAlpha + Col("MODULATE") + " " + Alpha("MODULATE2X"), Dis},
        {111, SrcAlpha + Col("MODULATE2X") + " " + Alpha("MODULATE2X"), Dis},
        {112, SrcAlpha + Col("MODULATE4X") + " " + Alpha("MODULATE2X"), Dis},
        {113, "", ""},
        {114, lightBase, lightTimes("MODULATE")},
        {115, lightBase, lightTimes("MODULATE2X")},
        {116, lightBase, lightTimes("MODULATE4X")},
        {130, "BLEND=0 | ", ""},
        {131, "BLEND=0 | ", ""},
        {133, Off + Sel("TEXTURE") + " " + ADis, Dis},
    };
    for (const TRow& r : rows) {
        MaterialClass* m = Make();
        m->SetTexturingTechnique(r.Code);
        EXPECT_EQ(m->GetTexturingTechnique(), r.Code);
        // Three stages are built for every code, even for those that use only one.
        ASSERT_EQ(m->Stages.size(), 3u) << r.Code;
        for (uint16_t i = 0; i < 3; ++i) {
            EXPECT_EQ(m->Stages[i]->Stage, i) << r.Code;
            // A stage without a texture of its own holds the default texture, never null.
            EXPECT_EQ(m->Stages[i]->GetTexture(), TextureManager()->GetDefaultTexture()) << r.Code;
        }
        EXPECT_EQ(StageText(m->Stages[0]), r.Stage0) << "code " << r.Code;
        EXPECT_EQ(StageText(m->Stages[1]), r.Stage1) << "code " << r.Code;
        EXPECT_EQ(StageText(m->Stages[2]), "") << "code " << r.Code;
    }
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(Materials, CodesOutsideTheTable)
{
    MaterialClass* m = Make();
    m->SetTexturingTechnique(300);
    EXPECT_EQ(m->GetTexturingTechnique(), 10) << "255 and above become 10";
    EXPECT_EQ(StageText(m->Stages[0]), Off + Sel("DIFFUSE") + " " + ADis);
    m->SetTexturingTechnique(255);
    EXPECT_EQ(m->GetTexturingTechnique(), 10);

    // 25 is a gap inside the table, -5 lies below it, and 254 is the last code that is not yet
    // replaced by 10. All three fail alike.
    for (int32_t code : {25, -5, 254}) {
        // Cleared for each code, so the count of one below belongs to this code alone.
        yorv_test::Reports().clear();
        EXPECT_THROW(Make()->SetTexturingTechnique(code), EShutdownRequested) << code;
        ASSERT_EQ(yorv_test::Reports().size(), 1u);
        EXPECT_EQ(yorv_test::Reports()[0].Message, "utt");
        EXPECT_EQ(yorv_test::Reports()[0].Flags, "mhl");
    }
    // 132 frees stage 3, which does not exist.
    yorv_test::Reports().clear();
    EXPECT_THROW(Make()->SetTexturingTechnique(132), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("MaterialClass.GetTextureProp: Texture.Count<=_stage"));
}

TEST_F(Materials, TheSameCodeKeepsTheStages)
{
    MaterialClass* m = Make();
    m->SetTexturingTechnique(40);
    // A copy of the pointer list. Equality later means the very same stage objects were kept, not
    // that equal ones were rebuilt.
    const std::vector<TexturePropertiesClass*> first = m->Stages;
    m->Stages[1]->AddStageState(D3DTSS_TEXTURETRANSFORMFLAGS, 2);
    m->SetTexturingTechnique(40);
    EXPECT_EQ(m->Stages, first);
    EXPECT_EQ(m->Stages[1]->StageStates.back().Type, D3DTSS_TEXTURETRANSFORMFLAGS) << "added states stay";
    // Code 20 replaces the stages, and the state added by hand goes with the old ones. Anything
    // set on a stage must therefore be set after the technique.
    m->SetTexturingTechnique(20);
    EXPECT_NE(m->Stages[1]->StageStates.back().Type, D3DTSS_TEXTURETRANSFORMFLAGS) << "a new code rebuilds";
}

TEST_F(Materials, ApplyReachesTheDeviceInOrder)
{
    MaterialClass* m = Make();
    m->SetTexturingTechnique(80);
    m->SetColors(0xFF0000FF, 0, 0, 0, 2);
    // Drops what was logged while the material was set up, so the first entry is Apply's own first
    // call.
    Log->Clear();
    m->Apply();
    // Sampler states are passed as 32-bit integers, so a float bias travels as its bit pattern and
    // not as a rounded number.
    const uint32_t bias = std::bit_cast<uint32_t>(-1.0f);
    // The order is the material colours, then for stage 0 its sampler states (bias, min, mag,
    // mip), its render states (blend enable, source, destination) and its stage states (colour
    // operation and arguments, then alpha). Only this opening run is compared; the calls for the
    // later stages follow it.
    const std::vector<std::string> want = {
        "SetMaterial()",
        "SetSamplerState(0,8," + std::to_string(bias) + ")",
        "SetSamplerState(0,6,3)",
        "SetSamplerState(0,5,3)",
        "SetSamplerState(0,7,2)",
        "SetRenderState(27,1)",
        "SetRenderState(19,5)",
        "SetRenderState(20,6)",
        "SetTextureStageState(0,1,4)",
        "SetTextureStageState(0,2,2)",
        "SetTextureStageState(0,3,0)",
        "SetTextureStageState(0,4,4)",
        "SetTextureStageState(0,5,2)",
        "SetTextureStageState(0,6,0)",
    };
    const std::vector<std::string> calls = Calls();
    // Has to stop the test: with fewer calls than expected, the range below would run past the end
    // of the log.
    ASSERT_GE(calls.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + long(want.size())), want);
    EXPECT_EQ(calls.back(), "SetRenderState(22,2)") << "one-sided: CULL_CW; no pixel shader to set";

    // Again: only what the cache does not keep.
    Log->Clear();
    // Nothing but the cull mode changes between the two draws, so any other call in the log is one
    // that is repeated on each draw. Filters and colour operations must be missing because the
    // device already has them.
    m->SetTwoSided();
    m->Apply();
    EXPECT_EQ(CountPrefix("SetSamplerState(0,6"), 0u);
    EXPECT_EQ(Count("SetTextureStageState(0,1,4)"), 0u);
    EXPECT_EQ(Count("SetTextureStageState(0,5,2)"), 1u) << "alpha arguments are not cached";
    EXPECT_EQ(Count("SetRenderState(27,1)"), 1u) << "render states always";
    EXPECT_EQ(Calls().back(), "SetRenderState(22,1)");

    // Read back from the device instead of the material. 0xFF0000FF is alpha, red, green, blue, so
    // blue and alpha are both 1.
    TMaterial d;
    d3dd->GetMaterial(d);
    EXPECT_FLOAT_EQ(d.Diffuse.b, 1.0f);
    EXPECT_FLOAT_EQ(d.Diffuse.a, 1.0f);
    EXPECT_FLOAT_EQ(d.Power, 2.0f);
}

// A material keeps its own copy of what its stages send; every way a stage
// or the stage list changes after a draw must reach the next draw.
TEST_F(Materials, ApplyFollowsEveryChangeToItsStages)
{
    Data.Write("textures/ships/hull.bmp", texkit::Bmp(4, 4, 0xFF404040));
    ::ITexture* hull = TextureManager()->LoadTexture("ships/hull", 1, 0, false);
    ASSERT_NE(hull, nullptr);
    ASSERT_TRUE(hull->GetD3DTexture());
    const uint32_t bias = std::bit_cast<uint32_t>(-3.0f);
    struct TCase {
        const char* Name;
        // A plain function pointer, so the lambdas cannot capture the texture and get it as an
        // argument.
        void (*Change)(MaterialClass* m, ::ITexture* texture);
        std::string Call;  // expected once in the next Apply and AfterDraw
    };
    // Each entry changes the material in a different way, on stage 0, 1 or 2 or on the whole stage
    // list. The texture case has no expected call and is checked through the texture bound on the
    // device.
    const TCase cases[] = {
        {"bias", [](MaterialClass* m, ::ITexture*) { m->GetTextureProp(0)->SetMipMapLODBias(-3); },
         "SetSamplerState(0,8," + std::to_string(bias) + ")"},
        {"filters", [](MaterialClass* m, ::ITexture*) { m->GetTextureProp(1)->SetFilters(1, 1, 1); },
         "SetSamplerState(1,6,1)"},
        {"stage state",
         [](MaterialClass* m, ::ITexture*) { m->GetTextureProp(1)->AddStageState(D3DTSS_TEXTURETRANSFORMFLAGS, 2); },
         "SetTextureStageState(1,24,2)"},
        {"colour op",
         [](MaterialClass* m, ::ITexture*) {
             m->GetTextureProp(2)->SetColorOp(D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT);
         },
         "SetTextureStageState(2,1,7)"},
        {"render state", [](MaterialClass* m, ::ITexture*) { m->GetTextureProp(2)->AddRenderState(D3DRS_FOGENABLE, 1); },
         "SetRenderState(28,1)"},
        {"after-draw state",
         [](MaterialClass* m, ::ITexture*) { m->GetTextureProp(0)->AddAfterDrawStageState(D3DTSS_TEXCOORDINDEX, 3); },
         "SetTextureStageState(0,11,3)"},
        {"technique", [](MaterialClass* m, ::ITexture*) { m->SetTexturingTechnique(80); }, "SetRenderState(19,5)"},
        {"texture", [](MaterialClass* m, ::ITexture* t) { m->SetTexture(1, t); }, ""},
    };
    for (const TCase& c : cases) {
        MaterialClass* m = Make();
        m->SetTexturingTechnique(40);
        // Drawn once before the change, so the material already holds its prepared copy. Without
        // this draw the test would pass even if a change did not renew that copy.
        m->Apply();
        m->AfterDraw();
        c.Change(m, hull);
        // With the remembered states forgotten, a changed value is sent even if an earlier case
        // left the same value on the device.
        RenderStatesCacheReset();
        ResetTextureCache();
        Log->Clear();
        m->Apply();
        m->AfterDraw();
        if (!c.Call.empty()) {
            EXPECT_EQ(Count(c.Call), 1u) << c.Name;
        }
        // Technique 40 leaves the default texture in stage 1, which binds null. The loaded texture
        // must appear only in the case that set it.
        std::shared_ptr<gfx::ITexture> bound;
        d3dd->GetTexture(1, bound);
        EXPECT_EQ(bound, std::string(c.Name) == "texture" ? hull->GetD3DTexture() : nullptr) << c.Name;
    }
    // A clone draws its own copies of the stages, changes to the original aside.
    MaterialClass* m = Make();
    m->SetTexturingTechnique(40);
    m->Apply();
    auto* copy = static_cast<MaterialClass*>(m->Clone(nullptr));
    // Clone does not go through Make(), so its handle is added by hand for TearDown to free it.
    Made.push_back(copy->Handle());
    // The original and the copy get different changes after the cloning. The copy must send its
    // own bias and nothing of the state added to the original.
    m->GetTextureProp(1)->AddStageState(D3DTSS_TEXTURETRANSFORMFLAGS, 2);
    copy->GetTextureProp(0)->SetMipMapLODBias(-3);
    RenderStatesCacheReset();
    Log->Clear();
    copy->Apply();
    EXPECT_EQ(Count("SetSamplerState(0,8," + std::to_string(bias) + ")"), 1u);
    EXPECT_EQ(Count("SetTextureStageState(1,24,2)"), 0u);
    EXPECT_EQ(Count("SetTextureStageState(1,1,7)"), 1u) << "the copy's own stage 1: ADD over the texture";
}

// Materials drawn one after another, alike and not, with the remembered
// states changed behind them now and then: the device hears exactly what
// each stage's own Apply would have sent, in the same order.
TEST_F(Materials, ApplyInARowSendsWhatTheStagesWouldOneByOne)
{
    Data.Write("textures/ships/hull.bmp", texkit::Bmp(4, 4, 0xFF404040));
    ::ITexture* hull = TextureManager()->LoadTexture("ships/hull", 1, 0, false);
    ASSERT_NE(hull, nullptr);
    std::vector<MaterialClass*> ms;
    // Returns the new material, so a case can be altered in the same line. Its index in ms is the
    // number used in the order below.
    auto add = [&](int32_t technique) {
        ms.push_back(Make());
        ms.back()->SetTexturingTechnique(technique);
        return ms.back();
    };
    // Three alike in a row: after the first, only the calls that are never remembered should be
    // left.
    for (int i = 0; i < 3; ++i) add(10);
    add(80)->SetTexture(0, hull);
    add(80)->SetTexture(0, hull);
    add(114);
    add(10);
    // The stage now holds SELECTARG1 and then MODULATE for one state, so the remembered value
    // changes within a single draw. Comparing only the first or only the last entry would give a
    // different call sequence.
    add(10)->GetTextureProp(0)->AddStageState(D3DTSS_COLOROP, D3DTOP_MODULATE);  // one state set twice
    add(10);
    add(10)->GetTextureProp(1)->SetFilters(1, 1, 1);
    add(10)->GetTextureProp(2)->AddStageState(D3DTSS_ALPHAARG1, D3DTA_TEXTURE);  // not remembered
    add(10);
    add(10)->SetTwoSided();
    add(10);
    // Each step: a material drawn (with its after-draw states), or the
    // remembered states changed behind the materials' backs.
    constexpr int Reset = -1, Disturb = -2, DisturbSampler = -3;
    // Material numbers start at 0, which leaves negative steps free for the disturbances. All 14
    // materials are drawn once in turn. Then come 19 mixed steps with direct repeats (6, 6),
    // returns to an earlier material (0, 1, 0) and disturbances between two draws of material 2.
    std::vector<int> order;
    for (int i = 0; i < int(ms.size()); ++i) order.push_back(i);
    for (int i : {0, 1, 0, Disturb, 1, 2, DisturbSampler, 2, 5, 6, 6, Reset, 6, 7, 7, 8, 9, 9, 8}) order.push_back(i);
    // Plays the same steps either through the materials or stage by stage, and returns the
    // recorded calls. The remembered states, textures and pixel shader are reset first, so both
    // runs start from the same point and their logs can be compared call by call.
    auto run = [&](bool stageByStage) {
        RenderStatesCacheReset();
        ResetTextureCache();
        SetPixelShaderCached(nullptr);
        Log->Clear();
        for (int step : order) {
            if (step == Reset) {
                RenderStatesCacheReset();
            } else if (step == Disturb) {
                // Goes through the caching setter, so the remembered value changes along with the
                // device. A material that trusted its own last draw would wrongly leave out its
                // colour operation here.
                SetTextureStageStateCached(0, D3DTSS_COLOROP, D3DTOP_ADD);
            } else if (step == DisturbSampler) {
                // The same for a sampler state, and on stage 1, so a check of the first stage
                // alone would miss it.
                SetSamplerStateCached(1, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
            } else if (!stageByStage) {
                ms[size_t(step)]->Apply();
                ms[size_t(step)]->AfterDraw();
            } else {
                MaterialClass* m = ms[size_t(step)];
                // The reference sequence, spelled out by hand: colours, each stage in order, cull
                // mode, no pixel shader, then the after-draw states. A change to the order in
                // MaterialClass::Apply has to be made here as well.
                d3dd->SetMaterial(m->D3DMaterial);
                for (TexturePropertiesClass* stage : m->Stages) stage->Apply();
                SetRenderState(D3DRS_CULLMODE, m->TwoSided ? D3DCULL_NONE : D3DCULL_CW);
                SetPixelShaderCached(nullptr);
                for (TexturePropertiesClass* stage : m->Stages) stage->ApplyAfterDraw();
            }
        }
        return Calls();
    };
    const std::vector<std::string> byStages = run(true);
    const std::vector<std::string> byMaterials = run(false);
    EXPECT_EQ(byMaterials, byStages);
    // Keeps the comparison from passing on two nearly empty logs: 33 steps must give more than 165
    // calls.
    EXPECT_GT(byStages.size(), order.size() * 5);
}

TEST_F(Materials, AfterDrawRestoresTheCoordinateSets)
{
    MaterialClass* m = Make();
    m->SetTexturingTechnique(114);
    m->Apply();
    // Cleared after Apply, so the log holds nothing but what AfterDraw sends.
    Log->Clear();
    m->AfterDraw();
    // State 11 is the coordinate index. Stage 0 goes back to set 0 and stage 1 to set 1, undoing
    // the swap of technique 114.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetTextureStageState(0,11,0)", "SetTextureStageState(1,11,1)"}));
}

TEST_F(Materials, ColoursAndStages)
{
    MaterialClass* m = Make();
    // Written straight into the record, so the check below can tell "left alone" (0.5) from "taken
    // from the emissive word", which would give 1.
    m->GetD3DMaterialRef()->Emissive = {0.5f, 0.5f, 0.5f, 1};
    // The words are alpha, red, green, blue, in the order diffuse, specular, ambient, emissive.
    // Diffuse alpha 0x80 is 128, hence 128 / 255; the ambient word has no alpha digits set, hence
    // 0.
    m->SetColors(0x80FF0000, 0xFF00FF00, 0x000000FF, 0xFFFFFFFF, 3);
    TMaterial d;
    m->GetD3DMaterial(d);
    EXPECT_FLOAT_EQ(d.Diffuse.r, 1);
    EXPECT_FLOAT_EQ(d.Diffuse.a, 128.0f / 255);
    EXPECT_FLOAT_EQ(d.Specular.g, 1);
    EXPECT_FLOAT_EQ(d.Ambient.b, 1);
    EXPECT_FLOAT_EQ(d.Ambient.a, 0);
    EXPECT_FLOAT_EQ(d.Emissive.r, 0.5f) << "the emissive word is not used";
    EXPECT_FLOAT_EQ(d.Power, 3);

    // Positions run from 0 to 2, so 3 is the first one outside and is fatal instead of returning
    // null.
    EXPECT_THROW(m->GetTextureProp(3), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("MaterialClass.GetTextureProp: Texture.Count<=_stage"));
    m->SetTexture(1, nullptr);
    EXPECT_EQ(m->GetTexture(1), TextureManager()->GetDefaultTexture()) << "nil stores the default texture";
}

TEST_F(Materials, ACloneHasTheSameStageList)
{
    MaterialClass* m = Make();
    // Technique 114 is used because its stages also hold after-draw states, which a clone could
    // easily lose. Every other field is set away from its starting value for the same reason.
    m->SetTexturingTechnique(114);
    m->SetColors(0xFFFF0000, 0, 0, 0, 5);
    m->SetTwoSided();
    m->KeepFlag = 1;
    m->SetPrimitiveCount(7);
    auto* c = dynamic_cast<MaterialClass*>(m->Clone(nullptr));
    ASSERT_NE(c, nullptr);
    Made.push_back(c->Handle());
    ASSERT_EQ(c->Stages.size(), m->Stages.size()) << "no fresh stages before the cloned ones";
    for (size_t i = 0; i < m->Stages.size(); ++i) {
        // The stages must be separate objects with equal contents; shared ones would let a change
        // to one material show in the other.
        EXPECT_NE(c->Stages[i], m->Stages[i]);
        EXPECT_EQ(c->Stages[i]->Stage, m->Stages[i]->Stage);
        EXPECT_EQ(StageText(c->Stages[i]), StageText(m->Stages[i]));
    }
    EXPECT_EQ(c->GetTexturingTechnique(), 114);
    EXPECT_EQ(c->TwoSided, 1);
    EXPECT_EQ(c->KeepFlag, 1);
    EXPECT_EQ(c->GetPrimitiveCount(), 7u);
    EXPECT_FLOAT_EQ(c->D3DMaterial.Power, 5);
}

// --- Materials from the script table -------------------------------------------------------------

const char* const MaterialsScript = R"lua(
function length(t) if t == nil then return nil end return table.getn(t) end
materials = {
  checker = { id = "1", texture_technique = 20, diffuse_color = "FFFFFF", specular_color = "000000",
              ambient_color = "808080", emissive_color = "000000", power = 1, maxdivider = 1,
              diffuse_map = { name = "general/checker", mipbias = -0.5, minfilter = 2, magfilter = 2, mipfilter = 1 },
              light_map = { mipbias = 0, minfilter = 1, magfilter = 1, mipfilter = 0 },
              luminace_map = { mipbias = 0, minfilter = 1, magfilter = 1, mipfilter = 0 },
              opacity_map = { mipbias = 0, minfilter = 1, magfilter = 1, mipfilter = 0 } },
  red = { id = "2", texture_technique = 30, diffuse_color = "FF0000", specular_color = "80FF0000",
          ambient_color = "FF00FF00", emissive_color = "123456", power = 8,
          diffuse_map = { name = "ships/hull", minfilter = 1, magfilter = 1, mipfilter = 0, mipbias = 0 } },
  nopower = { id = "3", texture_technique = 10, diffuse_color = "112233" },
  thin = { id = "4", texture_technique = 10, diffuse_color = "0", specular_color = "0", ambient_color = "0",
           emissive_color = "0" },
  multi = { id = "5", maps = {
              { name = "ships/hull", format = "A8R8G8B8", mipmaps = "0", mipbias = 0,
                minfilter = 1, magfilter = 1, mipfilter = 0 },
              { name = "ships/paint", format = "x8r8g8b8", mipmaps = "1", mipbias = 0.25,
                minfilter = 3, magfilter = 2, mipfilter = 2 } },
            diffuse_map = { name = "ships/hull" } },
  lit = { id = "6", light_map = { name = "ships/light" }, diffuse_map = { name = "ships/hull" } },
  see = { id = "7", opacity_map = { name = "ships/mask" } },
  glow = { id = "8", luminace_map = { name = "ships/glow" }, diffuse_map = { name = "ships/hull" } },
  both = { id = "9", luminace_map = { name = "ships/glow" }, light_map = { name = "ships/light" } },
  lightop = { id = "10", light_map = { name = "ships/light" }, opacity_map = { name = "ships/mask" } },
  fmt = { id = "11", maxdivider = 4,
          diffuse_map = { name = "ships/paint", format = "A8R8G8B8" }, diffuse_map_map = { format = "x8r8g8b8" } },
  bad = { id = "12", texture_technique = "abc" },
  shaded = { id = "13", shader = "data/shaders/none.psh" },
}
)lua";

// Adds a Lua machine with the table above and the texture files its maps name. The machine is
// reached through a global pointer, which is set for the length of each test.
class ScriptMaterials : public Materials {
protected:
    void SetUp() override
    {
        // The base class goes first because the texture files below are written into the folder it
        // creates.
        Materials::SetUp();
        Lua.Init();
        Lua.SetErrorEcho(false);
        LuaMachine = &Lua;
        Lua.RunCommand(MaterialsScript);
        // The divider limit is a global setting, so the old value is kept for TearDown. A limit of
        // 2 lies below the 4 that the "fmt" material asks for.
        SavedLimit_ = SetupConfig.TextureDividerLimit;
        SetupConfig.TextureDividerLimit = 2;
        for (const char* t : {"hull", "paint", "light", "mask", "glow"})
            Data.Write(std::string("textures/ships/") + t + ".bmp", texkit::Bmp(4, 4, 0xFF404040));
        // Drops anything reported during the set-up, so a test can demand an empty list.
        yorv_test::Reports().clear();
    }
    void TearDown() override
    {
        SetupConfig.TextureDividerLimit = SavedLimit_;
        LuaMachine = nullptr;
        Materials::TearDown();
    }
    // The position is an index into the material's stage list. It is not always the device stage:
    // in "multi" position 0 drives stage 1.
    std::string SourceAt(MaterialClass* m, uint16_t position)
    {
        return m->GetTextureProp(position)->GetTexture()->GetSourceName();
    }

    TLuaMachine Lua;

private:
    int32_t SavedLimit_ = 0;
};

TEST_F(ScriptMaterials, ColoursWithAndWithoutAlpha)
{
    MaterialClass* m = Make();
    // False means the material itself was found; true means it was missing and the alternate
    // supplied all values.
    EXPECT_FALSE(m->SetMaterialFromLua("red", "checker"));
    EXPECT_EQ(m->GetName(), "red");
    EXPECT_EQ(m->GetTexturingTechnique(), 30);
    const TMaterial& d = m->D3DMaterial;
    EXPECT_FLOAT_EQ(d.Diffuse.r, 1);
    EXPECT_FLOAT_EQ(d.Diffuse.g, 0);
    EXPECT_FLOAT_EQ(d.Diffuse.a, 1) << "six digits: opaque";
    EXPECT_FLOAT_EQ(d.Specular.r, 1);
    // With eight digits the first two are the alpha: "80FF0000" gives 0x80 / 255.
    EXPECT_FLOAT_EQ(d.Specular.a, 128.0f / 255);
    EXPECT_FLOAT_EQ(d.Ambient.g, 1);
    EXPECT_FLOAT_EQ(d.Ambient.a, 1);
    EXPECT_FLOAT_EQ(d.Emissive.r, 0) << "emissive_color is read and not applied";
    EXPECT_FLOAT_EQ(d.Power, 8);
    TexturePropertiesClass* s = m->GetTextureProp(0);
    EXPECT_EQ(s->GetTexture()->GetSourceName(), "ships/hull");
    EXPECT_EQ(s->MinFilter, 1u);
    EXPECT_EQ(s->MipFilter, 0u);
    EXPECT_FLOAT_EQ(s->MipMapLODBias, 0);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(ScriptMaterials, ValuesFallBackToTheAlternate)
{
    MaterialClass* m = Make();
    // The fallback works value by value: "nopower" keeps its own colour and technique and takes
    // only what it lacks from "checker".
    EXPECT_FALSE(m->SetMaterialFromLua("nopower", "checker"));
    EXPECT_FLOAT_EQ(m->D3DMaterial.Diffuse.r, 0x11 / 255.0f) << "its own colour";
    EXPECT_FLOAT_EQ(m->D3DMaterial.Ambient.r, 0x80 / 255.0f) << "the alternate's";
    EXPECT_FLOAT_EQ(m->D3DMaterial.Power, 1) << "the alternate's power";
    // Filters of a named map fall back to materials["checker"].
    EXPECT_EQ(m->GetTextureProp(0)->MinFilter, 2u);
    EXPECT_FLOAT_EQ(m->GetTextureProp(0)->MipMapLODBias, -0.5f);

    MaterialClass* ghost = Make();
    EXPECT_TRUE(ghost->SetMaterialFromLua("ghost", "red")) << "missing: every value from the alternate";
    EXPECT_EQ(ghost->GetName(), "ghost");
    EXPECT_EQ(ghost->GetTexturingTechnique(), 30);
    EXPECT_FLOAT_EQ(ghost->D3DMaterial.Power, 8);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(ScriptMaterials, AValueNeitherGivesIsFatal)
{
    // Neither "nopower" nor "thin" has a power, while the colours and the technique are found in
    // one of the two. The missing power is therefore the value the report names.
    EXPECT_THROW(Make()->SetMaterialFromLua("nopower", "thin"), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported(
        "ads2f: _str=MaterialClass.ReadFloatFromLUA: script_GetVar(material[\"thin\"].power), _PropertyName: power, "
        "_MaterialName: nopower, _AlternateMaterialName: thin"));

    yorv_test::Reports().clear();
    // "abc" is present but not a number, and that is fatal; the valid 20 of the alternate is not
    // used in its place. The fallback covers missing values only.
    EXPECT_THROW(Make()->SetMaterialFromLua("bad", "checker"), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported(
        "Exception ads2i: _str=abc: MaterialClass.ReadDWORDFromLUA: "
        "script_GetVar(material[\"bad\"].texture_technique), _PropertyName: texture_technique, _MaterialName: bad, "
        "_AlternateMaterialName: checker"));
}

TEST_F(ScriptMaterials, TheAlternateMustExist)
{
    // The alternate is checked even though "red" exists and gives all its own values, so a wrong
    // alternate name shows at once and not only when a value is missing.
    EXPECT_THROW(Make()->SetMaterialFromLua("red", ""), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported(
        "MaterialClass.SetMaterialFromLua: _alternateMaterialName=\"\" - you must pass valid name"));
    yorv_test::Reports().clear();
    EXPECT_THROW(Make()->SetMaterialFromLua("red", "nowhere"), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported(
        "MaterialClass.SetMaterialFromLua: IsLuaStringNotEmpty(_alternateMaterialName,_alternateMaterialName): "
        "<>nowhere"));
}

TEST_F(ScriptMaterials, NumberedMapsDriveStagesFromOne)
{
    MaterialClass* m = Make();
    m->SetMaterialFromLua("multi", "checker");
    // Two entries in maps leave two stages, not the three that a technique code builds.
    ASSERT_EQ(m->Stages.size(), 2u);
    EXPECT_EQ(m->Stages[0]->Stage, 1) << "maps[1] drives device stage 1";
    EXPECT_EQ(m->Stages[1]->Stage, 2);
    EXPECT_EQ(SourceAt(m, 0), "ships/hull");
    EXPECT_EQ(SourceAt(m, 1), "ships/paint");
    const TexturePropertiesClass* paint = m->Stages[1];
    EXPECT_EQ(paint->MinFilter, 3u);
    EXPECT_EQ(paint->MagFilter, 2u);
    EXPECT_EQ(paint->MipFilter, 2u);
    EXPECT_FLOAT_EQ(paint->MipMapLODBias, 0.25f);
    EXPECT_EQ(paint->GetTexture()->GetMipLevels(), 0u) << "mipmaps \"1\"";
    EXPECT_EQ(paint->GetTexture()->GetSurfaceDesc().Format, D3DFMT_DXT1) << "x8r8g8b8, then the DXT1 rule";
    // With alpha in the format the texture keeps it, while the alpha-less format of "ships/paint"
    // ends up as DXT1.
    EXPECT_EQ(m->Stages[0]->GetTexture()->GetSurfaceDesc().Format, D3DFMT_A8R8G8B8);
}

TEST_F(ScriptMaterials, NamedMapsFindTheirStages)
{
    struct TCase {
        std::string Material;
        std::vector<std::string> Want;  // source names at positions 0, 1
    };
    // A diffuse map sits at position 0 until a light map takes that place and moves it to position
    // 1. A luminace_map goes to position 1 and leaves the diffuse map at 0. An opacity map fills
    // both positions with the same texture.
    const TCase cases[] = {
        {"red", {"ships/hull", ""}},
        {"lit", {"ships/light", "ships/hull"}},
        {"see", {"ships/mask", "ships/mask"}},
        {"glow", {"ships/hull", "ships/glow"}},
    };
    for (const TCase& c : cases) {
        MaterialClass* m = Make();
        m->SetMaterialFromLua(c.Material, "red");
        for (uint16_t i = 0; i < 2; ++i) EXPECT_EQ(SourceAt(m, i), c.Want[i]) << c.Material << " position " << i;
    }
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(ScriptMaterials, ForbiddenMapCombinations)
{
    // A light map can be combined neither with a luminace_map nor with an opacity map. The report
    // names the material, so the expected text is built from the name.
    for (const char* name : {"both", "lightop"}) {
        yorv_test::Reports().clear();
        EXPECT_THROW(Make()->SetMaterialFromLua(name, "checker"), EShutdownRequested) << name;
        EXPECT_TRUE(yorv_test::Reported("MaterialClass.SetMaterialFromLua: " + std::string(name) + " maps error"));
    }
}

TEST_F(ScriptMaterials, FormatKeyAndDivider)
{
    MaterialClass* m = Make();
    m->SetMaterialFromLua("fmt", "checker");
    ::ITexture* t = m->GetTexture(0);
    EXPECT_EQ(t->GetSurfaceDesc().Format, D3DFMT_DXT1) << "diffuse_map_map.format, not diffuse_map.format";
    auto* node = dynamic_cast<TextureNodeClass*>(t);
    ASSERT_NE(node, nullptr);
    // The smaller of the two wins: min(4, 2) = 2.
    EXPECT_EQ(node->SizeSwitch, 2) << "maxdivider 4 limited by the settings record's 2";
}

TEST_F(ScriptMaterials, NamesNeverBecomeCode)
{
    // Cleared first, so a value found afterwards could only come from the call below.
    Lua.RunCommand("hacked = nil");
    MaterialClass* m = Make();
    // Pasted into script text, this name would close the index, assign hacked and open a second
    // index. Used as a plain key it matches no entry, so the call returns true and the values come
    // from "red".
    EXPECT_TRUE(m->SetMaterialFromLua("x\"] hacked = 1 local y = materials[\"red", "red"));
    EXPECT_EQ(LuaEvalStr("hacked"), "");
    EXPECT_EQ(m->GetTexturingTechnique(), 30) << "a missing material, drawn as its alternate";
}

TEST_F(ScriptMaterials, AShaderComesFromTheCache)
{
    // The shader manager is global, so the test puts in its own and sets the old one back at the
    // end.
    ShadersManagerClass* saved = ShadersManager;
    ShadersManager = new ShadersManagerClass(d3dd, PixelShaderClass::Make);
    MaterialClass* m = Make();
    m->SetMaterialFromLua("shaded", "checker");
    ASSERT_NE(m->GetPixelShader(), nullptr);
    EXPECT_EQ(m->GetPixelShader()->GetFileName(), "data/shaders/none.psh");
    EXPECT_EQ(m->GetPixelShader()->GetD3DShader(), nullptr) << "a file that does not assemble: fixed pipeline";
    // The material goes before the manager because it holds a shader from the manager's cache.
    // TearDown would free it only after the manager was deleted, so it is done here and the handle
    // list is emptied.
    m->Free();
    Made.clear();
    delete ShadersManager;
    ShadersManager = saved;
}

}  // namespace
