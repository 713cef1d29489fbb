/*
 * Keeps screen rectangles paired with cameras, sends a chosen pair to the Direct3D device, and
 * shares out the device's light slots by tag. Setters change only the stored record, so an edit
 * shows on the device at the next Apply of that index. The clears work on whatever viewport the
 * device holds at that moment. Without a device, Apply and the clears do nothing, while light
 * slots are still booked and released.
 */
#include "render/RE_Viewport.h"

#include "core/CoreServices.h"
#include "core/Errors.h"
#include "platform/rtl.h"
#include "render/RE_D3D.h"

TViewportClass* RootViewports = nullptr;
// Read when a viewport list is constructed and when Apply meets a record without a camera. A list
// built while this is null has no current camera until Apply runs on a record that has one.
IViewportCamera* RE_GameCamera = nullptr;

void IViewportCamera::GetTarget(TD3DXVector3& out)
{
    TD3DXVector3 eye, direction;
    GetPosition(eye);
    GetDirection(direction);
    Vec3Add(eye, direction, out);
}

void IViewportCamera::GetFrustum(FrustumClass& out)
{
    TD3DXVector3 eye, direction, up;
    GetPosition(eye);
    GetDirection(direction);
    GetUpVector(up);
    out.Build(eye, direction, GetFOV(), up);
}

void IViewportCamera::GetEyeMatrix(TD3DXMatrix& out)
{
    // GetUpVector is not consulted, so a camera's roll is not in this matrix. Direction (1, 0, 0)
    // gives side (0, 1, 0) and up (0, 0, 1).
    TD3DXVector3 eye, direction, side, up;
    GetPosition(eye);
    GetDirection(direction);
    // A zero cross product (looking straight up or down) normalises to zero.
    Vec3Cross(TD3DXVector3{0, 0, 1}, direction, side);
    D3DXVec3Normalize(side, side);
    // When side is zero this product is zero too, leaving two zero rows and a matrix that cannot
    // be inverted.
    Vec3Cross(direction, side, up);
    D3DXVec3Normalize(up, up);
    out = {direction.x, direction.y, direction.z, 0, side.x, side.y, side.z, 0,
           up.x,        up.y,        up.z,        0, eye.x,  eye.y,  eye.z,  1};
}

namespace {

constexpr float FarPlane = 150000.0f;

gfx::TColorValue ToColorValue(const TD3DXColor& c)
{
    return {c.r, c.g, c.b, c.a};
}

uint32_t RoundPixels(float v)
{
    const int64_t r = rtl::Round(v);
    // A plain cast would wrap a negative: -3 would become 4294967293.
    return r < 0 ? 0u : static_cast<uint32_t>(r);
}

}  // namespace

// --- Lights ---------------------------------------------------------------------------

int32_t TLightManager::FindFreeSlot() const
{
    for (int32_t i = First_; i < First_ + Usable_; ++i)
        if (Slots_[i].Tag == 0) return i;
    return -1;
}

// Resets the record only: the device light stays as it was and InUse_ is not lowered. A light in
// use is released through RemoveLight instead.
void TLightManager::ClearSlot(int32_t index)
{
    if (index < 0 || index >= SlotCount) return;
    Slots_[index] = TSlot{};
}

// The tag must not be 0, which marks a free slot: such a light would be counted, yet RemoveLight
// would pass it over and the next Add could overwrite it.
gfx::TLight* TLightManager::Add(uint16_t tag, const gfx::TLight& light)
{
    const int32_t slot = FindFreeSlot();
    if (slot < 0) return nullptr;
    ClearSlot(slot);
    Slots_[slot].Tag = tag;
    Slots_[slot].Light = light;
    if (d3dd) {
        d3dd->SetLight(static_cast<uint32_t>(slot), light);
        d3dd->LightEnable(static_cast<uint32_t>(slot), true);
    }
    ++InUse_;
    // Points into the slot array, so it shows another light once the slot is reused. Changes made
    // through it are not sent to the device here.
    return &Slots_[slot].Light;
}

gfx::TLight* TLightManager::AddPointLight(uint16_t tag, const TD3DXVector3& position, const TD3DXColor& diffuse,
                                          float attenuation0, float attenuation1)
{
    gfx::TLight light;
    light.Type = gfx::D3DLIGHT_POINT;
    light.Position = {position.x, position.y, position.z};
    light.Diffuse = ToColorValue(diffuse);
    light.Specular = {0.4f, 0.4f, 0.4f, 0.4f};
    // Far enough that the attenuation terms, not a cut-off distance, decide how the light fades.
    light.Range = 1e9f;
    light.Attenuation0 = attenuation0;
    light.Attenuation1 = attenuation1;
    return Add(tag, light);
}

gfx::TLight* TLightManager::AddDirectionalLight(uint16_t tag, const TD3DXVector3& direction, const TD3DXColor& diffuse)
{
    gfx::TLight light;
    light.Type = gfx::D3DLIGHT_DIRECTIONAL;
    light.Direction = {direction.x, direction.y, direction.z};
    light.Diffuse = ToColorValue(diffuse);
    light.Specular = {0.4f, 0.4f, 0.4f, 0.4f};
    // Direct3D ignores range and attenuation for directional lights.
    light.Range = 9999.0f;
    light.Attenuation1 = 0.05f;
    return Add(tag, light);
}

