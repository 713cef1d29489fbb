// Animated objects: one object of a model with its own material and clock,
// moved by its key track from the ".cma" beside the model or the model itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "render/KeyAnimKit.h"
#include "render/RE_KeyAnimation.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Scene.h"
#include "scene/RE_AnimatedObj.h"
#include "scene/WorldKit.h"

namespace {

using keykit::TCMFile;

// Object "dish" whose track's keys have the given scale; a scene track of
// sceneFrames frames sets the clip's length.
std::string DishFile(float scale, float sceneFrames, bool root = true)
{
    TCMFile f;
    f.Scene("dish");
    f.ObjectBegin("dish");
    f.VertexList({{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {0, 1, 0, 0, 0, 1, 0, 1}});
    f.IndexList({0, 1, 2});
    // The object's track is written before End(0x8), so it belongs to the object: 31 keys over
    // frames 0 to 30, one for each frame.
    keykit::Track(f, "dishtrack", 0, 30, 31, scale);
    f.End(0x8);
    // The clip's length comes from this section alone. With sceneFrames 0 it is left out, and the
    // object still has its key track but no duration.
    if (sceneFrames > 0) {
        f.Chunk(0x40000002);
        // With root false the scene track is written without its root record, which the Reports
        // test needs to get its second message.
        if (root) f.Chunk(0x10000000, {f.S("root"), 0, keykit::F(0), keykit::F(sceneFrames)});
        keykit::Track(f, "clip", 0, sceneFrames, 2);
    }
    f.StringTable();
    f.Eof();
    return f.Bytes();
}

// A lamp that would light nothing through the base operation (dynamic 0).
class TTestLamp : public TBaseRenderUnit, public ILampLight {
    YORV_BRU_CLASS(TTestLamp)
public:
    float GetDynamicValue() override { return 0; }
    // Alpha is 0x80 and red 0xFF, so the light test can tell scaled channels from unscaled ones:
    // red becomes 1 * 0.5, alpha stays 128 / 255.
    TD3DColor GetLampColor() override { return 0x80FF0000; }
    float GetIntensity() override { return 0.5f; }

protected:
    ~TTestLamp() override = default;
};

class AnimatedObj : public worldkit::TWorldTest {
protected:
    void SetUp() override
    {
        worldkit::TWorldTest::SetUp();
        // The name has no extension; Load puts dish.cm, and on request dish.cma, into the folder
        // the entry names.
        Lua.RunCommand("mesh[\"dish\"] = { path = " + LuaQuote(Dir) + ", name = \"dish\" }");
    }
    void TearDown() override
    {
        // The pause hook is global, so it is cleared here whatever the test did, or the next
        // test's clock could stand still.
        DesktopPauseFlag = nullptr;
        worldkit::TWorldTest::TearDown();
    }
    void Save(const std::string& file, const std::string& bytes)
    {
        // Binary mode keeps newline bytes in the model as they are. The stream closes when the
        // function returns, so the file is complete before anything loads it.
        std::ofstream out(Path(file), std::ios::binary);
        out << bytes;
    }
    AnimatedObjClass* Load(bool withCma = false)
    {
        // The two files differ in scale and length so that a test can see which one drives the
        // object: 60 frames at scale 1 from the model, 90 frames at scale 2 from the ".cma".
        Save("dish.cm", DishFile(1, 60));
        if (withCma) Save("dish.cma", DishFile(2, 90));
        auto* a = static_cast<AnimatedObjClass*>(AnimatedObjClass::Class().Init(Root));
        // The object becomes a child of Root, so the tests do not free it themselves; it goes with
        // the tree in TearDown.
        Root->AddChild(a);
        a->LoadFromMesh("dish", "dish", 0x68);
        return a;
    }
};

TEST_F(AnimatedObj, InitNamesItAndSetsTheKindBit)
{
    auto* a = static_cast<AnimatedObjClass*>(AnimatedObjClass::Class().Init(Root));
    Root->AddChild(a);
    EXPECT_EQ(a->GetName(), "AnimatedObj");
    EXPECT_TRUE(a->_Is(BRU_ANIMATEDOBJ));
    EXPECT_EQ(a->GetAnimFlags(), 0u);
}

TEST_F(AnimatedObj, WithoutACmaTheModelItselfAnimates)
{
    auto* a = Load();
    EXPECT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
    // 60 scene frames give 2 seconds, so the clip runs at 30 frames a second. The object's own
    // track, only 30 frames long, does not set the duration.
    EXPECT_FLOAT_EQ(a->GetDuration(), 2.0f);
    auto* k = dynamic_cast<SimpleKeyAnimationClass*>(a->GetKeyAnimation());
    ASSERT_NE(k, nullptr);
    // The key animation is ticked directly, so the unit needs no Play here. 500 ms is frame 15,
    // and the expected x of 15 means one unit of movement a frame.
    k->Tick(500);
    EXPECT_FLOAT_EQ(a->GetLocalMatrix()._11, 1.0f);
    EXPECT_FLOAT_EQ(a->GetLocalMatrix()._41, 15.0f);
}

// An entry without a folder names a file of the working folder, not of the
// file system's root.
TEST_F(AnimatedObj, AnEmptyPathLooksInTheWorkingFolder)
{
    const std::filesystem::path before = std::filesystem::current_path();
    // Load saves its files in Dir, so with an empty path they are found only while Dir is the
    // working folder. That folder belongs to the whole process and is put back straight after
    // loading.
    std::filesystem::current_path(Dir);
    Lua.RunCommand("mesh[\"dish\"].path = \"\"");
    auto* a = Load();
    std::filesystem::current_path(before);
    EXPECT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
    EXPECT_FLOAT_EQ(a->GetDuration(), 2.0f);
}

TEST_F(AnimatedObj, ACmaBesideTheModelDrivesIt)
{
    auto* a = Load(true);
    EXPECT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
    // 90 frames at 30 a second make 3 seconds, and the scale of 2 below also comes from the
    // ".cma"; the model alone would give 2 seconds and scale 1.
    EXPECT_FLOAT_EQ(a->GetDuration(), 3.0f);
    auto* k = dynamic_cast<SimpleKeyAnimationClass*>(a->GetKeyAnimation());
    ASSERT_NE(k, nullptr);
    k->Tick(500);
    EXPECT_FLOAT_EQ(a->GetLocalMatrix()._11, 2.0f);
}

TEST_F(AnimatedObj, PlayLoopAndEnd)
{
    const struct {
        uint64_t Flags;
        float Time;
        bool Playing, Dead;
    } cases[] = {
        {0, 1.0f, false, false},            // stops; time one second, not the duration
        {ANIM_RELEASE, 1.0f, false, true},  // releases itself in the tick it ends
        {ANIM_LOOP, 0.0f, true, false},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh object, since the previous one may have stopped or died.
        auto* a = Load();
        a->SetAnimFlags(c.Flags);
        a->Play(0);
        a->Tick(1000);
        EXPECT_FLOAT_EQ(a->GetTime(), 1.0f);
        EXPECT_FLOAT_EQ(a->GetAnimPhase(), 0.5f);
        // This tick brings the clock to 2 seconds, exactly the duration, so reaching the end
        // already counts as the end: the looping clip wraps to 0, the others fall back to 1 second
        // and phase 0.5.
        a->Tick(1000);
        EXPECT_FLOAT_EQ(a->GetTime(), c.Time) << c.Flags;
        EXPECT_EQ(a->TestAnimFlags(ANIM_PLAYING), c.Playing) << c.Flags;
        // The object is still read after it released itself, so death in the tick is a mark on the
        // unit and not yet the freeing of its memory.
        EXPECT_EQ(a->_Is(BRU_DEAD), c.Dead) << c.Flags;
        EXPECT_FLOAT_EQ(a->GetAnimPhase(), c.Time / 2.0f);
    }
}

TEST_F(AnimatedObj, APausedGameStopsTheClockAndShowsFlag16)
{
    auto* a = Load();
    a->Play(0.25f);
    DesktopPauseFlag = [] { return true; };
    // The paused tick adds none of its 500 ms. The flag follows the hook only inside Tick, which
    // is why another tick is needed after the hook is cleared; that one moves the time from 0.25
    // to 0.75.
    a->Tick(500);
    EXPECT_TRUE(a->TestAnimFlags(ANIM_PAUSED));
    EXPECT_FLOAT_EQ(a->GetTime(), 0.25f);
    DesktopPauseFlag = nullptr;
    a->Tick(500);
    EXPECT_FALSE(a->TestAnimFlags(ANIM_PAUSED));
    EXPECT_FLOAT_EQ(a->GetTime(), 0.75f);
}

TEST_F(AnimatedObj, SetOpacityHalvesEveryColour)
{
    auto* a = Load();
    a->SetOpacity(0.5f);
    // Opacity scales all four channels of all four colours, not just alpha, so each 1.0 becomes
    // 0.5.
    const gfx::TMaterial& m = a->GetCurrentMaterial();
    for (const gfx::TColorValue* c : {&m.Diffuse, &m.Ambient, &m.Specular, &m.Emissive}) {
        EXPECT_FLOAT_EQ(c->r, 0.5f);
        EXPECT_FLOAT_EQ(c->g, 0.5f);
        EXPECT_FLOAT_EQ(c->b, 0.5f);
        EXPECT_FLOAT_EQ(c->a, 0.5f);
    }
    gfx::TMaterial* saved = nullptr;
    gfx::TMaterial* current = nullptr;
    // Two materials come back: the saved one, which opacity leaves at 1.0, and the current one,
    // handed out as the address of the unit's own material and not as a copy.
    ASSERT_TRUE(a->GetROMaterialPointer(saved, current));
    EXPECT_FLOAT_EQ(saved->Diffuse.g, 1.0f);
    EXPECT_EQ(current, &a->GetCurrentMaterial());
}

TEST_F(AnimatedObj, ACopyTakesFlagsAndClockButNotTheMaterials)
{
    auto* a = Load();
    a->SetAnimFlags(ANIM_LOOP);
    a->SetOpacity(0.5f);
    a->Play(0.5f);
    a->Tick(250);
    // The source stands at 0.5 + 0.25 = 0.75 seconds when it is copied. The copy is still added to
    // Root by hand afterwards.
    auto* c = dynamic_cast<AnimatedObjClass*>(a->CreateCopy(AnimatedObjClass::Class(), Root));
    ASSERT_NE(c, nullptr);
    Root->AddChild(c);
    EXPECT_EQ(c->GetAnimFlags(), a->GetAnimFlags());
    EXPECT_FLOAT_EQ(c->GetTime(), 0.75f);
    EXPECT_FLOAT_EQ(c->GetDuration(), 2.0f);
    EXPECT_FLOAT_EQ(c->GetAnimPhase(), a->GetAnimPhase());
    // The source's diffuse red is 0.5 here, so a 0 shows that the material was not copied over.
    EXPECT_FLOAT_EQ(c->GetCurrentMaterial().Diffuse.r, 0.0f);
    EXPECT_NE(c->GetKeyAnimation(), nullptr);
}

// Lamp children light it without their dynamic value; the environment's light
// comes as a directional light with tag 18.
TEST_F(AnimatedObj, LampChildrenLightItAtFullStrength)
{
    auto* a = Load();
    auto* lamp = roottest::MakeUnit<TTestLamp>(a, "lamp", BRU_LAMP);
    lamp->SetPosition({1, 2, 3});
    TLightManager& lights = RootViewports->GetLightManager();
    // Other lights may already be in use, so the test compares counts. One more light must appear
    // although the lamp's dynamic value is 0.
    const int32_t before = lights.GetLightsInUse();
    a->SetupLights(4);
    ASSERT_EQ(lights.GetLightsInUse(), before + 1);
    for (int32_t i = 0; i < TLightManager::SlotCount; ++i) {
        // The light is looked up by its tag, as nothing here fixes which slot it gets.
        if (lights.GetSlot(i).Tag != BRU_LIGHT_TAG) continue;
        const gfx::TLight& l = lights.GetSlot(i).Light;
        EXPECT_FLOAT_EQ(l.Diffuse.r, 0.5f);
        EXPECT_FLOAT_EQ(l.Diffuse.g, 0.0f);
        // Intensity scales the colour but not alpha, which stays at 0x80 of 255.
        EXPECT_NEAR(l.Diffuse.a, 128.0f / 255.0f, 1e-6f);
        EXPECT_FLOAT_EQ(l.Attenuation0, 1.0f);
    }
    a->ResetLights();
}

// Drawing gives the render object the unit's own material; a hidden unit
// draws nothing and leaves it.
TEST_F(AnimatedObj, DrawingUsesTheUnitsOwnMaterial)
{
    auto* a = Load();
    TRenderObject* ro = nullptr;
    a->GetFirstRO(ro);
    ASSERT_NE(ro, nullptr);
    ASSERT_NE(ro->GetMaterial(0), nullptr);
    a->SetVisible(false);
    // The opacity changes while the unit is hidden, so the unit's material and the render object's
    // differ; only a visible RenderSelf carries 0.25 across.
    a->SetOpacity(0.25f);
    a->RenderSelf();
    gfx::TMaterial m;
    ro->GetMaterial(0)->GetD3DMaterial(m);
    EXPECT_NE(m.Diffuse.r, 0.25f);
    a->SetVisible(true);
    a->RenderSelf();
    ro->GetMaterial(0)->GetD3DMaterial(m);
    EXPECT_FLOAT_EQ(m.Diffuse.r, 0.25f);
    EXPECT_FLOAT_EQ(m.Emissive.a, 0.25f);
}

TEST_F(AnimatedObj, WithoutALengthThePhaseStays0)
{
    // Load is not used here because it would write dish.cm again with 60 frames. With no length
    // the phase must not divide by the duration, and the first tick already ends the playing.
    Save("dish.cm", DishFile(1, 0));
    auto* a = static_cast<AnimatedObjClass*>(AnimatedObjClass::Class().Init(Root));
    Root->AddChild(a);
    a->LoadFromMesh("dish", "dish", 0);
    a->Play(0);
    a->Tick(100);
    EXPECT_EQ(a->GetAnimPhase(), 0.0f);
    EXPECT_FALSE(a->TestAnimFlags(ANIM_PLAYING));
}

TEST_F(AnimatedObj, Reports)
{
    const struct {
        std::string Object;
        std::string File;
        std::string Text;
    } cases[] = {
        {"nope", DishFile(1, 60), "not cmtree.GetGeomobject(_GOName,pgeomobj): nope"},
        {"dish", DishFile(1, 60, false), "CMAData.PAnimationRoot=nil"},
    };
    for (const auto& c : cases) {
        yorv_test::Reports().clear();
        // Both cases use the same file name, so trees loaded earlier are dropped; otherwise the
        // second case could get the first one's model.
        CMTreeManager().Clear();
        Save("dish.cm", c.File);
        auto* a = static_cast<AnimatedObjClass*>(AnimatedObjClass::Class().Init(Root));
        Root->AddChild(a);
        // A fatal report may throw EShutdownRequested. It is caught so that the test can go on to
        // check the message, and exactly one report must have been made.
        try {
            a->LoadFromMesh("dish", c.Object, 0);
        } catch (const EShutdownRequested&) {
        }
        ASSERT_EQ(yorv_test::Reports().size(), 1u) << c.Text;
        EXPECT_EQ(yorv_test::Reports()[0].Message, c.Text);
    }
    yorv_test::Reports().clear();
    // A unit that never loaded a mesh has no render objects, so asking for their materials must
    // end in a report.
    auto* bare = static_cast<AnimatedObjClass*>(AnimatedObjClass::Class().Init(Root));
    Root->AddChild(bare);
    gfx::TMaterial* s = nullptr;
    gfx::TMaterial* m = nullptr;
    try {
        bare->GetROMaterialPointer(s, m);
    } catch (const EShutdownRequested&) {
    }
    ASSERT_EQ(yorv_test::Reports().size(), 1u);
    EXPECT_EQ(yorv_test::Reports()[0].Message, "AnimatedObjClass.GetROMaterialPointer: ROList=nil");
}

}  // namespace
