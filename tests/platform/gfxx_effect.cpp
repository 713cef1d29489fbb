// Effect files: what is read of their declarations, the faults named by file
// and line, and the effect's calls on the recording device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx_record.h"
#include "platform/gfxx_effect.h"

namespace {

using gfxx::EEffectParamType;

// Feeds short effect texts to ParseEffectText and compares the parameters and technique names that
// come back, or the exact message of a refused text. The later tests go one step further:
// CreateEffectFromText turns a text into an effect on the recording device, and a Begin,
// BeginPass, CommitChanges, EndPass, End round is judged by the call log and by a render state
// read back. The expected declarations and messages sit in tables, so a new case there is a new
// row.
struct TParamWant {
    const char* Name;
    EEffectParamType Type;
    // Floats in the parameter, and so a quarter of its byte size; 0 for a texture.
    uint32_t Columns;
    // Compared up to its own length, so an empty list checks no value at all.
    std::vector<float> Default;
    uint32_t Line;
};

// One accepted text and its complete yield in file order: a declaration that should have been
// skipped changes the count and fails the case.
struct TDeclCase {
    const char* What;
    const char* Text;
    std::vector<TParamWant> Params;
    std::vector<std::string> Techniques;
};

TEST(EffectFile, Declarations)
{
    const std::vector<TDeclCase> cases = {
        {"plain", "float a = 0.5;\nfloat2 b;\nfloat4 c = {1, 2, 3, 4};\ntexture t;\n",
         {{"a", EEffectParamType::Float, 1, {0.5f}, 1},
          {"b", EEffectParamType::Float, 2, {0, 0}, 2},
          {"c", EEffectParamType::Float, 4, {1, 2, 3, 4}, 3},
          {"t", EEffectParamType::Texture, 0, {}, 4}},
         {}},
        {"constructor, signs, exponent, suffix", "float3 v = float3(-1, +2.5f, 3e-1);\n",
         {{"v", EEffectParamType::Float, 3, {-1, 2.5f, 0.3f}, 1}}, {}},
        {"a scalar fills the vector", "float4 s = 0.25;", {{"s", EEffectParamType::Float, 4, {0.25f, 0.25f, 0.25f, 0.25f}, 1}}, {}},
        {"qualifiers, semantic, annotations", "uniform float a : POWER < string UIName = \"a\"; > = 2;\n",
         {{"a", EEffectParamType::Float, 1, {2}, 1}}, {}},
        {"skipped: static, other types, arrays, samplers, structs, functions",
         "static float s = 1;\nint n = 2;\nfloat4x4 m;\nfloat arr[3];\nsampler sm = sampler_state { Texture = <t>; };\n"
         "struct P { float4 c : COLOR; };\nfloat4 F(float2 uv : TEXCOORD0) : COLOR { float k = 1; return k; }\nfloat kept;\n",
         {{"kept", EEffectParamType::Float, 1, {0}, 8}}, {}},
        {"comments and preprocessor lines", "// float no;\n/* float no2;\n */\n  #define X\n#include \"x.fxh\"\nfloat yes;\n",
         {{"yes", EEffectParamType::Float, 1, {0}, 6}}, {}},
        {"an unknown block ends at its brace", "technique10 t { pass P0 { } }\nfloat after;\n",
         {{"after", EEffectParamType::Float, 1, {0}, 2}}, {}},
        {"techniques", "technique copy { pass P0 { PixelShader = compile ps_2_0 F(); } }\ntechnique blur < int a = 1; >\n{\n}\n;",
         {}, {"copy", "blur"}},
    };
    for (const TDeclCase& c : cases) {
        SCOPED_TRACE(c.What);
        gfxx::TEffectDecl d;
        std::string messages;
        ASSERT_TRUE(gfxx::ParseEffectText(c.Text, "x.fx", d, messages)) << messages;
        EXPECT_EQ(messages, "");
        // Must stop here on a mismatch, since the loop below indexes d.Params by the expected
        // count.
        ASSERT_EQ(d.Params.size(), c.Params.size());
        for (size_t i = 0; i < c.Params.size(); ++i) {
            const auto& got = d.Params[i];
            const auto& want = c.Params[i];
            EXPECT_EQ(got.Name, want.Name);
            EXPECT_EQ(got.Type, want.Type);
            EXPECT_EQ(got.Columns, want.Columns);
            EXPECT_EQ(got.Bytes, 4 * want.Columns);
            EXPECT_EQ(got.Line, want.Line) << want.Name;
            for (size_t k = 0; k < want.Default.size(); ++k) EXPECT_FLOAT_EQ(got.Default[k], want.Default[k]);
        }
        std::vector<std::string> techniques;
        for (const auto& t : d.Techniques) techniques.push_back(t.Name);
        EXPECT_EQ(techniques, c.Techniques);
    }
}

// Message is matched whole, with its line end, so a second message for the same text would fail
// too.
struct TFaultCase {
    const char* Text;
    const char* Message;
};

TEST(EffectFile, FaultsNameFileAndLine)
{
    const TFaultCase cases[] = {
        {"float a = {1 2};", "x.fx(1): error: bad initial value of a\n"},
        {"\nfloat2 a = {1, 2, 3};", "x.fx(2): error: too many initial values for a\n"},
        {"float a = 1,;", "x.fx(1): error: bad initial value of a\n"},
        {"float a = ;", "x.fx(1): error: bad initial value of a\n"},
        {"float a = 1.2.3;", "x.fx(1): error: bad number '1.2.3' in the initial value of a\n"},
        {"texture t = 1;", "x.fx(1): error: a texture parameter takes no initial value\n"},
        {"float a;\n\nfloat a;", "x.fx(3): error: parameter a is already declared\n"},
        {"technique { }", "x.fx(1): error: technique without a name\n"},
        {"technique c pass", "x.fx(1): error: '{' expected after technique c\n"},
        {"technique c {}\ntechnique c {}", "x.fx(2): error: technique c is already defined\n"},
        {"\n\ntechnique c { pass P0 {\n", "x.fx(3): error: unmatched '{'\n"},
        {"float4 F() { return (1; }", "x.fx(1): error: unexpected '}'\n"},
        {"\n/* open", "x.fx(2): error: unterminated comment\n"},
        {"float a", "x.fx(1): error: unexpected end of file\n"},
        {"}", "x.fx(1): error: unexpected '}'\n"},
        {"float a b;", "x.fx(1): error: unexpected 'b' in the declaration of a\n"},
        {"string s = \"open\n\";", "x.fx(1): error: newline in string\n"},
    };
    for (const TFaultCase& c : cases) {
        gfxx::TEffectDecl d;
        std::string messages;
        EXPECT_FALSE(gfxx::ParseEffectText(c.Text, "x.fx", d, messages)) << c.Text;
        EXPECT_EQ(messages, c.Message) << c.Text;
        EXPECT_TRUE(d.Params.empty() && d.Techniques.empty());
    }
}

// The effect on the recording device: its programs, its own calls logged,
// and the states a pass changes put back by End.
TEST(EffectFile, EffectCallsOnTheRecordingDevice)
{
    auto log = std::make_shared<gfx::TCallLog>();
    auto driver = gfx::CreateRecordDriver(gfx::TRecordOptions{}, log);
    gfx::TPresentParams pp;
    pp.Windowed = 1;
    std::shared_ptr<gfx::IDevice> device;
    ASSERT_EQ(driver->CreateDevice(0, gfx::D3DDEVTYPE_HAL, nullptr, 0x40, pp, device), 0);
    std::shared_ptr<gfxx::IEffect> effect;
    std::string messages;
    // The technique has an empty body and still gets a pixel shader, so the program does not come
    // from the text of the file.
    ASSERT_EQ(gfxx::CreateEffectFromText(device, "float2 vInvSourceSize;\nfloat fBlurSpread = 2;\ntechnique hblur {}\n",
                                         "x.fx", effect, messages),
              0)
        << messages;
    // Counted before any technique is set: the program is made along with the effect.
    EXPECT_EQ(log->CountPrefix("CreatePixelShader()=ps"), 1u);
    EXPECT_LT(effect->SetTechnique("copy"), 0);  // not declared in this file
    ASSERT_EQ(effect->SetTechnique("hblur"), 0);
    // Drops the calls made during creation, so that the first entry checked below is Begin itself.
    log->Clear();
    uint32_t passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), 0);
    EXPECT_EQ(passes, 1u);
    ASSERT_EQ(effect->BeginPass(0), 0);
    // State 7 is D3DRS_ZENABLE, read back by that name after End. These counts are taken before
    // CommitChanges, whose own calls could add to them.
    EXPECT_EQ(log->Count("SetRenderState(7,0)"), 1u);  // no depth test in a pass
    EXPECT_EQ(log->CountPrefix("SetPixelShader(ps"), 1u);
    EXPECT_EQ(log->CountPrefix("SetPixelShaderConstantF(0,"), 1u);
    ASSERT_EQ(effect->CommitChanges(), 0);
    ASSERT_EQ(effect->EndPass(), 0);
    ASSERT_EQ(effect->End(), 0);
    const std::vector<std::string> calls = log->Calls();
    EXPECT_EQ(calls.front(), "Effect.Begin(0)");
    // End logs itself before it unbinds the shader, which is why Effect.End() is counted and not
    // expected as the last entry.
    EXPECT_EQ(calls.back(), "SetPixelShader(nil)");
    EXPECT_EQ(log->Count("Effect.End()"), 1u);
    // Starts at 0 so that a read that stored nothing could not pass for the restored 1.
    uint32_t z = 0;
    device->GetRenderState(gfx::D3DRS_ZENABLE, z);
    EXPECT_EQ(z, 1u);
    // Out of order calls fail.
    EXPECT_LT(effect->EndPass(), 0);
    EXPECT_LT(effect->End(), 0);
    EXPECT_LT(effect->BeginPass(0), 0);
    // Values: the declared size bounds a write; undeclared names fail.
    const float four[4] = {1, 2, 3, 4};
    EXPECT_EQ(effect->SetValue("vInvSourceSize", four, 16), 0);
    // The nines mark what GetValue must not touch: asked for 16 bytes of a float2, it writes 1 and
    // 2 and leaves got[2] at 9.
    float got[4] = {0, 0, 9, 9};
    EXPECT_EQ(effect->GetValue("vInvSourceSize", got, 16), 0);
    EXPECT_EQ(got[1], 2.0f);
    EXPECT_EQ(got[2], 9.0f);
    EXPECT_LT(effect->SetValue("nosuch", four, 4), 0);
    // The name exists but is a float, and the type decides even when the texture is null.
    EXPECT_LT(effect->SetTexture("fBlurSpread", nullptr), 0);
}

TEST(EffectFile, EveryBuiltinTechniqueMakesAProgram)
{
    auto driver = gfx::CreateRecordDriver(gfx::TRecordOptions{}, nullptr);
    gfx::TPresentParams pp;
    pp.Windowed = 1;
    std::shared_ptr<gfx::IDevice> device;
    ASSERT_EQ(driver->CreateDevice(0, gfx::D3DDEVTYPE_HAL, nullptr, 0x40, pp, device), 0);
    std::string text;
    for (const std::string& t : gfxx::BuiltinTechniques()) text += "technique " + t + " { }\n";
    std::shared_ptr<gfxx::IEffect> effect;
    std::string messages;
    EXPECT_EQ(gfxx::CreateEffectFromText(device, text, "all.fx", effect, messages), 0) << messages;
    // Written out instead of read from BuiltinTechniques: a name dropped from that list is then
    // not declared in the text, and SetTechnique fails.
    for (const char* t : {"copy", "hblur", "vblur", "merge_2", "brightpass", "hbloom", "vbloom", "bloom_add", "radian_blur"})
        EXPECT_EQ(effect->SetTechnique(t), 0) << t;
}

}  // namespace
