// The shared frame of the preview read-backs: a root whose whole-screen
// viewport looks from +x at the origin, a preview list, and the draw the
// interface does (a finished frame, then the viewport over it).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "interface/IE_ViewPortList.h"
#include "render/RE_MultiroleBRU.h"
#include "tests/render/DeviceKit.h"
#include "tests/render/RootTestKit.h"

namespace previewkit {

constexpr uint32_t FrameColour = 0xFF204060;

template <int Width, int Height>
class TPreviewReadback : public devkit::TGLTestOfSize<Width, Height> {
protected:
    using Base = devkit::TGLTestOfSize<Width, Height>;
    // The root and the list; call once the test's data and Lua stand.
    void MakeRootAndList()
    {
        Scope.emplace();
        Scope->Root->CreateDrawObjects();
        RootViewports = Scope->Root->GetViewports();
        TD3DViewport9 whole{0, 0, uint32_t(Width), uint32_t(Height), 0, 1};
        RootViewports->SetViewport(0, whole);
        RootViewports->SetCamera(0, &Camera);
        List.emplace();
    }
    void DropRootAndList()
    {
        List.reset();
        Scope.reset();
    }
    std::vector<uint32_t> Draw(int32_t index, const TViewPortRect& rect)
    {
        d3dd->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, FrameColour, 1.0f, 0);
        Scope->Root->RenderBefore();
        List->SetViewPortRect(index, rect);
        return Base::ReadBack();
    }

    std::optional<roottest::TRootScope> Scope;
    roottest::TLookCamera Camera{{10, 0, 0}, {0, 0, 0}};
    std::optional<TViewPortList> List;
};

}  // namespace previewkit
