#include "physics/CA_GameCamera.h"

#include "render/RE_Viewport.h"

TGameCamera* GameCamera = nullptr;

void TGameCamera::CreateCamera(const std::string& name, float fovDegrees)
{
    Name_ = name;
    Fov_ = fovDegrees;
    if (!Camera_) Camera_ = new CameraClass(name);
    // A field of view of 0 (the variable left unset) keeps the camera's own.
    if (fovDegrees > 0.0f) Camera_->SetFOV(fovDegrees);
    // The root's first viewport looks through the game camera.
    RE_GameCamera = Camera_;
    Created_ = true;
}
