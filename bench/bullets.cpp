// 1,000 bullets in flight through a field of 64 ships on the OpenGL device,
// a frame each: stepped (life, size, colour, the move and the step's hit
// question to their collision detector over the ships' trees of four
// spheres; ships of radius below 100 are hit on their spheres) and
// drawn (each writes its quad into the shared buffer and draws it), against
// 1,000 plain particles moved and drawn through the sprite batch renderers
// in the same run over the same tree. Items are bullet- (particle-) frames;
// "hit bullets" counts the bullets that have hit a ship by the end.
// Needs SDL_VIDEODRIVER=offscreen where there is no display.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/CoreServices.h"
#include "core/LuaMachine.h"
#include "core/VarManager.h"
#include "fx/FX_Base.h"
#include "fx/FX_Bullet.h"
#include "fx/FX_Config.h"
#include "fx/FX_Library.h"
#include "fx/FX_Particles.h"
#include "fx/FX_RenderOps.h"
#include "physics/CA_Camera.h"
#include "physics/PE_BaseAIUnit.h"
#include "platform/fs.h"
#include "platform/gfx.h"
#include "platform/gl_baseline.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"
#include "render/RE_MeshTable.h"
#include "render/RE_RenderObject.h"
#include "render/RE_SceneLinks.h"
#include "render/RE_TEngine.h"
#include "render/RE_TextureMan.h"
#include "scene/RE_BSphere.h"
#include "scene/RE_Ship.h"
#include "tests/physics/PhysicsKit.h"

// Mesa's drivers keep allocations past exit.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace {

using namespace gfx;

constexpr int Size = 256;
constexpr int Count = 1000;
constexpr int Rows = 40;      // guns, one row of bullets each
constexpr float Spacing = 300;  // between ships, 4 x 4 x 4 of them
constexpr float FrameMs = 16;
constexpr float FieldEnd = 4 * Spacing;
constexpr int OffLayer = 5;  // a layer the root never lists

// A 2 x 2 white bitmap, 24 bits.
std::string WhiteBitmap()
{
    std::string b = "BM";
    // File and info headers; 0x180001 is one plane of 24 bits.
    for (uint32_t w : {70u, 0u, 54u, 40u, 2u, 2u, 0x180001u, 0u, 16u, 2835u, 2835u, 0u, 0u})
        for (int i = 0; i < 4; ++i) b.push_back(char((w >> (8 * i)) & 0xFF));
    return b + std::string(16, '\xFF');
}

