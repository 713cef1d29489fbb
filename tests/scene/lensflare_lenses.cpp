// Lens flares: lenses read from the fx table, their placement on the line
// through the screen centre, the fade in and out and what hides the sun.
#include <gtest/gtest.h>

#include <cmath>

#include "core/CoreServices.h"
#include "render/RE_Buffers.h"
#include "render/RE_RenderObject.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_Planet.h"
#include "tests/scene/WorldKit.h"

using namespace worldkit;
using yorv_test::Reported;

namespace {

// A camera at eye looking along dir.
class TFlareCamera : public roottest::TLookCamera {
public:
    // TLookCamera takes a target point, so the direction is turned into eye + dir. Dir is handed
    // back by GetDirection exactly as given, so pass a unit vector: the cos A expected further
    // down is divided by the length of the way to the sun alone.
    TFlareCamera(const TD3DXVector3& eye, const TD3DXVector3& dir)
        : TLookCamera(eye, {eye.x + dir.x, eye.y + dir.y, eye.z + dir.z}), Dir(dir)
    {
    }
    void GetDirection(TD3DXVector3& out) override { out = Dir; }
    TD3DXVector3 Dir;
};

// Fixture that swaps its own camera and an 800 x 600 viewport into viewport record 0 of the root.
// The screen centre is then (400, 300), and the pixel numbers expected in the tests rest on that.
class Lensflares : public TWorldTest {
protected:
    void SetUp() override
    {
        TWorldTest::SetUp();
        RE_InstallGameOpsMaker();
        // The lens lists in the tests give bare names such as "ring.bmp", while the files are
        // written under textures/Fx. A lens list that names a further texture needs its file added
        // here.
        for (const char* t : {"textures/Fx/lens.bmp", "textures/Fx/ring.bmp", "textures/Fx/glow.bmp"})
            Data.Write(t, texkit::Bmp(2, 2, 0xFFFFFFFF));
        Record = Root->GetViewports()->GetViewportRecord(0);
        ASSERT_NE(Record, nullptr);
        SavedCamera = Record->Camera;
        SavedRect = Record->Viewport;
        // The record now points into this fixture object. TearDown must put the old camera back
        // before the fixture is destroyed, or the record would keep a dangling pointer.
        Record->Camera = &Camera;
        // X, Y, width, height and the depth range 0 to 1. The fade test changes X alone; TearDown
        // restores the whole rectangle.
        Record->Viewport = {0, 0, 800, 600, 0, 1};
    }
    void TearDown() override
    {
        // Put back before the base class tears its world down, while the record can still be
        // written.
        Record->Camera = SavedCamera;
        Record->Viewport = SavedRect;
        TWorldTest::TearDown();
    }
    // Writes the fx entry of a sun, replacing an earlier one of the same name. The sun's name is
    // quoted, but lenses is pasted in as Lua source and has to be a valid table constructor.
    void Describe(const std::string& sun, const std::string& lenses)
    {
        Lua.RunCommand("fx[" + LuaQuote(sun) + "] = { id = 1, lens = " + lenses + " }");
    }
    // Makes a flare under Root for a sun of radius 10 at the given point. The lens list is read
    // inside LoadFromLua, so Describe has to come before this call; a later change of the fx entry
    // is not looked at here. The default colour is ARGB: red 0x80, green 0x60, blue 0x40.
    LensflareClass* MakeFlare(const std::string& sun, const TD3DXVector3& at, TD3DColor colour = 0xFF806040)
    {
        auto* flare = static_cast<LensflareClass*>(LensflareClass::Class().Init(Root));
        Root->AddChild(flare);
        BoundingSphereStruct sphere;
        sphere.Centre = at;
        sphere.Radius = 10;
        flare->LoadFromLua(sphere, sun, colour);
        // LoadFromLua sets the flare's own place; this step carries it on through the root's world
        // matrix before a test draws or measures the flare.
        flare->SmartTransform(&Root->GetWorldMatrix());
        return flare;
    }
    // Lenses at RelativePos 0, 0.5 and 1. With RelativeSize 1 being 600 pixels, as the first test
    // checks, they are 600, 300 and 150 pixels wide.
    LensflareClass* ThreeLensFlare(const TD3DXVector3& at)
    {
        Describe("SUN", "{ {RelativePos = 0, RelativeSize = 1, texture = \"lens.bmp\"}, "
                        "{RelativePos = 0.5, RelativeSize = 0.5, texture = \"ring.bmp\"}, "
                        "{RelativePos = 1, RelativeSize = 0.25, texture = \"glow.bmp\"} }");
        return MakeFlare("SUN", at);
    }
    // Setting the position is not enough by itself: the transform is run again so that the world
    // matrix follows before the next RenderSelf.
    void MoveSun(LensflareClass* flare, const TD3DXVector3& at)
    {
        flare->SetPosition(at);
        flare->SmartTransform(&Root->GetWorldMatrix());
    }
    // A planet unit of the environment whose sphere lies on the way to the sun.
    PlanetClass* Blocker(TBaseRenderUnit* parent, bool blended)
    {
        auto* p = static_cast<PlanetClass*>(PlanetClass::Class().Init(parent));
        parent->AddChild(p);
        // The flag separates the two planet cases of the fade test: a solid planet hides the sun,
        // a blended one lets it through.
        if (blended) p->_Set(BRU_BLENDED);
        BoundingSphereStruct* s = nullptr;
        // The call hands out a pointer to the planet's own sphere, so the two writes below change
        // the planet itself. Centre 500 with radius 50 lies halfway between the eye at 0 and the
        // sun at 1000.
        p->GetBoundingSphere(s);
        s->WorldCentre = {500, 0, 0};
        s->WorldRadius = 50;
        return p;
    }
    // Builds a small system on disk and loads it: a sky object, the light SUNLIGHT_1 and its mesh
    // of radius 10, both at x = 1000. The file and the sky entry have to exist before the two load
    // calls at the end. A test that wants lenses on this sun describes SUNLIGHT_1 before calling
    // this.
    void LoadSystem()
    {
        TWorldFile f;
        f.Scene("system");
        f.Object("Sky:Deep");
        f.Lights({{"SUNLIGHT_1", {1000, 0, 0}, {1, 1, 1, 1}}});
        f.Sphere("SUNLIGHT_1_mesh", {1000, 0, 0}, 10);
        f.StringTable().Eof();
        f.Save(Path("sys.cm"));
        SaveSkyModel();
        SetSkyEntry("Deep");
        WorldLinks().LoadPlanetSystem(Path("sys.cm"));
        PlanetSystem->CreateEnvironment(Path("sys.cm"));
    }
    // Runs f and expects the fatal path: the report is recorded and EShutdownRequested is thrown.
    // The text may be a fragment, as one caller passes just "texture"; on a mismatch the recorded
    // reports are printed.
    void ExpectFatal(const std::function<void()>& f, const std::string& text)
    {
        EXPECT_THROW(f(), EShutdownRequested);
        EXPECT_TRUE(Reported(text)) << text << "\n" << roottest::ReportsText();
    }

