// A portal drawn by the OpenGL device and read back: while it draws, what
// lies behind its gate plane is cut away and what lies before it stays;
// after its RenderAfter the same quad behind the gate is drawn again.
#include <gtest/gtest.h>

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

void DrawQuad(float x, bool left);

// A unit of the solid pass that draws one red quad (DrawQuad) as it renders.
class TQuadUnit : public TBaseRenderUnit {
    YORV_BRU_CLASS(TQuadUnit)
public:
    void RenderSelf() override { DrawQuad(Depth, Left); }
    float Depth = 140;
    bool Left = true;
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

// A red quad at depth x over the screen's left (y < 0) or right half.
void DrawQuad(float x, bool left)
{
    const float y0 = left ? -0.9f * x : 0.05f * x, y1 = left ? -0.05f * x : 0.9f * x, z = 0.5f * x;
    const uint32_t c = 0xFFFF0000;
    const TVertex v[4] = {{x, y0, z, c}, {x, y1, z, c}, {x, y0, -z, c}, {x, y1, -z, c}};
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
    after->Left = false;
    part->SetVisible(true);
    after->SetVisible(true);
    const std::vector<uint32_t> img = Frame();
    EXPECT_EQ(R(img, W / 4, H / 2), 0) << "the portal's part behind the gate";
    EXPECT_EQ(R(img, 3 * W / 4, H / 2), 255) << "after the portal";
}

}  // namespace
