// The cost of what a planet system shows besides its sky: frames of the root
// render unit with a planet (body, a cloud layer and a halo of about 10,000
// vertices), a sun's flare of eight lenses and the 5,000 points of dust
// around a moving eye, against frames of the same planet system without
// them, in one process; and the halo's rewrite towards the visible edge, a
// vertex at a time. The planet system is written through the CM writer into
// a temp folder first.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/GLBenchKit.h"
#include "core/LuaMachine.h"
#include "core/VarManager.h"
#include "physics/CA_Camera.h"
#include "platform/fs.h"
#include "platform/gfx.h"
#include "platform/gl_baseline.h"
#include "render/CM_Writer.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"
#include "render/RE_LOD.h"
#include "render/RE_RenderObject.h"
#include "render/RE_SceneLinks.h"
#include "render/RE_TEngine.h"
#include "scene/RE_Environment.h"
#include "scene/RE_Helper.h"
#include "scene/RE_Planet.h"
#include "scene/WE_PlanetSystem.h"

// Mesa's drivers keep allocations past exit.
extern "C" const char* __asan_default_options()
{
    // The AddressSanitizer runtime asks this function for its default options at start-up; a build
    // without the sanitizer makes no use of it.
    return "detect_leaks=0";
}

namespace {

using namespace gfx;

constexpr int Size = 256;
constexpr int HaloBands = 70;  // (70 + 1) x (2 x 70 + 1) = 10,011 vertices
constexpr int Lenses = 8;

// A sphere of triangles around the origin (radius r, n bands).
void AddSphere(CMSceneClass& scene, const std::string& name, float r, int n)
{
    // Rows run from the +z pole to the -z pole, columns once around the z axis. The new object is
    // handed to the scene at the end and is not deleted here.
    auto* obj = new CMGeomObjClass(scene.GetStrings());
    obj->SetNames(name, "");
    // One column more than the 2n steps around: the last repeats the first one's place with
    // texture u = 1 instead of 0, so the seam does not wrap. For n = 4 that is 5 rows of 9
    // columns, 45 vertices.
    const int rows = n + 1, cols = 2 * n + 1;
    obj->SetVertices(uint32_t(rows * cols));
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const float th = 3.14159265f * float(i) / float(n), ph = 3.14159265f * float(j) / float(n);
            const TD3DXVector3 p{r * std::sin(th) * std::cos(ph), r * std::sin(th) * std::sin(ph), r * std::cos(th)};
            obj->SetVertex(uint32_t(i * cols + j), p, {p.x / r, p.y / r, p.z / r}, float(j) / float(cols - 1),
                           float(i) / float(rows - 1));
        }
    std::vector<uint32_t> idx;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < 2 * n; ++j) {
            // a and b are neighbours in row i, c and d lie below them in row i + 1. With n = 4, i
            // = 1 and j = 2 they are 11, 12, 20 and 21.
            const uint32_t a = uint32_t(i * cols + j), b = a + 1, c = a + uint32_t(cols), d = c + 1;
            idx.insert(idx.end(), {a, c, b, b, c, d});
        }
    obj->SetIndices(uint32_t(idx.size()));
    for (size_t i = 0; i < idx.size(); ++i) obj->SetIndex(uint32_t(i), idx[i]);
    // The lowest and highest corners of the sphere's bounding box; they have to follow r.
    obj->Vectors[1] = {-r, -r, -r};
    obj->Vectors[2] = {r, r, r};
    scene.AddGeomObj(obj);
}

