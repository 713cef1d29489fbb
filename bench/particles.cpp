// N white particles a frame (1,000, 10,000, 20,000) on the OpenGL device:
// drawn through the depth sorter and the four batch renderers (one sort and
// a draw per texture group), against the same particles drawn one by one (a
// quad written and a draw call each), in one run. Items are particles.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/GLBenchKit.h"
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

class TParticleWorld {
public:
    bool Init()
    {
        if (!benchkit::HasGLAdapter()) return false;
        const std::string dir = benchkit::DataFolder("particles");
        benchkit::WriteWhite(dir, "textures/general/checker.bmp");
        benchkit::WriteWhite(dir, "textures/fx/white.bmp");
        benchkit::AskDevice(Size, Size);
        LUA_Init();
        LuaMachine->RunCommand(std::string(benchkit::LuaLength) + benchkit::LuaSpriteMaterials);
        FX_InstallRenderOpsMaker();
        RenderEnvironment = &Environment_;
        if (!(Root_ = benchkit::StartRoot())) return false;
        Man_ = new BRUManClass();
        Camera_ = benchkit::NewCamera({0, 0, 0}, {1, 0, 0});
        Camera_->UpdateDerived();
        benchkit::ShowThrough(Root_, Camera_);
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
    benchkit::TDarkEnvironment Environment_;
    TEngineClass* Root_ = nullptr;
    BRUManClass* Man_ = nullptr;
    CameraClass* Camera_ = nullptr;
    QuadsRendererClass* Single_ = nullptr;
    std::vector<FXParticleClass*> Particles_;
    int Shown_ = 0;
};

void Run(benchmark::State& state, bool batched)
{
    TParticleWorld* w = benchkit::WorldOrSkip<TParticleWorld>(state);
    if (!w) return;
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
