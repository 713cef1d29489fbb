// The flight unit and its configuration on real parts: a ship unit with its
// physics ops from the maker, game meshes filled by the scripts' loader, the
// nozzle controller faked.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "game/ge_BGU.h"
#include "game/ge_mesh.h"
#include "game/ge_pools.h"
#include "game/ge_script.h"
#include "physics/PE_BaseAIUnit.h"
#include "physics/PE_NPCPhysicComponent.h"
#include "physics/PE_PlayerPhysicComponentUnit.h"
#include "physics/PE_Vectors.h"
#include "render/RE_MeshTable.h"
#include "tests/physics/PhysicsKit.h"
#include "scene/RE_PhysicOps.h"
#include "scene/RE_Ship.h"
#include "support/TestSupport.h"

using yorv_test::Reports;

namespace {

// The ship's nozzle controller as the flight unit drives it.
class TJetShip : public ShipClass, public INozzlesControl {
public:
    // Answers for INozzlesControl itself and leaves every other id to ShipClass. The static_cast
    // is needed because the class has two bases: the interface part may lie at another address
    // than the object, and a void pointer carries no type to correct that later.
    bool QueryInterface(const TGUID& iid, void** out) override
    {
        if (iid == IID_INozzlesControl) {
            *out = static_cast<INozzlesControl*>(this);
            return true;
        }
        return ShipClass::QueryInterface(iid, out);
    }
    // Keeps each call in order, so that a test can tick the unit and then read the newest thrust
    // with back().
    void SetThrust(float lamp, float life, float spawn) override { Thrust.push_back({lamp, life, spawn}); }
    void SetJetsVisible(bool) override {}
    std::vector<TD3DXVector3> Thrust;
};

// Compares each component with an absolute tolerance. A NaN component makes the result false,
// since every comparison with NaN is false, so a NaN can't slip through as equal.
bool Near(const TD3DXVector3& a, const TD3DXVector3& b, float eps = 1e-4f)
{
    return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
}

// Fixture that brings up the Lua machine, the mesh table and the engine's global objects for each
// test. Its helpers build ships, configurations and flight units and enter them in the three lists
// that TearDown frees from, so tests need not free what the helpers return.
class FlightUnit : public ::testing::Test {
protected:
    void SetUp() override
    {
        GE_RegisterScriptFunctions();
        GE_InstallMeshTable();
        RE_InstallSceneUnits();
        M.Init();
        M.SetErrorEcho(false);
        // The global points at a member of the fixture, so it is only good until the fixture is
        // destroyed; TearDown sets it back to null.
        LuaMachine = &M;
        CreateObjManagers();
        CreateGlobalObjects();
        CreateGlobalLists();
        // The scripts' loader: the keys of ph go to physic_params (extra
        // keys are added first), minmax to minmax_ph_param.
        M.RunCommand(R"lua(
mesh = {
  fighter = { ph = { ph_Type = "SmAlL", ph_MaxVelocity = "200", ph_AccelerateTime = "2",
                     ph_StartMoveAngle = "60", ph_MaxPitchAngle = "57.3", ph_MaxRotateVelocity = "114.6",
                     ph_MaxRollAngle = "28.65", ph_StaticRotate90Time = "1", ph_RotateForceMultiply = "5",
                     ph_RotateFading = "2", ph_RollForceMultiply = "10", ph_RollFading = "5",
                     ph_UseInFindWay = "TRUE" },
              minmax = { maxVelocity = {"100", "300"}, accelerateTime = {"1", "3"},
                         rollForceMultiply = {"0", "10"}, rollFading = {"1", "2"}, rollAngle = {"0", "57.3"},
                         rotateVelocity = {"0", "114.6"}, rotateMass = {"0", "1"} } },
  station = { ph = { ph_Type = "big" } },
  rock = { ph = { ph_Type = "" } },
  sized = { ph = { ph_Type = "" }, extra = { ph_collDist = "2.5", ph_PathFinderDist = "33" } },
  yes = { ph = { ph_UseInFindWay = "yes" } },
}
function updateMeshToEngine(name)
  local m = mesh[name]
  if m == nil then return end
  engine_AddVar("mesh", name, "TGameMesh")
  local p = "mesh." .. name .. ".physic_params"
  for k, v in pairs(m.extra or {}) do
    engine_AddVar(p, k, "TGameObjectStringParam")
    engine_SetVar(p .. "." .. k, v)
  end
  for k, v in pairs(m.ph or {}) do engine_SetVar(p .. "." .. k, v) end
  for k, v in pairs(m.minmax or {}) do
    engine_SetVar("mesh." .. name .. ".minmax_ph_param." .. k .. ".min", v[1])
    engine_SetVar("mesh." .. name .. ".minmax_ph_param." .. k .. ".max", v[2])
  end
end
)lua");
    }
    // Frees in order of dependence: flight units first, as they work on a ship and a
    // configuration, then the ships, then the configurations and other objects. The global objects
    // and managers go after everything that may still use them, and the destroy manager is
    // processed last.
    void TearDown() override
    {
        for (BaseAIUnitClass* f : Flights) f->Free();
        // A render unit is freed here only if DiscardBRU returns true.
        for (TBaseRenderUnit* u : Units)
            if (u->DiscardBRU()) u->Free();
        for (TEngineObject* o : Objects) o->Free();
        FreeGlobalObjects();
        FreeObjManagers();
        EODestroyManager().Process();
        LuaMachine = nullptr;
    }

