// Engine jets drawn by the OpenGL device and read back: a ribbon left by a
// moving ship is lit, bright at its head and dark at its tail; its width on
// screen is the same across and up; a particle jet leaves evenly spaced
// sprites. Runs headless on Mesa (SDL_VIDEODRIVER=offscreen); skips without
// a context.
#include <gtest/gtest.h>

#include "fx/FX_Jets.h"
#include "fx/FX_Particles.h"
#include "fx/ReadbackKit.h"

// Mesa's drivers keep allocations past exit, which the leak checker would
// report against this program.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace {

class TFlight : public TEngineObject, public IBRUFlightUnit {
public:
    void ForgetOwnerUnit() override {}
    void CopyMatrixToOwnerUnit() override {}
    bool GetVelocity(TD3DXVector3& out) override
    {
        out = {1e6f, 0, 0};
        return true;
    }
    void GetUnitAxes(TD3DXVector3*, TD3DXVector3*, TD3DXVector3*) override {}
};

// At the origin looking along +X, Z up: world y runs across the screen
// (to the right), z up it.
class JetReadback : public readbackkit::TFxReadback {
protected:
    JetReadback() : TFxReadback(75.0f) {}
    void SetUp() override
    {
        Settings.Values["nozzlesEnable"] = "1";
        TFxReadback::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Ribbons live 1 s; the particle jet lays a sprite every 10 units.
        Load(R"lua(fx = {
          rj = { id = "rj", type = "nozzlejet", lifetime = 1, color = "FFFFFFFF", thickness = 30, texture = "fx/white" },
          pp = { id = "pp", type = "particle", texture = "fx/white", StartSize = 2, EndSize = 2 },
          pj = { id = "pj", type = "nozzlejet", lifetime = 1, color = "FFFFFFFF", thickness = 20, particles = { "pp" } } })lua",
             {"pp", "rj", "pj"});
        Ship->SetBPU(new TFlight());
    }
    FXJetClass* Spawn(const std::string& key)
    {
        TBaseRenderUnit* templ = Template(key);
        FXDescrStruct desc;
        desc.JetBRU = Ship;
        auto* jet = dynamic_cast<FXJetClass*>(Root->SpawnEffect(templ, &desc));
        jet->_Set(BRU_NOZZLEON);
        jet->SetVisible(true);
        return jet;
    }
    // The ship flies from a to b in steps ticks of 100 ms, laying its trail.
    void Fly(FXJetClass* jet, const TD3DXVector3& a, const TD3DXVector3& b, int steps)
    {
        for (int i = 0; i <= steps; ++i) {
            const float t = float(i) / float(steps);
            Ship->SetWorldPosition({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t});
            jet->Tick(100);
        }
    }
    // The ribbon alone, drawn with the camera's transforms.
    std::vector<uint32_t> DrawJet(FXJetClass* jet)
    {
        return Draw([jet] { jet->RenderSelf(); });
    }
    static int Grey(const std::vector<uint32_t>& img, int x, int y) { return int(img[size_t(y) * W + x] & 0xFF); }
    // Lit pixels of row y (or of column x).
    static int LitInRow(const std::vector<uint32_t>& img, int y)
    {
        int n = 0;
        for (int x = 0; x < W; ++x) n += Grey(img, x, y) > 40;
        return n;
    }
    static int LitInColumn(const std::vector<uint32_t>& img, int x)
    {
        int n = 0;
        for (int y = 0; y < H; ++y) n += Grey(img, x, y) > 40;
        return n;
    }
};

TEST_F(JetReadback, AMovingShipLeavesARibbonBrightAtItsHeadAndDarkAtItsTail)
{
    Frame();  // the root sees its environment
    FXJetClass* jet = Spawn("rj");
    // Right to left across the view, 9 steps of 0.1 s: the tail is 0.9 s old.
    Fly(jet, {300, 150, 0}, {300, -150, 0}, 9);
    const std::vector<uint32_t> img = DrawJet(jet);
    const int row = H / 2;
    ASSERT_GT(LitInRow(img, row), W / 2) << "the ribbon crosses the view";
    int left = -1, right = -1;
    for (int x = 0; x < W; ++x)
        if (Grey(img, x, row) > 10) {
            if (left < 0) left = x;
            right = x;
        }
    ASSERT_GT(right - left, W / 2);
    // World y runs to the right: the head (y = -30) is at the left.
    const int head = Grey(img, left + 1, row), tail = Grey(img, right - 1, row);
    EXPECT_GT(head, 150) << "the head is lit";
    EXPECT_LT(tail, 80) << "the tail has faded";
    EXPECT_GT(head, tail + 100);
    // Brightness falls from head to tail.
    EXPECT_GT(Grey(img, (left + right) / 2, row), tail);
    EXPECT_LT(Grey(img, (left + right) / 2, row), head);
    EXPECT_EQ(img[0] & 0xFFFFFF, 0u) << "a corner keeps the clear colour";
}

TEST_F(JetReadback, ARibbonAcrossIsAsWideAsOneUp)
{
    Frame();
    FXJetClass* across = Spawn("rj");
    Fly(across, {300, 150, 0}, {300, -150, 0}, 9);
    const int wideAcross = LitInColumn(DrawJet(across), W / 2);
    FXJetClass* up = Spawn("rj");
    Fly(up, {300, 0, -150}, {300, 0, 150}, 9);
    const int wideUp = LitInRow(DrawJet(up), H / 2);
    EXPECT_GT(wideAcross, 2);
    EXPECT_NEAR(wideAcross, wideUp, 1) << "across " << wideAcross << ", up " << wideUp;
}

TEST_F(JetReadback, AParticleJetLeavesEvenlySpacedSprites)
{
    Frame();
    Ship->SetWorldPosition({60, 45, 0});
    FXJetClass* jet = Spawn("pj");
    // 90 units in one tick with a segment of 10: nine sprites, 10 apart.
    Ship->SetWorldPosition({60, -45, 0});
    jet->Tick(10);
    ASSERT_EQ(jet->ChildsBRU.size(), 9u);
    // Each sprite is a segment long, so the stream is seamless; smaller
    // ones show where they sit.
    for (TBaseRenderUnit* c : jet->ChildsBRU) {
        EXPECT_FLOAT_EQ(static_cast<FXParticleClass*>(c)->GetSize(), 10);
        static_cast<FXParticleClass*>(c)->SetSize(2);
    }
    const std::vector<uint32_t> img = Frame();
    const int row = H / 2;
    std::vector<float> centres;
    for (int x = 0; x < W;) {
        if (Grey(img, x, row) <= 60) {
            ++x;
            continue;
        }
        const int from = x;
        while (x < W && Grey(img, x, row) > 60) ++x;
        centres.push_back(0.5f * float(from + x - 1));
    }
    ASSERT_GE(centres.size(), 5u) << "separate sprites";
    // Sprites at equal world steps on a line at one depth: equal screen steps.
    const float step = centres[1] - centres[0];
    EXPECT_GT(step, 3);
    for (size_t i = 1; i + 1 < centres.size(); ++i) EXPECT_NEAR(centres[i + 1] - centres[i], step, 1.01f) << i;
}

}  // namespace
