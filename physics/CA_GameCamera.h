#pragma once
// The game camera: the one camera the player sees the world through.
#include <string>

#include "physics/CA_Camera.h"

class TGameCamera {
public:
    // Makes the camera named name with its field of view in degrees.
    void CreateCamera(const std::string& name, float fovDegrees);
    void EnableZoom(int enable) { ZoomEnabled_ = enable != 0; }
    // Updates the camera; dt in ms.
    void Tick(float dt) { (void)dt; }

    bool Created() const { return Created_; }
    CameraClass* Camera() const { return Camera_; }
    float Fov() const { return Fov_; }

private:
    std::string Name_;
    CameraClass* Camera_ = nullptr;
    float Fov_ = 0.0f;
    bool Created_ = false;
    bool ZoomEnabled_ = false;
};

extern TGameCamera* GameCamera;
