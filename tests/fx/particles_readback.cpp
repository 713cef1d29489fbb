// White additive particles in front of the camera, drawn through the sorter
// and the batch renderers by the OpenGL device and read back: lit while they
// live, fading with their life, the clear colour once they are gone. Runs
// headless on Mesa (SDL_VIDEODRIVER=offscreen); skips without a context.
#include <gtest/gtest.h>

#include "fx/FX_Particles.h"
#include "fx/ReadbackKit.h"

// Mesa's drivers keep allocations past exit, which the leak checker would
// report against this program.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace {

class ParticleReadback : public readbackkit::TFxReadbackOf<64, 48> {
protected:
    ParticleReadback() : TFxReadbackOf(75.0f) {}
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
