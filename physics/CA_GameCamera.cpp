/*
 * Passes the program's camera calls on to a single CameraClass, which does the actual work. Nearly
 * every method reaches it through Cam(), so CreateCamera has to run before them. Each Tick updates
 * the camera first and then reads its position, direction, up vector and velocity back for the
 * sound listener. A cut scene takes a longer way: ReadCutScene turns a point's text keys into a
 * parameter record and a list of near units, and StartCutScene hands both to the camera only when
 * that reading succeeded.
 */
#include "physics/CA_GameCamera.h"

#include <cmath>
#include <stdexcept>

#include "core/Errors.h"
#include "core/misc.h"
#include "physics/CA_CutSceneComponent.h"
#include "render/RE_Viewport.h"

TGameCamera* GameCamera = nullptr;

// Throws instead of returning a null camera. In Tick the throw ends as a report; from the plain
// forwarding methods it reaches the caller.
CameraClass& TGameCamera::Cam()
{
    if (!Camera_) throw std::logic_error("the game camera has no camera yet");
    return *Camera_;
}

void TGameCamera::CreateCamera(const std::string& name, float fovDegrees)
{
    // Fov_ keeps the raw argument, so after a call with 0 Fov() answers 0, while GetFOV() asks the
    // camera itself.
    Fov_ = fovDegrees;
    // A second call keeps the existing camera: the new name is ignored, and only a positive field
    // of view still has an effect.
    if (!Camera_) Camera_ = new CameraClass(name);
    // A field of view of 0 (the variable left unset) keeps the camera's own
    // 75 degrees: 0 would make a projection that shows nothing.
    if (fovDegrees > 0.0f) Camera_->SetFOV(fovDegrees);
    // The root's first viewport looks through the game camera.
    RE_GameCamera = Camera_;
}

void TGameCamera::EnableZoom(uint64_t flags)
{
    // Only the lowest bit counts: flags 3 switches the zoom on, flags 2 does nothing and does not
    // even need a camera.
    if (flags & 1) Cam().EnableZoom(true);
}

void TGameCamera::Tick(float dt)
{
    // Camera and listener have separate try blocks, so the report tells which half failed. A
    // failed update returns early, and the listener is not moved from a half-updated camera.
    try {
        Cam().Update(dt);
    } catch (const EShutdownRequested&) {
        // This handler has to stand before catch (...), which would otherwise swallow the shutdown
        // request and report it as a camera fault.
        throw;
    } catch (...) {
        ReportError("TGameCamera.Tick: Camera Update fault", "mhl");
        return;
    }
    try {
        // Calling an empty std::function throws, so a game without a listener must leave here or
        // it would report a fault every frame.
        if (!Links.MoveListener) return;
        CameraClass& c = Cam();
        TD3DXVector3 eye, front, up, velocity;
        c.GetPosition(eye);
        c.GetDirection(front);
        c.GetUpVector(up);
        c.GetVelocity(velocity);
        // The listener's top is the camera's up vector negated: up (0, 0, 1) goes out as (0, 0,
        // -1).
        const TD3DXVector3 top{-up.x, -up.y, -up.z};
        Links.MoveListener(eye, front, top, velocity);
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        ReportError("TGameCamera.Tick: SoundEngine UpdateListener fault", "mhl");
    }
}

void TGameCamera::RotateUp(float amount) { Cam().RotateUp(amount); }
void TGameCamera::RotateDown(float amount) { Cam().RotateDown(amount); }
void TGameCamera::RotateLeft(float amount) { Cam().RotateLeft(amount); }
void TGameCamera::RotateRight(float amount) { Cam().RotateRight(amount); }
void TGameCamera::RotateReset() { Cam().RotateReset(); }
void TGameCamera::Zoom(float percent) { Cam().ZoomImpulse(percent); }

void TGameCamera::MouseMove(int32_t dx, int32_t dy)
{
    Cam().MouseInput(static_cast<float>(dx), static_cast<float>(dy), 20.0f);
}

void TGameCamera::SetMouseButtons(int32_t first, int32_t second) { Cam().SetMouseButtons(first, second); }
void TGameCamera::SetFOV(float degrees) { Cam().SetFOV(degrees); }
float TGameCamera::GetFOV() { return Cam().GetFOV(); }