class TEnvironment : public IRenderEnvironment {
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

class TBulletWorld {
public:
    bool Init()
    {
        if (CreateGLDriver()->GetAdapterCount() == 0) return false;
        Dir_ = (std::filesystem::temp_directory_path() / ("yorv_bench_bullets_" + std::to_string(getpid()))).string();
        fs::CreateDir(Dir_ + "/textures/general");
        fs::CreateDir(Dir_ + "/textures/fx");
        fs::WriteFileAtomic(Dir_ + "/textures/general/checker.bmp", WhiteBitmap());
        fs::WriteFileAtomic(Dir_ + "/textures/fx/white.bmp", WhiteBitmap());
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
            "function GetGameTable() return 'shot^' end "
            "local function m(id) return { id = id, texture_technique = 60, diffuse_color = 'FFFFFF', "
            "specular_color = '000000', ambient_color = '000000', emissive_color = '000000', power = 0, "
            "diffuse_map = { name = 'general/checker', mipbias = 0, minfilter = 2, magfilter = 2, mipfilter = 0 } } end "
            "materials = { checker = m('1'), fx_burst = m('2'), fx_smoke_blend = m('3'), fx_lamp = m('4'), "
            "fx_smoke_alpha = m('5') } "
            "fx = { shot = { id = 'shot', type = 'bullet', velocity = '1000', lifetime = '1000000', len = '30', "
            "startsize = '4', endsize = '4', texture = 'fx/white' } }");
        FX_InstallRenderOpsMaker();
        RE_InstallSceneUnits();
        SetCoreDeltaTimeSource([] { return FrameMs; });
        RenderEnvironment = &Environment_;
        Root_ = static_cast<TEngineClass*>(TEngineClass::Class().Init(nullptr));
        TEngine = Root_;
        Root_->D3DRoutine.RE_InitDevices(nullptr);
        if (!d3dd) return false;
        BuffersMan = new BuffersManagerClass(2000, 1000);
        Man_ = new BRUManClass();
        Camera_ = new CameraClass("generic");
        // Looking down the field from before it, as a player would see a fight.
        Camera_->SetPosTarget({-400, 1.5f * Spacing, 1.5f * Spacing}, {FieldEnd, 1.5f * Spacing, 1.5f * Spacing});
        Camera_->UpdateDerived();
        Root_->CreateDrawObjects();
        Root_->GetViewports()->SetCamera(Root_->GetOwnViewportKey(), Camera_);
        MakeShips();
        LoadFxTemplates();
        Fire();
        ::ITexture* white = TextureManager()->GetTexture("fx/white", 0, false);
        for (int i = 0; i < Count; ++i) {
            auto* p = static_cast<FXParticleClass*>(BRUMan->CreateUnit(FXParticleClass::Class(), Root_));
            Root_->AddChild(p);
            p->SetTexture(white);
            p->SetColors(0x20FFFFFF);
            p->SetSize(4);
            p->SetLifeTime(1e6f);
            p->SetPosition(Start(i));
            p->SetVelocity({1000, 0, 0});
            Particles_.push_back(p);
        }
        Root_->SortChilds();
        return true;
    }
    // Bullets (or particles) in the layer drawn, the others out of it.
    void Show(bool bullets)
    {
        for (FXBulletClass* b : Bullets_) b->SetLayer(bullets ? 0 : OffLayer);
        for (FXParticleClass* p : Particles_) p->SetLayer(bullets ? OffLayer : 0);
    }
    void StepBullets()
    {
        for (FXBulletClass* b : Bullets_) {
            b->Step(FrameMs);
            // Out past the field: back to its start, so the field stays busy.
            KineticParticleClass& k = b->Particle();
            if (k.Position.x > FieldEnd) k.Position.x -= FieldEnd + 200;
        }
    }
    void StepParticles()
    {
        for (FXParticleClass* p : Particles_) {
            p->Step(FrameMs);
            TD3DXVector3 at;
            p->GetPosition(at);
            if (at.x > FieldEnd) p->SetPosition({at.x - FieldEnd - 200, at.y, at.z});
        }
    }
    void DrawFrame()
    {
        Root_->SmartTransform(nullptr);
        Root_->BeginScene();
        Root_->RenderFrame();
        Root_->EndScene();
        Root_->Present();
        Root_->CleanUp();
        // Freed objects (the records of earlier hits) go, as the game loop lets them.
        EODestroyManager().Process();
        glbase::FinishCurrentContext();
    }
    // Bullets that have hit a ship at least once.
    int HitBullets() const
    {
        int n = 0;
        for (FXBulletClass* b : Bullets_) n += b->GetCollisionRecord() != nullptr;
        return n;
    }
    size_t Ships() const { return Ships_.size(); }

private:
    // Row r of the bullets starts at x = -200 - 30 k, at the height of a
    // layer of ships; every other row crosses their spheres (centred 30 to
    // the side, radius 35), the others pass between them.
    static TD3DXVector3 Start(int i)
    {
        const int row = i % Rows, k = i / Rows;
        return {-200.0f - 30.0f * float(k), 40.0f + float(row % 8) * Spacing / 2, float(row / 8) * Spacing};
    }
    void MakeShips()
    {
        Config_ = new PhConfigObjClass();
        Config_->Data = phystest::DefaultParams();
        Box_ = new TRenderObject();
        Box_->BoxMin = {-40, -40, -40};
        Box_->BoxMax = {40, 40, 40};
        auto* holder = TBaseRenderUnit::Class().Init(nullptr);
        auto* templ = static_cast<BSpheresContainerClass*>(BSpheresContainerClass::Class().Init(holder));
        holder->SetBSphereOps(templ);
        for (float x : {-30.0f, 30.0f})
            for (float y : {-30.0f, 30.0f}) templ->AddSphere({x, y, 0}, 35, false);
        for (int i = 0; i < 64; ++i) {
            auto* ship = static_cast<ShipClass*>(ShipClass::Class().Init(Root_));
            Root_->AddChild(ship);
            ship->SetLayer(OffLayer);
            ship->AddRO(Box_);
            ship->SetBSphereOps(templ->CreateCopy(templ->GetClass(), ship));
            TD3DXMatrix m = IdentityMatrix;
            m._41 = float(i % 4) * Spacing;
            m._42 = float((i / 4) % 4) * Spacing;
            m._43 = float(i / 16) * Spacing;
            ship->SetBaseMatrix(m);
            auto* f = new BaseAIUnitClass();
            f->Init(ship, Config_);
            f->SetVelocityVector({0, 1, 0});
            Ships_.push_back(ship);
        }
        if (holder->DiscardBRU()) holder->Free();
        // Twice: a container takes its radius from its ship's box, which
        // the ship refreshes after its children's transform.
        Root_->SmartTransform(nullptr);
        Root_->SmartTransform(nullptr);
    }
    // Each row's gun fires at its target far down the field; the bullets of
    // a row are then spread back along it.
    void Fire()
    {
        const std::string hex = LuaEvalStr(FxEntryExpr("shot") + ".hex");
        auto* templ = FindObjectByHandleAs<TBaseRenderUnit>(static_cast<uint32_t>(std::stoi(hex)));
        std::vector<TBaseRenderUnit*> guns, targets;
        for (int r = 0; r < Rows; ++r) {
            const TD3DXVector3 at = Start(r);
            TBaseRenderUnit* gun = TBaseRenderUnit::Class().Init(Root_);
            Root_->AddChild(gun);
            gun->SetWorldPosition(at);
            TBaseRenderUnit* target = TBaseRenderUnit::Class().Init(Root_);
            Root_->AddChild(target);
            target->SetWorldPosition({100000, at.y, at.z});
            guns.push_back(gun);
            targets.push_back(target);
        }
        for (int i = 0; i < Count; ++i) {
            auto* config = new FXConfigBulletClass("bench");
            IFXConfigBase* base = nullptr;
            config->SetData(guns[size_t(i % Rows)], "", base, targets[size_t(i % Rows)]);
            auto* b = static_cast<FXBulletClass*>(templ->SpawnEffect2(config));
            b->Particle().Position = Start(i);
            Bullets_.push_back(b);
        }
    }

