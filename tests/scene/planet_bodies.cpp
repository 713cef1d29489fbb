// Planets: building a body and its layers from the game object and the
// spacemodel table, planet space, the view test, turning layers, halos,
// lights, engine_AddEnvObj and the environment reload.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

#include "core/misc.h"
#include "platform/rtl.h"
#include "render/RE_Buffers.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Scene.h"
#include "scene/RE_Planet.h"
#include "scene/RE_Ship.h"
#include "scene/WE_Script.h"
#include "tests/scene/WorldKit.h"

using namespace worldkit;
using yorv_test::Reported;

namespace {

// RPS counts turns per second while Phase is in radians, so this factor joins the two: 0.5 turns
// per second for half a second is a quarter turn, about 1.571.
constexpr float TwoPi = 2.0f * std::numbers::pi_v<float>;

// A camera at eye looking along dir, remembering how its transforms were set.
class TPlanetCamera : public roottest::TLookCamera {
public:
    // The base class takes a point to look at, so dir is added to the eye. A negative aspect gives
    // the mirrored projection that one view case needs.
    TPlanetCamera(const TD3DXVector3& eye, const TD3DXVector3& dir, float aspect = 4.0f / 3.0f)
        : TLookCamera(eye, {eye.x + dir.x, eye.y + dir.y, eye.z + dir.z}, 75.0f, aspect), Dir(dir)
    {
    }
    void GetDirection(TD3DXVector3& out) override { out = Dir; }
    void SetTransforms(bool fromOrigin, const TD3DXVector3* eye, const TD3DXVector3* target, float zNear,
                       float zFar) override
    {
        TLookCamera::SetTransforms(fromOrigin, eye, target, zNear, zFar);
        // A null eye leaves LastEye as it was. The start value of -1 in each axis matches no
        // expected eye, so a draw that never passes one shows up in the check.
        if (eye) LastEye = *eye;
    }
    TD3DXVector3 Dir;
    TD3DXVector3 LastEye{-1, -1, -1};
};

// A lamp child lighting its parent.
class TTestLamp : public TBaseRenderUnit, public ILampLight {
    YORV_BRU_CLASS(TTestLamp)
public:
    // Range is both the lamp's reach and its switch: left at 0 the lamp gets no light slot, and
    // with 4 its linear attenuation is 1 / 4 = 0.25.
    float GetDynamicValue() override { return Range; }
    TD3DColor GetLampColor() override { return 0xFFFF0000; }
    // With the pure red lamp colour, an intensity of 0.5 has to come out as a red diffuse of 0.5.
    float GetIntensity() override { return 0.5f; }
    float Range = 0;

protected:
    ~TTestLamp() override = default;
};

// Fixture for planets built from a game object. DefineEarth supplies the texts and the Lua model,
// Create loads the system file and makes the environment, and AddEarth builds the planet from
// both. DefineEarth and Create may run in either order, but both must come before AddEarth.
class Planets : public TWorldTest {
protected:
    void SetUp() override
    {
        TWorldTest::SetUp();
        WE_RegisterScriptFunctions();
        RegisterEngineFunctions(Lua.State());
        // Stands in for the game object table. An unknown object is reported and gives false,
        // while a known object without the field gives true and an empty text. The lambda captures
        // this, so it must not be called once the fixture is gone.
        WorldLinks().GameObjectText = [this](const std::string& name, const std::string& field, std::string& text) {
            auto it = Objects.find(name);
            if (it == Objects.end()) {
                ReportError("TBaseGameObject.Get error: no " + name, "mhl");
                return false;
            }
            auto f = it->second.find(field);
            text = f == it->second.end() ? std::string() : f->second;
            return true;
        };
        // Lua cannot index a nil global, so both tables have to exist before a test writes
        // spacemodel["sm"] or an obj entry.
        Lua.RunCommand("spacemodel = {} obj = {}");
        SaveModel();
        Lua.RunCommand("mesh[\"planetmesh\"] = { path = " + LuaQuote(Dir) + ", name = \"planet\" }");
    }
    // The environment: a sky, two suns and the planet's place at
    // (2000000, 0, 0), scaled 500000.
    void SaveSystem(bool withPlace = true)
    {
        TWorldFile f;
        f.Scene("system", 0.2f, 0.4f, 0.6f, 1.0f);
        f.Object("Sky:Deep");
        // The last number is the scale. Planet space divides by 1000, so this place ends up at x
        // 2000 with scale 500, the figures the drawing and halo tests count with.
        if (withPlace) f.Object("place", cmkit::MatrixWords(2000000, 0, 0, 500000));
        // The two names differ in letter case on purpose, and both lights have to become suns.
        // Their z of 3000 and 5000 turn into 3 and 5 in planet space.
        f.Lights({{"SUNLIGHT_1", {1000, 2000, 3000}, {1, 0.5f, 0.25f, 1}}, {"sunlight_2", {0, 0, 5000}, {0, 1, 0, 1}}});
        f.StringTable().Eof();
        f.Save(Path("sys.cm"));
        SaveSkyModel();
        // The name must match the part after "Sky:" in the object above, as the sky's Lua entry is
        // looked up by it.
        SetSkyEntry("Deep");
    }
    // The planet model: body (with a level of detail), layers and a halo,
    // each a unit box around a few vertices, one of them at the origin.
    void SaveModel()
    {
        TWorldFile f;
        f.Scene("planet");
        // body_lod_500 is not asked for by any spacemodel. It is found through the name of body
        // and becomes the second record of its level of detail.
        for (const char* name : {"body", "body_lod_500", "clouds", "Ring_Flat", "glow"}) {
            std::vector<uint32_t> vectors(15, cmkit::F(0));
            // Words 3 to 5 and 6 to 8 are the two corners of the box, -1 and 1 on each axis; the
            // other words stay 0.
            for (int i = 3; i < 6; ++i) vectors[size_t(i)] = cmkit::F(-1);
            for (int i = 6; i < 9; ++i) vectors[size_t(i)] = cmkit::F(1);
            f.ObjectBegin(name, "", cmkit::MatrixWords(), vectors);
            f.VertexList({{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {0, 0, 1, 0, 0, 1, 0, 1},
                          {0, 1, 0, 0, 0, 1, 1, 1}});
            // Two triangles that share the edge between vertices 1 and 2.
            f.IndexList({0, 1, 2, 1, 3, 2});
            f.End(0x8);
        }
        f.StringTable().Eof();
        f.Save(Path("planet.cm"));
    }
    // A game object "earth" of spacemodel "sm" with the given atmosphere list.
    void DefineEarth(const std::string& atmosphere = "{ {geomobject = \"clouds\", rps = 0.5}, "
                                                     "{geomobject = \"Ring_Flat\"}, {rps = 1}, "
                                                     "{geomobject = \"glow\", oreol = \"yes\"} }",
                     const std::string& name = "earth")
    {
        // The model is always written to "sm", whatever the object is called, so a later call also
        // changes the model of objects defined before. An empty atmosphere string leaves the key
        // out of the table, which is a fatal error, while "{}" gives a list that is present but
        // has no entries and builds a planet without layers.
        Objects[name] = {{"max_name", "place"}, {"spacemodel", "sm"}};
        Lua.RunCommand("spacemodel[\"sm\"] = { mesh = \"planetmesh\", base_geomobject = \"body\", phase = 0.25" +
                       std::string(atmosphere.empty() ? "" : ", atmosphere = " + atmosphere) + " }");
    }
    void Create()
    {
        SaveSystem();
        // The load has to come first, because it sets the PlanetSystem that the next line calls
        // through.
        WorldLinks().LoadPlanetSystem(Path("sys.cm"));
        PlanetSystem->CreateEnvironment(Path("sys.cm"));
    }
    TEnvironmentClass* Env()
    {
        TEnvironmentClass* env = nullptr;
        EXPECT_TRUE(RE_GetEnvironment(env));
        return env;
    }
    PlanetClass* AddEarth(const std::string& name = "earth")
    {
        TBaseRenderUnit* planet = nullptr;
        // A failed expectation does not stop the helper, so the result can be null and callers
        // check it before use. The collected reports are printed to show why the build failed.
        EXPECT_TRUE(Env()->AddPlanet(name, planet)) << roottest::ReportsText();
        return static_cast<PlanetClass*>(planet);
    }
    std::vector<PlanetClass*> Layers(PlanetClass* p)
    {
        std::vector<PlanetClass*> out;
        // The child list can hold empty places; dynamic_cast turns those, and children of other
        // classes, into null. The order of the children is kept, so tests can index layers by
        // their place in the atmosphere list.
        for (TBaseRenderUnit* c : p->ChildsBRU)
            if (auto* l = dynamic_cast<PlanetClass*>(c)) out.push_back(l);
        return out;
    }
    void ExpectFatal(const std::function<void()>& f, const std::string& text)
    {
        // A fatal report surfaces here as an exception, so both are checked: that the call was
        // broken off, and that it was for the expected reason.
        EXPECT_THROW(f(), EShutdownRequested);
        EXPECT_TRUE(Reported(text)) << text << "\n" << roottest::ReportsText();
    }
    // Sets the camera of the environment's viewport for the scope of a test.
    void UseCamera(IViewportCamera* camera)
    {
        TViewportRecord* vp = Env()->GetViewport();
        ASSERT_NE(vp, nullptr);
        // Only the first call saves the camera. A test that sets several in a loop would otherwise
        // save one of its own local cameras and put that back at the end.
        if (!Viewport) Saved = vp->Camera;
        Viewport = vp;
        vp->Camera = camera;
    }
    void TearDown() override
    {
        // The test's camera was a local and is already destroyed, so the viewport gets its own
        // back before the base class takes the world down.
        if (Viewport) Viewport->Camera = Saved;
        TWorldTest::TearDown();
    }

    // Object name to field name to text, read by the GameObjectText hook.
    std::map<std::string, std::map<std::string, std::string>> Objects;
    // Null until UseCamera has run, so it also tells whether Saved holds a camera to put back.
    TViewportRecord* Viewport = nullptr;
    IViewportCamera* Saved = nullptr;
};

// Uses the default list of four entries: clouds with a turning rate, Ring_Flat, one without a
// geomobject, and glow marked as a halo. Three layers must come out, in list order.
TEST_F(Planets, BodyAndLayersFromTheGameObject)
{
    DefineEarth();
    Create();
    PlanetClass* p = AddEarth();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetParent(), Env());
    EXPECT_EQ(p->GetName(), "Planet_" + rtl::IntToHex(p->Handle(), 8));
    EXPECT_EQ(p->MaxName, "place");
    EXPECT_EQ(p->ObjectName, "earth");
    EXPECT_EQ(p->GetRenderOrder(), 0.2f);
    EXPECT_TRUE(p->_Is(BRU_SOLID | BRU_PLANETUNIT));
    EXPECT_TRUE(p->_Is2(BRU2_ENVAMBIENT));
    EXPECT_EQ(p->GetLayer(), 1);
    EXPECT_FLOAT_EQ(p->GetBaseMatrix()._41, 2000000.0f);
    ASSERT_NE(p->GetAtmosphere(), nullptr);
    EXPECT_EQ(p->GetAtmosphere()->Kind, AtmosphereClass::KindBody);
    EXPECT_FLOAT_EQ(p->GetAtmosphere()->Phase, 0.25f);
    // The body and its level of detail.
    ASSERT_NE(p->GetAtmosphere()->LOD, nullptr);
    // One record for body itself and one for body_lod_500.
    EXPECT_EQ(p->GetAtmosphere()->LOD->Records().size(), 2u);
    // The entry without geomobject makes no layer; the halo marks its unit.
    auto layers = Layers(p);
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0]->GetAtmosphere()->Kind, AtmosphereClass::KindLayer);
    EXPECT_FLOAT_EQ(layers[0]->GetAtmosphere()->RPS, 0.5f);
    EXPECT_EQ(layers[1]->GetAtmosphere()->Kind, AtmosphereClass::KindLayer);
    EXPECT_EQ(layers[2]->GetAtmosphere()->Kind, AtmosphereClass::KindHalo);
    EXPECT_TRUE(layers[2]->_Is(BRU_PLANETHALO));
    EXPECT_FALSE(layers[0]->_Is(BRU_PLANETHALO));
    for (PlanetClass* l : layers) {
        EXPECT_TRUE(l->_Is(BRU_BLENDED));
        // The body is solid and its layers are blended, so a unit must carry one flag and not the
        // other to be drawn in the right pass.
        EXPECT_FALSE(l->_Is(BRU_SOLID));
        EXPECT_TRUE(l->_Is2(BRU2_PLANET));
        EXPECT_EQ(l->GetName(), p->GetName() + "__" + rtl::IntToHex(l->Handle(), 8));
    }
    // The sphere: the place's translation and the model's radius.
    BoundingSphereStruct* s = nullptr;
    p->GetBoundingSphere(s);
    EXPECT_FLOAT_EQ(s->Centre.x, 2000000.0f);
    EXPECT_GT(s->Radius, 0.0f);
}