    // A ship of bounding radius r (the default box has half-diagonal sqrt 3).
    template <class T = ShipClass>
    T* Ship(float r = 20)
    {
        auto* u = static_cast<T*>(new T());
        u->InitBRU(nullptr);
        TD3DXMatrix m = IdentityMatrix;
        // Scales the default box so that its half-diagonal becomes r: for r = 20 the factor is 20
        // / 1.732 = 11.55, and 11.55 * sqrt 3 gives 20 again. With r = 0 the three axes are zero,
        // which gives a unit of radius 0.
        m._11 = m._22 = m._33 = r / std::sqrt(3.0f);
        u->SetBaseMatrix(m);
        Units.push_back(u);
        return u;
    }
    // Builds a configuration from the named mesh for the given unit. Both objects are listed
    // before Init runs, because Init can throw and they must still be freed by TearDown.
    PhConfigObjClass* Config(const std::string& model, TBaseRenderUnit* unit)
    {
        auto* obj = new phystest::TMeshedObject();
        obj->Mesh = GameMeshTable->GetMesh(model);
        Objects.push_back(obj);
        auto* c = new PhConfigObjClass();
        Objects.push_back(c);
        c->Init(obj, unit);
        return c;
    }
    BaseAIUnitClass* Flight(TBaseRenderUnit* unit, const std::string& model = "fighter")
    {
        auto* f = new BaseAIUnitClass();
        // Listed before Init, so that a unit whose Init throws is freed as well.
        Flights.push_back(f);
        f->Init(unit, Config(model, unit));
        return f;
    }
    // Returns the node with the min and max pairs of a mesh, as ApplyEnginePower and
    // ApplyVersatility take it.
    TEngineObject* MinMax(const std::string& model)
    {
        return GameMeshTable->GetChild(GameMeshTable->GetMesh(model), "minmax_ph_param");
    }

