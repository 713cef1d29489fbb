#pragma once
// The game camera: the one camera the player sees the world through.
//
// - owns the camera "generic" and forwards the rest of the program's calls
//   to it (scripts, desktop, input, game objects);
// - updates it once a frame and moves the sound listener with it;
// - answers the obsolete camera commands with a fatal report.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "physics/CA_Camera.h"

// What the game camera drives above the physics layer; the core fills these
// when it makes the game camera. An empty one does nothing.
struct TGameCameraLinks {
    // The 3D listener: position, front and top of its orientation, velocity.
    std::function<void(const TD3DXVector3& eye, const TD3DXVector3& front, const TD3DXVector3& top,
                       const TD3DXVector3& velocity)>
        MoveListener;
    // A line for the game console.
    std::function<void(const std::string& text)> ConsoleMessage;
};

struct TCutSceneParams;

// A cinematic point as the game camera reads it: the game-object tree above
// answers it. A missing key or a value of the wrong kind is the tree's own
// fatal report (and an empty text, 0 or the zero vector).
class ICinematicPoint {
public:
    virtual std::string Text(const std::string& key) = 0;
    virtual float Float(const std::string& key) = 0;
    virtual TD3DXVector3 Vector(const std::string& key) = 0;
    // The text values of the children of a list key, in order.
    virtual std::vector<std::string> Names(const std::string& key) = 0;
    // The game object called name: false when there is none (the tree has
    // reported it); body nil when it has no body.
    virtual bool Body(const std::string& name, TBaseRenderUnit*& body) = 0;

protected:
    virtual ~ICinematicPoint() = default;
};

class TGameCamera {
public:
    TGameCamera() = default;
    TGameCamera(const TGameCamera&) = delete;
    TGameCamera& operator=(const TGameCamera&) = delete;

    // Makes the camera named name with its field of view in degrees; 0 (the
    // variable left unset) keeps the camera's own 75 degrees.
    void CreateCamera(const std::string& name, float fovDegrees);
    // Bit 1 switches user control (mouse orbit and zoom) on; nothing else
    // is looked at, and nothing switches it off.
    void EnableZoom(uint64_t flags);
    // The camera's update (dt ms), then the listener.
    void Tick(float dt);

    // --- Forwarded to the camera ---
    void RotateUp(float amount);
    void RotateDown(float amount);
    void RotateLeft(float amount);
    void RotateRight(float amount);
    void RotateReset();
    void Zoom(float percent);
    // Mouse motion with 20 ms of drag damping.
    void MouseMove(int32_t dx, int32_t dy);
    void SetMouseButtons(int32_t first, int32_t second);
    void SetFOV(float degrees);
    float GetFOV();
    // The orbit around unit: distance 100 % .. 900 % of its radius, 550 % first.
    void CameraOnObj(TBaseRenderUnit* unit);
    void SetCockpitMode(TBaseRenderUnit* unit, TBaseRenderUnit* positionUnit, float reserved, float lateralFactor,
                        float forwardFactor);
    void ResetCockpitMode();
    void SetObjectViewMode(TBaseRenderUnit* unit, float fov, float minPercent, float maxPercent);
    void ResetObjectViewMode();
    void SetZoom(float factor);
    // Entries 0 to 2, when not empty, must be numbers (they are not used);
    // then the alignment to the observed object's orientation starts.
    void SetAlign(const std::vector<std::string>& list);
    void SetFreeLookMode();
    void ResetFreeLookMode();
    void SetFreeLookModeVelocity(const TD3DXVector3& velocity);
    void SetFreeLookModeRotVelocity(float rate);
    void SetPosition(const TD3DXVector3& point);
    void GetPosition(TD3DXVector3& out);
    void SetDirection(const TD3DXVector3& direction);
    void GetDirection(TD3DXVector3& out);
    void SetUpVector(const TD3DXVector3& up);
    void GetUpVector(TD3DXVector3& out);
    void StartSplineMove();
    void StopSplineMove();
    void RewindSplineMove();
    void ResumeSplineMove();
    void SetSplineWayPoints(const std::vector<TWayPoint>& points, TEngineObject* doneEvent);
    void StartQuake(bool blur, float duration, float power, float frequency);
    void EndCutScene();
    // The shot the point describes (keys by its cinematic_type), started on
    // the camera; doneEvent fires once at its end. A named object without a
    // body is a fatal report and no shot starts.
    void StartCutScene(ICinematicPoint& point, TEngineObject* doneEvent);
    // The record and near units the point describes, as StartCutScene hands
    // them to the camera; false after a fatal report.
    static bool ReadCutScene(ICinematicPoint& point, TCutSceneParams& p, std::vector<TBaseRenderUnit*>& units,
                             std::string& type);

    // --- Obsolete: each is a fatal report ---
    void SetCameraLUAOperateMode();
    void SetCameraCommand();
    void SetCameraParams();

    bool Created() const { return Camera_ != nullptr; }
    CameraClass* Camera() const { return Camera_; }
    float Fov() const { return Fov_; }

    TGameCameraLinks Links;

private:
    // The camera; a fatal report before CreateCamera.
    CameraClass& Cam();

    CameraClass* Camera_ = nullptr;
    float Fov_ = 0.0f;
};

extern TGameCamera* GameCamera;