TEST_F(Planets, EmptyAtmosphereListMakesNoLayer)
{
    DefineEarth("{}");
    Create();
    PlanetClass* p = AddEarth();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(Layers(p).empty());
}

// The planet is built twice, with one layer each time, and the layer's render states are applied
// to the device to read what they set. The ring must switch lighting off and the clouds must
// switch it on.
TEST_F(Planets, RingLayersAreUnlitInAnyCase)
{
    for (const char* ring : {"Ring_Flat", "clouds"}) {
        TRenderObject* ro = nullptr;
        DefineEarth(std::string("{ {geomobject = \"") + ring + "\"} }");
        Create();
        PlanetClass* p = AddEarth();
        ASSERT_NE(p, nullptr);
        auto layers = Layers(p);
        ASSERT_EQ(layers.size(), 1u);
        ASSERT_TRUE(layers[0]->GetROList() && !layers[0]->GetROList()->empty());
        ro = layers[0]->GetROList()->front();
        ASSERT_NE(ro, nullptr);
        // 7 is neither of the expected values, so a layer that does not set lighting at all leaves
        // it in place and fails the check.
        d3dd->SetRenderState(gfx::D3DRS_LIGHTING, 7);
        ro->GetRenderStates()->ApplySetStates();
        EXPECT_EQ(RS(gfx::D3DRS_LIGHTING), std::string(ring) == "clouds" ? RS_TRUE : 0u) << ring;
        EXPECT_EQ(RS(gfx::D3DRS_ZWRITEENABLE), 0u);
        // The next round loads the same file names again, so the system and the cached models are
        // dropped first and the build starts from nothing.
        UnloadPlanetSystem();
        CMTreeManager().Clear();
    }
}

