#include "render/RE_Viewport.h"

TViewportClass* RootViewports = nullptr;

int32_t TViewportClass::AddViewport(const TD3DViewport9* rect, IViewportCamera* camera)
{
    TViewportRecord rec;
    if (rect) rec.Viewport = *rect;
    rec.Camera = camera;
    Records_.push_back(rec);
    return static_cast<int32_t>(Records_.size() - 1);
}

void TViewportClass::SetCamera(int32_t index, IViewportCamera* camera)
{
    if (TViewportRecord* rec = GetViewportRecord(index)) rec->Camera = camera;
}

IViewportCamera* TViewportClass::GetViewportCamera(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= Records_.size()) return nullptr;
    return Records_[static_cast<size_t>(index)].Camera;
}

TViewportRecord* TViewportClass::GetViewportRecord(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= Records_.size()) return nullptr;
    return &Records_[static_cast<size_t>(index)];
}
