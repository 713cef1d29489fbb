/*
 * Makes a camera follow two helper units that hang on a carrier unit, one for the eye and one for
 * the target. Init links camera, carrier and helpers and registers the tick; AttachAnimators then
 * animates or places the helpers, so it has to come after Init. Each tick hands the helpers'
 * positions to the camera as its pinned pose. Detach is the shared teardown, used by Init, by Free
 * and when a linked object goes away.
 */
#include "physics/CA_CameraAdapter.h"

#include "core/Errors.h"
#include "physics/CA_Camera.h"
#include "render/RE_BaseRenderUnit.h"
#include "scene/RE_CameraAdapterLink.h"

namespace {

TBaseRenderUnit* MakeHelper(const std::string& name)
{
    auto* unit = static_cast<TBaseRenderUnit*>(TBaseRenderUnit::Class().Init(nullptr));
    unit->SetName(name);
    return unit;
}

}  // namespace

bool CameraAdapterClass::QueryInterface(const TGUID& iid, void** out)
{
    // The cast selects the interface's own part of the object before the type is lost in the void
    // pointer.
    if (iid == IID_IUpdatableInterface) {
        *out = static_cast<IUpdatableInterface*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

void CameraAdapterClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    // The nil test matters: members not set are nil too, so a nil sender would otherwise match
    // them.
    const bool ours = sender && (sender == static_cast<TEngineObject*>(Camera_) ||
                                 sender == static_cast<TEngineObject*>(Carrier_) ||
                                 sender == static_cast<TEngineObject*>(EyeHelper_) ||
                                 sender == static_cast<TEngineObject*>(TargetHelper_));
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && ours) {
        // The one that goes is unlinking itself: forget it first so Detach
        // leaves its list alone.
        if (sender == static_cast<TEngineObject*>(Camera_)) Camera_ = nullptr;
        if (sender == static_cast<TEngineObject*>(Carrier_)) Carrier_ = nullptr;
        if (sender == static_cast<TEngineObject*>(EyeHelper_)) EyeHelper_ = nullptr;
        if (sender == static_cast<TEngineObject*>(TargetHelper_)) TargetHelper_ = nullptr;
        Detach();
    }
    TEngineObject::Message(sender, msg, param);
}

void CameraAdapterClass::Free()
{
    Detach();
    TEngineObject::Free();
}

// Can be called repeatedly: the Contains test and the nil checks skip whatever is already gone.
// Only links and pointers are dropped here; the helpers stay children of the carrier.
void CameraAdapterClass::Detach()
{
    if (IUpdaterTicks && IUpdaterTicks->Contains(this)) IUpdaterTicks->Remove(this);
    for (TEngineObject* other : {static_cast<TEngineObject*>(Camera_), static_cast<TEngineObject*>(Carrier_),
                                 static_cast<TEngineObject*>(EyeHelper_),
                                 static_cast<TEngineObject*>(TargetHelper_)})
        if (other) Unlink(other);
    Camera_ = nullptr;
    Carrier_ = nullptr;
    EyeHelper_ = nullptr;
    TargetHelper_ = nullptr;
}

void CameraAdapterClass::Init(CameraClass* camera, TBaseRenderUnit* carrier)
{
    Detach();
    Camera_ = camera;
    if (Camera_) {
        // Clears mask 1 | 8 = 9, so a newly constructed camera goes from mode 9 to 0. Detach does
        // not set these bits again.
        Camera_->ClearFlags(CAM_USERCONTROL | CAM_FLUCTUATION);
        Link(Camera_);
    }
    if (!carrier) {
        ReportError("CameraAdapterClass.Init: carrier = nil", "mhl");
        return;
    }
    Carrier_ = carrier;
    Link(Carrier_);
    EyeHelper_ = MakeHelper("cam_for_camadapter_" + GetHex());
    TargetHelper_ = MakeHelper("camtarget_for_camadapter_" + GetHex());
    Carrier_->AddChild(EyeHelper_);
    Carrier_->AddChild(TargetHelper_);
    Link(EyeHelper_);
    Link(TargetHelper_);
    // Registered last, when both helpers exist and are linked.
    IUpdaterTicks->Add(this);
}

void CameraAdapterClass::AttachAnimators(const TCMTreeRef& tree, const std::string& eyeName,
                                         const std::string& targetName)
{
    if (!tree || tree->CameraList.empty()) {
        ReportError("CameraAdapterClass.AttachAnimators: _cmtree.CameraList = nil", "mhl");
        return;
    }
    CMCameraStruct* cam = nullptr;
    // The tree's fixed camera is the fallback, used only when no key animation could be attached
    // under that name. The field of view is set on this path alone, and only from the eye's
    // camera.
    if (EyeHelper_ && !EyeHelper_->AttachKeyAnimation(tree, eyeName) && tree->FindCamera(eyeName, cam) && cam) {
        EyeHelper_->SetLocalMatrix(cam->Matrix);
        if (Camera_) Camera_->SetFOV(cam->Fov);
    }
    // Reset so that the eye's result cannot pass for the target's.
    cam = nullptr;
    if (TargetHelper_ && !TargetHelper_->AttachKeyAnimation(tree, targetName) && tree->FindCamera(targetName, cam) &&
        cam)
        TargetHelper_->SetLocalMatrix(cam->Matrix);
}

void CameraAdapterClass::_Tick(float)
{
    // With a nil camera Init still makes the helpers, and the tick then does nothing.
    if (!Camera_ || !EyeHelper_ || !TargetHelper_) return;
    TD3DXVector3 eye, target;
    TargetHelper_->GetPosition(target);
    EyeHelper_->GetPosition(eye);
    Camera_->SetPosTarget(eye, target);
}

TEngineObject* PE_MakeCameraAdapter(IViewportCamera* camera, TBaseRenderUnit* carrier, const TCMTreeRef& tree,
                                    const std::string& eyeCamera, const std::string& targetCamera)
{
    auto* adapter = new CameraAdapterClass();
    adapter->Init(CachedCast<CameraClass>(camera), carrier);
    adapter->AttachAnimators(tree, eyeCamera, targetCamera);
    return adapter;
}

// Registers the maker as a function pointer whose signature does not mention the adapter class.
void PE_InstallCameraAdapterMaker()
{
    RE_SetCameraAdapterMaker(&PE_MakeCameraAdapter);
}