// One environment serves all three failing builds, so each must also leave it usable for the next.
TEST_F(Planets, BadSettingsAreReported)
{
    Create();
    // No atmosphere list at all.
    DefineEarth("");
    ExpectFatal([&] { AddEarth(); }, "err0x7823473");
    // No base object.
    Objects["moon"] = {{"max_name", "place"}, {"spacemodel", "nobase"}};
    // The empty atmosphere list is there so that the missing base object is the one thing wrong
    // with this model.
    Lua.RunCommand("spacemodel[\"nobase\"] = { mesh = \"planetmesh\", atmosphere = {} }");
    // The text ends in planet, the name of the model, and not in moon, the name of the object.
    ExpectFatal([&] { AddEarth("moon"); }, "PlanetClass.Build: no base object for: planet");
    // A place the environment does not have.
    Objects["lost"] = {{"max_name", "nowhere"}, {"spacemodel", "sm"}};
    // Model "sm" still lacks its atmosphere list from the first case, yet the report is about the
    // place. The place is therefore looked up before the list is read, and swapping those steps
    // would change the message.
    ExpectFatal([&] { AddEarth("lost"); }, "PlanetClass.Build: not _cmtree.GetGeomobject(_objName,pgeomobj), nowhere");
    // No planet is left behind by a failed build.
    for (TBaseRenderUnit* c : Env()->ChildsBRU)
        if (c) {
            // A unit marked dead may stay in the list until a later frame removes it, so only a
            // living planet counts as left behind.
            EXPECT_FALSE(IsExactClass(c, PlanetClass::Class()) && !c->_Is(BRU_DEAD));
        }
}

