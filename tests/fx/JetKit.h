#pragma once
// A world for the jet tests: the sprite world with jets switched on, a ship
// that is a plain unit with a flight unit of a fixed velocity, and jets
// spawned on it from templates of the table fx.
#include <gtest/gtest.h>

#include <string>

#include "fx/FX_Jets.h"
#include "fx/FX_Particles.h"
#include "fx/SpriteKit.h"
#include "render/BRUTestKit.h"

namespace jetkit {

class TFlight : public TEngineObject, public IBRUFlightUnit {
public:
    void ForgetOwnerUnit() override {}
    void CopyMatrixToOwnerUnit() override {}
    bool GetVelocity(TD3DXVector3& out) override
    {
        out = Velocity;
        return true;
    }
    void GetUnitAxes(TD3DXVector3* forward, TD3DXVector3* side, TD3DXVector3* up) override
    {
        if (forward) *forward = {1, 0, 0};
        if (side) *side = {0, 1, 0};
        if (up) *up = {0, 0, 1};
    }
    TD3DXVector3 Velocity{};
};

// A ribbon "rj" (lifetime 2 s, white, thickness 10) and a particle jet "pj"
// whose particle is "pp".
inline const char* JetTemplates = R"lua(
fx["pp"] = { id = "pp", type = "particle" }
fx["rj"] = { id = "rj", type = "nozzlejet", lifetime = 2, color = "FFFFFFFF", thickness = 10 }
fx["pj"] = { id = "pj", type = "nozzlejet", lifetime = 2, color = "FFFFFFFF", thickness = 10, particles = { "pp" } }
fxorder = { "pp", "rj", "pj" }
)lua";

class TJetTest : public spritekit::TSpriteTest {
protected:
    void SetUp() override
    {
        spritekit::TSpriteTest::SetUp();
        Settings.Values["nozzlesEnable"] = "1";
        Run(JetTemplates);
        LoadFxTemplates();
        Ship = brutest::Make<TBaseRenderUnit>(Root, "ship");
        Ship->SetVisible(true);
        Flight = new TFlight();
        Ship->SetBPU(Flight);
    }
    // A jet of template key on the ship, switched on.
    FXJetClass* Spawn(const std::string& key)
    {
        FXDescrStruct desc;
        desc.JetBRU = Ship;
        auto* jet = dynamic_cast<FXJetClass*>(Root->SpawnEffect(Template(key), &desc));
        if (jet) {
            jet->_Set(BRU_NOZZLEON);
            jet->SetVisible(true);
        }
        return jet;
    }
    void MoveShip(const TD3DXVector3& to) { Ship->SetWorldPosition(to); }

    TBaseRenderUnit* Ship = nullptr;
    TFlight* Flight = nullptr;
};

}  // namespace jetkit