    TLuaMachine M;
    std::vector<TBaseRenderUnit*> Units;
    std::vector<BaseAIUnitClass*> Flights;
    std::vector<TEngineObject*> Objects;
};

// --- Configuration ---------------------------------------------------------------------------

TEST_F(FlightUnit, ConfigurationReadsTheKeysOfTheMesh)
{
    PhConfigObjClass* c = Config("fighter", Ship(20));
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(c->GetMovementType(), MT_SMALL) << "ph_Type in mixed case";
    EXPECT_FLOAT_EQ(c->GetMaxVelocity(), 200);
    EXPECT_FLOAT_EQ(c->GetCurMaxVelocity(), 200);
    EXPECT_FLOAT_EQ(c->GetAccelerateTime(), 2);
    // 60 degrees / 57.3 = 1.047 radians, so the stored value is a cosine of about 0.5 and not the
    // angle.
    EXPECT_NEAR(c->GetStartMoveCos(), std::cos(60 / 57.3f), 1e-6);
    EXPECT_FLOAT_EQ(c->GetMaxPitchAngle(), 1.0f) << "degrees / 57.3";
    // 114.6 / 57.3 = 2 radians, and for the roll angle below 28.65 / 57.3 = 0.5.
    EXPECT_FLOAT_EQ(c->GetMaxRotateVelocity(), 2.0f);
    EXPECT_FLOAT_EQ(c->GetMaxRollAngle(), 0.5f);
    EXPECT_FLOAT_EQ(c->GetRollFading(), 5);
    EXPECT_TRUE(c->Data.UseInFindWay);
    // The fighter has no ph_collDist key, so the distance comes from the radius: 75 / 20 + 1.2 =
    // 4.95. The path finder distance of 10 below is likewise the value used when the key is
    // absent.
    EXPECT_NEAR(c->GetCollDist(), 75 / 20.0f + 1.2f, 1e-4) << "default from the radius";
    EXPECT_FLOAT_EQ(c->GetPathFinderDist(), 10);
    TShipPhysicParams p;
    c->GetData(p, sizeof(p));
    EXPECT_FLOAT_EQ(p.MaxVelocity, 200);
}

TEST_F(FlightUnit, AnEmptyTypeTakesTheSizeClass)
{
    // The values around the limits show that a lower bound belongs to the larger class: 9.99 gives
    // 1 but 10 gives 2, and 99.9 gives 2 but 100 gives 4. A zero or negative radius has no class
    // and gives 0.
    const std::pair<float, int32_t> cases[] = {{9.99f, 1}, {10, 2}, {99.9f, 2}, {100, 4},
                                               {700, 8},   {0, 0},  {-3, 0}};
    for (const auto& [r, type] : cases) {
        SCOPED_TRACE(r);
        EXPECT_EQ(MovementTypeFromRadius(r), type);
    }
    // The rock's type text is empty, so the radius of 50 decides, which lies in the band from 10
    // to below 100.
    EXPECT_EQ(Config("rock", Ship(50))->GetMovementType(), MT_SMALL);
    EXPECT_EQ(Config("station", Ship(50))->GetMovementType(), MT_BIG) << "a given type wins over the size";
    // Type names are matched without regard to case, and an unknown name gives 0 instead of an
    // error.
    EXPECT_EQ(MovementTypeFromText("FIELD_nsc"), MT_FIELD_NSC);
    EXPECT_EQ(MovementTypeFromText("boat"), 0);
}

TEST_F(FlightUnit, OptionalKeysAndTheCollisionDistanceAtRadiusZero)
{
    // Both values come from keys the loader added to the record through the extra table. The given
    // 2.5 replaces the 4.95 that the radius of 20 would yield.
    PhConfigObjClass* c = Config("sized", Ship(20));
    EXPECT_FLOAT_EQ(c->GetCollDist(), 2.5f);
    EXPECT_FLOAT_EQ(c->GetPathFinderDist(), 33);
    // At radius 0 the term 75 / radius would be infinite, so it is left out and only the constant
    // 1.2 remains.
    PhConfigObjClass* zero = Config("rock", Ship(0));
    EXPECT_FLOAT_EQ(zero->GetCollDist(), 1.2f) << "not infinite";
    EXPECT_TRUE(std::isfinite(zero->GetCollDist()));
}

TEST_F(FlightUnit, UseInFindWayTexts)
{
    struct Case {
        const char* text;
        bool value;
    };
    // Besides true and false in any case, numbers are accepted: zero is false and a nonzero value
    // such as 2.5 is true. An empty text counts as false and is not reported.
    const Case cases[] = {{"true", true}, {"False", false}, {"1", true}, {"0", false}, {"2.5", true}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        M.RunCommand(std::string("mesh.fighter.ph.ph_UseInFindWay = ") + LuaQuote(c.text));
        TEngineObject* record = GameMeshTable->GetMesh("fighter");
        // The text is written into the mesh record as well as into the Lua table, so both hold the
        // case's value when Config reads the mesh.
        GameMeshTable->SetText(
            GameMeshTable->GetChild(GameMeshTable->GetChild(record, "physic_params"), "ph_UseInFindWay"), c.text);
        EXPECT_EQ(Config("fighter", Ship())->Data.UseInFindWay, c.value);
    }
    // Checked before the failing text below, so that the single report counted afterwards can only
    // come from that text.
    EXPECT_TRUE(Reports().empty());
    EXPECT_THROW(Config("yes", Ship()), EShutdownRequested);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].Message, "PhConfigObjClass.Init: mesh \"yes\": ph_UseInFindWay is not a Boolean: \"yes\"");
    EXPECT_EQ(Reports()[0].Flags, "mhl");
}

TEST_F(FlightUnit, AnObjectWithoutGameMeshIsFatal)
{
    auto* c = new PhConfigObjClass();
    Objects.push_back(c);
    // A bare engine object offers no game mesh, so Init has nowhere to read the keys from and must
    // stop.
    auto* plain = new TEngineObject();
    Objects.push_back(plain);
    EXPECT_THROW(c->Init(plain, Ship()), EShutdownRequested);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].Message, "PhConfigObjClass.Init: the object has no game mesh");
}

