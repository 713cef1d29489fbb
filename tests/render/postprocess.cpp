// The post-process manager on the recording device: the passes of each
// effect, target sizes, adding effects, parameter texts, the effect file's
// faults, the controller's modes and the script function.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/LuaMachine.h"
#include "core/VarManager.h"
#include "platform/gfx_consts.h"
#include "render/RE_D3D.h"
#include "render/RE_PostProcess.h"
#include "render/RE_Shader.h"
#include "support/TestSupport.h"
#include "tests/render/DeviceKit.h"
#include "tests/render/PostKit.h"
#include "tests/render/RootTestKit.h"

namespace {

using namespace gfx;

// A four-float parameter that starts at zero, for the parameter tests to write and read back.
const char* ExtraParams = "\nfloat4 vTint = {0, 0, 0, 0};\n";

// Fixture that turns the device log into pass tables. Load fills Names with the number of each
// target's texture and surface, and Steps uses it to print calls by target number. Steps called
// before Load would print raw names.
class PostProcess : public devkit::TRecordTest {
protected:
    void SetUp() override
    {
        TRecordTest::SetUp();
        Folder = std::make_unique<postkit::TPostFolder>(ExtraParams);
        ResetTextureCache();
        Log->Clear();
    }
    void TearDown() override
    {
        // The manager keeps its state from one test to the next, so it is reset here, before the
        // base class takes down the device.
        PostProcessManager().Init();
        ResetTextureCache();
        Folder.reset();
        TRecordTest::TearDown();
    }

    // Loads for w x h and learns the names of the targets and their surfaces.
    void Load(uint32_t w, uint32_t h)
    {
        Log->Clear();
        ASSERT_TRUE(postkit::LoadManager(w, h));
        // Targets are numbered in the order they are created. The pattern matches one level,
        // render target usage, A8R8G8B8 and the default pool, so textures created with other
        // arguments do not shift the numbers.
        int created = -1;
        for (const std::string& c : Calls()) {
            if (c.rfind("CreateTexture(", 0) == 0 && c.find(",1,1,21,0)=") != std::string::npos) {
                ++created;
                Names[c.substr(c.find('=') + 1)] = created;
            } else if (c.rfind("SetRenderTarget(0,", 0) == 0 && created >= 0) {
                // The prefix is 18 characters long and the closing bracket is dropped. A surface
                // not seen before belongs to the target created last; one already known keeps its
                // number.
                const std::string s = c.substr(18, c.size() - 19);
                if (!Names.count(s)) Names[s] = created;
            }
        }
        // Set after the loop, because a load that sets the back buffer again would have given
        // surf1 a target's number.
        Names["surf1"] = -1;  // the back buffer
        Log->Clear();
    }

    // The calls as the pass table writes them: "s:=t" for stage textures of
    // stages 0 and 1 and "technique->t" for passes.
    std::vector<std::string> Steps() const
    {
        std::vector<std::string> out;
        // The technique waits here until the next render target call completes the step. It is
        // then cleared, so a later target change without a technique, such as the one in EndPost,
        // adds no step.
        std::string technique;
        for (const std::string& c : Calls()) {
            if (c.rfind("SetTexture(", 0) == 0 && (c[11] == '0' || c[11] == '1')) {
                // "SetTexture(0,tex5)" has its stage at index 11 and its name from index 13, which
                // gives "tex5". A name that Names does not know is printed as it is, so a mismatch
                // can be read.
                const std::string t = c.substr(13, c.size() - 14);
                auto it = Names.find(t);
                out.push_back(std::string(1, c[11]) + ":=" + (it != Names.end() ? std::to_string(it->second) : t));
            } else if (c.rfind("Effect.SetTechnique(", 0) == 0) {
                technique = c.substr(20, c.size() - 21);
            } else if (c.rfind("SetRenderTarget(0,", 0) == 0 && !technique.empty()) {
                const std::string s = c.substr(18, c.size() - 19);
                auto it = Names.find(s);
                out.push_back(technique + "->" + (it != Names.end() ? std::to_string(it->second) : s));
                technique.clear();
            }
        }
        return out;
    }

