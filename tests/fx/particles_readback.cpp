// White additive particles in front of the camera, drawn through the sorter
// and the batch renderers by the OpenGL device and read back: lit while they
// live, fading with their life, the clear colour once they are gone. Runs
// headless on Mesa (SDL_VIDEODRIVER=offscreen); skips without a context.
#include <gtest/gtest.h>

#include "core/LuaMachine.h"
#include "fx/FX_Particles.h"
#include "fx/FX_RenderOps.h"
#include "fx/SpriteKit.h"
#include "render/DeviceKit.h"

// Mesa's drivers keep allocations past exit, which the leak checker would
// report against this program.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace {

class ParticleReadback : public devkit::TGLTestOfSize<64, 48> {
protected:
    void SetUp() override
    {
        devkit::TGLTestOfSize<64, 48>::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Ready_ = true;
        Data.Make();
        Data.Write("textures/fx/white.bmp", texkit::Bmp(2, 2, 0xFFFFFFFFu));
        Lua.Init();
        Lua.SetErrorEcho(false);
        LuaMachine = &Lua;
        Lua.RunCommand("function length(t) if type(t) ~= 'table' then return 0 end local n = 0 "
                       "for _ in pairs(t) do n = n + 1 end return n end");
        Lua.RunCommand(spritekit::SpriteMaterials);
        Root = static_cast<TEngineClass*>(TEngineClass::Class().Init(nullptr));
        TEngine = Root;
        Man = new BRUManClass();
        SavedMaker_ = BRUComponentMakers().RenderOps;
        FX_InstallRenderOpsMaker();
        TD3DViewport9 rect{0, 0, uint32_t(W), uint32_t(H), 0, 1};
        Root->GetViewports()->SetViewport(0, rect);
        Root->GetViewports()->SetCamera(0, &Camera);
        RootViewports = Root->GetViewports();
        d3dd->SetTransform(gfx::D3DTS_VIEW, &Camera.View._11);
        d3dd->SetTransform(gfx::D3DTS_PROJECTION, &Camera.Projection._11);
        d3dd->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    }
    void TearDown() override
    {
        if (Ready_) {
            if (Root->DiscardBRU()) Root->Free();
            TEngine = nullptr;
            EODestroyManager().Process();
            delete Man;
            EODestroyManager().Process();
            BRUComponentMakers().RenderOps = SavedMaker_;
            LuaMachine = nullptr;
            Data.Drop();
        }
        devkit::TGLTestOfSize<64, 48>::TearDown();
    }
    // One frame of the root's render list, cleared to black first.
    std::vector<uint32_t> Frame()
    {
        d3dd->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        d3dd->BeginScene();
        Root->RenderBefore();
        d3dd->EndScene();
        Root->CleanAndRemoveZeroElementsFromChildsBRUList();
        EODestroyManager().Process();
        return ReadBack();
    }
    FXParticleClass* Spawn(const TD3DXVector3& at)
    {
        auto* p = static_cast<FXParticleClass*>(BRUMan->CreateUnit(FXParticleClass::Class(), Root));
        Root->AddChild(p);
        p->SetTexture(TextureManager()->GetTexture("fx/white", 0, false));
        p->SetColors(0xFFFFFFFF);
        p->SetEndColor(0xFFFFFFFF);
        p->SetSize(3);
        p->SetLifeTime(1);
        p->SetPosition(at);
        return p;
    }
    int Grey(const std::vector<uint32_t>& img, int x, int y) const { return int(img[size_t(y) * W + x] & 0xFF); }

    texkit::TDataFolder Data;
    TLuaMachine Lua;
    TEngineClass* Root = nullptr;
    BRUManClass* Man = nullptr;
    roottest::TEnvironmentScope World;
    roottest::TLookCamera Camera{{0, 0, 0}, {100, 0, 0}, 75.0f, float(W) / float(H)};

private:
    bool Ready_ = false;
    IRenderOps* (*SavedMaker_)(TBaseRenderUnit*) = nullptr;
};

TEST_F(ParticleReadback, LitWhileTheyLiveAndGoneAfterTheirLife)
{
    Frame();  // the root sees its environment
    std::vector<FXParticleClass*> ps = {Spawn({20, 0, 0}), Spawn({30, 4, 0})};
    const std::vector<uint32_t> born = Frame();
    EXPECT_GE(Grey(born, W / 2, H / 2), 250) << "the near particle covers the centre";
    int lit = 0;
    for (uint32_t px : born) lit += (px & 0xFF) > 200;
    EXPECT_GT(lit, 20);
    EXPECT_LT(lit, W * H / 2);
    EXPECT_EQ(born[0] & 0xFFFFFF, 0u) << "a corner keeps the clear colour";

    for (FXParticleClass* p : ps)
        for (int i = 0; i < 25; ++i) p->Step(20);
    const std::vector<uint32_t> half = Frame();
    EXPECT_NEAR(Grey(half, W / 2, H / 2), 128, 6) << "half way through its life";

    for (FXParticleClass* p : ps)
        for (int i = 0; i < 30; ++i) p->Step(20);
    const std::vector<uint32_t> gone = Frame();
    int wrong = 0;
    for (uint32_t px : gone) wrong += (px & 0xFFFFFF) != 0;
    EXPECT_EQ(wrong, 0) << "after their life the frame is the clear colour";
}

}  // namespace