TEST_F(FlightUnit, GetDataWithAWrongSizeIsFatal)
{
    PhConfigObjClass* c = Config("fighter", Ship());
    TShipPhysicParams p;
    // A marker that no valid configuration here holds. If it is still there after the call, the
    // size was checked before anything was copied.
    p.MaxVelocity = -1;
    EXPECT_THROW(c->GetData(p, 75), EShutdownRequested);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].Message, "PhConfigObjClass.GetData: _size <> sizeof(TShipPhysicParams)");
    EXPECT_EQ(Reports()[0].Flags, "mhl");
    EXPECT_FLOAT_EQ(p.MaxVelocity, -1) << "nothing copied";
}

// --- Matrices --------------------------------------------------------------------------------

TEST_F(FlightUnit, ComposeMatrixScalesTheColumns)
{
    ShipClass* s = Ship();
    TD3DXMatrix base = IdentityMatrix;
    base._11 = 2;
    base._22 = 3;
    base._33 = 4;
    // Set before Flight, so that the ship already has the three different scales when the flight
    // unit is initialised on it.
    s->SetBaseMatrix(base);
    BaseAIUnitClass* f = Flight(s);
    // A quarter turn about Z has the rows (0, 1, 0), (-1, 0, 0) and (0, 0, 1). Scaling the columns
    // by 2, 3, 4 gives (0, 3, 0) and (-2, 0, 0); scaling the rows would give (0, 2, 0) and (-3, 0,
    // 0), so the unequal scales tell the two apart.
    D3DXMatrixRotationZ(f->Orientation->Matrix, 3.14159265f / 2);
    f->Position = {5, 6, 7};
    f->ComposeMatrix();
    const TD3DXMatrix& w = f->WorldMatrix;
    EXPECT_TRUE(Near({w._11, w._12, w._13}, {0, 3, 0}));
    EXPECT_TRUE(Near({w._21, w._22, w._23}, {-2, 0, 0}));
    EXPECT_TRUE(Near({w._31, w._32, w._33}, {0, 0, 4}));
    EXPECT_TRUE(Near({w._41, w._42, w._43}, {5, 6, 7}));

    // A NaN position falls back to the previous one; both NaN keep the matrix.
    f->PrevPosition = {1, 2, 3};
    // One NaN component is enough to replace the whole position: y and z are valid zeros here, yet
    // the result is (1, 2, 3). Position itself is repaired too, not just the matrix, so the NaN
    // doesn't go on into the next step.
    f->Position = {NAN, 0, 0};
    f->ComposeMatrix();
    EXPECT_TRUE(Near({f->WorldMatrix._41, f->WorldMatrix._42, f->WorldMatrix._43}, {1, 2, 3}));
    EXPECT_EQ(f->Position.x, 1);
    f->Position = f->PrevPosition = {NAN, NAN, NAN};
    f->ComposeMatrix();
    EXPECT_TRUE(Near({f->WorldMatrix._41, f->WorldMatrix._42, f->WorldMatrix._43}, {1, 2, 3}));

    // The local matrix is reset first, so the row (0, 3, 0) seen after the sync can only have come
    // from the flight unit's matrix.
    s->SetLocalMatrix(IdentityMatrix);
    s->SyncFromBPU();
    EXPECT_TRUE(Near({s->GetLocalMatrix()._11, s->GetLocalMatrix()._12, 0}, {0, 3, 0})) << "copied into the unit";
}

TEST_F(FlightUnit, SetMatrixRoundTrip)
{
    ShipClass* s = Ship();
    BaseAIUnitClass* f = Flight(s);
    TD3DXMatrix m;
    D3DXMatrixRotationZ(m, 0.7f);
    TD3DXVector3 scale{2, 2, 2};
    MatrixScaleAxes(m, scale);
    m._41 = 10;
    m._42 = -4;
    m._43 = 3;
    // SetMatrix splits the matrix into scale, pure rotation and position, and ComposeMatrix must
    // put the same matrix together again. The rotation keeps no translation, as the position is
    // held apart.
    f->SetMatrix(m);
    EXPECT_TRUE(Near(f->Scale, {2, 2, 2}));
    EXPECT_NEAR(f->Orientation->Matrix._11, std::cos(0.7f), 1e-5);
    EXPECT_EQ(f->Orientation->Matrix._41, 0);
    EXPECT_EQ(f->Position.x, 10);
    // The previous position is set as well, so the fallback for a NaN position leads to the new
    // place and not to the old one.
    EXPECT_EQ(f->PrevPosition.y, -4);
    f->ComposeMatrix();
    // Walks all sixteen elements from the first one, which relies on the matrix members lying next
    // to each other as floats.
    const float* a = &f->WorldMatrix._11;
    const float* b = &m._11;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], 1e-5) << i;
    // The ship has the new matrices straight from SetMatrix, without a tick or a sync.
    EXPECT_EQ(s->GetBaseMatrix()._41, 10);
    EXPECT_EQ(s->GetLocalMatrix()._42, -4);
}