void TLightManager::RemoveLight(int32_t index)
{
    // A free or foreign slot would otherwise count a light twice out.
    if (index < First_ || index >= First_ + Usable_ || Slots_[index].Tag == 0) return;
    Slots_[index].Tag = 0;
    --InUse_;
    if (d3dd) d3dd->LightEnable(static_cast<uint32_t>(index), false);
}

// With mask 5, tags 1 and 4 are removed and tag 2 stays. Slots never shift, so removing during the
// walk skips none.
void TLightManager::RemoveLightsByTag(uint16_t mask)
{
    for (int32_t i = First_; i < First_ + Usable_; ++i)
        if (Slots_[i].Tag != 0 && (Slots_[i].Tag & mask) != 0) RemoveLight(i);
}

// --- Viewports --------------------------------------------------------------------------

TViewportClass::TViewportClass() : Current_(RE_GameCamera) {}

// Records are never removed, so an index stays valid for the list's lifetime. The camera is
// neither copied nor owned, and may be null.
int32_t TViewportClass::AddViewport(const TD3DViewport9* rect, IViewportCamera* camera)
{
    TViewportRecord rec;
    if (rect) rec.Viewport = *rect;
    rec.Camera = camera;
    Records_.push_back(rec);
    return static_cast<int32_t>(Records_.size() - 1);
}

void TViewportClass::Apply(int32_t index)
{
    if (!d3dd) return;
    TViewportRecord* rec = GetViewportRecord(index);
    if (!rec) return;
    const TD3DViewport9& v = rec->Viewport;
    ReportHResult(d3dd->SetViewport({v.X, v.Y, v.Width, v.Height, v.MinZ, v.MaxZ}), "d3dd.SetViewport", "mhl");
    if (rec->Camera) {
        // The size first: the projection built below is this viewport's.
        rec->Camera->SetScreenSize(static_cast<float>(v.Width), static_cast<float>(v.Height));
        rec->Camera->SetTransforms(false, nullptr, nullptr, rec->NearPlane, FarPlane);
        Current_ = rec->Camera;
    } else {
        // Only the record is filled in; transforms and the current camera wait for the next Apply
        // of this index.
        rec->Camera = RE_GameCamera;
    }
    CurrentIndex_ = index;
}

void TViewportClass::ClearTarget(TD3DColor colour)
{
    if (!d3dd) return;
    // No rectangles means the whole viewport. The depth and stencil values are ignored, as only
    // the target flag is set.
    ReportHResult(d3dd->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, colour, 1.0f, 0),
                  "Failed RE_Clear.d3dd.Clear(target): ", "mhl");
}

void TViewportClass::ClearZBuffer(float z)
{
    if (!d3dd) return;
    ReportHResult(d3dd->Clear(0, nullptr, gfx::D3DCLEAR_ZBUFFER, 0, z, 0), "Failed RE_Clear.d3dd.Clear(zbuffer): ",
                  "mhl");
}

void TViewportClass::SetViewport(int32_t index, const TD3DViewport9& rect)
{
    if (TViewportRecord* rec = GetViewportRecord(index)) rec->Viewport = rect;
}

void TViewportClass::SetViewportRect(int32_t index, float left, float top, float width, float height)
{
    TViewportRecord* rec = GetViewportRecord(index);
    if (!rec) return;
    // With a ScreenScaleX of 1.25, left 512 becomes 640. MinZ and MaxZ keep their values.
    rec->Viewport.X = RoundPixels(left * ScreenScaleX);
    rec->Viewport.Y = RoundPixels(top * ScreenScaleY);
    rec->Viewport.Width = RoundPixels(width * ScreenScaleX);
    rec->Viewport.Height = RoundPixels(height * ScreenScaleY);
}

void TViewportClass::SetCamera(int32_t index, IViewportCamera* camera)
{
    if (TViewportRecord* rec = GetViewportRecord(index)) rec->Camera = camera;
}

void TViewportClass::SetNearPlane(int32_t index, float zNear)
{
    if (TViewportRecord* rec = GetViewportRecord(index)) rec->NearPlane = zNear;
}

IViewportCamera* TViewportClass::GetViewportCamera(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= Records_.size()) return nullptr;
    return Records_[static_cast<size_t>(index)].Camera;
}

bool TViewportClass::GetViewportRect(int32_t index, TD3DViewport9& out) const
{
    if (index < 0 || static_cast<size_t>(index) >= Records_.size()) return false;
    out = Records_[static_cast<size_t>(index)].Viewport;
    return true;
}

// AddViewport may move the records in memory, so the pointer must not be kept across it.
TViewportRecord* TViewportClass::GetViewportRecord(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= Records_.size()) return nullptr;
    return &Records_[static_cast<size_t>(index)];
}