// Dt is in milliseconds. The cases cover small steps, a step below zero, a standstill and exactly
// one turn. At 1e6 turns per second 12345 ms make over twelve million turns, so adding or taking
// off a single turn would not bring the phase back into range.
TEST_F(Planets, PhaseStaysWithinOneTurn)
{
    struct {
        float Rps, Dt;
    } cases[] = {{0.5f, 1000}, {-0.25f, 1000}, {-3.0f, 10}, {1e6f, 12345}, {-1e6f, 999}, {0, 50}, {1, 1000}};
    for (const auto& c : cases) {
        AtmosphereClass a;
        a.Phase = 0.25f;
        a.RPS = c.Rps;
        a.Tick(c.Dt);
        EXPECT_GE(a.Phase, 0.0f) << c.Rps << " " << c.Dt;
        // The upper end is excluded: a full turn has to read as 0, not as 2 pi.
        EXPECT_LT(a.Phase, TwoPi) << c.Rps << " " << c.Dt;
        EXPECT_TRUE(std::isfinite(a.Rotation._22));
    }
    // A quarter turn back from 0.25 lands near 2 pi - 1.32.
    AtmosphereClass back;
    back.Phase = 0.25f;
    back.RPS = -0.25f;
    // A quarter turn is 1.5708, so the phase goes to 0.25 - 1.5708 = -1.3208 and then, with one
    // turn added, to about 4.9624. Its cosine, about 0.2474, is what the rotation matrix must
    // hold.
    back.Tick(1000);
    EXPECT_NEAR(back.Phase, 0.25f - TwoPi / 4 + TwoPi, 1e-4f);
    EXPECT_NEAR(back.Rotation._22, std::cos(back.Phase), 1e-5f);
}