    // The eye is at the origin looking along +x, so a sun at {1000, 0, 0} falls on the screen
    // centre and one at {-1000, 0, 0} is behind the eye.
    TFlareCamera Camera{{0, 0, 0}, {1, 0, 0}};
    TViewportRecord* Record = nullptr;
    IViewportCamera* SavedCamera = nullptr;
    TD3DViewport9 SavedRect;
};

// A missing RelativePos is the regular end of the list, unlike a missing size or texture, which is
// fatal. The fifth entry is complete, so a loop that skipped the gap instead of stopping would
// give four lenses and fail here.
TEST_F(Lensflares, LensesComeFromTheListUpToTheFirstWithoutRelativePos)
{
    // lens[4] has no RelativePos: lens[5] is never read.
    Describe("SUN", "{ {RelativePos = 0, RelativeSize = 1, texture = \"lens.bmp\"}, "
                    "{RelativePos = 0.5, RelativeSize = 0.5, texture = \"ring.bmp\"}, "
                    "{RelativePos = 1.25, RelativeSize = 2, texture = \"glow.bmp\"}, "
                    "{RelativeSize = 1, texture = \"lens.bmp\"}, "
                    "{RelativePos = 3, RelativeSize = 1, texture = \"lens.bmp\"} }");
    // With the echo on, a script error would land in the captured stderr. With it off, an empty
    // capture would prove nothing.
    Lua.SetErrorEcho(true);
    testing::internal::CaptureStderr();
    LensflareClass* flare = MakeFlare("SUN", {1000, 0, 0}, 0xFF806040);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the list's end is no script error";
    EXPECT_EQ(flare->GetName(), "Lensflare");
    EXPECT_TRUE(flare->_Is(BRU_BLENDED | BRU_LENSFLARE));
    EXPECT_EQ(flare->Flare, flare);
    auto lenses = flare->Lenses();
    ASSERT_EQ(lenses.size(), 3u);
    const struct {
        // Size is RelativeSize times 600, the height SetUp gives the viewport: 0.5 * 600 = 300 and
        // 2 * 600 = 1200.
        float Pos, Size;
    } expected[] = {{0, 600}, {0.5f, 300}, {1.25f, 1200}};
    for (size_t i = 0; i < 3; ++i) {
        LensClass* l = lenses[i];
        EXPECT_FLOAT_EQ(l->RelativePos, expected[i].Pos) << i;
        EXPECT_FLOAT_EQ(l->Size, expected[i].Size) << i;
        EXPECT_TRUE(l->_Is(BRU_BLENDED | BRU_LENSFLARE));
        EXPECT_EQ(l->GetName(), "Lensflare_" + flare->GetHex() + ".lensfx_" + l->GetHex());
        // The colour 0xFF806040 is split into bytes and divided by 255: red 0x80 is 128, blue 0x40
        // is 64.
        EXPECT_NEAR(l->BaseColor.r, 128 / 255.0f, 1e-6f);
        EXPECT_NEAR(l->BaseColor.b, 64 / 255.0f, 1e-6f);
        // The sign of FadeSpeed is the direction: -1 fades in, 1 fades out. With Fade at 0 a new
        // lens starts dark and brightens from its first ticks.
        EXPECT_EQ(l->FadeSpeed, -1.0f) << "a new lens fades in";
        EXPECT_EQ(l->Fade, 0.0f);
    }
    // Placed at the sun's sphere, scaled by its radius.
    EXPECT_FLOAT_EQ(flare->GetBaseMatrix()._11, 10.0f);
    // The sphere's radius 10 ends up in the scale of the base matrix, its centre x = 1000 in the
    // translation.
    EXPECT_FLOAT_EQ(flare->GetLocalMatrix()._41, 1000.0f);
    EXPECT_TRUE(roottest::ReportsText().empty()) << roottest::ReportsText();
}

// Covers three ways to have no lenses: an empty list, no fx entry for the sun, and an entry
// without a lens key. None of them may raise a script error or a report.
TEST_F(Lensflares, AnIdWithoutLensesMakesNoneAndSaysNothing)
{
    Lua.SetErrorEcho(true);
    for (const char* entry : {"fx[\"SUN\"] = { id = 1, lens = {} }", "fx[\"SUN\"] = nil"}) {
        Lua.RunCommand(entry);
        testing::internal::CaptureStderr();
        LensflareClass* none = MakeFlare("SUN", {1000, 0, 0});
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << entry;
        EXPECT_TRUE(none->Lenses().empty()) << entry;
    }
    Lua.RunCommand("fx[\"SUN\"] = { id = 1 }");
    testing::internal::CaptureStderr();
    LensflareClass* flare = MakeFlare("SUN", {1000, 0, 0});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(flare->Lenses().empty());
    // Drawing must stay quiet here although SetRelativeDelta2 treats an empty flare as fatal, so
    // RenderSelf has to leave before it gets to that call.
    flare->RenderSelf();
    EXPECT_TRUE(roottest::ReportsText().empty()) << roottest::ReportsText();
}

// Once an entry has its RelativePos, size and texture are both required. In the first case a
// complete lens comes before the faulty one, so the check is made for later entries too.
TEST_F(Lensflares, MissingSizeOrTextureIsFatal)
{
    const struct {
        const char* Lenses;
        const char* Report;
    } cases[] = {
        {"{ {RelativePos = 0, RelativeSize = 1, texture = \"lens.bmp\"}, {RelativePos = 1, texture = \"a\"} }",
         "RelativeSize"},
        {"{ {RelativePos = 0, RelativeSize = 1} }", "texture"},
    };
    for (const auto& c : cases) {
        Describe("SUN", c.Lenses);
        ExpectFatal([&] { MakeFlare("SUN", {1000, 0, 0}); }, c.Report);
    }
}

TEST_F(Lensflares, EveryChildMustBeALensAndAnEmptiedListIsReported)
{
    LensflareClass* flare = ThreeLensFlare({1000, 0, 0});
    for (LensClass* l : flare->Lenses()) l->ReleaseSelf();
    // Released lenses do not leave ChildsBRU at once, so two frames are drawn. The assertion below
    // makes sure the list really is empty before the empty-list reports are tried.
    brutest::DrawnFrame(Root);
    brutest::DrawnFrame(Root);
    ASSERT_TRUE(flare->ChildsBRU.empty());
    ExpectFatal([&] { flare->SetRelativeDelta2(1); },
                "LensflareClass.SetRelativeDelta2: ChildsBRU.Count=0, (there is no element to set , Lensflare");
    ExpectFatal([&] { flare->SetOnlyBaseColor(0); },
                "LensflareClass.SetOnlyBaseColor: ChildsBRU.Count=0, (there is no element to set base color, "
                "Lensflare");
    // A plain unit without BRU_LENSFLARE is now the sole child, so the list is no longer empty and
    // the setters reach their check of the child's flag. All four refuse it, each naming itself
    // and the flare in its report.
    brutest::Make<TBaseRenderUnit>(flare, "stranger");
    const struct {
        std::function<void()> Call;
        const char* Report;
    } cases[] = {
        {[&] { flare->SetRelativeDelta2(1); },
         "LensflareClass.SetRelativeDelta2: not bru._Is(BRU_LENSFLARE); Lensflare"},
        {[&] { flare->SetOnlyBaseColor(0); }, "LensflareClass.SetOnlyBaseColor: not bru._Is(BRU_LENSFLARE); Lensflare"},
        {[&] { flare->SetSize(1); }, "LensflareClass.SetSize: not bru._Is(BRU_LENSFLARE); Lensflare"},
        {[&] { flare->BeginFading(true); }, "LensflareClass.BeginFading: not bru._Is(BRU_LENSFLARE); Lensflare"},
    };
    for (const auto& c : cases) ExpectFatal(c.Call, c.Report);
}

TEST_F(Lensflares, LensesSitOnTheLineFromTheSunThroughTheCentre)
{
    LensflareClass* flare = ThreeLensFlare({1000, 0, 0});
    // RenderSelf would set a delta that depends on the view angle. Fixing it at 1 leaves
    // RelativePos as the one thing that spaces the lenses.
    flare->SetRelativeDelta2(1);
    flare->SetLensPositions({100, 200, 0});
    auto lenses = flare->Lenses();
    // At delta 1 a lens sits at sun + 2 * RelativePos * (centre - sun). From (100, 200) the way to
    // the centre is (300, 100), so 0.5 gives the centre (400, 300) and 1 gives the mirrored point
    // (700, 400).
    const struct {
        float X, Y;
    } expected[] = {{100, 200}, {400, 300}, {700, 400}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(lenses[i]->GetWorldMatrix()._41, expected[i].X) << i;
        EXPECT_FLOAT_EQ(lenses[i]->GetWorldMatrix()._42, expected[i].Y) << i;
        EXPECT_FLOAT_EQ(lenses[i]->GetLocalMatrix()._41, expected[i].X) << i;
    }
}

TEST_F(Lensflares, TheSunsScreenPointIsInViewportPixelsOnAnyScreen)
{
    // An 800 x 600 screen: its interface scale is not 1.
    const float savedX = ScreenScaleX, savedY = ScreenScaleY;
    // These two are globals, so they are changed just for the one RenderSelf and put back before
    // the checks. The lens positions must come out in viewport pixels regardless of them.
    ScreenScaleX = 800.0f / 1024.0f;
    ScreenScaleY = 600.0f / 768.0f;
    LensflareClass* flare = ThreeLensFlare({1000, 200, 100});
    flare->RenderSelf();
    ScreenScaleX = savedX;
    ScreenScaleY = savedY;
    TD3DXVector4 clip;
    TD3DXMatrix vp;
    // Vectors are rows here, so the view matrix stands on the left and is applied first.
    D3DXMatrixMultiply(vp, Camera.View, Camera.Projection);
    D3DXVec4Transform(clip, TD3DXVector4{1000, 200, 100, 1}, vp);
    // After the division by w both values run from -1 to 1. They are stretched to 800 x 600, and y
    // is flipped because it grows downwards on the screen.
    const float sx = (clip.x / clip.w + 1) * 400, sy = (1 - clip.y / clip.w) * 300;
    auto lenses = flare->Lenses();
    // Lens 0 has RelativePos 0 and therefore sits on the sun's point itself, whatever the delta
    // is.
    EXPECT_NEAR(lenses[0]->GetWorldMatrix()._41, sx, 0.01f);
    EXPECT_NEAR(lenses[0]->GetWorldMatrix()._42, sy, 0.01f);
    // Every lens on the line through the sun's point and the centre.
    for (LensClass* l : lenses) {
        // Both vectors start at the screen centre. Their cross product is zero when they lie on
        // one line, also when they point opposite ways.
        const float ax = sx - 400, ay = sy - 300;
        const float bx = l->GetWorldMatrix()._41 - 400, by = l->GetWorldMatrix()._42 - 300;
        EXPECT_NEAR(ax * by - ay * bx, 0.0f, 0.5f);
    }
    // Delta 3 - 1.5 cos A.
    TD3DXVector3 toSun{1000, 200, 100};
    // The view direction is (1, 0, 0), so the dot product leaves x over the length: 1000 / 1024.7
    // = 0.976, and the delta is 3 - 1.464 = 1.536.
    const float cosA = 1000 / Vec3Length(toSun);
    EXPECT_NEAR(lenses[1]->RelativeDelta, 3 - 1.5f * cosA, 1e-5f);
    EXPECT_TRUE(flare->_Is(BRU_VISIBLE));
}

// Each case sets up one reason for the sun to be seen or not, lets RenderSelf decide, and reads
// the decision from the lenses' FadeSpeed. One flare serves all the cases, so every round has to
// clean up after itself.
TEST_F(Lensflares, LensesFadeOnlyWhileTheSunIsInFrontOnScreenAndUnhidden)
{
    LoadSystem();
    TEnvironmentClass* env = nullptr;
    ASSERT_TRUE(RE_GetEnvironment(env));
    LensflareClass* flare = ThreeLensFlare({1000, 0, 0});
    struct {
        const char* Name;
        TD3DXVector3 Sun;
        // The sun's point is at x = 400. A viewport starting at 400 has it exactly on its left
        // edge, which counts as outside; starting at 399 it is one pixel inside.
        uint32_t ViewportX;
        int Blocker;  // 0 none, 1 solid planet, 2 blended layer, 3 listed ship
        bool FadesIn;
    } cases[] = {
        {"in view", {1000, 0, 0}, 0, 0, true},
        {"behind the eye", {-1000, 0, 0}, 0, 0, false},
        {"beside the eye (cos A = 0)", {0, 1000, 0}, 0, 0, false},
        {"at the viewport's left edge", {1000, 0, 0}, 400, 0, false},
        {"just right of the left edge", {1000, 0, 0}, 399, 0, true},
        {"below the bottom edge", {1000, 0, -2000}, 0, 0, false},
        {"behind a solid planet", {1000, 0, 0}, 0, 1, false},
        {"behind a planet's blended layer", {1000, 0, 0}, 0, 2, true},
        {"behind a listed ship", {1000, 0, 0}, 0, 3, false},
    };
    for (const auto& c : cases) {
        Record->Viewport.X = c.ViewportX;
        TBaseRenderUnit* blocker = nullptr;
        // The planets go under the environment, whereas the ship of case 3 hangs on Root and is
        // found through the ships list.
        if (c.Blocker == 1 || c.Blocker == 2) blocker = Blocker(env, c.Blocker == 2);
        if (c.Blocker == 3) {
            blocker = brutest::Make<TBaseRenderUnit>(Root, "ship");
            blocker->_Set(BRU_SHIP);
            BoundingSphereStruct* s = nullptr;
            blocker->GetBoundingSphere(s);
            s->WorldCentre = {500, 0, 0};
            s->WorldRadius = 5;
            // The ships list is cached. Without clearing it the new ship could be missed, and
            // after the release below the list could still name a ship that is gone.
            Root->GetShipsOps()->ClearShipsCache();
        }
        MoveSun(flare, c.Sun);
        // Starts the fade in the wrong direction on purpose, so the expected FadeSpeed can come
        // from nothing but RenderSelf.
        flare->BeginFading(!c.FadesIn);
        flare->RenderSelf();
        for (LensClass* l : flare->Lenses()) EXPECT_EQ(l->FadeSpeed, c.FadesIn ? -1.0f : 1.0f) << c.Name;
        if (blocker) {
            // The blocker has to be gone before the next round, or it would hide the sun there as
            // well.
            blocker->ReleaseSelf();
            brutest::DrawnFrame(Root);
            Root->GetShipsOps()->ClearShipsCache();
        }
    }
    EXPECT_TRUE(roottest::ReportsText().empty()) << roottest::ReportsText();
}

// The fade moves by 0.001 per millisecond between 0 and 0.3, so 100 ms add 0.1 and the full way
// takes 300 ms. The 150 ms step at the top and the 1000 ms step at the bottom check that it stops
// at the limits.
TEST_F(Lensflares, FadingTakes300MsEachWayWithAlphaAlwaysPointThree)
{
    LensflareClass* flare = ThreeLensFlare({1000, 0, 0});
    LensClass* lens = flare->Lenses()[0];
    const struct {
        bool In;
        float Dt, Fade;
    } steps[] = {{true, 100, 0.1f}, {true, 100, 0.2f}, {true, 100, 0.3f}, {true, 150, 0.3f},
                 {false, 150, 0.15f}, {false, 150, 0.0f}, {false, 1000, 0.0f}};
    for (const auto& s : steps) {
        flare->BeginFading(s.In);
        // Kept because Tick sets the colour first and moves the fade afterwards. The very first
        // tick therefore leaves the colour black although Fade is already 0.1.
        const float before = lens->Fade;
        lens->Tick(s.Dt);
        EXPECT_NEAR(lens->Fade, s.Fade, 1e-6f) << s.Dt;
        // The colour follows the fade it started the tick with.
        EXPECT_NEAR(lens->CurrentColor.r, lens->BaseColor.r * before / 0.3f, 1e-6f);
        EXPECT_EQ(lens->CurrentColor.a, 0.3f);
    }
}

TEST_F(Lensflares, LensesDrawTheirSquareAroundTheirPoint)
{
    LensflareClass* flare = ThreeLensFlare({1000, 0, 0});
    LensClass* lens = flare->Lenses()[1];  // RelativeSize 0.5: 300 pixels
    flare->SetRelativeDelta2(1);
    flare->SetLensPositions({100, 200, 0});
    // Two ticks are needed for a visible colour: the first still uses fade 0, the second uses 0.1.
    lens->Tick(100);
    lens->Tick(100);
    // Drops earlier calls, so that the DrawPrimitive found below stems from this lens.
    Log->Clear();
    lens->RenderSelf();
    void* data = nullptr;
    ASSERT_GE(lens->RO->LockVertices(data, 0, 4, gfx::D3DLOCK_READONLY), 0);
    const auto* v = static_cast<const TVertexTL*>(data);
    // The lens is centred on (400, 300) and 300 pixels wide, so its corners lie 150 pixels away: x
    // from 250 to 550, y from 150 to 450. The order is lower left, upper left, lower right, upper
    // right.
    const float corners[4][2] = {{250, 450}, {250, 150}, {550, 450}, {550, 150}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, corners[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, corners[i][1]) << i;
        EXPECT_FLOAT_EQ(v[i].z, 0.9f);
        EXPECT_FLOAT_EQ(v[i].rhw, 1.0f);
    }
    // 0.3 * 255 = 76.5, which is rounded up to 77 = 0x4D.
    EXPECT_EQ(v[0].diffuse >> 24, 0x4Du) << "alpha 0.3";
    lens->RO->UnlockVertices();
    EXPECT_GT(CountPrefix("DrawPrimitive"), 0u) << "drawn";
    // Depth test, depth writes and lighting are on again after it.
    EXPECT_EQ(RS(gfx::D3DRS_ZENABLE), 1u);
    EXPECT_NE(RS(gfx::D3DRS_ZWRITEENABLE), 0u);
    EXPECT_NE(RS(gfx::D3DRS_LIGHTING), 0u);
}

TEST_F(Lensflares, AFreedSunTakesItsFlareAndLensesAlong)
{
    // Has to stand before LoadSystem: the flare of SUNLIGHT_1 is made while the system loads and
    // takes its lenses from this entry.
    Describe("SUNLIGHT_1", "{ {RelativePos = 0, RelativeSize = 1, texture = \"lens.bmp\"}, "
                           "{RelativePos = 1, RelativeSize = 1, texture = \"ring.bmp\"} }");
    LoadSystem();
    auto flares = RootChildren(LensflareClass::Class());
    ASSERT_EQ(flares.size(), 1u);
    auto* flare = static_cast<LensflareClass*>(flares[0]);
    ASSERT_EQ(flare->Lenses().size(), 2u);
    TEnvironmentSet* set = nullptr;
    ASSERT_TRUE(RE_GetEnvironmentSet(set));
    ASSERT_EQ(flare->GetSun(), set->Suns[0]);
    set->Suns[0]->ReleaseSelf();
    // The sun's release reaches the flare over the following frames, so two are drawn before
    // looking.
    brutest::DrawnFrame(Root);
    brutest::DrawnFrame(Root);
    EXPECT_TRUE(RootChildren(LensflareClass::Class()).empty());
    // Frames after the flare went touch nothing of it.
    Root->MakeTicks(16);
    brutest::DrawnFrame(Root);
}

}  // namespace
