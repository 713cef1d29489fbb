#include "physics/CA_Camera.h"

#include <algorithm>

#include "core/Errors.h"
#include "core/VarManager.h"
#include "platform/gfx_consts.h"
#include "render/RE_D3D.h"
#include "render/RE_Geometry.h"

namespace {

constexpr float Pi = 3.14159265358979f;

// -width / height; a viewport without height counts as square rather than
// dividing by zero.
float MirroredAspect(float width, float height)
{
    return height > 0 ? -width / height : -1.0f;
}

}  // namespace

CameraClass::CameraClass(const std::string& name) : Name_(name)
{
    Mode_ = CAM_USERCONTROL | CAM_FLUCTUATION;
    ViewportWidth_ = static_cast<float>(SetupConfig.Width);
    ViewportHeight_ = static_cast<float>(SetupConfig.Height);
}

bool CameraClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_ICameraPosition) {
        *out = static_cast<ICameraPosition*>(this);
        return true;
    }
    if (iid == IID_ICameraMatrices) {
        *out = static_cast<ICameraMatrices*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

void CameraClass::SetDirection(const TD3DXVector3& direction)
{
    Direction_ = direction;
    UpdateDerived();
}

void CameraClass::SetTarget(const TD3DXVector3& target)
{
    Target_ = target;
    VecSub(Target_, Eye_, Direction_);
}

void CameraClass::RemoveObject(TBaseRenderUnit* unit)
{
    Objects_.erase(std::remove(Objects_.begin(), Objects_.end(), unit), Objects_.end());
}

void CameraClass::SetObject(TBaseRenderUnit* unit)
{
    Objects_.assign(1, unit);
}

void CameraClass::RestorePinned()
{
    if (!TestFlags(CAM_PINNED)) return;
    Eye_ = PinnedEye_;
    Target_ = PinnedTarget_;
}

void CameraClass::SetTransforms(bool fromOrigin, const TD3DXVector3* eye, const TD3DXVector3* target, float zNear,
                                float zFar)
{
    RestorePinned();
    const TD3DXVector3 up = Up_;
    if (eye && target) {
        TD3DXVector3 at;
        VecAdd(*eye, *target, at);
        MatrixLookAtRoll(*eye, at, up, 0.0f, View_);
        MatrixLookAtRotation(*eye, at, up, Orientation_);
    } else {
        if (fromOrigin)
            D3DXMatrixLookAtLH(View_, TD3DXVector3{}, Direction_, up);
        else
            D3DXMatrixLookAtLH(View_, Eye_, Target_, up);
        MatrixLookAtRotation(Eye_, Target_, up, Orientation_);
    }
    if (!D3DXMatrixInverse(InverseView_, nullptr, View_)) InverseView_ = IdentityMatrix;
    D3DXMatrixPerspectiveFovLH(Projection_, Fov_ * Pi / 180.0f, MirroredAspect(ViewportWidth_, ViewportHeight_),
                               zNear, zFar);
    // The matrices are kept without a device too: units project through them.
    if (d3dd) {
        d3dd->SetTransform(gfx::D3DTS_VIEW, &View_._11);
        d3dd->SetTransform(gfx::D3DTS_PROJECTION, &Projection_._11);
    }
}

void CameraClass::SetScreenSize(float width, float height)
{
    ViewportWidth_ = width;
    ViewportHeight_ = height;
}

void CameraClass::CalcViewProjMatrices(TD3DXMatrix* view, TD3DXMatrix* projection, TD3DXMatrix* orientation,
                                       const TD3DXVector3* eye, const TD3DXVector3& direction)
{
    if (!eye) {
        ReportError("CameraClass.CalcViewProjMatrices: ", "mhl");
        return;
    }
    RestorePinned();
    const TD3DXVector3 up{0, 0, 1};
    TD3DXVector3 at;
    VecAdd(*eye, direction, at);
    if (view) D3DXMatrixLookAtLH(*view, *eye, at, up);
    if (orientation) MatrixLookAtRotation(*eye, at, up, *orientation);
    if (projection) {
        const float k = ViewportWidth_ > 0 ? -ViewportHeight_ / ViewportWidth_ : -1.0f;
        MatrixPerspectiveFov(*projection, Fov_ * Pi / 180.0f, k, CAM_NEAR, CAM_FAR);
    }
}

void CameraClass::SetFOV(float degrees)
{
    Fov_ = degrees;
    SetTransforms(false, nullptr, nullptr, CAM_NEAR, CAM_FAR);
}

void CameraClass::SetPosTarget(const TD3DXVector3& eye, const TD3DXVector3& target)
{
    SetFlags(CAM_PINNED);
    Eye_ = eye;
    Target_ = target;
    PinnedEye_ = eye;
    PinnedTarget_ = target;
    VecSub(Target_, Eye_, Direction_);
}

void CameraClass::UpdateDerived()
{
    // Before the first timed update there is no frame time: no velocity.
    if (FrameTime_ > 0) {
        VecSub(Eye_, PrevEye_, Velocity_);
        VecScale(Velocity_, Velocity_, 1.0f / FrameTime_);
    } else {
        Velocity_ = {};
    }
    VecAdd(Eye_, Direction_, Target_);
    ViewPlane_.SetFromPointNormal(Eye_, Direction_);
    Frustum_.Build(Eye_, Direction_, Fov_, Up_);
}

void CameraClass::GetWorldMatrix(TD3DXMatrix& out) const
{
    TD3DXVector3 side, up;
    VecCross(TD3DXVector3{0, 0, 1}, Direction_, side);
    VecNormalize(side);
    VecCross(Direction_, side, up);
    VecNormalize(up);
    out = IdentityMatrix;
    MatrixSetAxes(out, &Direction_, &side, &up);
    MatrixSetTranslation(out, Eye_);
}