TEST_F(FlightUnit, StillTypesKeepTheSetMatrix)
{
    for (const char* type : {"big", "field", "field_nsc"}) {
        SCOPED_TRACE(type);
        M.RunCommand(std::string("mesh.station.ph.ph_Type = ") + LuaQuote(type));
        ShipClass* s = Ship();
        auto* f = new BaseAIUnitClass();
        Flights.push_back(f);
        PhConfigObjClass* c = Config("station", s);
        // The type is written into the configuration before Init, because the flight unit takes
        // its parameters from there.
        c->Data.MovementType = MovementTypeFromText(type);
        f->Init(s, c);
        TD3DXMatrix m = IdentityMatrix;
        m._41 = 7;
        f->SetMatrix(m);
        // The unit gets both a velocity and an order to move, so there are two reasons to leave x
        // = 7; units of these types must follow neither.
        f->SetVelocityVector({50, 0, 0});
        f->NPCComponent->SetState(DOMOVETOPOINT);
        f->NPCComponent->MovePoint->SetPoint({1000, 0, 0});
        for (int i = 0; i < 10; ++i) f->Tick(20);
        EXPECT_EQ(f->WorldMatrix._41, 7);
        EXPECT_EQ(f->Position.x, 7);
    }
}

// --- Throttle and hand-over ------------------------------------------------------------------

TEST_F(FlightUnit, ThrottleUnderPlayerControl)
{
    BaseAIUnitClass* f = Flight(Ship());
    f->SetPShipPhType();
    EXPECT_TRUE(f->IsPlayerControl());
    EXPECT_FALSE(f->RollComponent->Levelling);
    EXPECT_FALSE(f->NPCComponent->IsEnabled());
    EXPECT_EQ(f->PhysicParams.CurMaxVelocity, 0) << "the first hand-over gives throttle 0";
    // The sign is dropped and the amount is held to 100 percent: -50 gives half of 200, and 250
    // below gives the full 200.
    f->SetThrottlePercent(-50);
    EXPECT_FLOAT_EQ(f->PhysicParams.CurMaxVelocity, 100);
    f->SetThrottlePercent(250);
    EXPECT_FLOAT_EQ(f->PhysicParams.CurMaxVelocity, 200);
    // 30 percent of 200 is the 60 expected after the switch to the NPC and back. Only the first
    // hand-over starts from zero.
    f->SetThrottlePercent(30);
    f->SetNPCPhType();
    EXPECT_FALSE(f->IsPlayerControl());
    EXPECT_TRUE(f->RollComponent->Levelling);
    EXPECT_TRUE(f->NPCComponent->IsEnabled());
    f->SetPShipPhType();
    EXPECT_FLOAT_EQ(f->PhysicParams.CurMaxVelocity, 60) << "the throttle survives a switch and back";
    INPCController* npc = nullptr;
    EXPECT_TRUE(f->GetNPCControllerInterface(npc));
    IPlayerController* player = nullptr;
    EXPECT_TRUE(f->GetPlayerControllerInterface(player));
    // The interface must be the player component itself, so what is set through it acts on the
    // component that flies the unit.
    EXPECT_EQ(player, static_cast<IPlayerController*>(f->PlayerComponent));
}

TEST_F(FlightUnit, JetsWhileMovingAtThrottleZeroGetFullThrust)
{
    auto* s = Ship<TJetShip>();
    BaseAIUnitClass* f = Flight(s);
    f->SetPShipPhType();
    // Moving at 40 with a throttle velocity of 0 would make the ratio of speed to throttle
    // infinite; the thrust is held at 1 instead.
    f->SetVelocityVector({40, 0, 0});
    f->Tick(20);
    ASSERT_FALSE(s->Thrust.empty());
    EXPECT_TRUE(Near(s->Thrust.back(), {1.0f, 1.0f, 0.1f})) << "not an infinite thrust";
    EXPECT_GT(f->Position.x, 0) << "the player component flies it";
    // With the throttle at 200 the ratio is 40 / 200 = 0.2.
    f->SetThrottlePercent(100);
    f->Tick(20);
    EXPECT_TRUE(Near(s->Thrust.back(), {0.2f, 1.0f, 0.1f}));
    f->SetThrottlePercent(0);
    // With speed and throttle both zero the ratio would be 0 / 0; the thrust must be 0, and the
    // second value drops from 1 to 0.1 because the ship stands still.
    f->SetVelocityVector({});
    f->Tick(20);
    EXPECT_TRUE(Near(s->Thrust.back(), {0, 0.1f, 0.1f}));
    // The glow setting raises only the first value to 1; the second stays at that of a standing
    // ship.
    f->SetEnginesAlwaysGlow(true);
    f->Tick(20);
    EXPECT_TRUE(Near(s->Thrust.back(), {1, 0.1f, 0.1f}));
}

