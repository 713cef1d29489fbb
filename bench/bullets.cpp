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

#include <string>
#include <vector>

#include "bench/GLBenchKit.h"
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

class TBulletWorld {
public:
    bool Init()
    {
        if (!benchkit::HasGLAdapter()) return false;
        const std::string dir = benchkit::DataFolder("bullets");
        benchkit::WriteWhite(dir, "textures/general/checker.bmp");
        benchkit::WriteWhite(dir, "textures/fx/white.bmp");
        benchkit::AskDevice(Size, Size);
        LUA_Init();
        LuaMachine->RunCommand(std::string(benchkit::LuaLength) +
                               "function GetGameTable() return 'shot^' end " + benchkit::LuaSpriteMaterials +
                               "fx = { shot = { id = 'shot', type = 'bullet', velocity = '1000', lifetime = '1000000', "
                               "len = '30', startsize = '4', endsize = '4', texture = 'fx/white' } }");
        FX_InstallRenderOpsMaker();
        RE_InstallSceneUnits();
        SetCoreDeltaTimeSource([] { return FrameMs; });
        RenderEnvironment = &Environment_;
        if (!(Root_ = benchkit::StartRoot())) return false;
        Man_ = new BRUManClass();
        // Looking down the field from before it, as a player would see a fight.
        Camera_ = benchkit::NewCamera({-400, 1.5f * Spacing, 1.5f * Spacing}, {FieldEnd, 1.5f * Spacing, 1.5f * Spacing});
        Camera_->UpdateDerived();
        benchkit::ShowThrough(Root_, Camera_);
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
        benchkit::RenderAndPresent(Root_);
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

    benchkit::TDarkEnvironment Environment_;
    TEngineClass* Root_ = nullptr;
    BRUManClass* Man_ = nullptr;
    CameraClass* Camera_ = nullptr;
    PhConfigObjClass* Config_ = nullptr;
    TRenderObject* Box_ = nullptr;
    std::vector<ShipClass*> Ships_;
    std::vector<FXBulletClass*> Bullets_;
    std::vector<FXParticleClass*> Particles_;
};

void BM_BulletsFrame(benchmark::State& state)
{
    TBulletWorld* w = benchkit::WorldOrSkip<TBulletWorld>(state);
    if (!w) return;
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
    TBulletWorld* w = benchkit::WorldOrSkip<TBulletWorld>(state);
    if (!w) return;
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
    TBulletWorld* w = benchkit::WorldOrSkip<TBulletWorld>(state);
    if (!w) return;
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
