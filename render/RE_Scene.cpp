#include "render/RE_Scene.h"

#include "core/Errors.h"
#include "render/RE_Counters.h"

RenderPauseClass* RenderPause = new RenderPauseClass();
bool (*DesktopPauseFlag)() = nullptr;

bool RenderPauseClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IRenderPause) {
        *out = static_cast<IRenderPause*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

bool RenderPauseClass::IsPaused()
{
    return DesktopPauseFlag && DesktopPauseFlag();
}

void SceneClass::InitBRU(TBaseRenderUnit* parent)
{
    TBaseRenderUnit::InitBRU(parent);
    _Set(BRU_ROOT);
    IUpdaterTicks->Add(this);
    LastTransformFrame_ = -1;
}

void SceneClass::SmartTransform(const TD3DXMatrix* parentWorld)
{
    // Most walks come in the frame of the last: its line stays clean.
    if (const auto frame = static_cast<int64_t>(CurrentRenderFrame()); LastTransformFrame_ != frame)
        LastTransformFrame_ = frame;
    TBaseRenderUnit::SmartTransform(parentWorld);
}

bool SceneClass::DiscardBRU()
{
    // Out of the updater at once: a torn-down scene waits for the clean-up
    // of the frame's end, and its ticks would walk what is left of it.
    IUpdaterTicks->Remove(this);
    return TBaseRenderUnit::DiscardBRU();
}

TBaseRenderUnit* SceneClass::CreateCopy(const TBRUClass&, TBaseRenderUnit*)
{
    ReportError("SceneClass.CreateCopy: not supported", "mhl");
    return nullptr;
}

void SceneClass::_Tick(float dt)
{
    if (RenderPause->IsPaused()) return;
    // Never transformed: -1 + 1 would match frame 0 and tick a scene whose
    // window was never drawn.
    if (LastTransformFrame_ < 0) return;
    if (CurrentRenderFrame() == static_cast<uint64_t>(LastTransformFrame_) + 1) MakeTicks(dt);
}
