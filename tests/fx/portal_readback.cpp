// A portal drawn by the OpenGL device and read back: while it draws, what
// lies behind its gate plane is cut away and what lies before it stays;
// after its RenderAfter the same quad behind the gate is drawn again. A
// ship it carries is cut in the solid pass until it is handed back; a unit
// it does not carry is never cut.
#include <gtest/gtest.h>

#include <vector>

#include "fx/FX_Portal.h"
#include "fx/ReadbackKit.h"
#include "platform/gfx.h"
#include "render/BRUTestKit.h"

extern "C" const char* __asan_default_options()
{
    // Mesa's drivers keep allocations past exit.
    return "detect_leaks=0";
}

namespace {

struct TVertex {
    float x, y, z;
    uint32_t diffuse;
};

// Where on the screen a quad lies: the middle rows, the top or the bottom half.
enum TBand { Middle, Top, Bottom };

void DrawQuad(float x, bool left, TBand band = Middle);

struct TQuad {
    float Depth = 140;
    bool Left = true;
    TBand Band = Middle;
};

// A unit that draws red quads (DrawQuad) as it renders.
class TQuadUnit : public TBaseRenderUnit {
    YORV_BRU_CLASS(TQuadUnit)
public:
    void RenderSelf() override
    {
        for (const TQuad& q : Quads) DrawQuad(q.Depth, q.Left, q.Band);
    }
    std::vector<TQuad> Quads{TQuad{}};
};

class PortalReadback : public readbackkit::TFxReadback {
protected:
    void SetUp() override
    {
        TFxReadback::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Portal = static_cast<FXPortalClass*>(FXPortalClass::Class().Init(Root));
        Root->AddChild(Portal);
        // The gate 100 ahead, facing the eye: its second axis runs along +X,
        // so the kept side is the eye's (x below 100).
        FXDescrStruct d;
        d.PortalMatrix = IdentityMatrix;
        d.PortalMatrix._11 = 0;
        d.PortalMatrix._12 = -1;
        d.PortalMatrix._21 = 1;
        d.PortalMatrix._22 = 0;
        d.PortalPosition = {100, 0, 0};
        Portal->SetFromDescStruct(&d);
        Portal->SmartTransform(&IdentityMatrix);
    }
    static void Quad(float x, bool left) { DrawQuad(x, left); }
    FXPortalClass* Portal = nullptr;
};

// A red quad at depth x over the screen's left (y < 0) or right half, in
// the band's rows (z up).
void DrawQuad(float x, bool left, TBand band)
{
    const float y0 = left ? -0.9f * x : 0.05f * x, y1 = left ? -0.05f * x : 0.9f * x;
    const float z0 = band == Top ? 0.05f * x : band == Bottom ? -0.9f * x : -0.5f * x;
    const float z1 = band == Top ? 0.9f * x : band == Bottom ? -0.05f * x : 0.5f * x;
    const uint32_t c = 0xFFFF0000;
    const TVertex v[4] = {{x, y0, z1, c}, {x, y1, z1, c}, {x, y0, z0, c}, {x, y1, z0, c}};
    d3dd->SetTransform(gfx::D3DTS_WORLD, &IdentityMatrix._11);
    d3dd->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    d3dd->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    d3dd->SetTexture(0, nullptr);
    d3dd->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_SELECTARG1);
    d3dd->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_DIFFUSE);
    d3dd->SetFVF(gfx::D3DFVF_XYZ | gfx::D3DFVF_DIFFUSE);
    d3dd->DrawPrimitiveUP(gfx::D3DPT_TRIANGLESTRIP, 2, v, sizeof(TVertex));
}

TEST_F(PortalReadback, CutsWhatLiesBehindTheGateWhileItDraws)
{
    const std::vector<uint32_t> img = Draw([this] {
        Portal->RenderSelf();
        Quad(140, true);  // behind the gate
        Quad(60, false);  // before it
        Portal->RenderAfter();
    });
    const int left = W / 4, right = 3 * W / 4, mid = H / 2;
    EXPECT_EQ(R(img, left, mid), 0) << "behind the gate: cut";
    EXPECT_EQ(R(img, right, mid), 255) << "before the gate: drawn";
}

TEST_F(PortalReadback, DrawsItAgainAfterRenderAfter)
{
    const std::vector<uint32_t> img = Draw([this] {
        Portal->RenderSelf();
        Portal->RenderAfter();
        Quad(140, true);
    });
    EXPECT_EQ(R(img, W / 4, H / 2), 255);
}

TEST_F(PortalReadback, WithoutItsClipFlagNothingIsCut)
{
    Portal->ClearStateFlags(PORTAL_CLIPPLANE);
    const std::vector<uint32_t> img = Draw([this] {
        Portal->RenderSelf();
        Quad(140, true);
        Portal->RenderAfter();
    });
    EXPECT_EQ(R(img, W / 4, H / 2), 255);
}

}  // namespace

namespace {

// In a frame of the whole tree: the portal's part behind the gate (blended,
// as its parts are) is cut, a unit drawn after the portal (its RenderAfter
// run) is not.
TEST_F(PortalReadback, InAFrameItsPartsAreCut)
{
    Frame();  // the root sees its environment
    auto* part = brutest::Make<TQuadUnit>(Portal, "part");
    part->_Set(BRU_BLENDED);
    auto* after = brutest::Make<TQuadUnit>(Root, "after");
    after->_Set(BRU_BLENDED);
    after->Quads = {{140, false, Middle}};
    part->SetVisible(true);
    after->SetVisible(true);
    const std::vector<uint32_t> img = Frame();
    EXPECT_EQ(R(img, W / 4, H / 2), 0) << "the portal's part behind the gate";
    EXPECT_EQ(R(img, 3 * W / 4, H / 2), 255) << "after the portal";
}

}  // namespace

namespace {

// A ship handed to the portal is drawn in the solid pass: there too the gate
// cuts what of it lies behind, until the portal closes and hands it back to
// its pending parent; a solid unit beside it is never cut.
TEST_F(PortalReadback, ACarriedShipIsCutUntilHandedBack)
{
    Frame();  // the root sees its environment
    auto* ship = brutest::Make<TQuadUnit>(Root, "ship");
    ship->_Set(BRU_SOLID | BRU_SHIP);
    ship->Quads = {{140, true, Top}, {60, false, Top}};
    auto* other = brutest::Make<TQuadUnit>(Root, "other");
    other->_Set(BRU_SOLID);
    other->Quads = {{140, true, Bottom}};
    Portal->AdoptChild(ship, Root);
    ASSERT_EQ(ship->GetParent(), Portal);
    const int left = W / 4, right = 3 * W / 4, top = H / 4, bottom = 3 * H / 4;

    std::vector<uint32_t> img = Frame();
    EXPECT_EQ(R(img, left, top), 0) << "carried, behind the gate: cut";
    EXPECT_EQ(R(img, right, top), 255) << "carried, before the gate: drawn";
    EXPECT_EQ(R(img, left, bottom), 255) << "not carried, behind the gate: drawn";

    // Duration 0: one step opens, closes and releases the portal.
    Portal->SetStateFlags(PORTAL_CLOSEREQUEST);
    Portal->Tick(100);
    ASSERT_TRUE(Portal->_Is(BRU_DEAD));
    ASSERT_EQ(ship->GetParent(), Root) << "back under its pending parent";
    img = Frame();
    EXPECT_EQ(R(img, left, top), 255) << "handed back: drawn whole";
    EXPECT_EQ(R(img, right, top), 255);
    EXPECT_EQ(R(img, left, bottom), 255);
}

}  // namespace
