/*
 * Lets a test run a shot against plain values and then inspect the resulting pose. Direction and
 * target are tied through the eye: setting either one rewrites the other from the eye of that
 * moment, while moving the eye rewrites neither, so position goes first when both are set. The
 * event can also run a callback as it fires.
 */
#pragma once
// Shared by the cut-scene tests: a camera pose that records what the shot
// sets, and a done event that counts its firings.
#include <functional>
#include <vector>

#include "physics/CA_Camera.h"
#include "render/RE_GameEvent.h"
#include "render/RE_Geometry.h"

namespace cuttest {

class TRecordingPose : public ICameraPosition {
public:
    void GetPosition(TD3DXVector3& out) override { out = Eye; }
    void GetDirection(TD3DXVector3& out) override { out = Direction; }
    void GetUpVector(TD3DXVector3& out) override { out = Up; }
    void GetTarget(TD3DXVector3& out) override { out = Target; }
    void GetVelocity(TD3DXVector3& out) override { out = {}; }
    void SetPosition(const TD3DXVector3& p) override
    {
        Eye = p;
        // Logs each call, repeats included, while Eye keeps just the last one.
        Positions.push_back(p);
    }
    void SetDirection(const TD3DXVector3& d) override
    {
        Direction = d;
        // The direction is used at its full length: eye (1, 0, 0) with direction (0, 2, 0) puts
        // the target at (1, 2, 0).
        VecAdd(Eye, d, Target);
    }
    void SetTarget(const TD3DXVector3& t) override
    {
        Target = t;
        VecSub(t, Eye, Direction);
    }
    void SetUpVector(const TD3DXVector3& up) override { Up = up; }
    float GetDistance() override { return 0; }
    float GetFOV() override { return Fov; }

    TD3DXVector3 Eye, Direction{1, 0, 0}, Target, Up{0, 0, 1};
    float Fov = 75;
    std::vector<TD3DXVector3> Positions;
};

class TCountingEvent : public TEngineObject, public IGameEvent {
public:
    bool QueryInterface(const TGUID& iid, void** out) override
    {
        if (iid == IID_IGameEvent) {
            *out = static_cast<IGameEvent*>(this);
            return true;
        }
        return TEngineObject::QueryInterface(iid, out);
    }
    void Event() override
    {
        ++Fired;
        // The count goes up first, so the callback already sees its own firing.
        if (OnFire) OnFire();
    }
    int Fired = 0;
    std::function<void()> OnFire;

protected:
    ~TCountingEvent() override = default;
};

inline float Dist(const TD3DXVector3& a, const TD3DXVector3& b)
{
    TD3DXVector3 d;
    VecSub(a, b, d);
    return VecLength(d);
}

}  // namespace cuttest
