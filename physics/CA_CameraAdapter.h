#pragma once
// A figure whose animation holds two cameras moves a real camera along them:
// the first CM camera is the eye, the second the point looked at.
//
// CameraAdapterClass hangs two invisible helper units under the figure (the
// carrier), binds each to its CM camera's animation track or places it at the
// camera's fixed matrix, and every updater step pins the camera's eye and
// target at the helpers' world positions. It holds the camera, the carrier
// and the helpers by two-way links: when any of them goes it leaves the
// updater and drops every reference (a freed figure would otherwise leave it
// ticking freed helpers). The figure frees it (Free) when it goes itself.
#include <string>

#include "core/eClasses.h"
#include "render/RE_CMTree.h"
#include "render/RE_Updater.h"

class CameraClass;
class IViewportCamera;
class TBaseRenderUnit;

class CameraAdapterClass : public TEngineObject, public IUpdatableInterface {
public:
    CameraAdapterClass() = default;
    const char* ClassName() const override { return "CameraAdapterClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    void Free() override;

    // Takes user control and fluctuation from camera, hangs the helpers
    // "cam_for_camadapter_<hex>" and "camtarget_for_camadapter_<hex>" under
    // carrier and joins the updater's general queue. A nil carrier is a
    // fatal report; a nil camera drives nothing.
    void Init(CameraClass* camera, TBaseRenderUnit* carrier);
    // Binds the eye helper to the tree's track eyeName and the target helper
    // to targetName; a camera without a track places its helper at its own
    // matrix, and for the eye gives the driven camera its field of view. A
    // tree without cameras is a fatal report.
    void AttachAnimators(const TCMTreeRef& tree, const std::string& eyeName, const std::string& targetName);

    // --- IUpdatableInterface ---
    // Pins the camera's eye and target at the helpers' world positions; dt unused.
    void _Tick(float dt) override;
    void AfterTick() override {}
    TEngineObject* GetClientObject() override { return this; }

    CameraClass* GetCamera() const { return Camera_; }
    TBaseRenderUnit* GetCarrier() const { return Carrier_; }
    TBaseRenderUnit* GetEyeHelper() const { return EyeHelper_; }
    TBaseRenderUnit* GetTargetHelper() const { return TargetHelper_; }

protected:
    ~CameraAdapterClass() override = default;

private:
    // Out of the updater, every link dropped.
    void Detach();

    CameraClass* Camera_ = nullptr;           // not owned
    TBaseRenderUnit* EyeHelper_ = nullptr;    // a child of the carrier
    TBaseRenderUnit* TargetHelper_ = nullptr; // a child of the carrier
    TBaseRenderUnit* Carrier_ = nullptr;      // not owned
};

// The maker figures call (scene/RE_CameraAdapterLink.h): an adapter driving
// camera's CameraClass (none when camera is no CameraClass), carried by
// carrier, bound to the tree's two cameras.
TEngineObject* PE_MakeCameraAdapter(IViewportCamera* camera, TBaseRenderUnit* carrier, const TCMTreeRef& tree,
                                    const std::string& eyeCamera, const std::string& targetCamera);
// Sets that maker for the figures; the start-up calls it.
void PE_InstallCameraAdapterMaker();
