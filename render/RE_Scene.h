#pragma once
// Scene roots and the render pause.
//
// - SceneClass: a render unit that roots a separate little world (a preview
//   window's ship). The global updater ticks it, and only in a frame that
//   follows one in which it was transformed (while its window is drawn);
//   it goes with its preview root;
// - RenderPauseClass: answers whether the game is paused, for units that
//   stop moving during a pause.
#include <cstdint>

#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Updater.h"

inline constexpr TGUID IID_IRenderPause = {0xF544F4CB, 0xD63D, 0x4139, {0xB0, 0xB4, 0x3C, 0x97, 0x65, 0x95, 0x8B, 0x14}};

class IRenderPause {
public:
    virtual bool IsPaused() = 0;

protected:
    virtual ~IRenderPause() = default;
};

class RenderPauseClass : public TEngineObject, public IRenderPause {
public:
    const char* ClassName() const override { return "RenderPauseClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    // The desktop's pause flag; false while there is no desktop.
    bool IsPaused() override;

protected:
    ~RenderPauseClass() override = default;
};

// Made at module initialisation.
extern RenderPauseClass* RenderPause;
// The desktop's pause flag; the interface sets it when the desktop exists.
extern bool (*DesktopPauseFlag)();

class SceneClass : public TBaseRenderUnit, public IUpdatableInterface {
    YORV_BRU_CLASS(SceneClass)

    // A root of its own tree, registered with the global updater.
    void InitBRU(TBaseRenderUnit* parent) override;
    // Remembers the render frame, then transforms the tree.
    void SmartTransform(const TD3DXMatrix* parentWorld) override;
    // Scenes are not copied (a fatal report).
    TBaseRenderUnit* CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent) override;
    // Torn down and released with its preview root like any unit: dropped
    // untouched, nothing would ever reach the scene and its ship again, and
    // they would live for the rest of the run.
    bool DiscardBRU() override;

    // Ticks the scene's tree when it was transformed in the previous frame.
    void _Tick(float dt) override;
    void AfterTick() override {}
    TEngineObject* GetClientObject() override { return this; }

    // -1 until the first transform.
    int64_t GetLastTransformFrame() const { return LastTransformFrame_; }

protected:
    ~SceneClass() override = default;

private:
    int64_t LastTransformFrame_ = -1;
};