// The tick is given to the planet and read at its clouds layer, so this also covers the way ticks
// are passed down to children.
TEST_F(Planets, PausedTicksLeaveThePhase)
{
    DefineEarth();
    Create();
    PlanetClass* p = AddEarth();
    ASSERT_NE(p, nullptr);
    PlanetClass* clouds = Layers(p)[0];
    const float start = clouds->GetAtmosphere()->Phase;
    DesktopPauseFlag = [] { return true; };
    p->MakeTicks(500);
    EXPECT_EQ(clouds->GetAtmosphere()->Phase, start) << "paused";
    // The pause hook is cleared before the second tick. The check above is an EXPECT, so this line
    // is reached even when that check fails.
    DesktopPauseFlag = nullptr;
    p->MakeTicks(500);
    // 500 ms at 0.5 turns per second is a quarter turn, about 1.571 radians.
    EXPECT_NEAR(clouds->GetAtmosphere()->Phase, start + 0.5f * 0.5f * TwoPi, 1e-5f);
}

TEST_F(Planets, ViewTestInPlanetSpace)
{
    DefineEarth("{}");
    Create();
    PlanetClass* p = AddEarth();
    ASSERT_NE(p, nullptr);
    // The margin radius r: twice the sphere's radius in planet space.
    p->SmartTransform(&IdentityMatrix);
    // The sphere is read after the transform, as its radius in world units sets r. Dividing by
    // 1000 brings it to planet space and the factor 2 is the margin.
    BoundingSphereStruct* s = nullptr;
    p->GetBoundingSphere(s);
    const float r = 2.0f * s->Radius / 1000.0f;
    ASSERT_GT(r, 1.0f);
    struct {
        const char* What;
        TD3DXVector3 Eye, Dir;
        bool In;
        float Size;  // 0: any positive size
        float Aspect = 4.0f / 3.0f;
    } cases[] = {
        {"inside twice the radius", {2000000 - 500 * r, 0, 0}, {0, 1, 0}, true, 9999},
        {"in front", {0, 0, 0}, {1, 0, 0}, true, 0},
        {"in front of a mirrored view", {0, 0, 0}, {1, 0, 0}, true, 0, -4.0f / 3.0f},
        {"behind the eye", {0, 0, 0}, {-1, 0, 0}, false, -1},
        {"far to the side", {0, 0, 0}, {0, 1, 0}, false, -1},
    };
    // Size 9999 marks an eye inside the margin and -1 a planet out of view; both are exact values
    // and compared as such. The 0 in the table is no expected size but asks for any positive one.
    for (const auto& c : cases) {
        TPlanetCamera camera(c.Eye, c.Dir, c.Aspect);
        UseCamera(&camera);
        EXPECT_EQ(p->IsInView(), c.In) << c.What;
        if (c.Size != 0)
            EXPECT_EQ(p->GetScreenSize(), c.Size) << c.What;
        else
            EXPECT_GT(p->GetScreenSize(), 0.0f) << c.What;
    }
    // Just inside and just outside the right margin: the centre placed
    // where its screen x is 1024 + px +- 2 (px shrinks with the distance,
    // so the place is found by a few fixed-point steps).
    TPlanetCamera probe({0, 0, 0}, {1, 0, 0});
    UseCamera(&probe);
    const float p11 = probe.Projection._11;
    // Two pixels to either side of the limit: at -2 a strip of the margin circle still reaches the
    // screen, at +2 none does.
    for (auto [offset, in] : {std::pair{-2.0f, true}, std::pair{2.0f, false}}) {
        float y = 0;
        for (int i = 0; i < 20; ++i) {
            // The margin radius in pixels at the present distance. The first step uses y = 0 and
            // so distance 2000; each later step corrects it with the y just found.
            const float px = r / std::hypot(2000.0f, y) * p11 * 1024.0f;
            // Undoes the projection on a screen 1024 wide: x / 512 - 1 is the clip coordinate, and
            // dividing by p11 and multiplying by the depth of 2000 gives the sideways shift. For x
            // = 1024 that is 2000 / p11.
            y = ((1024.0f + px + offset) / 512.0f - 1.0f) / p11 * 2000.0f;
        }
        TD3DXMatrix m = p->GetBaseMatrix();
        m._42 = y * 1000.0f;  // +y is right of a camera looking along +x with +z up
        p->SetBaseMatrix(m);
        // The view test works on the world transform, so a new base matrix has no effect until
        // this has run.
        p->SmartTransform(&IdentityMatrix);
        const bool got = p->IsInView();
        TD3DXVector3 screen;
        p->GetScreenPos(screen);
        EXPECT_EQ(got, in) << offset << " x " << screen.x << " size " << p->GetScreenSize() << " y " << y;
        // Makes sure the centre is really at the right edge, so that a miss cannot come from a
        // planet placed somewhere else.
        EXPECT_GT(screen.x, 1020.0f);
    }
}

