#pragma once
// Shared by the camera tests: a camera that records the steps its update
// chooses, a unit to observe with a radius and a place, the pause flag, the
// mouse sensitivity, and Lua stubs of the post-effect calls.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/LuaMachine.h"
#include "core/VarManager.h"
#include "physics/CA_Camera.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Scene.h"
#include "support/TestSupport.h"

namespace camtest {

struct TStep {
    std::string Name;
    float Value;  // ms for sliced steps, seconds for the others
    bool operator==(const TStep&) const = default;
};

inline void PrintTo(const TStep& s, std::ostream* os) { *os << s.Name << "(" << s.Value << ")"; }

class TRecordingCamera : public CameraClass {
public:
    using CameraClass::CameraClass;
    std::vector<TStep> Steps;

    // The protected steps, for tests that drive one directly.
    using CameraClass::FluctuationTick;
    using CameraClass::UpdateOrbit;
    using CameraClass::ZoomTick;
    void AddObserved(TBaseRenderUnit* u) { ObjectList().push_back(u); }

    // The steps record themselves (public, so tests may drive one).
    void FreeLookStep(float s) override
    {
        Steps.push_back({"free", s});
        CameraClass::FreeLookStep(s);
    }
    void SplineTick(float s) override { Steps.push_back({"spline", s}); }
    void CockpitStep(float ms) override { Steps.push_back({"cockpit", ms}); }
    void CutSceneStep(float ms) override { Steps.push_back({"cut", ms}); }
    void AlignStep(float ms) override
    {
        Steps.push_back({"align", ms});
        CameraClass::AlignStep(ms);
    }
    void OrbitStep(float ms) override
    {
        Steps.push_back({"orbit", ms});
        CameraClass::OrbitStep(ms);
    }
    void QuakeTick(float s) override
    {
        Steps.push_back({"quake", s});
        CameraClass::QuakeTick(s);
    }
};

// A unit with a bounding radius and a world position set by hand.
class TOrbitUnit : public TBaseRenderUnit {
    YORV_BRU_CLASS(TOrbitUnit)
public:
    void Place(const TD3DXVector3& p, float radius)
    {
        World_._41 = p.x;
        World_._42 = p.y;
        World_._43 = p.z;
        Radius_ = radius;
    }
};

inline TOrbitUnit* MakeOrbitUnit(const TD3DXVector3& p, float radius)
{
    auto* u = static_cast<TOrbitUnit*>(TOrbitUnit::Class().Init(nullptr));
    u->Place(p, radius);
    return u;
}

inline void FreeUnit(TBaseRenderUnit* u)
{
    if (u->DiscardBRU()) u->Free();
}

// The game's pause flag for one scope.
inline bool PausedFlag = false;
class TPauseScope {
public:
    explicit TPauseScope(bool paused)
    {
        Saved_ = DesktopPauseFlag;
        PausedFlag = paused;
        DesktopPauseFlag = [] { return PausedFlag; };
    }
    ~TPauseScope() { DesktopPauseFlag = Saved_; }

private:
    bool (*Saved_)() = nullptr;
};

// The camera (a recording one), a fixed viewport size and a sensitivity.
class TCameraFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SavedConfig_ = SetupConfig;
        SetupConfig.Width = 1024;
        SetupConfig.Height = 768;
        SavedSensitivity_ = ieVars.Get("sensitivity");
        ieVars.Put("sensitivity", TVariant(1.0f));
        Cam = new TRecordingCamera("generic");
    }
    void TearDown() override
    {
        Cam->Free();
        for (TBaseRenderUnit* u : Units_) FreeUnit(u);
        ieVars.Put("sensitivity", SavedSensitivity_);
        SetupConfig = SavedConfig_;
        if (LuaMachine == &Lua_) LuaMachine = nullptr;
    }
    TOrbitUnit* Unit(const TD3DXVector3& p, float radius)
    {
        Units_.push_back(MakeOrbitUnit(p, radius));
        return static_cast<TOrbitUnit*>(Units_.back());
    }
    // A Lua host whose SetPPParam and DisablePPEffect record their calls in
    // the globals pp (the values, in order) and disabled (a count).
    void StartLua()
    {
        Lua_.Init();
        Lua_.SetErrorEcho(false);
        LuaMachine = &Lua_;
        Lua_.RunCommand("pp = {} disabled = 0 "
                        "function SetPPParam(e, p, v) pp[#pp + 1] = {e, p, v} end "
                        "function DisablePPEffect(e) disabled = disabled + 1 last_disabled = e end");
    }
    std::string Lua(const std::string& expr) { return LuaEvalStr(expr); }

    TRecordingCamera* Cam = nullptr;

private:
    TSetupConfig SavedConfig_;
    TVariant SavedSensitivity_;
    std::vector<TBaseRenderUnit*> Units_;
    TLuaMachine Lua_;
};

}  // namespace camtest
