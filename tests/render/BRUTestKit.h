#pragma once
// Small render units, components and frame steps shared by the render tests.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/eClasses.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Components.h"

namespace brutest {

// Counts its ticks and transforms.
class TProbeUnit : public TBaseRenderUnit {
    YORV_BRU_CLASS(TProbeUnit)
    void Tick(float dt) override
    {
        ++Ticks;
        TBaseRenderUnit::Tick(dt);
    }
    void SmartTransform(const TD3DXMatrix* parentWorld) override
    {
        ++Transforms;
        TBaseRenderUnit::SmartTransform(parentWorld);
    }
    int Ticks = 0;
    int Transforms = 0;
};

// A rotator that pre-multiplies the world matrix by a fixed matrix.
class TTestRotator : public ClamClass, public IRotator {
public:
    explicit TTestRotator(TBaseRenderUnit* carrier) : ClamClass(carrier) {}
    const char* ClassName() const override { return "TTestRotator"; }
    bool QueryInterface(const TGUID& iid, void** out) override
    {
        if (iid == IID_IRotator) {
            *out = static_cast<IRotator*>(this);
            return true;
        }
        return ClamClass::QueryInterface(iid, out);
    }
    TEngineObject* CreateCopy(TBaseRenderUnit* carrier) override
    {
        auto* copy = new TTestRotator(carrier);
        copy->Rotation = Rotation;
        return copy;
    }
    void Tick(float dt) override { TickedMs += dt; }
    void ApplyRotation(TD3DXMatrix& m) override
    {
        TD3DXMatrix copy = m;
        D3DXMatrixMultiply(m, Rotation, copy);
    }
    TD3DXMatrix Rotation = IdentityMatrix;
    float TickedMs = 0;
};

inline IRotator* MakeTestRotator(TBaseRenderUnit* carrier)
{
    return new TTestRotator(carrier);
}

// What the root does after a drawn frame, then the end of the frame.
inline void DrawnFrame(TBaseRenderUnit* root)
{
    root->CleanAndRemoveZeroElementsFromChildsBRUList();
    root->PackChilds();
    EODestroyManager().Process();
}

// A frame that does not draw the 3D scene: only the end of the frame.
inline void UndrawnFrame()
{
    EODestroyManager().Process();
}

// Tears a whole tree down and frees it.
inline void FreeTree(TBaseRenderUnit* root)
{
    if (root->DiscardBRU()) root->Free();
    EODestroyManager().Process();
}

inline bool Alive(uint32_t handle)
{
    return FindObjectByHandle(handle) != nullptr;
}

template <class T = TProbeUnit>
T* Make(TBaseRenderUnit* parent, const std::string& name = "")
{
    auto* u = static_cast<T*>(T::Class().Init(parent));
    if (!name.empty()) u->SetName(name);
    if (parent) parent->AddChild(u);
    return u;
}

inline void ExpectMatrixNear(const TD3DXMatrix& a, const TD3DXMatrix& b, float eps = 1e-5f)
{
    const float* pa = &a._11;
    const float* pb = &b._11;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(pa[i], pb[i], eps) << "element " << i;
}

// Keeps the component makers of the process as they were.
class TMakersGuard {
public:
    TMakersGuard() : Saved_(BRUComponentMakers()) {}
    ~TMakersGuard() { BRUComponentMakers() = Saved_; }

private:
    TBRUComponentMakers Saved_;
};

}  // namespace brutest