TEST_F(FlightUnit, EnginePowerAndVersatilityClamp)
{
    BaseAIUnitClass* f = Flight(Ship());
    // The first percentage picks a point in the mesh's maxVelocity range of 100 to 300, the second
    // one in accelerateTime, 1 to 3. The current limit of 200 stays, since a larger maximum
    // doesn't raise the throttle.
    f->ApplyEnginePower(MinMax("fighter"), 150, -5);
    EXPECT_FLOAT_EQ(f->PhysicParams.MaxVelocity, 300) << "150 % uses 100 %";
    EXPECT_FLOAT_EQ(f->PhysicParams.AccelerateTime, 1) << "-5 % uses 0 %";
    EXPECT_FLOAT_EQ(f->PhysicParams.CurMaxVelocity, 200) << "not raised";
    // 100 + 25 % of 200 = 150 and 1 + 50 % of 2 = 2. The current limit may not exceed the maximum,
    // so it falls from 200 to 150.
    f->ApplyEnginePower(MinMax("fighter"), 25, 50);
    EXPECT_FLOAT_EQ(f->PhysicParams.MaxVelocity, 150);
    EXPECT_FLOAT_EQ(f->PhysicParams.AccelerateTime, 2);
    EXPECT_FLOAT_EQ(f->PhysicParams.CurMaxVelocity, 150) << "lowered when above";
    // Halfway through each range: roll fading between 1 and 2 gives 1.5. Angles are turned into
    // radians after the choice, so 28.65 degrees become 0.5 and 57.3 degrees per second become 1.
    f->ApplyVersatility(MinMax("fighter"), 50);
    EXPECT_FLOAT_EQ(f->PhysicParams.RollForceMultiply, 5);
    EXPECT_FLOAT_EQ(f->PhysicParams.RollFading, 1.5f);
    EXPECT_FLOAT_EQ(f->PhysicParams.MaxRollAngle, 0.5f);
    EXPECT_FLOAT_EQ(f->PhysicParams.MaxRotateVelocity, 1.0f);
    EXPECT_FLOAT_EQ(f->PhysicParams.RotateMass, 0.5f);
}

// --- Player flight ---------------------------------------------------------------------------