void TGameCamera::CameraOnObj(TBaseRenderUnit* unit)
{
    CameraClass& c = Cam();
    // The range, the object and a starting distance inside the range are handed over first;
    // CameraOnObject comes last, when all of them are in place.
    c.SetDistanceRange(100, 900);
    c.SetObject(unit);
    c.SetDefaultDistance(550);
    c.CameraOnObject(unit);
}

void TGameCamera::SetCockpitMode(TBaseRenderUnit* unit, TBaseRenderUnit* positionUnit, float reserved,
                                 float lateralFactor, float forwardFactor)
{
    Cam().SetCockpitMode(unit, positionUnit, reserved, lateralFactor, forwardFactor);
}

void TGameCamera::ResetCockpitMode() { Cam().ResetCockpitMode(); }

void TGameCamera::SetObjectViewMode(TBaseRenderUnit* unit, float fov, float minPercent, float maxPercent)
{
    Cam().SetObjectViewMode(unit, fov, minPercent, maxPercent);
}

void TGameCamera::ResetObjectViewMode() { Cam().ResetObjectViewMode(); }
void TGameCamera::SetZoom(float factor) { Cam().SetZoom(factor); }

void TGameCamera::SetAlign(const std::vector<std::string>& list)
{
    // The three numbers were meant for the alignment; it takes none of them.
    for (size_t i = 0; i < 3 && i < list.size(); ++i)
        if (!list[i].empty()) (void)TextToFloat(list[i]);
    // A short or empty list starts the alignment just the same.
    Cam().StartAlignToObjOri();
}

void TGameCamera::SetFreeLookMode() { Cam().SetFreeLookMode(); }
void TGameCamera::ResetFreeLookMode() { Cam().ResetFreeLookMode(); }
void TGameCamera::SetFreeLookModeVelocity(const TD3DXVector3& velocity) { Cam().SetFreeLookVelocity(velocity); }
void TGameCamera::SetFreeLookModeRotVelocity(float rate) { Cam().SetFreeLookRotVelocity(rate); }
void TGameCamera::SetPosition(const TD3DXVector3& point) { Cam().SetPosition(point); }
void TGameCamera::GetPosition(TD3DXVector3& out) { Cam().GetPosition(out); }
void TGameCamera::SetDirection(const TD3DXVector3& direction) { Cam().SetDirection(direction); }
void TGameCamera::GetDirection(TD3DXVector3& out) { Cam().GetDirection(out); }
void TGameCamera::SetUpVector(const TD3DXVector3& up) { Cam().SetUpVector(up); }
void TGameCamera::GetUpVector(TD3DXVector3& out) { Cam().GetUpVector(out); }
void TGameCamera::StartSplineMove() { Cam().StartSplineMove(); }
void TGameCamera::StopSplineMove() { Cam().StopSplineMove(); }
void TGameCamera::RewindSplineMove() { Cam().RewindSplineMove(); }
void TGameCamera::ResumeSplineMove() { Cam().ResumeSplineMove(); }
void TGameCamera::SetSplineWayPoints(const std::vector<TWayPoint>& points, TEngineObject* doneEvent)
{
    Cam().SetSplineWayPoints(points, doneEvent);
}

void TGameCamera::StartQuake(bool blur, float duration, float power, float frequency)
{
    Cam().StartQuake(blur, duration, power, frequency);
}

void TGameCamera::EndCutScene() { Cam().EndCutScene(); }

namespace {

// The body of the object the key names; false after a fatal report. A named
// object without a body would hand the shot a nil unit to follow.
bool NamedBody(ICinematicPoint& point, const std::string& name, const std::string& key, TBaseRenderUnit*& body)
{
    // Cleared first, so a failed lookup cannot leave the caller with the body of an earlier name.
    body = nullptr;
    // The tree has already reported an unknown name; only the case of an object without a body
    // needs a report from here.
    if (!point.Body(name, body)) return false;
    if (body) return true;
    ReportError("TGameCamera.StartCutScene : " + key + " names the object " + name + ", which has no body", "mhl");
    return false;
}

}  // namespace

