/*
 * Fades a carrier by its distance from the camera. Update asks the carrier for its colour target,
 * size and camera distance, and leaves the colour alone when one of them is missing.
 */
#include "fx/FX_ColorControllers.h"

#include <cmath>

#include "render/RE_BaseRenderUnit.h"
#include "render/RE_FXServices.h"

bool FXColorController::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IClamCopy) {
        *out = static_cast<IClamCopy*>(this);
        return true;
    }
    if (iid == IID_IColorController) {
        *out = static_cast<IColorController*>(this);
        return true;
    }
    return ClamClass::QueryInterface(iid, out);
}

FXCameraDistColorController* FXCameraDistColorController::Create(TBaseRenderUnit* carrier, float factor)
{
    return new FXCameraDistColorController(carrier, factor);
}

void FXCameraDistColorController::CopyTo(TBaseRenderUnit* carrier, IClamCopy*& copy)
{
    copy = static_cast<IClamCopy*>(Create(carrier, Factor_));
}

void FXCameraDistColorController::Update()
{
    TBaseRenderUnit* carrier = GetCarrier();
    if (!carrier) return;
    void* target = nullptr;
    void* size = nullptr;
    void* distance = nullptr;
    if (!carrier->QueryInterface(IID_IFXColorTarget, &target) || !target) return;
    if (!carrier->QueryInterface(IID_ISize, &size) || !size) return;
    if (!carrier->QueryInterface(IID_ICameraDistance, &distance) || !distance) return;
    const float d = static_cast<ICameraDistance*>(distance)->GetCameraDistance();
    if (!(d > 0.00001f)) return;
    const float s = static_cast<ISize*>(size)->GetSize();
    float t = 1.0f;
    // A carrier of no size cannot be come close to: fully shown, where the
    // quotient would be infinite or not a number.
    if (s != 0) t = (d - s * Factor_) / s;
    // NaN fails both range comparisons, so it needs its own test.
    if (std::isnan(t) || t < 0) t = 0;
    if (t > 1) t = 1;
    static_cast<IFXColorTarget*>(target)->SetColorFactor(t);
}
