// What the throttle does to the player ship's flight unit: the engine's cur
// as a percentage of the top speed, and its max picking the top speed
// between the mesh's limits, when the mesh gives them.
#include <gtest/gtest.h>

#include "game/PilotKit.h"
#include "game/ge_param.h"
#include "game/ge_script.h"
#include "interface/IE_ShipController.h"
#include "interface/IE_Start.h"
#include "physics/PE_BaseAIUnit.h"
#include "support/TestSupport.h"

namespace {

class ShipCtlEngineTest : public pilottest::PilotKit {
protected:
    void SetUp() override
    {
        GE_RegisterScriptFunctions();
        IE_RegisterScriptFunctions();
        PilotKit::SetUp();
        M.RunCommand(R"lua(
function updateMeshToEngine(name)
  engine_AddVar("mesh", name, "TGameMesh")
  if name == "limited" then
    for k, v in pairs({ maxVelocity = { "50", "150" }, accelerateTime = { "1", "3" } }) do
      engine_SetVar("mesh.limited.minmax_ph_param." .. k .. ".min", v[1])
      engine_SetVar("mesh.limited.minmax_ph_param." .. k .. ".max", v[2])
    end
  end
end
)lua");
        GiveFlightUnit(120);
    }
    float TopSpeed()
    {
        TShipPhysicParams p;
        PShip->GetPh()->GetPhysicParams(p);
        return p.MaxVelocity;
    }
    float Throttle()
    {
        TShipPhysicParams p;
        PShip->GetPh()->GetPhysicParams(p);
        return p.CurMaxVelocity;
    }
    TShipController Ctl;
};

TEST_F(ShipCtlEngineTest, ThrottleReachesTheFlightUnit)
{
    PShip->GetPh()->SetPShipPhType();
    PShip->Params()->ActivateTicks();
    const struct {
        const char* Mesh;
        float Top, AtHalf;
    } cases[] = {
        // All-zero limits (the mesh's script gave none) leave the unit's own
        // top speed: picked from, they stopped the ship for good.
        {"bare", 120, 60},
        // Engine max 100: the top of the limits.
        {"limited", 150, 75},
    };
    for (const auto& c : cases) try {
        PShip->Find("mesh")->stringUpdate(c.Mesh);
        TGameObjectParam* engine = Stat(PShip, "p_engine");
        engine->Max()->SetValue(100);
        engine->Cur()->SetValue(10);
        Tick();
        Ctl.SetSpeed(50);
        Tick();
        EXPECT_FLOAT_EQ(TopSpeed(), c.Top) << c.Mesh;
        EXPECT_FLOAT_EQ(Throttle(), c.AtHalf) << c.Mesh;
        Ctl.SpeedMax();
        Tick();
        EXPECT_FLOAT_EQ(Throttle(), c.Top) << c.Mesh;
    } catch (...) {
        for (auto& r : yorv_test::Reports()) ADD_FAILURE() << r.Message;
        throw;
    }
    EXPECT_TRUE(yorv_test::Reports().empty());
}

}  // namespace
