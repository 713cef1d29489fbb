// N white particles a frame (1,000, 10,000, 20,000) on the OpenGL device:
// drawn through the depth sorter and the four batch renderers (one sort and
// a draw per texture group), against the same particles drawn one by one (a
// quad written and a draw call each), in one run. Items are particles.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/LuaMachine.h"
#include "core/VarManager.h"
#include "fx/FX_Base.h"
#include "fx/FX_Particles.h"
#include "fx/FX_RenderOps.h"
#include "physics/CA_Camera.h"
#include "platform/fs.h"
#include "platform/gfx.h"
#include "platform/gl_baseline.h"
#include "platform/rtl.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"
#include "render/RE_SceneLinks.h"
#include "render/RE_TEngine.h"
#include "render/RE_TextureMan.h"

// Mesa's drivers keep allocations past exit.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace {

using namespace gfx;

constexpr int Size = 256;
constexpr int MaxParticles = 20000;
constexpr int OffLayer = 5;  // a layer the root never lists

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

// There is something to draw in: no suns, no ambient.
class TBenchEnvironment : public IRenderEnvironment {
public:
    bool HasEnvironment() override { return true; }
    bool GetAmbient(TD3DColor& ambient) override
    {
        ambient = 0;
        return false;
    }
    int32_t GetSunCount() override { return 0; }
    void GetSun(int32_t, TD3DXVector3&, TD3DXColor&, TD3DColor&) override {}
};

class TParticleWorld {
public:
    bool Init()
    {
        {
            auto probe = CreateGLDriver();
            if (probe->GetAdapterCount() == 0) return false;
        }
        Dir_ = (std::filesystem::temp_directory_path() / ("yorv_bench_particles_" + std::to_string(getpid())))
                   .string();
        fs::CreateDir(Dir_ + "/textures/general");
        fs::CreateDir(Dir_ + "/textures/fx");
        fs::WriteFileAtomic(Dir_ + "/textures/general/checker.bmp", Bitmap());
        fs::WriteFileAtomic(Dir_ + "/textures/fx/white.bmp", Bitmap());
        DataPath = Dir_ + "/";
        SetupConfig.Fullscreen = 1;
        SetupConfig.DeviceType = D3DDEVTYPE_HAL;
        SetupConfig.Width = Size;
        SetupConfig.Height = Size;
        SetupConfig.BackBufferFormat = int32_t(D3DFMT_X8R8G8B8);
        SetupConfig.DepthStencilFormat = int32_t(D3DFMT_D24S8);
        LUA_Init();
        LuaMachine->RunCommand(
            "function length(t) if type(t) ~= 'table' then return 0 end local n = 0 for _ in pairs(t) do n = n + 1 "
            "end return n end "
            "local function m(id) return { id = id, texture_technique = 60, diffuse_color = 'FFFFFF', "
            "specular_color = '000000', ambient_color = '000000', emissive_color = '000000', power = 0, "
            "diffuse_map = { name = 'general/checker', mipbias = 0, minfilter = 2, magfilter = 2, mipfilter = 0 } } end "
            "materials = { checker = m('1'), fx_burst = m('2'), fx_smoke_blend = m('3'), fx_lamp = m('4'), "
            "fx_smoke_alpha = m('5') }");
        FX_InstallRenderOpsMaker();
        RenderEnvironment = &Environment_;
        Root_ = static_cast<TEngineClass*>(TEngineClass::Class().Init(nullptr));
        TEngine = Root_;
        Root_->D3DRoutine.RE_InitDevices(nullptr);
        if (!d3dd) return false;
        BuffersMan = new BuffersManagerClass(2000, 1000);
        Man_ = new BRUManClass();
        Camera_ = new CameraClass("generic");
        Camera_->SetPosTarget({0, 0, 0}, {1, 0, 0});
        Camera_->UpdateDerived();
        Root_->CreateDrawObjects();
        Root_->GetViewports()->SetCamera(Root_->GetOwnViewportKey(), Camera_);
        ::ITexture* white = TextureManager()->GetTexture("fx/white", 0, false);
        for (int i = 0; i < MaxParticles; ++i) {
            auto* p = static_cast<FXParticleClass*>(BRUMan->CreateUnit(FXParticleClass::Class(), Root_));
            Root_->AddChild(p);
            p->SetTexture(white);
            p->SetColors(0x20FFFFFF);
            p->SetSize(0.3f);
            const float x = 40 + 100 * float(rtl::RandomFloat());
            p->SetPosition({x, (float(rtl::RandomFloat()) - 0.5f) * x, (float(rtl::RandomFloat()) - 0.5f) * x});
            Particles_.push_back(p);
        }
        Single_ = new QuadsRendererClass(1, "fx_burst");
        Single_->CreateBuffers(d3dd.get());
        Root_->SortChilds();
        return true;
    }
    // The first n particles are drawn, batched (layer 0) or by hand.
    void Show(int n, bool batched)
    {
        for (int i = 0; i < MaxParticles; ++i)
            Particles_[size_t(i)]->SetLayer(i < n && batched ? 0 : OffLayer);
        Shown_ = n;
    }
    void DrawFrame(bool batched)
    {
        Root_->BeginScene();
        Root_->RenderFrame();
        if (!batched) {
            TD3DXMatrix identity = IdentityMatrix;
            for (int i = 0; i < Shown_; ++i) {
                FXParticleClass* p = Particles_[size_t(i)];
                // Placed as the render walk would place it, then its own quad.
                p->TBaseRenderUnit::SmartTransform(&identity);
                ISpriteRender* s = p->GetSprite();
                Single_->SetTexture(s->GetTexture());
                Single_->BeginBatch();
                Single_->AddQuad(s->GetColor(), *s->CalcOrientation(), s->GetSize() * 2);
                Single_->Render();
            }
        }
        Root_->EndScene();
        Root_->Present();
        Root_->CleanUp();
        glbase::FinishCurrentContext();
    }

private:
    std::string Dir_;
    TBenchEnvironment Environment_;
    TEngineClass* Root_ = nullptr;
    BRUManClass* Man_ = nullptr;
    CameraClass* Camera_ = nullptr;
    QuadsRendererClass* Single_ = nullptr;
    std::vector<FXParticleClass*> Particles_;
    int Shown_ = 0;
};

TParticleWorld* World()
{
    static TParticleWorld* world = [] {
        auto* w = new TParticleWorld();
        return w->Init() ? w : nullptr;
    }();
    return world;
}

void Run(benchmark::State& state, bool batched)
{
    TParticleWorld* w = World();
    if (!w) {
        state.SkipWithError("no OpenGL context (run with SDL_VIDEODRIVER=offscreen)");
        return;
    }
    const int n = int(state.range(0));
    w->Show(n, batched);
    w->DrawFrame(batched);  // the renderers are made in the first frame
    for (auto _ : state) w->DrawFrame(batched);
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_ParticlesBatched(benchmark::State& state)
{
    Run(state, true);
}
BENCHMARK(BM_ParticlesBatched)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ParticlesOneByOne(benchmark::State& state)
{
    Run(state, false);
}
BENCHMARK(BM_ParticlesOneByOne)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