    std::string Dir_;
    TEnvironment Environment_;
    TEngineClass* Root_ = nullptr;
    BRUManClass* Man_ = nullptr;
    CameraClass* Camera_ = nullptr;
    PhConfigObjClass* Config_ = nullptr;
    TRenderObject* Box_ = nullptr;
    std::vector<ShipClass*> Ships_;
    std::vector<FXBulletClass*> Bullets_;
    std::vector<FXParticleClass*> Particles_;
};

TBulletWorld* World()
{
    static TBulletWorld* world = [] {
        auto* w = new TBulletWorld();
        return w->Init() ? w : nullptr;
    }();
    return world;
}

void BM_BulletsFrame(benchmark::State& state)
{
    TBulletWorld* w = World();
    if (!w) {
        state.SkipWithError("no OpenGL context (run with SDL_VIDEODRIVER=offscreen)");
        return;
    }
    w->Show(true);
    w->DrawFrame();  // the renderers are made in the first frame
    for (auto _ : state) {
        w->StepBullets();
        w->DrawFrame();
    }
    state.SetItemsProcessed(state.iterations() * Count);
    state.counters["hit bullets"] = double(w->HitBullets());
    state.counters["ships"] = double(w->Ships());
}
BENCHMARK(BM_BulletsFrame)->Unit(benchmark::kMillisecond);

// The steps alone (with the hit questions), to tell them from the drawing.
void BM_BulletsStepOnly(benchmark::State& state)
{
    TBulletWorld* w = World();
    if (!w) {
        state.SkipWithError("no OpenGL context (run with SDL_VIDEODRIVER=offscreen)");
        return;
    }
    for (auto _ : state) {
        w->StepBullets();
        // As a frame lets them go.
        EODestroyManager().Process();
    }
    state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_BulletsStepOnly)->Unit(benchmark::kMillisecond);

void BM_ParticlesFrame(benchmark::State& state)
{
    TBulletWorld* w = World();
    if (!w) {
        state.SkipWithError("no OpenGL context (run with SDL_VIDEODRIVER=offscreen)");
        return;
    }
    w->Show(false);
    w->DrawFrame();
    for (auto _ : state) {
        w->StepParticles();
        w->DrawFrame();
    }
    state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_ParticlesFrame)->Unit(benchmark::kMillisecond);

}  // namespace
