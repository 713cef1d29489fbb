#pragma once
// The viewport list: the screen rectangles the 3D scene is drawn into, each
// with its camera. Units name their viewport by index (their viewport key).
//
// Only what the render units need so far: records, their cameras and the
// lookup by key. Applying a viewport to the device and the light manager
// join it with the root render unit.
#include <cstdint>
#include <vector>

#include "core/eClasses.h"
#include "render/RE_Math.h"

class TBaseRenderUnit;

inline constexpr TGUID IID_ICameraMatrices = {
    0xA4A84C49, 0xEEFC, 0x4BC1, {0xA8, 0x33, 0xAF, 0x21, 0x38, 0x1C, 0xBF, 0x6F}};

class ICameraMatrices {
public:
    virtual void GetViewMatrix(TD3DXMatrix& out) = 0;
    virtual void GetProjectionMatrix(TD3DXMatrix& out) = 0;
    // The camera's orientation matrix.
    virtual void GetRotationMatrix(TD3DXMatrix& out) = 0;
    virtual void GetInverseViewMatrix(TD3DXMatrix& out) = 0;

protected:
    virtual ~ICameraMatrices() = default;
};

// A viewport's camera as the render engine uses it; the camera class (above
// the render engine) implements it.
class IViewportCamera : public ICameraMatrices {
public:
    // Takes a unit out of the camera's object list (discarded solid units).
    virtual void RemoveObject(TBaseRenderUnit* unit) = 0;
};

struct TViewportRecord {
    TD3DViewport9 Viewport;  // pixels; default (0, 0, 0, 0, 0.0, 1.0)
    IViewportCamera* Camera = nullptr;
};

class TViewportClass {
public:
    // Appends a record and answers its index.
    int32_t AddViewport(const TD3DViewport9* rect, IViewportCamera* camera);
    void SetCamera(int32_t index, IViewportCamera* camera);
    // nullptr for an index without a record.
    IViewportCamera* GetViewportCamera(int32_t index) const;
    TViewportRecord* GetViewportRecord(int32_t index);
    size_t Count() const { return Records_.size(); }

private:
    std::vector<TViewportRecord> Records_;
};

// The root render unit's viewport list; nullptr until the root exists.
extern TViewportClass* RootViewports;