class TPlanetWorld {
public:
    // Has to succeed before the other methods are used: Root_ and Camera_ stay null until then,
    // and Load reads the CM files and Lua tables made here. Without an adapter it returns before
    // writing anything.
    bool Init()
    {
        if (!benchkit::HasGLAdapter()) return false;
        Dir_ = benchkit::DataFolder("planet");
        for (const char* t : {"textures/Stars/skystar.bmp", "textures/general/checker.bmp", "textures/Fx/lens.bmp"})
            benchkit::WriteWhite(Dir_, t, 16);
        {
            CMSceneClass system;
            AddSphere(system, "sky:Bench", 1, 4);
            // With n = 1 both rows of vertices sit on the poles, so the triangles have no area.
            // What counts is the matrix set below, which gives the scale and position.
            AddSphere(system, "planet_place", 1, 1);
            CMGeomObjClass* place = system.Objects().back();
            place->KeepTranslation = true;
            place->Matrix._11 = place->Matrix._22 = place->Matrix._33 = 600000.0f;
            place->Matrix._41 = 3000000.0f;
            place->Matrix._43 = -900000.0f;
            // The light's name is also the key under which Load sets or clears the flare in fx.
            system.Lights = {{"SUNLIGHT_1", {5000, 2000, 1000}, {1, 0.9f, 0.7f, 1}}};
            system.Spheres = {{"SUNLIGHT_1_mesh", {5000, 2000, 1000}, 300}};
            system.SaveToFile(Dir_ + "/system.cm");
            CMSceneClass sky;
            AddSphere(sky, "base", 1, 8);
            AddSphere(sky, "skytops", 0.9f, 4);
            sky.SaveToFile(Dir_ + "/sky.cm");
            CMSceneClass planet;
            AddSphere(planet, "body", 1, 24);
            AddSphere(planet, "clouds", 1.03f, 24);
            AddSphere(planet, "halo", 1.1f, HaloBands);
            planet.SaveToFile(Dir_ + "/planet.cm");
        }
        benchkit::AskDevice(Size, Size);
        if (!(Root_ = benchkit::StartRoot())) return false;
        Camera_ = benchkit::NewCamera({0, 0, 0}, {1, 0, 0});
        RE_GameCamera = Camera_;
        benchkit::ShowThrough(Root_, Camera_);
        RE_InstallHelperMakers();
        WE_InstallEnvironmentHooks();
        auto& links = WorldLinks();
        links.GetPlanetSystem = [this](WEPlanetSystemClass*& p) {
            // Reads System_ at the time of the call, so the link reports no system before Load and
            // after Unload. It captures this, so the world must outlive the link.
            p = System_;
            return p != nullptr;
        };
        // The game object behind the planet: its place and model.
        links.GameObjectText = [](const std::string&, const std::string& field, std::string& text) {
            // Whatever object is asked about gets the same answers: its place is planet_place and
            // its model is the "world" entry of the spacemodel table below. Other fields give an
            // empty text, still with true.
            text = field == "max_name" ? "planet_place" : field == "spacemodel" ? "world" : "";
            return true;
        };
        LUA_Init();
        std::string lenses;
        // Positions go from 0 to 1.05 in steps of 0.15. The comma after the last lens is legal in
        // a Lua table.
        for (int i = 0; i < Lenses; ++i)
            lenses += "{ RelativePos = " + std::to_string(i * 0.15) +
                      ", RelativeSize = 0.1, texture = \"lens.bmp\" }, ";
        // fx starts empty here, and Load fills it in for the full case. The object names in the
        // atmosphere list must match those written to planet.cm above.
        LuaMachine->RunCommand(
            std::string(benchkit::LuaLength) + "mesh = {} mesh[\"Bench\"] = { path = " + LuaQuote(Dir_) +
            ", name = \"sky.cm\", GlobalSkyFog = { fogEnable = 0 }, Stars = { disable = 1 } } "
            "mesh[\"planetmesh\"] = { path = " + LuaQuote(Dir_) + ", name = \"planet\" } "
            "spacemodel = { world = { mesh = \"planetmesh\", base_geomobject = \"body\", rps = 0.01, "
            "atmosphere = { { geomobject = \"clouds\", rps = 0.02 }, { geomobject = \"halo\", oreol = \"yes\" } } } } "
            "flare = { id = 1, lens = { " + lenses + "} } fx = {}");
        return true;
    }
    // The system; full: with the flare's description, the planet and the dust.
    void Load(bool full)
    {
        // Clearing matters as much as setting: the Lua state outlives a system, so a flare left by
        // an earlier full Load would otherwise still be described.
        LuaMachine->RunCommand(full ? "fx[\"SUNLIGHT_1\"] = flare" : "fx[\"SUNLIGHT_1\"] = nil");
        // System_ is assigned before the file is loaded, so the GetPlanetSystem link already
        // answers while the environment is being created.
        System_ = static_cast<WEPlanetSystemClass*>(WEPlanetSystemClass::Class().Init(nullptr));
        System_->LoadFromFile(Dir_ + "/system.cm");
        System_->CreateEnvironment(Dir_ + "/system.cm");
        TEnvironmentClass* env = System_->PeekEnvironment();
        Planet_ = nullptr;
        if (full) {
            TBaseRenderUnit* planet = nullptr;
            // If this fails Planet_ stays null, Halo returns null and the benchmarks skip with an
            // error.
            if (env && env->AddPlanet("world", planet)) Planet_ = static_cast<PlanetClass*>(planet);
        } else if (env && env->GetDust()) {
            // The plain case has to take the dust away itself, since creating the environment may
            // have put it there.
            env->GetDust()->ReleaseSelf();
        }
        Root_->SmartTransform(nullptr);
        // One frame outside the timing, so that the dust has been built and released units
        // processed before anything is counted or measured.
        DrawFrame();
    }
    void Unload()
    {
        if (!System_) return;
        WEPlanetSystemClass* p = System_;
        // Both pointers are cleared before Free, so the link cannot hand out a system that is
        // being torn down. A second Unload returns at once.
        System_ = nullptr;
        Planet_ = nullptr;
        p->Free();
        DrawFrame();
        EODestroyManager().Process();
    }
    // One frame: the eye slides a little (the dust streaks), the tree ticks
    // (the lenses fade, the dust is rebuilt) and is drawn.
    void DrawFrame()
    {
        // Eye and target move together, so the view direction stays along +x. The value is not
        // reset by Load and carries on from one benchmark to the next.
        Eye_ += 0.5f;
        Camera_->SetPosTarget({0, Eye_, 0}, {1, Eye_, 0});
        Root_->SmartTransform(nullptr);
        // A fixed step: the animation advances equally per frame, however long the frame really
        // took.
        Root_->MakeTicks(16);
        benchkit::RenderAndPresent(Root_);
        Root_->CleanUp();
        EODestroyManager().Process();
        // Waits for the GPU, so that drawing is charged to the frame that asked for it.
        glbase::FinishCurrentContext();
    }
    PlanetClass* Halo() const
    {
        if (!Planet_) return nullptr;
        // The planet's other children may be of the same class, so the flag decides, and the first
        // match is returned.
        for (TBaseRenderUnit* c : Planet_->ChildsBRU)
            if (auto* p = dynamic_cast<PlanetClass*>(c); p && p->_Is(BRU_PLANETHALO)) return p;
        return nullptr;
    }
    size_t LensCount() const
    {
        size_t n = 0;
        // Looks only at the root's direct children and adds up the lenses of every flare found
        // there.
        for (TBaseRenderUnit* c : Root_->ChildsBRU)
            if (auto* f = dynamic_cast<LensflareClass*>(c)) n += f->Lenses().size();
        return n;
    }
    int32_t DustPoints() const
    {
        TEnvironmentClass* env = System_ ? System_->PeekEnvironment() : nullptr;
        auto* dust = env ? dynamic_cast<DustClass*>(env->GetDust()) : nullptr;
        // A dust unit already marked dead counts as no dust.
        return dust && !dust->_Is(BRU_DEAD) ? dust->PointCount : 0;
    }

private:
    std::string Dir_;
    // No method here frees the root or the camera. Unload frees the system, while Planet_ is only
    // borrowed and must be dropped with it.
    TEngineClass* Root_ = nullptr;
    CameraClass* Camera_ = nullptr;
    WEPlanetSystemClass* System_ = nullptr;
    PlanetClass* Planet_ = nullptr;
    float Eye_ = 0;
};

