// A rocket's body at the barrel: at the "_out" helper of a cannon (or of a
// turret's "burel"), flying along the barrel at its top speed plus the
// ship's; a subclass of the cannon, or a barrel without a ship, ends the
// program with its text.
#include "ObjectsKit.h"

#include "game/ge_bodies.h"
#include "game/ge_guns.h"
#include "physics/PE_BaseAIUnit.h"
#include "render/RE_PhVector.h"
#include "render/RE_TEngine.h"
#include "render/RootTestKit.h"
#include "scene/RE_Cannon.h"
#include "scene/RE_Ship.h"
#include "scene/RE_Turret.h"
#include "scene/ShipTestKit.h"

using yorv_test::Reported;
using yorv_test::Reports;

// A class derived from CannonClass and otherwise empty, for the case in which engine_AddRocketAdv
// answers "unknown obj type": being a cannon by inheritance is not enough there.
class TestCannonKid : public CannonClass {
    YORV_BRU_CLASS(TestCannonKid)
protected:
    // Protected, so code outside the class cannot delete one; Barrel makes it with a plain new and
    // no test here deletes it.
    ~TestCannonKid() override = default;
};

namespace {

class RocketBodies : public objtest::BodiesKit {
protected:
    void SetUp() override
    {
        BodiesKit::SetUp();
        // One model file serves both meshes: the script below gives "hc" (the ship) and "rk" (the
        // rocket) the same file name, "hc_hull".
        yorv_test::WriteText(Dir + "/hc_hull.cm", shiptest::ShipModelBytes());
        M.RunCommand("function length(t) if t == nil then return 0 end return table.getn(t) end");
        // The folder goes in through LuaQuote as a Lua string, and the script joins nothing else
        // from C++. The ph_MaxVelocity of 100 set here is the speed the first test expects.
        M.RunCommand("meshdir = " + LuaQuote(Dir) + R"lua(
mesh = { hc = {}, rk = {} }
for _, name in ipairs({"hc", "rk"}) do
  engine_AddVar("mesh", name, "TGameMesh")
  engine_SetVar("mesh." .. name .. ".path", meshdir)
  engine_SetVar("mesh." .. name .. ".name", "hc_hull")
  engine_SetVar("mesh." .. name .. ".physic_params.ph_Type", "small")
  engine_SetVar("mesh." .. name .. ".physic_params.ph_MaxVelocity", "100")
end
)lua");
        // OnCreated is deactivated before the mesh is named and the ship added; Rocket() does the
        // same with its node.
        Ship = NewGameNode<TGameObject>("base", Obj);
        Ship->OnCreated()->Deactivate();
        Ship->Find("mesh")->stringUpdate("hc");
        EXPECT_TRUE(Env.AddObjectAdv(Ship)) << roottest::ReportsText();
        Ship->GetBRU()->_Set(BRU_SHIP);
    }
    // Makes a gun of class T under the given parent, which may be null when the caller attaches it
    // later with AddChild. The helpers go in before SmartTransform.
    template <class T>
    T* Barrel(TBaseRenderUnit* parent)
    {
        auto* c = new T();
        c->InitBRU(parent);
        // The rocket names "drop", and its body belongs at "drop_out". The two lie 10 apart along
        // z, so a body put at the wrong one fails the position checks.
        c->AddHelper("drop", {0, 0, 0});
        c->AddHelper("drop_out", {0, 0, 10});
        c->SmartTransform(nullptr);
        return c;
    }
    // Only prepares the rocket: its mesh, its helper name without "_out" and its gun. The body
    // comes when the test passes it to engine_AddRocketAdv.
    TGameObjectRocket* Rocket(TBaseRenderUnit* gun)
    {
        auto* r = NewGameNode<TGameObjectRocket>("r1", Obj);
        r->OnCreated()->Deactivate();
        r->Find("mesh")->stringUpdate("rk");
        r->StringChild("helperId")->SetValue("drop");
        r->LinkChild("gunId")->SetValue(gun);
        return r;
    }
    TGameObject* Ship = nullptr;
};

TEST_F(RocketBodies, FromACannonAtItsOutHelperAlongTheBarrel)
{
    CannonClass* cannon = Barrel<CannonClass>(Ship->GetBRU());
    TGameObjectRocket* rocket = Rocket(cannon);
    engine_AddRocketAdv(rocket);
    ASSERT_TRUE(Reports().empty()) << roottest::ReportsText();
    TBaseRenderUnit* body = rocket->GetBRU();
    ASSERT_NE(body, nullptr);
    TD3DXVector3 out{}, p{}, v{};
    // The expected place is asked of the cannon, not written as numbers, so the check does not
    // depend on where the ship stands.
    cannon->GetWHelper("drop_out", out);
    body->GetPosition(p);
    EXPECT_NEAR(p.x, out.x, 1e-3);
    EXPECT_NEAR(p.z, out.z, 1e-3);
    // _43 is the z translation of the matrix; it has to agree with GetPosition.
    EXPECT_NEAR(body->GetWorldMatrix()._43, out.z, 1e-3);
    rocket->GetPh()->GetVelocityVector()->GetValue(v);
    EXPECT_NEAR(v.z, 100, 1e-3) << "its top speed along the barrel, the ship standing still";
    EXPECT_NEAR(v.x, 0, 1e-3);
    EXPECT_TRUE(body->_Is(1ull << 8)) << "marked a rocket body";
}

TEST_F(RocketBodies, FromATurretAtTheOutHelperOfItsBurel)
{
    auto* turret = new TurretClass();
    turret->InitBRU(Ship->GetBRU());
    auto* burel = Barrel<CannonClass>(nullptr);
    turret->AddChild(burel);
    burel->SetName("burel");
    TD3DXMatrix m = IdentityMatrix;
    // _41 is the x translation: the burel sits 5 to the side of its turret, so a body placed from
    // the turret's own origin would fail the check on x.
    m._41 = 5;
    burel->SetBaseMatrix(m);
    // Runs after the matrix is set, so the burel's shift is in its world place before the rocket
    // is added.
    turret->SmartTransform(nullptr);
    TGameObjectRocket* rocket = Rocket(turret);
    engine_AddRocketAdv(rocket);
    ASSERT_TRUE(Reports().empty()) << roottest::ReportsText();
    TD3DXVector3 out{}, p{};
    burel->GetWHelper("drop_out", out);
    rocket->GetBRU()->GetPosition(p);
    EXPECT_NEAR(p.x, out.x, 1e-3);
    EXPECT_NEAR(p.z, out.z, 1e-3);
}

TEST_F(RocketBodies, ATurretWithoutItsBurelEndsTheProgram)
{
    auto* turret = new TurretClass();
    turret->InitBRU(Ship->GetBRU());
    EXPECT_THROW(engine_AddRocketAdv(Rocket(turret)), EShutdownRequested);
    EXPECT_TRUE(Reported("engine_AddRocketAdv: bruWithHelper")) << roottest::ReportsText();
}

TEST_F(RocketBodies, ASubclassOfTheCannonOrABarrelWithoutAShipEndsTheProgram)
{
    // Each case breaks one condition: a derived class on a ship, then a plain cannon that hangs
    // under the scene's root.
    struct Case {
        bool Kid, OnShip;
        const char* Text;
    };
    for (const Case& c : {Case{true, true, "engine_AddRocketAdv: unknown obj type"},
                          Case{false, false, "engine_AddRocketAdv: not fgo.GetParentShip(TObject(shipBRU))"}}) {
        SCOPED_TRACE(c.Text);
        // Without this the second round would still hold the first round's report.
        yorv_test::Reports().clear();
        TBaseRenderUnit* parent = c.OnShip ? Ship->GetBRU() : Scope->Root;
        TBaseRenderUnit* gun = c.Kid ? static_cast<TBaseRenderUnit*>(Barrel<TestCannonKid>(parent))
                                     : static_cast<TBaseRenderUnit*>(Barrel<CannonClass>(parent));
        TGameObjectRocket* rocket = Rocket(gun);
        EXPECT_THROW(engine_AddRocketAdv(rocket), EShutdownRequested);
        EXPECT_TRUE(Reported(c.Text)) << roottest::ReportsText();
        // Both rounds name their rocket "r1" in the same list, so the first is deleted before the
        // second is made.
        rocket->Delete();
    }
}

}  // namespace