    std::unique_ptr<postkit::TPostFolder> Folder;
    std::map<std::string, int> Names;
};

// --- The pass table ------------------------------------------------------------------------

struct TPassCase {
    // The name given to ApplyEffect, with the steps it must log in exactly this order.
    const char* Effect;
    std::vector<std::string> Steps;
};

// Each row starts by reading target 0 and ends by copying back into it, which is what lets effects
// follow one another. Blur, for example, works in the half-size targets 4 and 5, merges with the
// untouched target 0 into 1, then copies 1 to 0.
TEST_F(PostProcess, PassTable)
{
    const std::vector<TPassCase> cases = {
        {"blur", {"0:=0", "hblur->4", "0:=4", "vblur->5", "0:=0", "1:=5", "merge_2->1", "0:=1", "copy->0"}},
        {"bloom",
         {"0:=0", "brightpass->6", "0:=6", "hbloom->7", "0:=7", "vbloom->6", "0:=6", "hbloom->7", "0:=7", "vbloom->6",
          "0:=0", "1:=6", "bloom_add->2", "0:=2", "copy->0"}},
        {"radian_blur", {"0:=0", "radian_blur->2", "0:=2", "radian_blur->1", "0:=1", "copy->0"}},
        {"hblur", {"0:=0", "hblur->1", "0:=1", "copy->0"}},
    };
    Load(1024, 768);
    for (const TPassCase& c : cases) {
        SCOPED_TRACE(c.Effect);
        // Both stages and the texture cache start empty for each effect, so a binding left by the
        // previous row cannot change which calls are logged.
        ResetTextureCache();
        d3dd->SetTexture(0, nullptr);
        d3dd->SetTexture(1, nullptr);
        Log->Clear();
        PostProcessManager().ApplyEffect(c.Effect);
        EXPECT_EQ(Steps(), c.Steps);
        // One quad per pass, each pass bracketed by the effect.
        const size_t passes = (c.Steps.size() + 1) / 2 - std::count_if(c.Steps.begin(), c.Steps.end(), [](auto& s) {
                                  return s.rfind("1:=", 0) == 0;
                              });
        // A triangle strip of two triangles, with 24 bytes for each vertex.
        EXPECT_EQ(CountPrefix("DrawPrimitiveUP(5,2,24)"), passes);
        EXPECT_EQ(Count("Effect.Begin(0)"), passes);
        EXPECT_EQ(Count("Effect.End()"), passes);
    }
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// Two active effects run in name order, then the copy into the saved target;
// an inactive one does not run.
TEST_F(PostProcess, AllEffectsInNameOrderThenCopyToSavedTarget)
{
    Load(1024, 768);
    TPostProcessManager& m = PostProcessManager();
    // The effects are added against name order, so running them in the order of adding would put
    // blur before bloom and fail below.
    m.AddEffect({"radian_blur", 0, {}});
    m.AddEffect({"blur", 1, {}});
    m.AddEffect({"bloom", 1, {}});
    m.BeginPost();
    // Names holds a texture and a surface for the same target number; the "surf" prefix picks the
    // one that SetRenderTarget logs. BeginPost must end by directing the scene into target 0.
    EXPECT_EQ(Calls().back(), "SetRenderTarget(0," + [&] {
                  for (auto& [n, i] : Names)
                      if (i == 0 && n.rfind("surf", 0) == 0) return n;
                  return std::string();
              }() + ")");
    Log->Clear();
    m.RenderAllEffects();
    const std::vector<std::string> steps = Steps();
    // Bloom takes 15 steps, blur 9, and the closing copy 2, so blur starts at index 15. The
    // assertion also guards the indexing below.
    ASSERT_GE(steps.size(), 26u);
    EXPECT_EQ(steps[0], "0:=0");
    EXPECT_EQ(steps[1], "brightpass->6");
    EXPECT_EQ(steps[15], "0:=0");
    EXPECT_EQ(steps[16], "hblur->4");
    // -1 is the back buffer, the target that was set when BeginPost ran.
    EXPECT_EQ(steps.back(), "copy->-1");
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "radian_blur->2"), 0);
    m.EndPost();
    EXPECT_EQ(Calls().back(), "SetRenderTarget(0,surf1)");
}

// The scene has been drawn into target 0 even when no effect is active, so without this copy
// nothing would reach the back buffer.
TEST_F(PostProcess, NoActiveEffectStillCopies)
{
    Load(800, 600);
    PostProcessManager().BeginPost();
    Log->Clear();
    PostProcessManager().RenderAllEffects();
    EXPECT_EQ(Steps(), (std::vector<std::string>{"0:=0", "copy->-1"}));
}

// --- Targets -----------------------------------------------------------------------------------

struct TSizeCase {
    // The full size and the expected half and quarter sizes. A half width of 0 marks a size for
    // which the load must fail.
    uint32_t W, H;
    uint32_t HalfW, HalfH, QuarterW, QuarterH;
};

