#pragma once
// The root render unit "3DEngine": the top of the render-unit tree, and what
// the frame asks of the render engine (begin, draw, end, present).
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_D3D.h"

class TEngineClass : public TBaseRenderUnit {
    YORV_BRU_CLASS(TEngineClass)

    // A root unit of kind BRU_ROOT named "3DEngine".
    void InitBRU(TBaseRenderUnit* parent) override;

    // The device holder: RE_InitDevices runs through it.
    D3DRoutineClass D3DRoutine;

    // Makes the draw objects once (the device state for the frame).
    void CreateDrawObjects();
    // Guarded against a missing device.
    void BeginScene();
    void EndScene();
    // Clears to the background colour and depth; clean-up of dead units after
    // a drawn frame.
    void RenderFrame();
    void Present();
    // Frame capture stops (nothing runs yet).
    void StopCapture() {}

    bool DrawObjectsCreated() const { return DrawObjectsCreated_; }
    int64_t FramesDrawn() const { return FramesDrawn_; }

protected:
    ~TEngineClass() override = default;

private:
    bool DrawObjectsCreated_ = false;
    bool InScene_ = false;
    int64_t FramesDrawn_ = 0;
};

// The one root render unit, made at start-up.
extern TEngineClass* TEngine;
