// Planet systems, locations and their fogs, the environment and its suns:
// loading, replacing, look-ups, the settings record and the draw sequence.
#include <gtest/gtest.h>

#include "render/RE_RenderList.h"
#include "scene/WE_PlanetSystem.h"
#include "tests/scene/WorldKit.h"

using namespace worldkit;
using yorv_test::Reported;

namespace {

// Fixture for whole systems. SaveSystem writes the file along with the sky it refers to, and Load
// then makes the planet system and its environment from it. Load twice in one test replaces the
// first system.
class PlanetSystem_ : public TWorldTest {
protected:
    // A system with a sky, three lights and the given helpers.
    void SaveSystem(const std::string& name, const std::vector<std::pair<std::string, TD3DXVector3>>& helpers = {},
                    const std::string& sunName = "SUNLIGHT_1")
    {
        TWorldFile f;
        f.Scene("system", 0.2f, 0.4f, 0.6f, 1.0f);
        // The scale of 3 is there to be found again in the settings record's SkyMatrix.
        f.Object("Sky:Nebula_A", cmkit::MatrixWords(0, 0, 0, 3));
        if (!helpers.empty()) f.Helpers(helpers);
        // Only names starting with sunlight, in any letter case, make suns; lamp_3 is there to be
        // passed over.
        f.Lights({{sunName, {10, 20, 30}, {1, 0.5f, 0.25f, 1}},
                  {"sunlight_2", {0, 0, 5}, {0, 1, 0, 1}},
                  {"lamp_3", {1, 1, 1}, {1, 1, 1, 1}}});
        // A sphere called after the light with "_mesh" added gives the sun its place and size. Its
        // centre and radius differ from the light's own position, so a test can tell which of the
        // two was used.
        f.Sphere(sunName + "_mesh", {7, 8, 9}, 4);
        f.Sphere("sunlight_2_mesh", {0, 0, 1}, 2);
        f.Sphere("loc1", {0, 0, 0}, 120.4f);
        f.StringTable().Eof();
        f.Save(Path(name));
        SaveSkyModel();
        SetSkyEntry("Nebula_A");
    }
    WEPlanetSystemClass* Load(const std::string& name)
    {
        WorldLinks().LoadPlanetSystem(Path(name));
        PlanetSystem->CreateEnvironment(Path(name));
        return PlanetSystem;
    }
    TEnvironmentClass* Env()
    {
        TEnvironmentClass* env = nullptr;
        EXPECT_TRUE(RE_GetEnvironment(env));
        return env;
    }
};

// The folder is cut after the last slash of either kind and kept as written, while the added part
// uses a forward slash. A path without a folder gives empty names instead of a path relative to
// the working directory.
TEST(EnvironmentPaths, BitmapsSitInTheEnvironmentFolderBesideTheFile)
{
    struct {
        const char* Path;
        const char* Sky;
        const char* Cap1;
    } cases[] = {
        {"data/systems/alpha.cm", "data/systems/environment/sky.bmp", "data/systems/environment/cap1.bmp"},
        {"data\\systems\\alpha.cm", "data\\systems\\environment/sky.bmp", "data\\systems\\environment/cap1.bmp"},
        {"alpha.cm", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        // A new record for each case, so that a path left unwritten cannot pass with the value of
        // the case before.
        TEnvironmentSet set;
        EnvironmentBitmapPaths(c.Path, set);
        EXPECT_EQ(set.SkyBitmap, c.Sky) << c.Path;
        EXPECT_EQ(set.Cap1Bitmap, c.Cap1) << c.Path;
        EXPECT_EQ(set.Cap2Bitmap.empty(), std::string(c.Sky).empty()) << c.Path;
    }
}

// Four characters go from the front and two from the end, and letter case is kept: "fog:nebula01"
// gives "nebula". In "fog:a1" the tail is all there is, so nothing remains, and names too short to
// cut must give an empty text without running below zero.
TEST(FogNames, PrefixAndTwoDigitTailAreCut)
{
    EXPECT_EQ(FogTemplateName("fog:nebula01"), "nebula");
    EXPECT_EQ(FogTemplateName("FOG:SMOKE07"), "SMOKE");
    EXPECT_EQ(FogTemplateName("fog:a1"), "");
    EXPECT_EQ(FogTemplateName("fog:"), "");
    EXPECT_EQ(FogTemplateName(""), "");
}

TEST_F(PlanetSystem_, NoPlanetSystemMeansNoEnvironmentAndNoDust)
{
    // Any pointer that is not null will do, as it is never followed. It shows that a failing
    // look-up writes null and does not leave the caller's variable alone.
    TEnvironmentClass* env = reinterpret_cast<TEnvironmentClass*>(this);
    TEnvironmentSet* set = reinterpret_cast<TEnvironmentSet*>(this);
    EXPECT_FALSE(RE_GetEnvironment(env));
    EXPECT_EQ(env, nullptr);
    EXPECT_FALSE(RE_GetEnvironmentSet(set));
    EXPECT_EQ(set, nullptr);
    RE_SetDustVisible(false);
    EXPECT_FALSE(RenderEnvironment->HasEnvironment());
    // A planet system without an environment answers the same.
    SaveSystem("a.cm");
    // Loads without CreateEnvironment, the state in which a planet system exists but has nothing
    // to look up.
    WorldLinks().LoadPlanetSystem(Path("a.cm"));
    EXPECT_FALSE(RE_GetEnvironment(env));
    EXPECT_FALSE(RE_GetEnvironmentSet(set));
    RE_SetDustVisible(false);
    EXPECT_EQ(RenderEnvironment->GetSunCount(), 0);
}

TEST_F(PlanetSystem_, SettingsRecordHoldsSkyNamesColoursAndPaths)
{
    SaveSystem("a.cm");
    Load("a.cm");
    TEnvironmentSet* set = nullptr;
    ASSERT_TRUE(RE_GetEnvironmentSet(set));
    // The geometry name is held in lower case with its prefix, the Lua name without prefix and in
    // the file's spelling, because Lua keys depend on case.
    EXPECT_EQ(set->SkyGeomobjName, "sky:nebula_a");
    EXPECT_EQ(set->SkyLuaName, "Nebula_A");
    EXPECT_EQ(set->FileName, Path("a.cm"));
    EXPECT_EQ(set->SkyBitmap, Dir + "/environment/sky.bmp");
    EXPECT_NEAR(set->SceneColor.g, 0.4f, 0.01f);
    EXPECT_EQ(set->SceneColor2.b, set->SceneColor.b);
    EXPECT_EQ(set->LightColor.a, 0.0f);
    EXPECT_NEAR(set->SkyMatrix._11, 3.0f, 1e-5f);
    TD3DColor ambient = 0;
    ASSERT_TRUE(RenderEnvironment->GetAmbient(ambient));
    EXPECT_EQ(ambient, set->AmbientColor);
    EXPECT_TRUE(RenderEnvironment->HasEnvironment());
    TEnvironmentClass* env = Env();
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->GetName(), "Environment");
    EXPECT_EQ(env->GetLayer(), 1);
    EXPECT_EQ(env->GetRenderOrder(), 0.0f);
    // The environment's parent is the planet system, yet Root lists it as well. That lets it
    // outlive its planet system until a frame is drawn.
    EXPECT_EQ(env->GetParent(), PlanetSystem);
    EXPECT_TRUE(Root->ContainsBRU(env));
    std::string sky;
    env->GetSkyLuaMeshName(sky);
    EXPECT_EQ(sky, "Nebula_A");
}

TEST_F(PlanetSystem_, SunsFromSunlightNamesAndFlaresOnlyWithSphereAndFxId)
{
    // A light name with a quote and "]]" still reads its own fx entry.
    const std::string odd = "SUNLIGHT_\"x]]";
    // The first light has a usable id. The second has a sphere but an empty id, which counts as
    // none, so just one flare may appear.
    Lua.RunCommand("fx[" + LuaQuote(odd) + "] = { id = 7 } fx[\"sunlight_2\"] = { id = \"\" }");
    SaveSystem("a.cm", {}, odd);
    Load("a.cm");
    TEnvironmentSet* set = nullptr;
    ASSERT_TRUE(RE_GetEnvironmentSet(set));
    ASSERT_EQ(set->Suns.size(), 2u);
    EXPECT_EQ(set->Suns[0]->GetName(), odd);
    EXPECT_EQ(set->Suns[1]->GetName(), "sunlight_2");
    auto* sun = static_cast<TSunsClass*>(set->Suns[0]);
    EXPECT_EQ(sun->GetRenderOrder(), 0.14f);
    EXPECT_TRUE(sun->_Is(BRU_EXTRAORIENT));
    // 7 and 4 are the centre and radius of the sphere; the light itself is at x 10.
    EXPECT_EQ(sun->GetLocalMatrix()._41, 7.0f);
    EXPECT_EQ(sun->GetLocalMatrix()._11, 4.0f);
    EXPECT_EQ(sun->Color.g, 0.5f);
    TD3DXColor c{1, 1, 1, 1};
    // GetColor overwrites the colour passed in with its own value, which is apart from the Color
    // field checked above.
    sun->GetColor(c);
    EXPECT_EQ(c.r, 0.0f);
    auto flares = RootChildren(LensflareClass::Class());
    ASSERT_EQ(flares.size(), 1u);
    auto* flare = static_cast<LensflareClass*>(flares[0]);
    EXPECT_EQ(flare->GetLightName(), odd);
    EXPECT_EQ(flare->GetOwner(), sun);
    EXPECT_EQ(flare->GetRenderOrder(), 1000010.0f);
    EXPECT_EQ(RenderEnvironment->GetSunCount(), 2);
    TD3DXVector3 p;
    TD3DXColor light;
    // Starts at 1 so that the 0 expected below must have been written by the call.
    TD3DColor colour = 1;
    RenderEnvironment->GetSun(1, p, light, colour);
    EXPECT_EQ(light.g, 1.0f);
    EXPECT_EQ(colour, 0u);
}

TEST_F(PlanetSystem_, FreedSunLightsNothingAndItsFlareGoes)
{
    Lua.RunCommand("fx[\"SUNLIGHT_1\"] = { id = 3 }");
    SaveSystem("a.cm");
    Load("a.cm");
    TEnvironmentSet* set = nullptr;
    ASSERT_TRUE(RE_GetEnvironmentSet(set));
    ASSERT_EQ(set->Suns.size(), 2u);
    TBaseRenderUnit* sun = set->Suns[0];
    auto flares = RootChildren(LensflareClass::Class());
    ASSERT_EQ(flares.size(), 1u);
    // Releasing marks the sun, and the next drawn frame removes it from the settings record. The
    // flare notices in that same frame but is only marked dead, and is itself removed one frame
    // later, which is why it can still be looked at in between.
    sun->ReleaseSelf();
    brutest::DrawnFrame(Root);
    EXPECT_EQ(set->Suns.size(), 1u);
    EXPECT_EQ(RenderEnvironment->GetSunCount(), 1);
    EXPECT_TRUE(flares[0]->_Is(BRU_DEAD));
    brutest::DrawnFrame(Root);
    EXPECT_TRUE(RootChildren(LensflareClass::Class()).empty());
}

// The argument goes in as the unit sought and comes back unchanged when found, or null when not.
// The system itself counts as found, a grandchild does not.
TEST_F(PlanetSystem_, FindInChildsOnlyTakesSelfAndDirectChildren)
{
    SaveSystem("a.cm");
    WEPlanetSystemClass* psys = Load("a.cm");
    auto* child = static_cast<WELocationClass*>(WELocationClass::Class().Init(psys));
    psys->AddChild(child);
    auto* grandchild = static_cast<WELocationClass*>(WELocationClass::Class().Init(child));
    child->AddChild(grandchild);
    TBaseRenderUnit* stranger = brutest::Make<TBaseRenderUnit>(Root, "stranger");
    struct {
        TBaseRenderUnit* Unit;
        bool Found;
    } cases[] = {{psys, true}, {child, true}, {grandchild, false}, {stranger, false}};
    for (const auto& c : cases) {
        // A copy, because the call may set it to null and the table entry is needed again for the
        // comparison.
        TBaseRenderUnit* u = c.Unit;
        EXPECT_EQ(psys->FindInChildsOnly(u), c.Found) << c.Unit->ClassName();
        EXPECT_EQ(u, c.Found ? c.Unit : nullptr);
    }
    TBaseRenderUnit* none = nullptr;
    // Null on the way in is a caller's mistake and fatal, unlike a unit that is merely not found.
    EXPECT_THROW(psys->FindInChildsOnly(none), EShutdownRequested);
    EXPECT_TRUE(Reported("WELocationClass.FindInChilds: _OutLocation=nil"));
}

TEST_F(PlanetSystem_, ContainersClearEveryFlagAndKeepTheirKinds)
{
    SaveSystem("a.cm", {{"a", {1, 2, 3}}});
    WEPlanetSystemClass* psys = Load("a.cm");
    EXPECT_EQ(psys->GetFlags(), 0u);
    EXPECT_EQ(psys->GetFlags2(), 0u);
    EXPECT_EQ(psys->GetKind(), WE_KIND_LOCATION | WE_KIND_PLANETSYSTEM);
    EXPECT_EQ(psys->GetName(), Path("a.cm"));
    TBaseRenderUnit* h = nullptr;
    EXPECT_TRUE(psys->GetHelper("a", h));
    EXPECT_TRUE(psys->GetUHelper("a", h));
    // GetUHelper also finds bounding spheres by name: loc1 is a sphere and not in the helper list.
    EXPECT_TRUE(psys->GetUHelper("loc1", h));
    auto* spheres = psys->GetBoundingSpheres();
    ASSERT_NE(spheres, nullptr);
    ASSERT_EQ(spheres->size(), 3u);
    // Spheres keep file order, the two sun meshes first and loc1 third.
    EXPECT_EQ((*spheres)[2]->Name, "loc1");
    EXPECT_NEAR((*spheres)[2]->Radius, 120.4f, 1e-4f);
}

TEST_F(PlanetSystem_, FogsAtFogHelpersWithKeysInFileOrder)
{
    // Two templates whose names differ only in case, so a look-up that ignores case would give
    // both fogs the same one.
    TFogUnit* smoke = AddTemplate("smoke");
    AddTemplate("SMOKE");
    AddTemplate("neb");
    SaveSystem("a.cm");
    WEPlanetSystemClass* psys = Load("a.cm");
    TWorldFile f;
    f.Scene("loc");
    f.Helpers({{"fog:smoke07", {1, 0, 0}}, {"a", {}}, {"b", {}}, {"FOG:SMOKE07", {2, 0, 0}}, {"c", {}},
               {"Fog:neb01", {3, 0, 0}}});
    f.StringTable().Eof();
    f.Save(Path("loc.cm"));
    auto* loc = static_cast<WELocationClass*>(WELocationClass::Class().Init(psys));
    psys->AddChild(loc);
    loc->LoadFromFile(Path("loc.cm"));
    TD3DXMatrix at = IdentityMatrix;
    at._41 = 100;
    // Must come before CreateFog. The fogs hang on Root and not on the location, so the location's
    // shift is worked into their matrices when they are made: 100 + 1, 100 + 2 and 100 + 3.
    loc->SetLocalMatrix(at);
    loc->CreateFog();
    ASSERT_NE(loc->GetFogList(), nullptr);
    // A copy of the list, since freeing a fog further down changes the location's own.
    const auto fogs = *loc->GetFogList();
    ASSERT_EQ(fogs.size(), 3u);
    // The key is 0.98 plus 0.00001 for each place in the helper list, counting helpers that are no
    // fogs. The fogs stand at 0, 3 and 5.
    const float keys[] = {0.98f, 0.98003f, 0.98005f};
    const char* names[] = {"smoke", "SMOKE", "neb"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(fogs[i]->GetRenderOrder(), keys[i]) << i;
        EXPECT_EQ(fogs[i]->GetTemplate()->GetName(), names[i]) << i;
        EXPECT_EQ(fogs[i]->GetParent(), Root);
        EXPECT_EQ(fogs[i]->GetLocalMatrix()._41, 101.0f + float(i)) << i;
    }
    EXPECT_EQ(fogs[0]->GetTemplate(), smoke);
    // Freed on its own, a fog leaves the list; the location's free does not touch it again.
    const uint32_t first = fogs[0]->Handle();
    fogs[0]->ReleaseSelf();
    brutest::DrawnFrame(Root);
    EXPECT_FALSE(brutest::Alive(first));
    EXPECT_EQ(loc->GetFogList()->size(), 2u);
}

TEST_F(PlanetSystem_, FogWithoutTemplateOrSizeIsReported)
{
    SaveSystem("a.cm");
    WEPlanetSystemClass* psys = Load("a.cm");
    TWorldFile f;
    f.Scene("loc");
    // The two-character tail takes the whole name, so the template asked for is the empty one.
    f.Helpers({{"fog:a1", {}}});
    f.StringTable().Eof();
    f.Save(Path("short.cm"));
    auto* loc = static_cast<WELocationClass*>(WELocationClass::Class().Init(psys));
    psys->AddChild(loc);
    loc->LoadFromFile(Path("short.cm"));
    EXPECT_THROW(loc->CreateFog(), EShutdownRequested);
    EXPECT_TRUE(Reported("someone try spawn unregistered fx: \"\""));

    // A template that is registered but does not offer the size interface, so the look-up succeeds
    // and the next step fails.
    AddTemplate<TSizelessUnit>("plain");
    TWorldFile g;
    g.Scene("loc");
    g.Helpers({{"fog:plain01", {}}});
    g.StringTable().Eof();
    g.Save(Path("plain.cm"));
    auto* loc2 = static_cast<WELocationClass*>(WELocationClass::Class().Init(psys));
    psys->AddChild(loc2);
    loc2->LoadFromFile(Path("plain.cm"));
    EXPECT_THROW(loc2->CreateFog(), EShutdownRequested);
    EXPECT_TRUE(Reported("WELocationClass.CreateFog: par.QueryInterface(IID_ISize, fSR) <> S_OK"));
}

TEST_F(PlanetSystem_, SecondSystemFreesTheFirstWithLocationsFogsAndEnvironment)
{
    AddTemplate("smoke");
    SaveSystem("a.cm");
    TWorldFile f;
    f.Scene("loc");
    f.Helpers({{"fog:smoke07", {}}});
    f.StringTable().Eof();
    f.Save(Path("loc.cm"));
    WEPlanetSystemClass* first = Load("a.cm");
    auto* loc = static_cast<WELocationClass*>(WELocationClass::Class().Init(first));
    first->AddChild(loc);
    loc->LoadFromFile(Path("loc.cm"));
    loc->CreateFog();
    // Handles are kept because the objects are freed below, and a handle can still be asked about
    // when a pointer can no longer be followed.
    const uint32_t firstId = first->Handle(), locId = loc->Handle();
    const uint32_t fogId = (*loc->GetFogList())[0]->Handle();
    TEnvironmentClass* oldEnv = Env();
    const uint32_t oldEnvId = oldEnv->Handle();
    const uint32_t starsId = oldEnv->ChildsBRU[0]->Handle();

    Load("a.cm");
    // The old planet system goes at once, but its environment and fog are only marked and stay
    // until a frame is drawn. The old environment is renamed so that it does not share a name with
    // the new one.
    EXPECT_FALSE(brutest::Alive(firstId));
    EXPECT_EQ(oldEnv->GetName(), "Environment_DEAD");
    EXPECT_TRUE(oldEnv->_Is(BRU_DEAD));
    EXPECT_TRUE(Root->ContainsBRU(oldEnv));
    EXPECT_NE(Env(), oldEnv);
    EXPECT_TRUE(brutest::Alive(fogId));
    brutest::DrawnFrame(Root);
    EXPECT_FALSE(brutest::Alive(locId));
    EXPECT_FALSE(brutest::Alive(fogId));
    EXPECT_FALSE(brutest::Alive(oldEnvId));
    EXPECT_FALSE(brutest::Alive(starsId));
    // The dust of the old environment goes with it.
    brutest::DrawnFrame(Root);
    EXPECT_EQ(RootChildren(DustClass::Class()).size(), 1u);
    EXPECT_EQ(Env()->GetDust(), RootChildren(DustClass::Class())[0]);
}

TEST_F(PlanetSystem_, DustFollowsTheSwitch)
{
    SaveSystem("a.cm");
    Load("a.cm");
    TBaseRenderUnit* dust = Env()->GetDust();
    ASSERT_NE(dust, nullptr);
    EXPECT_FLOAT_EQ(dust->GetRenderOrder(), 0.9901f);
    RE_SetDustVisible(false);
    EXPECT_FALSE(dust->_Is(BRU_VISIBLE));
    RE_SetDustVisible(true);
    EXPECT_TRUE(dust->_Is(BRU_VISIBLE));
}

// The object rock has no "sky:" in its name. Loading the file succeeds; the lack of a sky shows
// when the environment is made.
TEST_F(PlanetSystem_, NoSkyObjectIsReported)
{
    TWorldFile f;
    f.Scene("bare");
    f.Object("rock");
    f.StringTable().Eof();
    f.Save(Path("bare.cm"));
    WorldLinks().LoadPlanetSystem(Path("bare.cm"));
    EXPECT_THROW(PlanetSystem->CreateEnvironment(Path("bare.cm")), EShutdownRequested);
    EXPECT_TRUE(Reported("TEnvironmentClass.LoadEnvironment: (" + Path("bare.cm") +
                         ") pgeomobj=nil - sky sphere must have name \"sky:*\""));
}

// A camera that remembers how each transform was asked for.
class TSequenceCamera : public roottest::TLookCamera {
public:
    TSequenceCamera() : TLookCamera({0, -10, 0}, {0, 0, 0}) {}
    void SetTransforms(bool fromOrigin, const TD3DXVector3* eye, const TD3DXVector3* target, float zNear,
                       float zFar) override
    {
        TLookCamera::SetTransforms(fromOrigin, eye, target, zNear, zFar);
        // Keeps the order of the calls, which the last near and far values in the base camera do
        // not show.
        FromOrigin.push_back(fromOrigin);
    }
    std::vector<bool> FromOrigin;
};

TEST_F(PlanetSystem_, DrawSequenceSkyAtTheOriginThenBackAndDepthCleared)
{
    SaveSystem("a.cm");
    Load("a.cm");
    TEnvironmentClass* env = Env();
    TSequenceCamera camera;
    TViewportRecord* vp = env->GetViewport();
    ASSERT_NE(vp, nullptr);
    // The camera is a local of this test, so the viewport's own is put back right after the draw.
    IViewportCamera* saved = vp->Camera;
    vp->Camera = &camera;
    Log->Clear();
    Root->RenderBefore();
    vp->Camera = saved;
    // Stars, then the environment at the origin; then back to normal.
    EXPECT_EQ(camera.FromOrigin, (std::vector<bool>{true, true, false}));
    // These are the values of the last call, the one that goes back to the normal view after the
    // sky.
    EXPECT_EQ(camera.LastNear, 3.0f);
    EXPECT_EQ(camera.LastFar, 150000.0f);
    EXPECT_EQ(CountPrefix("Clear("), 1u);
    // Without an environment nothing is listed at all.
    UnloadPlanetSystem();
    // The unloaded environment still hangs on Root until a frame is drawn, so this frame has to
    // pass before the log is cleared and the empty sequence counted.
    brutest::DrawnFrame(Root);
    Log->Clear();
    Root->RenderBefore();
    EXPECT_EQ(CountPrefix("Clear("), 0u);
}

}  // namespace