// Halves round to the even neighbour, so for 1 x 1 both 0.5 and 0.25 become 0 and the smaller
// targets have no size.
TEST_F(PostProcess, TargetSizes)
{
    const TSizeCase cases[] = {
        {1024, 768, 512, 384, 256, 192},
        {1366, 768, 683, 384, 342, 192},  // 341.5 goes to the even 342
        {1023, 767, 512, 384, 256, 192},  // 511.5 -> 512, 383.5 -> 384, 255.75, 191.75
        {1, 1, 0, 0, 0, 0},
    };
    for (const TSizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
        if (c.HalfW == 0) {
            // Targets of no size cannot be made: the report ends the program.
            PostProcessManager().Init();
            // The load is called directly here because it must throw. Init and Enable come first,
            // since the manager still holds the previous size's targets.
            PostProcessManager().Enable();
            std::string messages;
            EXPECT_THROW(PostProcessManager().Load(c.W, c.H, PostProcessEffectFile, messages), EShutdownRequested);
            // Targets 0 to 3 have the full size and can be made even at 1 x 1; number 4 is the
            // first half-size one and so the first to fail.
            EXPECT_TRUE(yorv_test::Reported("CreateRenderTarget: 4"));
            EXPECT_FALSE(PostProcessManager().IsEnabled());
            continue;
        }
        ASSERT_TRUE(postkit::LoadManager(c.W, c.H));
        // Targets 0 to 3 are full size, 4 and 5 half, 6 and 7 a quarter.
        const uint32_t want[8][2] = {{c.W, c.H},         {c.W, c.H},         {c.W, c.H},
                                     {c.W, c.H},         {c.HalfW, c.HalfH}, {c.HalfW, c.HalfH},
                                     {c.QuarterW, c.QuarterH}, {c.QuarterW, c.QuarterH}};
        for (int i = 0; i < 8; ++i) {
            const auto& t = PostProcessManager().GetTarget(i);
            ASSERT_TRUE(t);
            TSurfaceDesc d;
            t->GetLevelDesc(0, d);
            EXPECT_EQ(d.Width, want[i][0]) << i;
            EXPECT_EQ(d.Height, want[i][1]) << i;
            EXPECT_EQ(d.Format, D3DFMT_A8R8G8B8);
            EXPECT_EQ(d.Usage, D3DUSAGE_RENDERTARGET);
            EXPECT_EQ(d.Pool, D3DPOOL_DEFAULT);
            EXPECT_EQ(t->GetLevelCount(), 1u);
        }
        // The index just past the last target gives an empty pointer.
        EXPECT_FALSE(PostProcessManager().GetTarget(8));
    }
}

// A second load releases the first set of targets before making new ones.
TEST_F(PostProcess, ReloadReleasesOldTargets)
{
    Load(64, 32);
    Log->Clear();
    ASSERT_TRUE(postkit::LoadManager(64, 32));
    const std::vector<std::string> calls = Calls();
    // Only releases before the first creation are counted, so a load that made the new set first
    // and then dropped the old one would fail.
    const auto firstCreate = std::find_if(calls.begin(), calls.end(), [](auto& c) { return c.rfind("CreateTexture(", 0) == 0; });
    // Eight targets and the noise texture.
    EXPECT_EQ(std::count_if(calls.begin(), firstCreate, [](auto& c) { return c.rfind("Release(tex", 0) == 0; }), 9);
}

// --- Effects --------------------------------------------------------------------------------------

TEST_F(PostProcess, AddEffect)
{
    Load(64, 64);
    TPostProcessManager& m = PostProcessManager();
    m.AddEffect({"blur", 1, {}});
    ASSERT_EQ(m.GetEffects().size(), 1u);
    EXPECT_EQ(m.GetEffects().at("blur").Active, 1);
    // A known name takes only the active byte; the new record's parameters are dropped.
    m.AddEffect({"blur", 0, {{"fBlurAmount", "1"}}});
    ASSERT_EQ(m.GetEffects().size(), 1u);
    EXPECT_EQ(m.GetEffects().at("blur").Active, 0);
    EXPECT_TRUE(m.GetEffects().at("blur").Params.empty());
    m.AddEffect({"bloom", 1, {}});
    // "bloom" sorts before "blur" although it was added later; RenderAllEffects follows this
    // order.
    EXPECT_EQ(m.GetEffects().begin()->first, "bloom");
    // A disabled manager takes nothing.
    m.Disable();
    // Both kinds of call are tried while disabled: a new name is not added, and a known one keeps
    // its active byte.
    m.AddEffect({"radian_blur", 1, {}});
    m.AddEffect({"bloom", 0, {}});
    EXPECT_EQ(m.GetEffects().size(), 2u);
    EXPECT_EQ(m.GetEffects().at("bloom").Active, 1);
}

