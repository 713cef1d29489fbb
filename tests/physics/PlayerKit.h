#pragma once
// A roll component whose level axes are the world's; it records every bank
// request. For the player flight's tests.
#include <cstdio>
#include <string>
#include <vector>

#include "physics/PE_BaseAIUnit.h"
#include "render/RE_GameEvent.h"
#include "render/RE_ROBuilders.h"
#include "tests/scene/CollisionKit.h"

namespace playerkit {

class TFakeRoll : public IRollComponent {
public:
    void SetTurnRate(float stepTime, float turnRate) override { Rates.push_back({stepTime, turnRate}); }
    void GetMatrix(TD3DXMatrix& out) override { out = IdentityMatrix; }
    void GetAxes(TD3DXVector3* f, TD3DXVector3* s, TD3DXVector3* u) override
    {
        if (f) *f = {1, 0, 0};
        if (s) *s = {0, 1, 0};
        if (u) *u = {0, 0, 1};
    }
    float GetRollRate() override { return 0; }
    float GetRollAngle() override { return 0; }
    void Reset() override {}
    struct TRate {
        float StepTime, Rate;
    };
    std::vector<TRate> Rates;
};

// A game collision event that counts its firings; owner is what other
// ships' events are told.
class TFakeEvent : public IGameCollisionEvent {
public:
    explicit TFakeEvent(TEngineObject* owner) : Owner(owner) {}
    void Event() override { ++Fired; }
    void SetEventData(TEngineObject* obj) override { Data = obj; }
    TEngineObject* GetEventObj() const override { return Owner; }
    TEngineObject* Owner;
    TEngineObject* Data = nullptr;
    int Fired = 0;
};

// Gives unit a "lowpoly" collision hull of the world-space triangles (three
// points each), written through the model file at path, which goes again.
inline void LoadHull(TBaseRenderUnit* unit, const std::vector<TD3DXVector3>& triangles, const std::string& path)
{
    const TD3DXMatrix& w = unit->GetWorldMatrix();
    const float s = w._11;  // the test ships' uniform scale, axes unturned
    collkit::TObject o{"lowpoly", {}, {}};
    for (const TD3DXVector3& v : triangles) {
        o.Vertices.push_back({(v.x - w._41) / s, (v.y - w._42) / s, (v.z - w._43) / s});
        o.Indices.push_back(uint32_t(o.Indices.size()));
    }
    collkit::WriteModel(path, {o}, {});
    TCMTreeRef tree = collkit::LoadTree(path);
    std::remove(path.c_str());
    void* ops = nullptr;
    ASSERT_TRUE(unit->QueryInterface(IID_IPhysicOps, &ops));
    IMeshGeometry* mesh = nullptr;
    static_cast<IPhysicOps*>(ops)->GetMeshGeometry(mesh);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->LoadFromCM("lowpoly", tree.get()), 0);
}

// A wall through p with the face normal (-0.866, 0.5, 0): 30 degrees off
// head-on for a ship flying along +X.
inline std::vector<TD3DXVector3> SlantedWall(const TD3DXVector3& p, float size = 20)
{
    const TD3DXVector3 t{0.5f, 0.866025f, 0}, z{0, 0, 1};
    auto at = [&](float a, float b) {
        return TD3DXVector3{p.x + a * t.x + b * z.x, p.y + a * t.y + b * z.y, p.z + a * t.z + b * z.z};
    };
    return {at(-size, -size), at(-size, 2 * size), at(2 * size, -size)};
}

}  // namespace playerkit
