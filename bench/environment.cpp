// The sky's cost: frames of the root render unit with a planet system whose
// environment draws 10,000 point stars and 1,000 star quads, against frames
// without a planet system, in one process; and the generation of that star
// field. The planet system is written through the CM writer into a temp
// folder first.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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
#include "render/RE_TEngine.h"
#include "render/RE_TextureMan.h"
#include "scene/RE_Environment.h"
#include "scene/RE_Helper.h"
#include "scene/RE_Stars.h"
#include "scene/WE_PlanetSystem.h"

// Mesa's drivers keep allocations past exit.
extern "C" const char* __asan_default_options()
{
    // AddressSanitizer calls this hook at start-up. Only leak detection is switched off; its other
    // checks keep their defaults.
    return "detect_leaks=0";
}

namespace {

using namespace gfx;

constexpr int Size = 256;
constexpr int Points = 10000;
constexpr int Quads = 1000;

// Adds the smallest useful mesh, one triangle in the plane z = 1, under the given name.
void AddTriangle(CMSceneClass& scene, const std::string& name)
{
    auto* obj = new CMGeomObjClass(scene.GetStrings());
    obj->SetNames(name, "");
    obj->SetVertices(3);
    obj->SetVertex(0, {0, 0, 1}, {0, 0, 1}, 0, 0);
    obj->SetVertex(1, {1, 0, 1}, {0, 0, 1}, 1, 0);
    obj->SetVertex(2, {0, 1, 1}, {0, 0, 1}, 0, 1);
    obj->SetIndices(3);
    for (uint32_t i = 0; i < 3; ++i) obj->SetIndex(i, i);
    scene.AddGeomObj(obj);
}

// Owns the scene that the three benchmarks draw. Init runs once and leaves no planet system in
// place; Load and Unload then bracket the benchmarks that need one, and DrawFrame works in either
// state.
class TSkyWorld {
public:
    bool Init()
    {
        // Leaves before any file is written when there is no adapter. A false result, here or from
        // StartRoot, means the world can't be used.
        if (!benchkit::HasGLAdapter()) return false;
        Dir_ = benchkit::DataFolder("sky");
        benchkit::WriteWhite(Dir_, "textures/Stars/skystar.bmp");
        benchkit::WriteWhite(Dir_, "textures/general/checker.bmp");
        {
            CMSceneClass system;
            // The part after the colon is also the key of the Lua mesh table below; rename both
            // together.
            AddTriangle(system, "sky:Bench");
            system.Lights = {{"SUNLIGHT_1", {100, 0, 0}, {1, 1, 1, 1}}};
            system.SaveToFile(Dir_ + "/system.cm");
            CMSceneClass sky;
            AddTriangle(sky, "base");
            AddTriangle(sky, "skytops");
            sky.SaveToFile(Dir_ + "/sky.cm");
        }
        benchkit::AskDevice(Size, Size);
        if (!(Root_ = benchkit::StartRoot())) return false;
        Camera_ = benchkit::NewCamera({0, 0, 0}, {1, 0, 0});
        benchkit::ShowThrough(Root_, Camera_);
        RE_InstallHelperMakers();
        WE_InstallEnvironmentHooks();
        // The hook reads System_ at each call, so it follows Load and Unload and reports false
        // while no system is loaded. It captures this, so the world must outlive its use.
        WorldLinks().GetPlanetSystem = [this](WEPlanetSystemClass*& p) {
            p = System_;
            return p != nullptr;
        };
        LUA_Init();
        // Has to run before Load, since the star counts for the environment are set here. LuaQuote
        // makes the folder path a valid Lua string.
        LuaMachine->RunCommand(std::string(benchkit::LuaLength) +
                               "mesh = {} mesh[\"Bench\"] = { path = " + LuaQuote(Dir_) +
                               ", name = \"sky.cm\", GlobalSkyFog = { fogEnable = 0 }, Stars = { maxstars = " + std::to_string(Points) +
                               ", maxbigstars = " + std::to_string(Quads) + " } }");
        return true;
    }
    void Load()
    {
        System_ = static_cast<WEPlanetSystemClass*>(WEPlanetSystemClass::Class().Init(nullptr));
        System_->LoadFromFile(Dir_ + "/system.cm");
        System_->CreateEnvironment(Dir_ + "/system.cm");
        Root_->SmartTransform(nullptr);
    }
    void Unload()
    {
        if (!System_) return;
        WEPlanetSystemClass* p = System_;
        // Cleared before Free, so that the hook can't hand out a system that is being released.
        // One frame is then drawn without it before the destroy manager runs.
        System_ = nullptr;
        p->Free();
        DrawFrame();
        EODestroyManager().Process();
    }
    // Presenting, cleaning up and finishing the context all fall inside the timed part of the
    // frame benchmarks.
    void DrawFrame()
    {
        benchkit::RenderAndPresent(Root_);
        Root_->CleanUp();
        glbase::FinishCurrentContext();
    }
    // Gives null when there is no system, no environment or no star unit in it, so ask between
    // Load and Unload.
    TStarsClass* Stars() const
    {
        TBaseRenderUnit* s = nullptr;
        if (System_ && System_->PeekEnvironment()) System_->PeekEnvironment()->FindChildByClass(TStarsClass::Class(), s);
        return static_cast<TStarsClass*>(s);
    }

private:
    std::string Dir_;
    TEngineClass* Root_ = nullptr;
    CameraClass* Camera_ = nullptr;
    WEPlanetSystemClass* System_ = nullptr;
};

void BM_FrameWithEnvironment(benchmark::State& state)
{
    TSkyWorld* w = benchkit::WorldOrSkip<TSkyWorld>(state);
    if (!w) return;
    w->Load();
    for (auto _ : state) w->DrawFrame();
    w->Unload();
}
BENCHMARK(BM_FrameWithEnvironment)->Unit(benchmark::kMicrosecond);

void BM_FrameWithoutPlanetSystem(benchmark::State& state)
{
    TSkyWorld* w = benchkit::WorldOrSkip<TSkyWorld>(state);
    if (!w) return;
    // Relies on System_ being null, which is why the other two benchmarks end with Unload.
    for (auto _ : state) w->DrawFrame();
}
BENCHMARK(BM_FrameWithoutPlanetSystem)->Unit(benchmark::kMicrosecond);

void BM_GenerateStars(benchmark::State& state)
{
    TSkyWorld* w = benchkit::WorldOrSkip<TSkyWorld>(state);
    if (!w) return;
    w->Load();
    TStarsClass* stars = w->Stars();
    uint32_t seed = 1;
    // A new seed each time gives a different field per iteration, so the time is an average over
    // many layouts.
    for (auto _ : state) stars->GenerateStars(seed++, "");
    // Describes the last field generated, and is read before Unload because the star unit belongs
    // to the environment.
    state.counters["stars"] = double(stars->PlacedStars + stars->PlacedBigStars);
    w->Unload();
}
BENCHMARK(BM_GenerateStars)->Unit(benchmark::kMicrosecond);

}  // namespace