// --- Parameters ------------------------------------------------------------------------------------

struct TParamCase {
    // Name and Value go to the call. Read may be another parameter, for rows whose Name does not
    // exist or is a texture, and the length of Want decides how many floats are read back.
    const char* Name;
    const char* Value;
    bool Result;
    const char* Read;  // the parameter read afterwards
    std::vector<float> Want;
};

TEST_F(PostProcess, SetupEffectParam)
{
    // fBlurAmount is 0.7 after a load, so reading 0.7 shows that the call left it alone. A
    // bracketed list may hold up to four numbers: five are refused outright, while three for the
    // two-float vRadialCenter are accepted and the surplus is dropped. A list shorter than the
    // parameter leaves the rest at zero.
    const std::vector<TParamCase> cases = {
        {"fBlurAmount", "0.25", true, "fBlurAmount", {0.25f}},
        {"vTint", "(1 0.5 0.25 2)", true, "vTint", {1, 0.5f, 0.25f, 2}},
        {"vTint", "(1 2 3 4 5)", false, "vTint", {0, 0, 0, 0}},
        {"fBlurAmount", "   0.5", true, "fBlurAmount", {0.5f}},
        {"vTint", "  ( 3  4 )", true, "vTint", {3, 4, 0, 0}},
        {"vTint", "0.5", true, "vTint", {0.5f, 0, 0, 0}},  // one number: the first float only
        {"nosuch", "1", false, "fBlurAmount", {0.7f}},
        {"g_txNoise", "1", true, "fBlurAmount", {0.7f}},  // a texture: logged, not set
        {"vRadialCenter", "(0.1 0.2 0.3)", true, "vRadialCenter", {0.1f, 0.2f}},  // more than it holds
        {"fBlurAmount", "0,5", false, "fBlurAmount", {0.7f}},
        {"fBlurAmount", "abc", false, "fBlurAmount", {0.7f}},
        {"fBlurAmount", "", false, "fBlurAmount", {0.7f}},
        {"fBlurAmount", "(0.3", false, "fBlurAmount", {0.7f}},
    };
    for (const TParamCase& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " = '" + c.Value + "'");
        // Loading again for each row brings the defaults back, so no row sees a value set by an
        // earlier one.
        ASSERT_TRUE(postkit::LoadManager(64, 64));
        EXPECT_EQ(PostProcessManager()._SetupEffectParam(c.Name, c.Value), c.Result);
        // The -1 filling differs from the wanted values, so a float that GetValue did not write is
        // noticed. The size is in bytes: two wanted floats ask for 8.
        float got[4] = {-1, -1, -1, -1};
        ASSERT_EQ(PostProcessManager().GetEffect()->GetValue(c.Read, got, uint32_t(4 * c.Want.size())), 0);
        for (size_t i = 0; i < c.Want.size(); ++i) EXPECT_FLOAT_EQ(got[i], c.Want[i]) << i;
    }
    // Refused names and texts must not open a report box.
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// Where the decimal sign is a comma, a number parser that follows the locale stops at the dot and
// reads "0.5" as 0. Effect texts must keep the dot in any locale.
TEST_F(PostProcess, SetupEffectParamInDecimalCommaLocale)
{
    yorv_test::GermanLocale german;
    if (!german.Active) GTEST_SKIP() << "no German locale here";
    ASSERT_TRUE(postkit::LoadManager(64, 64));
    EXPECT_TRUE(PostProcessManager()._SetupEffectParam("vTint", "(0.5 1.25 0 1)"));
    float got[4] = {};
    PostProcessManager().GetEffect()->GetValue("vTint", got, 16);
    EXPECT_FLOAT_EQ(got[0], 0.5f);
    EXPECT_FLOAT_EQ(got[1], 1.25f);
}

// Disabled, the call answers true before it looks at the name or the text, so even an unknown name
// with "zz" succeeds. The effect stays loaded, which lets the test read the unchanged value.
TEST_F(PostProcess, SetupEffectParamWhileDisabledSucceedsAndSetsNothing)
{
    ASSERT_TRUE(postkit::LoadManager(64, 64));
    PostProcessManager().Disable();
    EXPECT_TRUE(PostProcessManager()._SetupEffectParam("fBlurAmount", "0.1"));
    EXPECT_TRUE(PostProcessManager()._SetupEffectParam("nosuch", "zz"));
    float got = 0;
    PostProcessManager().GetEffect()->GetValue("fBlurAmount", &got, 4);
    EXPECT_FLOAT_EQ(got, 0.7f);
}