// Distance and margin are both 0 here. The inside test has to accept equality, and has to come
// before any division by the distance.
TEST_F(Planets, PointPlanetAtTheEyeIsInside)
{
    DefineEarth("{}");
    Create();
    PlanetClass* p = AddEarth();
    ASSERT_NE(p, nullptr);
    BoundingSphereStruct* s = nullptr;
    p->GetBoundingSphere(s);
    // GetBoundingSphere hands out a pointer to the planet's own sphere, so this write changes what
    // the view test reads.
    s->Radius = 0;
    p->SmartTransform(&IdentityMatrix);
    TPlanetCamera camera({2000000, 0, 0}, {1, 0, 0});
    UseCamera(&camera);
    EXPECT_TRUE(p->IsInView());
    EXPECT_EQ(p->GetScreenSize(), 9999.0f);
}

TEST_F(Planets, FarPlanetDrawsInPlanetSpace)
{
    DefineEarth("{}");
    Create();
    PlanetClass* p = AddEarth();
    ASSERT_NE(p, nullptr);
    TPlanetCamera camera({1500, 0, 0}, {1, 0, 0});
    UseCamera(&camera);
    p->SmartTransform(&IdentityMatrix);
    const TD3DXMatrix s = p->ScaledWorld();
    // Translation and scale are divided by 1000, but _44 must stay 1. Dividing it too would cancel
    // the scaling, since the device divides by w.
    EXPECT_FLOAT_EQ(s._41, 2000.0f);
    EXPECT_FLOAT_EQ(s._11, 500.0f);
    EXPECT_EQ(s._44, 1.0f);
    Log->Clear();
    p->RenderSelf();
    // The planet sets its own depth range in planet units, and the eye is scaled like the planet:
    // 1500 becomes 1.5.
    EXPECT_EQ(camera.LastNear, 2.0f);
    EXPECT_EQ(camera.LastFar, 40000.0f);
    EXPECT_FLOAT_EQ(camera.LastEye.x, 1.5f);
    // The body's world transform and its vertices reach the device.
    EXPECT_GE(Count("SetTransform(256)"), 1u);
    EXPECT_GE(CountPrefix("SetStreamSource("), 1u);
}

