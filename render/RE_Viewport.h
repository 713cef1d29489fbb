#pragma once
// The viewport list: the screen rectangles the 3D scene is drawn into, each
// with its camera. Units name their viewport by index (their viewport key).
//
// - TViewportClass: the records, applying one to the device (rectangle and
//   its camera's transforms), clearing it, the current camera;
// - TLightManager: the eight device lights units fill before they are drawn
//   and empty afterwards, each slot tagged by who put it there.
#include <cstdint>
#include <vector>

#include "core/eClasses.h"
#include "platform/gfx.h"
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
// the render engine) implements it. The defaults are those of a camera at
// the origin that never moves.
class IViewportCamera : public ICameraMatrices {
public:
    // Takes a unit out of the camera's object list (discarded solid units).
    virtual void RemoveObject(TBaseRenderUnit* unit) = 0;
    // Builds view and projection and sets them on the device. eye and target
    // (both or neither) override the camera's own pose; fromOrigin looks from
    // the origin along the camera's direction (sky, stars, planets).
    virtual void SetTransforms(bool fromOrigin, const TD3DXVector3* eye, const TD3DXVector3* target, float zNear,
                               float zFar)
    {
    }
    // The viewport size in pixels, for the aspect ratio.
    virtual void SetScreenSize(float width, float height) {}
    // Vertical field of view, degrees.
    virtual float GetFOV() { return 75.0f; }
    // The eye.
    virtual void GetPosition(TD3DXVector3& out) { out = {}; }
    // The unit view direction.
    virtual void GetDirection(TD3DXVector3& out) { out = {1, 0, 0}; }
    virtual void GetUpVector(TD3DXVector3& out) { out = {0, 0, 1}; }
    // The point looked at: eye + direction unless the camera keeps its own.
    virtual void GetTarget(TD3DXVector3& out);
    // The camera's frame: rows direction, side and up (built against the
    // world's up (0, 0, 1)), translation the eye.
    virtual void GetEyeMatrix(TD3DXMatrix& out);
    // The view pyramid of the current pose; cameras that keep their own
    // answer it, others build it from eye, direction, field of view and up.
    virtual void GetFrustum(FrustumClass& out);
    // Mode bits (the camera class's CAM_* flags), for the preview builders
    // that only see the viewport's camera.
    virtual void ClearModeBits(uint64_t mask) {}
    virtual uint64_t GetModeBits() { return 0; }
    // Eye and the point looked at.
    virtual void PlaceAt(const TD3DXVector3& eye, const TD3DXVector3& target) {}
};

// The camera of the game camera; the game camera sets it when it makes its
// camera (nullptr until then).
extern IViewportCamera* RE_GameCamera;

// The near plane of a viewport's projection unless its record says otherwise.
inline constexpr float VIEWPORT_NEAR = 3.0f;

struct TViewportRecord {
    TD3DViewport9 Viewport;  // pixels; default (0, 0, 0, 0, 0.0, 1.0)
    IViewportCamera* Camera = nullptr;
    // A preview's camera sits close to a small model: the scene's near
    // plane would cut its front away.
    float NearPlane = VIEWPORT_NEAR;
};

// Lights by slot; slot i is device light i.
class TLightManager {
public:
    static constexpr int32_t SlotCount = 8;

    struct TSlot {
        uint16_t Tag = 0;  // 0: free
        gfx::TLight Light;
        int32_t Extra = 0;
    };

    // The first free slot from the first slot on, or -1.
    int32_t FindFreeSlot() const;
    void ClearSlot(int32_t index);
    // The slot's light record (the caller may change it before the next
    // SetupLights, e.g. its specular colour), or nullptr when every slot is taken.
    gfx::TLight* AddPointLight(uint16_t tag, const TD3DXVector3& position, const TD3DXColor& diffuse,
                               float attenuation0, float attenuation1);
    gfx::TLight* AddDirectionalLight(uint16_t tag, const TD3DXVector3& direction, const TD3DXColor& diffuse);
    void RemoveLight(int32_t index);
    // Every used slot whose tag shares a bit with mask.
    void RemoveLightsByTag(uint16_t mask);

    int32_t GetLightsInUse() const { return InUse_; }
    const TSlot& GetSlot(int32_t index) const { return Slots_[static_cast<size_t>(index)]; }

private:
    gfx::TLight* Add(uint16_t tag, const gfx::TLight& light);

    int32_t Usable_ = SlotCount;
    int32_t InUse_ = 0;
    int32_t First_ = 0;
    TSlot Slots_[SlotCount];
};

class TViewportClass {
public:
    // Empty list, no viewport applied yet; the current camera is the game camera.
    TViewportClass();
    TViewportClass(const TViewportClass&) = delete;
    TViewportClass& operator=(const TViewportClass&) = delete;

    // Appends a record (rect nullptr: the default rectangle) and answers its index.
    int32_t AddViewport(const TD3DViewport9* rect, IViewportCamera* camera);
    // The record's rectangle to the device, its camera's transforms (the
    // record's near plane, far 150000) and aspect ratio; that camera becomes
    // the current one.
    void Apply(int32_t index);
    // Clears the device target (ARGB) / depth buffer within the current viewport.
    void ClearTarget(TD3DColor colour);
    void ClearZBuffer(float z);
    TLightManager& GetLightManager() { return Lights_; }
    void SetViewport(int32_t index, const TD3DViewport9& rect);
    // Rectangle in interface units of the 1024 x 768 screen, scaled to pixels.
    void SetViewportRect(int32_t index, float left, float top, float width, float height);
    void SetCamera(int32_t index, IViewportCamera* camera);
    void SetNearPlane(int32_t index, float zNear);
    IViewportCamera* GetCamera() const { return Current_; }
    // nullptr for an index without a record.
    IViewportCamera* GetViewportCamera(int32_t index) const;
    bool GetViewportRect(int32_t index, TD3DViewport9& out) const;
    TViewportRecord* GetViewportRecord(int32_t index);
    int32_t GetCurrentIndex() const { return CurrentIndex_; }
    size_t Count() const { return Records_.size(); }

private:
    std::vector<TViewportRecord> Records_;
    int32_t CurrentIndex_ = -1;
    TLightManager Lights_;
    IViewportCamera* Current_ = nullptr;
};

// The root render unit's viewport list; nullptr until the root exists.
extern TViewportClass* RootViewports;
