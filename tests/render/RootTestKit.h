#pragma once
// The root render unit, a world to draw in and a camera, for the tests of the
// frame, the render list, bounds and capture.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/eClasses.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Geometry.h"
#include "render/RE_SceneLinks.h"
#include "render/RE_TEngine.h"
#include "render/RE_Viewport.h"
#include "support/TestSupport.h"

namespace roottest {

// An environment that says what the test wants.
class TTestEnvironment : public IRenderEnvironment {
public:
    struct TSun {
        TD3DXVector3 Position;
        TD3DXColor Light;
        TD3DColor Colour;
    };
    bool HasEnvironment() override { return Has; }
    bool GetAmbient(TD3DColor& ambient) override
    {
        ambient = Ambient;
        return HasSettings;
    }
    int32_t GetSunCount() override { return HasSettings ? int32_t(Suns.size()) : 0; }
    void GetSun(int32_t i, TD3DXVector3& position, TD3DXColor& light, TD3DColor& colour) override
    {
        position = Suns[size_t(i)].Position;
        light = Suns[size_t(i)].Light;
        colour = Suns[size_t(i)].Colour;
    }
    bool Has = true;
    bool HasSettings = true;
    TD3DColor Ambient = 0xFF102030;
    std::vector<TSun> Suns;
};

// Installs an environment for one scope.
class TEnvironmentScope {
public:
    TEnvironmentScope() : Saved_(RenderEnvironment) { RenderEnvironment = &Env; }
    ~TEnvironmentScope() { RenderEnvironment = Saved_; }
    TTestEnvironment Env;

private:
    IRenderEnvironment* Saved_;
};

// The root as start-up makes it, installed as TEngine; freed at the end.
class TRootScope {
public:
    TRootScope()
    {
        Root = static_cast<TEngineClass*>(TEngineClass::Class().Init(nullptr));
        TEngine = Root;
    }
    ~TRootScope()
    {
        if (Root->DiscardBRU()) Root->Free();
        EODestroyManager().Process();
    }
    TEngineClass* Root = nullptr;
};

// A camera with D3DX view and projection: eye, looking at target, +Z up.
class TLookCamera : public IViewportCamera {
public:
    TLookCamera(const TD3DXVector3& eye, const TD3DXVector3& target, float fov = 75.0f, float aspect = 4.0f / 3.0f)
        : Eye(eye), Fov(fov)
    {
        D3DXMatrixLookAtLH(View, eye, target, TD3DXVector3{0, 0, 1});
        D3DXMatrixPerspectiveFovLH(Projection, fov * 3.14159265f / 180.0f, aspect, 3.0f, 150000.0f);
        MatrixLookAtRotation(eye, target, TD3DXVector3{0, 0, 1}, Rotation);
        D3DXMatrixInverse(Inverse, nullptr, View);
    }
    void GetViewMatrix(TD3DXMatrix& out) override { out = View; }
    void GetProjectionMatrix(TD3DXMatrix& out) override { out = Projection; }
    void GetRotationMatrix(TD3DXMatrix& out) override { out = Rotation; }
    void GetInverseViewMatrix(TD3DXMatrix& out) override { out = Inverse; }
    void RemoveObject(TBaseRenderUnit*) override {}
    void SetTransforms(bool, const TD3DXVector3*, const TD3DXVector3*, float zNear, float zFar) override
    {
        ++TransformsSet;
        LastNear = zNear;
        LastFar = zFar;
    }
    void SetScreenSize(float w, float h) override
    {
        Width = w;
        Height = h;
    }
    float GetFOV() override { return Fov; }
    void GetPosition(TD3DXVector3& out) override { out = Eye; }

    TD3DXVector3 Eye;
    float Fov;
    TD3DXMatrix View, Projection, Rotation, Inverse;
    int TransformsSet = 0;
    float LastNear = 0, LastFar = 0, Width = 0, Height = 0;
};

template <class T>
T* MakeUnit(TBaseRenderUnit* parent, const std::string& name, uint64_t flags = 0, int16_t layer = 0)
{
    auto* u = static_cast<T*>(T::Class().Init(parent));
    u->SetName(name);
    u->_Set(flags);
    u->SetLayer(layer);
    if (parent) parent->AddChild(u);
    return u;
}

}  // namespace roottest

namespace roottest {
// Every recorded report, one a line (for failure messages).
inline std::string ReportsText()
{
    std::string s;
    for (const TReportRecord& r : yorv_test::Reports()) s += r.Message + " [" + r.Flags + "]\n";
    return s;
}
}  // namespace roottest