TEST_F(FlightUnit, UnderPlayerControlThePlayerComponentFliesTheUnit)
{
    BaseAIUnitClass* f = Flight(Ship());
    f->SetVelocityVector({100, 0, 0});
    f->TurnRight();
    EXPECT_FALSE(f->PlayerComponent->Turning180) << "not while the NPC component flies";
    f->SetPShipPhType();
    // Half of 200 is the speed of 100 set above, so the unit neither speeds up nor slows down and
    // a wrong time unit would show in the speed.
    f->SetThrottlePercent(50);
    IPlayerController* player = nullptr;
    ASSERT_TRUE(f->GetPlayerControllerInterface(player));
    player->SetInput(1, 0);
    // 25 ticks of 20 ms make half a second. Straight flight at 100 would cover 50 units; the check
    // for more than 40 leaves room for the curve.
    for (int i = 0; i < 25; ++i) f->Tick(20);
    TD3DXVector3 v, forward, up;
    f->GetVelocity(&v, nullptr, nullptr);
    f->Orientation->GetAxes(&forward, nullptr, &up);
    EXPECT_NEAR(VecLength(v), 100, 1e-2f) << "ticks in seconds: the speed held at the throttle";
    EXPECT_LT(v.y, -1) << "the path turns right, toward -Y";
    EXPECT_LT(forward.y, -0.01f) << "and the nose with it";
    EXPECT_LT(up.y, -0.01f) << "banked into the turn";
    EXPECT_GT(f->GetAngularVector()->GetLength(), 0.5f) << "the unit's angular vector follows the jet";
    EXPECT_GT(f->Position.x, 40);
    player->SetInput(0, 0);
    f->StrafeLeft();
    // Left is positive for strafing, while for the half turn below left is -1. The two signs are
    // opposite and must not be unified without changing the code that reads them.
    EXPECT_EQ(f->PlayerComponent->StrafeInput, 1);
    f->StrafeRight();
    EXPECT_EQ(f->PlayerComponent->StrafeInput, -1);
    f->StrafeStop();
    EXPECT_EQ(f->PlayerComponent->StrafeInput, 0);
    f->TurnLeft();
    EXPECT_TRUE(f->PlayerComponent->Turning180);
    EXPECT_EQ(f->PlayerComponent->Turn180Control->c_HIntensity, -1);
    player->StartForsage(300, 1, 1);
    EXPECT_TRUE(f->IsForsage());
    EXPECT_EQ(f->GetForsageVelocity(), 300);
    f->SetMoveDirection({0, 0, 1});
    TD3DXVector3 dir;
    f->PlayerComponent->Velocity->Dir->GetValue(dir);
    EXPECT_TRUE(Near(dir, {0, 0, 1}));
    // Filled with other numbers first, so equality with the position proves that the call wrote
    // the result.
    TD3DXVector3 at{1, 2, 3};
    f->GetCollisionPosition(at);
    TD3DXVector3 pos;
    f->GetPosition(pos);
    EXPECT_TRUE(Near(at, pos));
    // The new values must reach the player component's own jets too, not just PhysicParams: half
    // of the mass range 0 to 1, and half of 114.6 degrees, which is 1 radian.
    f->ApplyVersatility(MinMax("fighter"), 50);
    EXPECT_FLOAT_EQ(f->PlayerComponent->PathJet->Traction->Mass, 0.5f);
    EXPECT_FLOAT_EQ(f->PlayerComponent->Rotator->Jet->Traction->Force->MaxRate, 1.0f);
    EXPECT_TRUE(Reports().empty());
}

// --- NPC flight ------------------------------------------------------------------------------

TEST_F(FlightUnit, AnNPCUnitFlyingToAPointMovesItsRenderUnit)
{
    ShipClass* s = Ship();
    BaseAIUnitClass* f = Flight(s);
    f->NPCComponent->SetState(DOMOVETOPOINT);
    f->NPCComponent->MovePoint->SetPoint({1000, 0, 0});
    float last = s->GetLocalMatrix()._41;
    for (int i = 0; i < 20; ++i) {
        f->Tick(30);
        // The tick moves the flight unit, and the sync then copies its matrix into the ship. The
        // ship's matrix is compared in each slice, so the motion must go forward every time and
        // not just in the end.
        s->SyncFromBPU();
        EXPECT_GT(s->GetLocalMatrix()._41, last) << "slice " << i;
        last = s->GetLocalMatrix()._41;
    }
    TD3DXVector3 v;
    EXPECT_TRUE(s->GetVelocity(v)) << "the ship answers through its flight unit";
    EXPECT_GT(v.x, 0);
    auto* flight = static_cast<IBRUFlightUnit*>(f);
    EXPECT_FLOAT_EQ(flight->GetSpeed(), Vec3Length(v));
    EXPECT_EQ(flight->GetUnitMovementType(), MT_SMALL);
    // The same object is expected and not a copy, so a change to the vector is seen through both
    // ways of reaching it.
    EXPECT_EQ(flight->GetVelocityPhVector(), f->GetVelocityVector());
}

TEST_F(FlightUnit, AStepOverOneSecondIsSkipped)
{
    BaseAIUnitClass* f = Flight(Ship());
    f->NPCComponent->SetState(DOMOVETOPOINT);
    f->NPCComponent->MovePoint->SetPoint({1000, 0, 0});
    f->SetVelocityVector({50, 0, 0});
    // The limit is exclusive: 1001 ms is dropped as a whole, leaving the position at 0 despite the
    // velocity of 50, while 1000 ms below is still stepped.
    f->Tick(1001);
    EXPECT_EQ(f->Position.x, 0);
    f->Tick(1000);
    EXPECT_GT(f->Position.x, 0);
}