// --- Device state around a pass -----------------------------------------------------------------

TEST_F(PostProcess, PassLeavesSamplerAndDeviceStatesAsFound)
{
    // At 64 x 64 the half-size target 4, used for the passes below, is 32 x 32.
    Load(64, 64);
    PostProcessManager().BeginPost();
    // Stages whose U and V modes differ: restoring both from U gave them back wrong.
    const uint32_t modes[3][2] = {{D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR},
                                  {D3DTADDRESS_CLAMP, D3DTADDRESS_BORDER},
                                  {D3DTADDRESS_MIRROR, D3DTADDRESS_WRAP}};
    // Stages 0 and 1 carry the sources and stage 2 the noise texture. The minifying filter differs
    // from the other two, so restoring it from one of them would show.
    for (uint32_t s = 0; s < 3; ++s) {
        d3dd->SetSamplerState(s, D3DSAMP_ADDRESSU, modes[s][0]);
        d3dd->SetSamplerState(s, D3DSAMP_ADDRESSV, modes[s][1]);
        d3dd->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        d3dd->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        d3dd->SetSamplerState(s, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    }
    // These values differ from the device's defaults, so a pass that reset the states instead of
    // restoring them would fail.
    d3dd->SetFVF(0x152);
    d3dd->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d3dd->SetRenderState(D3DRS_FOGENABLE, 1);
    d3dd->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    // The states are not set again between techniques, so each pass also has to cope with what the
    // one before it left behind.
    for (const char* technique : {"hblur", "radian_blur", "bloom_add", "copy"}) {
        SCOPED_TRACE(technique);
        PostProcessManager().RunPass(technique, 4);
        for (uint32_t s = 0; s < 3; ++s) {
            // Zero is none of the expected modes or filters, so a getter that writes nothing
            // cannot pass.
            uint32_t u = 0, v = 0, mn = 0, mg = 0, mp = 0;
            d3dd->GetSamplerState(s, D3DSAMP_ADDRESSU, u);
            d3dd->GetSamplerState(s, D3DSAMP_ADDRESSV, v);
            d3dd->GetSamplerState(s, D3DSAMP_MINFILTER, mn);
            d3dd->GetSamplerState(s, D3DSAMP_MAGFILTER, mg);
            d3dd->GetSamplerState(s, D3DSAMP_MIPFILTER, mp);
            EXPECT_EQ(u, modes[s][0]) << s;
            EXPECT_EQ(v, modes[s][1]) << s;
            EXPECT_EQ(mn, D3DTEXF_POINT);
            EXPECT_EQ(mg, D3DTEXF_LINEAR);
            EXPECT_EQ(mp, D3DTEXF_LINEAR);
        }
        uint32_t fvf = 0;
        d3dd->GetFVF(fvf);
        EXPECT_EQ(fvf, 0x152u);
        EXPECT_EQ(RS(D3DRS_ALPHABLENDENABLE), 1u);
        EXPECT_EQ(RS(D3DRS_FOGENABLE), 1u);
        EXPECT_EQ(RS(D3DRS_CULLMODE), D3DCULL_CW);
        // The pass must also leave no pixel shader set and the noise texture unbound from stage 2,
        // or later drawing would pick them up.
        std::shared_ptr<IPixelShader> ps;
        d3dd->GetPixelShader(ps);
        EXPECT_FALSE(ps);
        std::shared_ptr<gfx::ITexture> noise;
        d3dd->GetTexture(2, noise);
        EXPECT_FALSE(noise);
    }
    // The pass target's size less half a pixel reaches the quad and vInvSourceSize.
    EXPECT_FLOAT_EQ(PostProcessManager().GetPassWidth(), 31.5f);
    // Half of 64 is 32, less half a pixel 31.5, and the parameter holds its inverse. The 8 bytes
    // are its two floats.
    float inv[2] = {};
    PostProcessManager().GetEffect()->GetValue("vInvSourceSize", inv, 8);
    EXPECT_FLOAT_EQ(inv[0], 1.0f / 31.5f);
    PostProcessManager().EndPost();
}

// --- Faults ------------------------------------------------------------------------------------------

struct TBrokenCase {
    // A label for the trace, the effect file's text, and a part of the message that the box must
    // contain.
    const char* Name;
    const char* Text;  // nullptr: no file
    const char* Message;
};

TEST_F(PostProcess, BrokenEffectFileShowsBoxAndDisables)
{
    const TBrokenCase cases[] = {
        {"missing", nullptr, "data/shaders/post_process.fx: error: cannot open file"},
        {"syntax", "float a = 1;\nfloat b = {1 2};\n", "data/shaders/post_process.fx(2): error:"},
        {"unknown technique", "technique copy { }\n\ntechnique sepia { pass P0 { } }\n",
         "data/shaders/post_process.fx(3): error: technique sepia has no built-in program"},
        {"unterminated", "technique copy { pass P0 {\n", "data/shaders/post_process.fx(1): error: unmatched '{'"},
    };
    for (const TBrokenCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Exactly one report is expected for each case, so those of the previous case must go
        // first.
        yorv_test::Reports().clear();
        if (c.Text)
            yorv_test::WriteText(PostProcessEffectFile, c.Text);
        else
            std::remove(PostProcessEffectFile);
        TPostProcessManager& m = PostProcessManager();
        // The previous case left the manager disabled, so each one starts again from Init and
        // Enable.
        m.Init();
        m.Enable();
        std::string messages;
        // A broken effect file only makes Load return false, unlike a noise texture that cannot be
        // loaded, which throws EShutdownRequested.
        EXPECT_FALSE(m.Load(64, 64, PostProcessEffectFile, messages));
        EXPECT_FALSE(m.IsEnabled());
        EXPECT_FALSE(m.GetEffect());
        ASSERT_EQ(yorv_test::Reports().size(), 1u);
        const std::string& box = yorv_test::Reports()[0].Message;
        EXPECT_NE(box.find(c.Message), std::string::npos) << box;
        // The tail holds a backslash and the letter n as two characters, not a line break.
        const std::string tail = "\\n PostProcess disabled";
        EXPECT_EQ(box.substr(box.size() - tail.size()), tail);
        EXPECT_EQ(yorv_test::Reports()[0].Flags, "");  // a plain box: the run goes on
        // Disabled, the frame steps do nothing.
        Log->Clear();
        m.BeginPost();
        m.RenderAllEffects();
        m.EndPost();
        EXPECT_TRUE(Calls().empty());
    }
}

TEST_F(PostProcess, MissingNoiseTextureEndsTheProgram)
{
    // The effect file stays intact, so the load gets past it and fails on the texture. SetUp makes
    // a new folder for each test, so the removal does not reach the others.
    std::remove(PostProcessNoiseFile);
    PostProcessManager().Init();
    PostProcessManager().Enable();
    std::string messages;
    EXPECT_THROW(PostProcessManager().Load(64, 64, PostProcessEffectFile, messages), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("D3DXCreateTextureFromFile(noise.dds)"));
    EXPECT_FALSE(PostProcessManager().IsEnabled());
}

TEST_F(PostProcess, DamagedNoiseTextureIsNamedWithItsReason)
{
    {
        // The inner block closes the stream, so the text is on disk before Load opens the file.
        std::ofstream f(PostProcessNoiseFile, std::ios::binary | std::ios::trunc);
        f << "not an image";
    }
    PostProcessManager().Init();
    PostProcessManager().Enable();
    std::string messages;
    EXPECT_THROW(PostProcessManager().Load(64, 64, PostProcessEffectFile, messages), EShutdownRequested);
    // The report must give the path and the decoder's reason, which tells a damaged texture from a
    // missing one.
    EXPECT_TRUE(yorv_test::Reported(std::string("D3DXCreateTextureFromFile(noise.dds): ") + PostProcessNoiseFile +
                                    ": unknown image type"));
}

// AddEffect takes a name without checking it. A name with no pass list of its own is used as a
// technique, as hblur is in the pass table, so an unknown one fails only when it is rendered.
TEST_F(PostProcess, EffectWithoutTechniqueTakesSetTechniqueReport)
{
    Load(64, 64);
    PostProcessManager().AddEffect({"sepia", 1, {}});
    PostProcessManager().BeginPost();
    EXPECT_THROW(PostProcessManager().RenderAllEffects(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("SetTechnique"));
}

// --- Controller ----------------------------------------------------------------------------------------

struct TModeCase {
    // The mode text, whether the root must then render to a texture, and the shader file in use
    // afterwards.
    const char* Mode;
    bool RenderToTexture;
    const char* File;
};

// The order of the rows matters: "none" switches the texture off but keeps the shader, so it still
// shows the file of the row before it. Only the exact "grayscale" picks the gray shader; other
// spellings, unknown modes and the empty text take the general one.
TEST_F(PostProcess, ControllerModes)
{
    const TModeCase cases[] = {
        {"grayscale", true, "data/shaders/pspost_grayscale.txt"},
        {"none", false, "data/shaders/pspost_grayscale.txt"},
        {"Grayscale", true, "data/shaders/pspost.txt"},
        {"simple", true, "data/shaders/pspost.txt"},
        {"sepia", true, "data/shaders/pspost.txt"},
        {"", true, "data/shaders/pspost.txt"},
    };
    // The controller gets its shaders through this global, so it is created before the root and
    // deleted only after the controller is freed and the root scope has closed.
    ShadersManager = new ShadersManagerClass(d3dd, PixelShaderClass::Make);
    {
        roottest::TRootScope root;
        PostEffectControllerClass* c = PostEffectControllerClass::Create(root.Root);
        // There is no shader until the first SetMode.
        EXPECT_EQ(c->GetShader(), nullptr);
        void* p = nullptr;
        EXPECT_TRUE(c->QueryInterface(IID_IPostEffectMode, &p));
        // Each interface is a base of its own within the controller and may have its own address,
        // so the cast gives the pointer that QueryInterface has to return.
        EXPECT_EQ(p, static_cast<IPostEffectMode*>(c));
        EXPECT_TRUE(c->QueryInterface(IID_IPostEffectController, &p));
        EXPECT_EQ(p, static_cast<IPostEffectController*>(c));
        for (const TModeCase& m : cases) {
            SCOPED_TRACE(m.Mode);
            c->SetMode(m.Mode);
            EXPECT_EQ(root.Root->IsRenderToTexture(), m.RenderToTexture);
            ASSERT_NE(c->GetShader(), nullptr);
            EXPECT_EQ(c->GetShader()->GetFileName(), m.File);
            EXPECT_TRUE(c->GetShader()->GetD3DShader()) << "the demo shader assembles";
        }
        c->Free();
    }
    delete ShadersManager;
    ShadersManager = nullptr;
}

// --- The root ---------------------------------------------------------------------------------------

// The root switches the chain only with the settings' byte, and a frame with
// it on draws into target 0 and ends with the copy into the back buffer.
TEST_F(PostProcess, RootSwitchesTheChainOnlyWithTheSetting)
{
    // The settings are global, so the byte is kept and put back for later tests.
    const uint8_t saved = SetupConfig.PostProcess;
    {
        roottest::TEnvironmentScope world;
        roottest::TRootScope root;
        root.Root->CreateDrawObjects();
        PostProcessManager().Init();
        SetupConfig.PostProcess = 0;
        // The request is true but the byte is 0: the manager must stay off and not even load the
        // effect file.
        root.Root->InitPostProcess(true, "");
        EXPECT_FALSE(PostProcessManager().IsEnabled());
        EXPECT_FALSE(PostProcessManager().GetEffect());
        Log->Clear();
        root.Root->RenderFrame();
        EXPECT_EQ(CountPrefix("Effect."), 0u);

        SetupConfig.PostProcess = 1;
        root.Root->InitPostProcess(true, "");
        ASSERT_TRUE(PostProcessManager().IsEnabled());
        TSurfaceDesc d;
        PostProcessManager().GetTarget(0)->GetLevelDesc(0, d);
        EXPECT_EQ(d.Width, 800u) << "the viewport's size";
        EXPECT_EQ(d.Height, 600u);
        // Added only now, because a disabled manager takes no effects.
        PostProcessManager().AddEffect({"blur", 1, {}});
        Log->Clear();
        root.Root->RenderFrame();
        const std::vector<std::string> calls = Calls();
        ASSERT_FALSE(calls.empty());
        // The frame first asks for the current target, which is how the back buffer is known again
        // at the end.
        EXPECT_EQ(calls[0].rfind("GetRenderTarget(0)", 0), 0u) << calls[0];
        EXPECT_EQ(Count("Effect.SetTechnique(hblur)"), 1u);
        // Searched from the end because blur closes with a copy of its own into target 0. On
        // reverse iterators, last - 1 is the call logged just after the one found.
        const auto last = std::find(calls.rbegin(), calls.rend(), "Effect.SetTechnique(copy)");
        ASSERT_NE(last, calls.rend());
        EXPECT_EQ(*(last - 1), "SetRenderTarget(0,surf1)") << "the last copy goes to the back buffer";
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetRenderTarget(0,surf1)"), 2) << "the copy and EndPost";

        // Switched off: the frame is drawn straight again.
        root.Root->InitPostProcess(false, "");
        EXPECT_FALSE(PostProcessManager().IsEnabled());
        Log->Clear();
        root.Root->RenderFrame();
        EXPECT_EQ(CountPrefix("Effect."), 0u);
    }
    SetupConfig.PostProcess = saved;
}

// --- Script function -------------------------------------------------------------------------------------

TEST(PostProcessFlagText, BooleanRule)
{
    // A text that reads as a number is true unless it is zero, and leading blanks are allowed.
    // Otherwise only "true" counts, in any case, so "yes" and the empty text are false.
    const std::pair<const char*, bool> cases[] = {
        {"1", true},     {"0", false},    {"2.5", true}, {"0.0", false}, {"true", true},  {"TRUE", true},
        {"True", true},  {"false", false}, {"yes", false}, {"", false},   {"-1", true},   {" 1", true},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(PostProcessFlag(text), want) << text;
}

// Adds a Lua state with the script function registered and the settings' byte switched on. The
// manager is loaded at 64 x 64, so a test can run a line of script and read the effect's
// parameters straight away.
class UpdatePostProcess : public PostProcess {
protected:
    void SetUp() override
    {
        PostProcess::SetUp();
        Saved = SetupConfig.PostProcess;
        SetupConfig.PostProcess = 1;
        L = luaL_newstate();
        lua_pushcfunction(L, LuaSafe<engine_UpdatePostProcess>);
        lua_setglobal(L, "engine_UpdatePostProcess");
        Load(64, 64);
    }
    void TearDown() override
    {
        // Undone in reverse: the Lua state and the setting go before the base class resets the
        // manager and the device.
        lua_close(L);
        SetupConfig.PostProcess = Saved;
        PostProcess::TearDown();
    }
    void Run(const char* code)
    {
        // luaL_dostring leaves the error text on top of the stack, which becomes the failure
        // message.
        ASSERT_EQ(luaL_dostring(L, code), 0) << lua_tostring(L, -1);
    }
    float Value(const char* name)
    {
        // -1 comes back when the parameter cannot be read, a value none of the tests expects.
        float v = -1;
        PostProcessManager().GetEffect()->GetValue(name, &v, 4);
        return v;
    }
    lua_State* L = nullptr;
    uint8_t Saved = 0;
};

TEST_F(UpdatePostProcess, PairsFromTheFifthArgument)
{
    // The second argument names the effect, the fourth is the active flag, and name and value
    // pairs follow. Values may be strings or numbers, as the plain 2 shows.
    Run("engine_UpdatePostProcess(nil, 'blur', nil, 1, 'fBlurAmount', '0.25', 'fBlurSpread', 2)");
    EXPECT_FLOAT_EQ(Value("fBlurAmount"), 0.25f);
    EXPECT_FLOAT_EQ(Value("fBlurSpread"), 2.0f);
    ASSERT_EQ(PostProcessManager().GetEffects().count("blur"), 1u);
    EXPECT_EQ(PostProcessManager().GetEffects().at("blur").Active, 1);
    // Switched off: the pairs are not set, the effect is.
    Run("engine_UpdatePostProcess(nil, 'blur', nil, 'False', 'fBlurAmount', '0.9')");
    EXPECT_FLOAT_EQ(Value("fBlurAmount"), 0.25f);
    EXPECT_EQ(PostProcessManager().GetEffects().at("blur").Active, 0);
    // The flag may also be a Lua boolean, and a name not yet known is added.
    Run("engine_UpdatePostProcess(nil, 'bloom', nil, true)");
    EXPECT_EQ(PostProcessManager().GetEffects().at("bloom").Active, 1);
    // A dangling key without value, an unknown name: only logged.
    Run("engine_UpdatePostProcess(nil, 'blur', nil, 'true', 'nosuch', '1', 'fBlurAmount')");
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// SetUp has enabled and loaded the manager, so it is the byte alone that keeps the script from
// setting the parameter or adding the effect.
TEST_F(UpdatePostProcess, WithoutTheSettingNothingChanges)
{
    SetupConfig.PostProcess = 0;
    Run("engine_UpdatePostProcess(nil, 'blur', nil, 1, 'fBlurAmount', '0.25')");
    EXPECT_FLOAT_EQ(Value("fBlurAmount"), 0.7f);
    EXPECT_TRUE(PostProcessManager().GetEffects().empty());
}

}  // namespace