// SelectRO turns the halo's vertices into a copy and hangs that on the render object, and
// RestoreSource puts the original buffer back. The two have to be called in pairs, or the render
// object keeps the turned copy.
TEST_F(Planets, HaloVerticesTurnTowardsTheEdge)
{
    DefineEarth("{ {geomobject = \"glow\", oreol = 1} }");
    Create();
    PlanetClass* p = AddEarth();
    ASSERT_NE(p, nullptr);
    PlanetClass* halo = Layers(p).at(0);
    p->SmartTransform(&IdentityMatrix);
    AtmosphereClass* a = halo->GetAtmosphere();
    TRenderObject* ro = nullptr;
    // World scale 500000 is 500 in planet space; at distance 1000 the edge is 30 degrees off.
    const TD3DXVector3 centre{2000, 0, 0}, eye{1000, 0, 0};
    ASSERT_TRUE(a->SelectRO(ro, eye, 500, centre, 1));
    ASSERT_NE(a->HaloBuffer, nullptr);
    EXPECT_EQ(ro->GetVertexBuffer(), a->HaloBuffer);
    void* data = nullptr;
    ASSERT_GE(a->HaloBuffer->Lock(data, 0, 4, gfx::D3DLOCK_READONLY), 0);
    // Vertices are stepped by the buffer's own stride in bytes, so the test does not depend on how
    // many fields follow the position and normal.
    const uint32_t stride = a->HaloBuffer->GetStride();
    auto vertex = [&](int i) { return reinterpret_cast<const float*>(static_cast<uint8_t*>(data) + i * stride); };
    const float angle = std::asin(0.5f);
    // (1, 0, 0) turns about (0, 1, 0) x ... = p x (0, 0, -1) = (0, 1, 0).
    const float* v1 = vertex(1);
    // Turning (1, 0, 0) by 30 degrees about y gives (0.866, 0, -0.5).
    EXPECT_NEAR(v1[0], std::cos(angle), 1e-5f);
    EXPECT_NEAR(v1[2], -std::sin(angle), 1e-5f);
    // Vertex 0 lies at the origin and so has no direction to turn in. A rotation axis normalised
    // from it would be a division by zero and leave NaN in its position or normal.
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 6; ++k) EXPECT_TRUE(std::isfinite(vertex(i)[k])) << i << " " << k;
    a->HaloBuffer->Unlock();
    // The copy is made once; the render object gets its own buffer back.
    IVertexBuffer* first = a->HaloBuffer;
    // The buffer was unlocked before this, as the second SelectRO below has to write to it again.
    a->RestoreSource(ro);
    EXPECT_EQ(ro->GetVertexBuffer(), a->SourceBuffer);
    ASSERT_TRUE(a->SelectRO(ro, eye, 500, centre, 1));
    EXPECT_EQ(a->HaloBuffer, first);
    a->RestoreSource(ro);
}

TEST_F(Planets, SunsAndLampsLightInPlanetSpace)
{
    DefineEarth("{}");
    Create();
    PlanetClass* p = AddEarth();
    ASSERT_NE(p, nullptr);
    auto* dark = roottest::MakeUnit<TTestLamp>(p, "dark", BRU_LAMP);
    auto* lit = roottest::MakeUnit<TTestLamp>(p, "lit", BRU_LAMP);
    lit->Range = 4;
    lit->SetPosition({4000, 0, 0});
    dark->SetPosition({8000, 0, 0});
    // The lamps' world matrices must be up to date before the lights are set, because lamp
    // positions are taken from them.
    Root->SmartTransform(nullptr);
    TLightManager& lights = RootViewports->GetLightManager();
    const int32_t before = lights.GetLightsInUse();
    p->SetupLights(2 | 4);
    // Two suns and the lit lamp. The dark lamp has range 0 and takes no slot.
    ASSERT_EQ(lights.GetLightsInUse(), before + 3);
    std::vector<gfx::TLight> got;
    // Slots may already hold lights from elsewhere, so the tag picks out those of this planet.
    // They come in slot order, the suns before the lamp.
    for (int32_t i = 0; i < TLightManager::SlotCount; ++i)
        if (lights.GetSlot(i).Tag == BRU_LIGHT_TAG) got.push_back(lights.GetSlot(i).Light);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NEAR(got[0].Position.z, 3.0f, 1e-5f);
    // The suns light the planet whatever its distance.
    EXPECT_EQ(got[0].Attenuation0, 1.0f);
    EXPECT_EQ(got[0].Attenuation1, 0.0f);
    EXPECT_NEAR(got[0].Diffuse.g, 0.5f, 1e-5f);
    EXPECT_NEAR(got[1].Position.z, 5.0f, 1e-5f);
    EXPECT_NEAR(got[2].Position.x, lit->GetWorldMatrix()._41 / 1000, 1.0f);
    // Linear attenuation is 1 / Range, here 1 / 4, on top of a constant part of 1.
    EXPECT_NEAR(got[2].Attenuation1, 0.25f, 1e-6f);
    EXPECT_EQ(got[2].Attenuation0, 1.0f);
    EXPECT_NEAR(got[2].Diffuse.r, 0.5f, 1e-3f);
    // Gives the slots back, so the planet's lights do not stay on for whatever is drawn next.
    p->ResetLights();
}

// The planet system is checked before the environment. The second half loads a system but never
// calls CreateEnvironment, which gets past the first check and stops at the second.
TEST_F(Planets, AddEnvObjReportsInOrder)
{
    DefineEarth("{}");
    EXPECT_THROW(Lua.RunCommand("engine_AddEnvObj(\"earth\")"), EShutdownRequested);
    EXPECT_TRUE(Reported("engine_AddEnvObj: not env.GetPlanetSystem(psys), psys: 0"));
    SaveSystem();
    WorldLinks().LoadPlanetSystem(Path("sys.cm"));
    EXPECT_THROW(Lua.RunCommand("engine_AddEnvObj(\"earth\")"), EShutdownRequested);
    EXPECT_TRUE(Reported("engine_AddEnvObj: not psys.GetEnvironment(envBRU)"));
}

