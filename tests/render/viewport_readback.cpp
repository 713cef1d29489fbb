// A preview viewport drawn over a finished frame on the OpenGL device and
// read back: only pixels inside its rectangle change; a ship preview (flag
// word 2 bit 31) keeps the frame's pixels where its model is not. Runs
// headless on Mesa (SDL_VIDEODRIVER=offscreen); skips without a context.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/gfx_consts.h"
#include "render/RE_MultiroleBRU.h"
#include "render/RE_TEngine.h"
#include "tests/render/DeviceKit.h"
#include "tests/render/RootTestKit.h"

// Mesa's drivers keep allocations past exit, which the leak checker would
// report against this program.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace {

using namespace roottest;

constexpr uint32_t FrameColour = 0xFF0000FF;
constexpr uint32_t ModelColour = 0xFFFF0000;

// The "model": the left half of its viewport in red, through identity
// transforms, unlit, without depth.
class THalfQuad : public TBaseRenderUnit {
    YORV_BRU_CLASS(THalfQuad)
    void RenderSelf() override
    {
        struct TVertex {
            float x, y, z;
            uint32_t colour;
        };
        const TVertex quad[4] = {
            {-1, -1, 0.5f, ModelColour}, {-1, 1, 0.5f, ModelColour}, {0, -1, 0.5f, ModelColour}, {0, 1, 0.5f, ModelColour}};
        d3dd->SetTransform(gfx::D3DTS_WORLD, &IdentityMatrix._11);
        d3dd->SetTransform(gfx::D3DTS_VIEW, &IdentityMatrix._11);
        d3dd->SetTransform(gfx::D3DTS_PROJECTION, &IdentityMatrix._11);
        d3dd->SetRenderState(gfx::D3DRS_LIGHTING, 0);
        d3dd->SetRenderState(gfx::D3DRS_ZENABLE, 0);
        d3dd->SetRenderState(gfx::D3DRS_CULLMODE, 1);
        d3dd->SetTexture(0, nullptr);
        d3dd->SetFVF(gfx::D3DFVF_XYZ | gfx::D3DFVF_DIFFUSE);
        d3dd->DrawPrimitiveUP(gfx::D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TVertex));
    }
};

class ViewportReadback : public devkit::TGLTest {
protected:
    void SetUp() override
    {
        devkit::TGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Scope.emplace();
        Root = Scope->Root;
        Root->CreateDrawObjects();
        Unit = static_cast<MultiroleBRUClass*>(MultiroleBRUClass::Class().Init(Root));
        Root->AddChild(Unit);
        Key = RootViewports->AddViewport(nullptr, &Camera);
        TD3DViewport9 rect{};
        rect.X = 8;
        rect.Y = 8;
        rect.Width = 16;
        rect.Height = 16;
        rect.MaxZ = 1;
        RootViewports->SetViewport(Key, rect);
        MakeUnit<THalfQuad>(Unit, "model", BRU_SOLID);
        Unit->SetViewportRole(Key, 0);
        Root->RenderBefore();  // the frame's listing takes the environment
        d3dd->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, FrameColour, 1.0f, 0);
    }
    void TearDown() override
    {
        Scope.reset();
        devkit::TGLTest::TearDown();
    }
    // Counts pixels that differ from want(x, y), reporting the first few.
    template <class F>
    int Wrong(F&& want)
    {
        const std::vector<uint32_t> got = ReadBack();
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint32_t g = got[size_t(y) * W + size_t(x)] | 0xFF000000;
                if (g != want(x, y) && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << g << " want " << want(x, y);
            }
        return wrong;
    }
    static bool Inside(int x, int y) { return x >= 8 && x < 24 && y >= 8 && y < 24; }

    TEnvironmentScope World;
    std::optional<TRootScope> Scope;
    TEngineClass* Root = nullptr;
    MultiroleBRUClass* Unit = nullptr;
    TLookCamera Camera{{10, 0, 0}, {0, 0, 0}};
    int32_t Key = 0;
};

TEST_F(ViewportReadback, OnlyTheRectangleChanges)
{
    Unit->RenderViewport();
    EXPECT_EQ(Wrong([](int x, int y) {
                  if (!Inside(x, y)) return FrameColour;
                  return x < 16 ? ModelColour : 0xFF000000u;  // the rest of the viewport cleared
              }),
              0);
}

TEST_F(ViewportReadback, ShipPreviewKeepsTheFramesPixels)
{
    Unit->_Set2(BRU2_SHIPPREVIEW);
    Unit->RenderViewport();
    EXPECT_EQ(Wrong([](int x, int y) { return Inside(x, y) && x < 16 ? ModelColour : FrameColour; }), 0);
}

}  // namespace