// Which keys are read depends on the type, because asking the tree for a missing key is itself a
// fatal report. All outputs are reset first, so they can be reused between calls. After a false
// return they are only partly filled: units may hold the names before the bad one, and the
// animation time is not read yet.
bool TGameCamera::ReadCutScene(ICinematicPoint& point, TCutSceneParams& p, std::vector<TBaseRenderUnit*>& units,
                               std::string& type)
{
    p = TCutSceneParams{};
    // These ones last only for middle_look, which reads no near distances; the other types
    // overwrite them below.
    p.NearFromDist = 1.0f;
    p.NearToDist = 1.0f;
    units.clear();
    type = point.Text("cinematic_type");
    // At most one of the four is true. An unknown type leaves all of them false and Mode at 0, yet
    // still runs through the near and far_obj branches below.
    const bool farNear = type == "far_near_lock", middle = type == "middle_look", moveTo = type == "move_to_obj",
               moveWith = type == "move_with_obj";
    if (farNear) p.Mode |= CA_CUTMODE_FARNEARLOCK;
    if (middle) p.Mode |= CA_CUTMODE_MIDDLELOOK;
    if (moveTo) p.Mode |= CA_CUTMODE_ORI | CA_CUTMODE_MOVETOOBJ;
    if (moveWith) {
        p.Mode |= CA_CUTMODE_MOVEWITHOBJ;
        // Only the exact text "true" switches the inertia on; with any other text its parameter
        // key is not read at all.
        if (point.Text("use_ori_inertia") == "true") {
            p.Mode |= CA_CUTMODE_ORIINERTIA;
            p.InertOriParam = static_cast<float>(ads2f(point.Text("inert_ori_param"), "inert_ori_param"));
        }
        if (point.Text("use_pos_inertia") == "true") {
            p.Mode |= CA_CUTMODE_POSINERTIA;
            p.InertPosParam = static_cast<float>(ads2f(point.Text("inert_pos_param"), "inert_pos_param"));
        }
    }
    if (farNear || moveWith) {
        p.FarAuto = point.Text("far_basis") == "auto" ? 1 : 0;
        p.Velocity = point.Float("velocity");
        p.Angle = point.Float("far_angle");
        p.FarFrom = point.Float("far_from");
        p.FarTo = point.Float("far_to");
    }
    if (moveTo) p.Ori = point.Vector("ori");
    if (!middle) {
        p.NearAuto = point.Text("near_basis") == "auto" ? 1 : 0;
        p.NearFrom = point.Vector("near_from");
        p.NearTo = point.Vector("near_to");
        p.NearFromDist = point.Float("near_from_dist");
        p.NearToDist = point.Float("near_to_dist");
    } else {
        p.Angle = point.Float("camera_angle");
        // The percentage becomes a share without its sign and is kept below one half: 30 and -30
        // both give 0.3, while 50 or 80 gives 0.49.
        float share = std::fabs(point.Float("screen_percent") / 100.0f);
        if (share >= 0.5f) share = 0.49f;
        p.ScreenPercent = share;
    }
    // A move_with_obj shot reads no far object. For the other types an empty name is allowed and
    // leaves AIMObj as the reset made it.
    if (!moveWith) {
        const std::string far = point.Text("far_obj");
        if (!far.empty() && !NamedBody(point, far, "far_obj", p.AIMObj)) return false;
    }
    // The units keep the order of the key, and one bad name cancels the whole shot.
    for (const std::string& name : point.Names("near_objs")) {
        TBaseRenderUnit* body = nullptr;
        if (!NamedBody(point, name, "near_objs", body)) return false;
        units.push_back(body);
    }
    p.AnimationTime = point.Float("animation_time");
    return true;
}

void TGameCamera::StartCutScene(ICinematicPoint& point, TEngineObject* doneEvent)
{
    TCutSceneParams p;
    std::vector<TBaseRenderUnit*> units;
    std::string type;
    // The failure has been reported by now, and the camera has not been touched.
    if (!ReadCutScene(point, p, units, type)) return;
    Cam().StartCutScene(doneEvent, units, p);
    // Reported after the start, so the camera has already received the record with Mode 0. The
    // type comes back from ReadCutScene just for this message.
    if (p.Mode == 0) ReportError("TGameCamera.StartCutScene : unknown cinematic_type = " + type, "mhl");
}

// The Russian text says "not supported", here and in the two methods below. None of them touches
// the camera, so they also work before CreateCamera.
void TGameCamera::SetCameraLUAOperateMode()
{
    ReportError("TGameCamera.SetCameraLUAOperateMode : не поддерживается", "mhl");
}

void TGameCamera::SetCameraCommand()
{
    ReportError("TGameCamera.SetCameraCommand : не поддерживается", "mhl");
}

void TGameCamera::SetCameraParams()
{
    ReportError("TGameCamera.SetCameraParams: не поддерживается", "mhl");
}