void Frames(benchmark::State& state, bool full)
{
    TPlanetWorld* w = benchkit::WorldOrSkip<TPlanetWorld>(state);
    if (!w) return;
    w->Load(full);
    // Without this check a missing part would go unnoticed and make the full frame look cheaper
    // than it is.
    if (full && (!w->Halo() || w->LensCount() != Lenses || w->DustPoints() != 5000)) {
        state.SkipWithError("the planet, its halo, the lenses or the dust are missing");
        w->Unload();
        return;
    }
    for (auto _ : state) w->DrawFrame();
    w->Unload();
}

void BM_FrameWithPlanetFlareAndDust(benchmark::State& state)
{
    Frames(state, true);
}
// Wall-clock time is used because waiting for the GPU takes little CPU time and would hardly show
// otherwise.
BENCHMARK(BM_FrameWithPlanetFlareAndDust)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameOfTheSameSystemWithout(benchmark::State& state)
{
    Frames(state, false);
}
BENCHMARK(BM_FrameOfTheSameSystemWithout)->Unit(benchmark::kMillisecond)->UseRealTime();

// The halo bent towards the edge seen from a new eye each time: a read of
// its source positions and a discarding rewrite of the copy.
void BM_HaloRewrite(benchmark::State& state)
{
    TPlanetWorld* w = benchkit::WorldOrSkip<TPlanetWorld>(state);
    if (!w) return;
    w->Load(true);
    PlanetClass* halo = w->Halo();
    AtmosphereClass* atm = halo ? halo->GetAtmosphere() : nullptr;
    if (!atm || !atm->LOD || atm->LOD->Records().empty() || !atm->LOD->Records()[0].RO) {
        state.SkipWithError("no halo");
        w->Unload();
        return;
    }
    const uint32_t vertices = atm->LOD->Records()[0].RO->GetVertexBuffer()->GetCount();
    // The same place as planet_place's matrix with each number divided by 1,000; the radius of 600
    // passed below follows from 600,000 in the same way.
    const TD3DXVector3 centre{3000, 0, -900};
    float d = 2000;
    for (auto _ : state) {
        TRenderObject* ro = nullptr;
        // The distance grows by 1 up to 9001 and then returns to 2000, so consecutive calls never
        // see the same eye. It stays well outside the radius of 600.
        d = d > 9000 ? 2000 : d + 1;
        atm->SelectRO(ro, {centre.x - d, 0, centre.z}, 600, centre, 100);
        atm->RestoreSource(ro);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * vertices);
    state.counters["vertices"] = double(vertices);
    // An inverted rate gives time divided by the value: 1,000 iterations over 10,011 vertices in
    // 0.1 s make 0.1 / 0.010011, about 10 ns per vertex.
    state.counters["ns_per_vertex"] = benchmark::Counter(double(state.iterations()) * vertices * 1e-9,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    w->Unload();
}
BENCHMARK(BM_HaloRewrite)->Unit(benchmark::kMicrosecond);

}  // namespace
