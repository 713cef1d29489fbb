#include "render/RE_TEngine.h"

#include "platform/gfx_consts.h"
#include "render/RE_Math.h"

TEngineClass* TEngine = nullptr;

void TEngineClass::InitBRU(TBaseRenderUnit* parent)
{
    TBaseRenderUnit::InitBRU(parent);
    SetName("3DEngine");
    _Set(BRU_ROOT);
}

void TEngineClass::CreateDrawObjects()
{
    if (DrawObjectsCreated_) return;
    DrawObjectsCreated_ = true;
}

void TEngineClass::BeginScene()
{
    if (!d3dd || InScene_) return;
    InScene_ = d3dd->BeginScene() >= 0;
}

void TEngineClass::EndScene()
{
    if (!d3dd || !InScene_) return;
    d3dd->EndScene();
    InScene_ = false;
}

void TEngineClass::RenderFrame()
{
    if (!d3dd) return;
    const TD3DColor background = ColorToD3DColor({0.05f, 0.1f, 0.15f, 0.0f});
    d3dd->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, background, 1.0f, 0);
    ++FramesDrawn_;
    // Dead units go only after a frame that was drawn.
    CleanAndRemoveZeroElementsFromChildsBRUList();
    PackChilds();
}

void TEngineClass::Present()
{
    if (d3dd) d3dd->Present();
}