TEST_F(Planets, AddEnvObjUnderANameThatIsNoIdentifier)
{
    // Quotes and "]]" would end a Lua string early if the engine pasted the name into a script
    // unescaped, so the name has to reach the obj table by another way.
    const std::string odd = "blue \"giant\" ]]x";
    DefineEarth("{ {geomobject = \"clouds\"} }", odd);
    Create();
    Lua.RunCommand("obj[" + LuaQuote(odd) + "] = {} ran = 0");
    const std::string hex = LuaEvalStr("engine_AddEnvObj(" + LuaQuote(odd) + ", \"extra\")");
    ASSERT_FALSE(hex.empty()) << roottest::ReportsText();
    // The script gets the handle as hex text; turned back into a number it must find the very
    // planet that was built.
    auto* planet = FindObjectByHandleAs<PlanetClass>(uint32_t(ads2i(hex, "test")));
    ASSERT_NE(planet, nullptr);
    EXPECT_EQ(LuaEvalStr("obj[" + LuaQuote(odd) + "].hex"), hex);
    EXPECT_EQ(LuaEvalStr("ran"), "0");
    ASSERT_FALSE(Console.empty());
    EXPECT_EQ(Console.back(), "engine_AddEnvObj: , " + odd + ", extra");
    // Ticked once and its bounds made.
    EXPECT_GT(planet->GetRadiusSingle(), 0.0f);
}

TEST_F(Planets, ReloadKeepsPlanetsHandleRadiusAndPlace)
{
    DefineEarth("{ {geomobject = \"clouds\"} }");
    Create();
    PlanetClass* p = AddEarth();
    ASSERT_NE(p, nullptr);
    const uint32_t handle = p->Handle();
    // Radius and world matrix are made here, so there is something to compare after the reload.
    Root->SmartTransform(nullptr);
    const float radius = p->GetRadiusSingle();
    TEnvironmentClass* old = Env();
    Lua.RunCommand("engine_ReloadEnvironment()");
    TEnvironmentClass* fresh = Env();
    ASSERT_NE(fresh, old);
    auto* same = FindObjectByHandleAs<PlanetClass>(handle);
    ASSERT_EQ(same, p);
    EXPECT_EQ(p->GetParent(), fresh);
    EXPECT_TRUE(fresh->ContainsBRU(p));
    // A replaced environment is only removed when frames are drawn. Several frames make sure that
    // the planet does not go with it, and that repeated transforms do not let its radius grow.
    for (int i = 0; i < 3; ++i) {
        Root->SmartTransform(nullptr);
        brutest::DrawnFrame(Root);
    }
    EXPECT_EQ(FindObjectByHandleAs<PlanetClass>(handle), p);
    EXPECT_FLOAT_EQ(p->GetRadiusSingle(), radius);
    EXPECT_FLOAT_EQ(p->GetWorldMatrix()._41, 2000000.0f);
    EXPECT_EQ(Layers(p).size(), 1u);
}

TEST_F(Planets, ShipsTakeTheSkysLocalFog)
{
    Create();
    // Has to follow Create, which writes the sky's mesh entry that this line adds to.
    Lua.RunCommand("mesh[\"Deep\"].LocalSkyFog = { fogMode = 'exp2', fogDist = 1000, fogDensity = 0.5 }");
    auto* ship = roottest::MakeUnit<TBaseRenderUnit>(Root, "ship");
    ASSERT_NE(ShipBuildHooks().LocalFog, nullptr);
    TShipBuildContext c;
    c.Unit = ship;
    ShipBuildHooks().LocalFog(c);
    // Fog is switched off on the device first, so a value other than 0 can only come from the
    // ship's own states.
    d3dd->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
    ship->GetRenderStates()->ApplySetStates();
    EXPECT_NE(RS(gfx::D3DRS_FOGENABLE), 0u);
    // Without a planet system there is no sky to take it from: nothing.
    UnloadPlanetSystem();
    auto* other = roottest::MakeUnit<TBaseRenderUnit>(Root, "other");
    c.Unit = other;
    ShipBuildHooks().LocalFog(c);
    d3dd->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
    other->GetRenderStates()->ApplySetStates();
    EXPECT_EQ(RS(gfx::D3DRS_FOGENABLE), 0u);
}

}  // namespace