TEST_F(FlightUnit, SetVelocityRampsDownOrSetsAtOnce)
{
    BaseAIUnitClass* f = Flight(Ship());
    TNPCPhysicComponent* npc = f->NPCComponent;
    f->SetVelocityVector({150, 0, 0});
    // A target below the present speed starts a ramp. The current limit first drops from 200 to
    // the speed of 150 and the target of 50 becomes the floor, so the ship slows down gradually.
    npc->SetVelocity(nullptr, 50);
    EXPECT_TRUE(npc->RampActive);
    EXPECT_FLOAT_EQ(npc->RampFloor, 50);
    EXPECT_FLOAT_EQ(f->PhysicParams.CurMaxVelocity, 150) << "the ramp starts at the speed";
    // Puts the unit in the stop state to show that a new velocity order ends it.
    npc->SetState(D0STOP);
    npc->SetVelocity(nullptr, 180);
    EXPECT_FALSE(npc->RampActive);
    EXPECT_FLOAT_EQ(f->PhysicParams.CurMaxVelocity, 180) << "above the speed: at once";
    EXPECT_FALSE(npc->IsState(D0STOP));
    // A negative target is raised to 0, so the ramp can't end in backward flight.
    npc->SetVelocity(nullptr, -5);
    EXPECT_FLOAT_EQ(npc->RampFloor, 0);
}

TEST_F(FlightUnit, OrderDoneCallsTheCallback)
{
    struct TDone : TEngineObject, IOrderDoneCallback {
        void OrderDone() override { ++Count; }
        int Count = 0;
    };
    auto* done = new TDone();
    Objects.push_back(done);
    BaseAIUnitClass* f = Flight(Ship());
    // At 150 the order for 50 is still under way when StopMove comes, so it is StopMove that ends
    // it. The count of exactly 1 also rules out a second call for the same order.
    f->SetVelocityVector({150, 0, 0});
    f->NPCComponent->SetVelocity(done, 50);
    f->NPCComponent->StopMove();
    EXPECT_EQ(done->Count, 1);
    // Disabling the component clears all its state bits, so no order is left to resume when it is
    // enabled again.
    f->NPCComponent->SetEnabled(false);
    EXPECT_EQ(f->NPCComponent->States, 0u);
}

// --- Bad input -------------------------------------------------------------------------------

TEST_F(FlightUnit, InitWithoutPhysicsOpsIsFatal)
{
    const TBRUComponentMakers saved = BRUComponentMakers();
    // Cleared before the ship is made, so that the ship is set up without physics ops. The makers
    // are global to the program, hence the saved copy.
    BRUComponentMakers().PhysicOps = nullptr;
    ShipClass* s = Ship();
    auto* f = new BaseAIUnitClass();
    Flights.push_back(f);
    PhConfigObjClass* c = Config("fighter", s);
    EXPECT_THROW(f->Init(s, c), EShutdownRequested);
    // Restored before the checks, since a failing ASSERT leaves the test at once and later tests
    // would then run without physics ops.
    BRUComponentMakers() = saved;
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].Message,
              "BaseAIUnitClass.Init: c_OwnerBRU.QueryInterface(IID_IPhysicOps, PhysOpsInterface)<>S_OK");
    // Init stops before it creates any component, so Tick and Free must cope with null component
    // pointers.
    EXPECT_EQ(f->NPCComponent, nullptr);
    f->Tick(20);  // no component: nothing steps, nothing breaks
}

TEST_F(FlightUnit, SavingIsNotImplemented)
{
    BaseAIUnitClass* f = Flight(Ship());
    TStringStream stream;
    // Both calls report and throw, and the reports are kept in order. The texts are matched
    // exactly, so the encoding of this source file matters too.
    EXPECT_THROW(f->SaveToString(stream), EShutdownRequested);
    EXPECT_THROW(f->LoadFromString(stream), EShutdownRequested);
    ASSERT_EQ(Reports().size(), 2u);
    EXPECT_EQ(Reports()[0].Message, "BaseAIUnitClass.SaveToString - не реализована");
    EXPECT_EQ(Reports()[1].Message, "BaseAIUnitClass.LoadFromString - не риализована");
    EXPECT_EQ(Reports()[1].Flags, "mhl");
}

TEST_F(FlightUnit, FreedBeforeItsUnitTheUnitForgetsIt)
{
    ShipClass* s = Ship();
    BaseAIUnitClass* f = Flight(s);
    // The unit is freed by hand in the next line, so it must leave the list first; otherwise
    // TearDown would free it a second time.
    Flights.clear();
    f->Free();
    TEngineObject* bpu = nullptr;
    // After the flight unit is gone the ship must report that it has none, and a sync then has to
    // pass without touching the freed object.
    EXPECT_FALSE(s->GetBPU(bpu));
    s->SyncFromBPU();
}

}  // namespace
