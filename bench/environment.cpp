// The sky's cost: frames of the root render unit with a planet system whose
// environment draws 10,000 point stars and 1,000 star quads, against frames
// without a planet system, in one process; and the generation of that star
// field. The planet system is written through the CM writer into a temp
// folder first.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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
    return "detect_leaks=0";
}

namespace {

using namespace gfx;

constexpr int Size = 256;
constexpr int Points = 10000;
constexpr int Quads = 1000;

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

// A 2 x 2 white bitmap.
std::string Bitmap()
{
    std::string b = "BM";
    auto u32 = [&](uint32_t x) {
        for (int i = 0; i < 4; ++i) b.push_back(char((x >> (8 * i)) & 0xFF));
    };
    for (uint32_t w : {70u, 0u, 54u, 40u, 2u, 2u}) u32(w);
    b += std::string("\x01\x00\x18\x00", 4);
    for (uint32_t w : {0u, 16u, 2835u, 2835u, 0u, 0u}) u32(w);
    b += std::string(16, '\xFF');
    return b;
}

class TSkyWorld {
public:
    bool Init()
    {
        {
            auto probe = CreateGLDriver();
            if (probe->GetAdapterCount() == 0) return false;
        }
        Dir_ = (std::filesystem::temp_directory_path() / ("yorv_bench_sky_" + std::to_string(getpid()))).string();
        fs::CreateDir(Dir_ + "/textures/Stars");
        fs::CreateDir(Dir_ + "/textures/general");
        fs::WriteFileAtomic(Dir_ + "/textures/Stars/skystar.bmp", Bitmap());
        fs::WriteFileAtomic(Dir_ + "/textures/general/checker.bmp", Bitmap());
        DataPath = Dir_ + "/";
        {
            CMSceneClass system;
            AddTriangle(system, "sky:Bench");
            system.Lights = {{"SUNLIGHT_1", {100, 0, 0}, {1, 1, 1, 1}}};
            system.SaveToFile(Dir_ + "/system.cm");
            CMSceneClass sky;
            AddTriangle(sky, "base");
            AddTriangle(sky, "skytops");
            sky.SaveToFile(Dir_ + "/sky.cm");
        }
        SetupConfig.Fullscreen = 1;
        SetupConfig.DeviceType = D3DDEVTYPE_HAL;
        SetupConfig.Width = Size;
        SetupConfig.Height = Size;
        SetupConfig.BackBufferFormat = int32_t(D3DFMT_X8R8G8B8);
        SetupConfig.DepthStencilFormat = int32_t(D3DFMT_D24S8);
        Root_ = static_cast<TEngineClass*>(TEngineClass::Class().Init(nullptr));
        TEngine = Root_;
        Root_->D3DRoutine.RE_InitDevices(nullptr);
        if (!d3dd) return false;
        BuffersMan = new BuffersManagerClass(2000, 1000);
        Camera_ = new CameraClass("generic");
        Camera_->SetPosTarget({0, 0, 0}, {1, 0, 0});
        Root_->CreateDrawObjects();
        Root_->GetViewports()->SetCamera(Root_->GetOwnViewportKey(), Camera_);
        RE_InstallHelperMakers();
        WE_InstallEnvironmentHooks();
        WorldLinks().GetPlanetSystem = [this](WEPlanetSystemClass*& p) {
            p = System_;
            return p != nullptr;
        };
        LUA_Init();
        LuaMachine->RunCommand("function length(t) local n = 0 for _ in pairs(t) do n = n + 1 end return n end "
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
        System_ = nullptr;
        p->Free();
        DrawFrame();
        EODestroyManager().Process();
    }
    void DrawFrame()
    {
        Root_->BeginScene();
        Root_->RenderFrame();
        Root_->EndScene();
        Root_->Present();
        Root_->CleanUp();
        glbase::FinishCurrentContext();
    }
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

TSkyWorld* World()
{
    static TSkyWorld* world = [] {
        auto* w = new TSkyWorld();
        return w->Init() ? w : nullptr;
    }();
    return world;
}

void BM_FrameWithEnvironment(benchmark::State& state)
{
    TSkyWorld* w = World();
    if (!w) {
        state.SkipWithError("no OpenGL context (run with SDL_VIDEODRIVER=offscreen)");
        return;
    }
    w->Load();
    for (auto _ : state) w->DrawFrame();
    w->Unload();
}
BENCHMARK(BM_FrameWithEnvironment)->Unit(benchmark::kMicrosecond);

void BM_FrameWithoutPlanetSystem(benchmark::State& state)
{
    TSkyWorld* w = World();
    if (!w) {
        state.SkipWithError("no OpenGL context (run with SDL_VIDEODRIVER=offscreen)");
        return;
    }
    for (auto _ : state) w->DrawFrame();
}
BENCHMARK(BM_FrameWithoutPlanetSystem)->Unit(benchmark::kMicrosecond);

void BM_GenerateStars(benchmark::State& state)
{
    TSkyWorld* w = World();
    if (!w) {
        state.SkipWithError("no OpenGL context (run with SDL_VIDEODRIVER=offscreen)");
        return;
    }
    w->Load();
    TStarsClass* stars = w->Stars();
    uint32_t seed = 1;
    for (auto _ : state) stars->GenerateStars(seed++, "");
    state.counters["stars"] = double(stars->PlacedStars + stars->PlacedBigStars);
    w->Unload();
}
BENCHMARK(BM_GenerateStars)->Unit(benchmark::kMicrosecond);

}  // namespace
