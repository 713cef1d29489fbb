// The afterburner from Lua: a ship known to the root by its handle, its
// flight unit, and every bad call ending with its own report.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/LuaMachine.h"
#include "physics/PE_BaseAIUnit.h"
#include "physics/PE_Script.h"
#include "platform/rtl.h"
#include "render/BRUTestKit.h"
#include "render/RootTestKit.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_PhysicOps.h"
#include "support/TestSupport.h"

namespace {

// A fixed physics record: 200 units a second at most.
class TConfig : public IPhysicConfig {
public:
    // The index is ignored: whatever record is asked for, the answer is Params.
    void GetData(TShipPhysicParams& out, size_t) override { out = Params; }
    float GetReserved0() override { return 0; }
    float GetStaticRotate90Time() override { return 1; }
    float GetReserved8() override { return 0; }
    float GetCurMaxVelocity() override { return Params.CurMaxVelocity; }
    float GetMaxVelocity() override { return Params.MaxVelocity; }
    float GetAccelerateTime() override { return Params.AccelerateTime; }
    int32_t GetMovementType() override { return 0; }
    float GetCollDist() override { return 0; }
    float GetPathFinderDist() override { return 0; }
    float GetStartMoveCos() override { return 0; }
    float GetMaxPitchAngle() override { return 0; }
    float GetRotateForceMultiply() override { return 0; }
    float GetRotateFading() override { return 0; }
    float GetMaxRotateVelocity() override { return 0; }
    float GetRotateMass() override { return 0; }
    float GetRollForceMultiply() override { return 0; }
    float GetRollFading() override { return 0; }
    float GetMaxRollAngle() override { return 0; }
    // Filled in place, so every TConfig starts with the same record and the getters above agree
    // with GetData.
    TShipPhysicParams Params = [] {
        TShipPhysicParams p;
        p.CurMaxVelocity = p.MaxVelocity = 200;
        p.AccelerateTime = 2;
        return p;
    }();
};

// Runs the script functions against a real root. Scope is built with the fixture, so the root
// already exists when SetUp registers the functions and publishes the Lua machine through the
// global.
class ForsageScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        RE_InstallGameOpsMaker();
        RE_InstallPhysicOpsMakers();
        PE_RegisterScriptFunctions();
        Lua.Init();
        // The bad calls below fail on purpose, so their errors are not echoed.
        Lua.SetErrorEcho(false);
        LuaMachine = &Lua;
    }
    void TearDown() override
    {
        // The root goes while Config and Lua are still alive, since its flight units were given
        // the address of Config. The globals are cleared next, before the members they could point
        // to are destroyed.
        Scope.reset();
        TEngine = nullptr;
        LuaMachine = nullptr;
    }
    TBaseRenderUnit* Unit(uint64_t flags)
    {
        auto* u = brutest::Make<TBaseRenderUnit>(Root);
        u->_Set(flags);
        return u;
    }
    // A ship with a flight unit; the unit frees it when it goes.
    BaseAIUnitClass* Flying(TBaseRenderUnit*& ship)
    {
        // The flag makes the unit count as a ship. The ship comes back through the reference and
        // its flight unit as the result.
        ship = Unit(BRU_SHIP);
        auto* flight = new BaseAIUnitClass();
        flight->Init(ship, &Config);
        return flight;
    }
    void ExpectReport(const std::string& call, const std::string& text)
    {
        // Cleared first, so that a report left by an earlier call cannot satisfy the check. The
        // call must both throw and leave its text.
        yorv_test::Reports().clear();
        EXPECT_THROW(Lua.RunCommand(call), EShutdownRequested) << call;
        EXPECT_TRUE(yorv_test::Reported(text)) << call << "\n" << roottest::ReportsText();
    }
    // Scripts name objects by handle, so the decimal number is pasted into the command text.
    static std::string Id(const TEngineObject* o) { return std::to_string(o->Handle()); }

    TConfig Config;
    TLuaMachine Lua;
    std::unique_ptr<roottest::TRootScope> Scope = std::make_unique<roottest::TRootScope>();
    // Declared after Scope because members are initialised in order and this reads from it.
    TEngineClass* Root = Scope->Root;
};

TEST_F(ForsageScript, OnAndOffReachTheFlightUnit)
{
    TBaseRenderUnit* ship = nullptr;
    BaseAIUnitClass* flight = Flying(ship);
    // 500 is well above the record's limit of 200, and the flight unit must keep it as given.
    Lua.RunCommand("engine_onObjForsage(" + Id(ship) + ", 500)");
    EXPECT_TRUE(flight->IsForsage());
    EXPECT_FLOAT_EQ(flight->GetForsageVelocity(), 500);
    Lua.RunCommand("engine_offObjForsage(" + Id(ship) + ")");
    EXPECT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
}

// The rows follow the checks in the order a call meets them: the number of arguments, then whether
// the handle names a ship, then whether that ship has a flight unit. Each row passes the checks
// before the one it is meant to fail.
TEST_F(ForsageScript, BadCallsAreReported)
{
    // The Russian text says that the number of parameters is wrong; the function's name goes in
    // front of it.
    const std::string wrong = "() : не верное число параметров";
    TBaseRenderUnit* plain = Unit(0);
    // A ship without a flight unit: it is found by its handle and fails only at GetBPU.
    TBaseRenderUnit* bare = Unit(BRU_SHIP);
    TBaseRenderUnit* released = nullptr;
    Flying(released);
    // This one has the ship flag and a flight unit, so its release is the only reason it is not
    // found.
    released->ReleaseSelf();
    const std::pair<std::string, std::string> rows[] = {
        {"engine_onObjForsage(" + Id(bare) + ")", "engine_onObjForsage" + wrong},
        {"engine_onObjForsage(" + Id(bare) + ", 1, 2)", "engine_onObjForsage" + wrong},
        {"engine_offObjForsage()", "engine_offObjForsage" + wrong},
        {"engine_offObjForsage(" + Id(bare) + ", 1)", "engine_offObjForsage" + wrong},
        {"engine_onObjForsage(" + Id(plain) + ", 10)", "engine_onObjForsage: TEngine.FindShipBRU( bru)"},
        {"engine_onObjForsage(" + Id(released) + ", 10)", "engine_onObjForsage: TEngine.FindShipBRU( bru)"},
        {"engine_onObjForsage(999999, 10)", "engine_onObjForsage: TEngine.FindShipBRU( bru)"},
        {"engine_offObjForsage(" + Id(plain) + ")", "engine_offObjForsage: TEngine.FindShipBRU( bru)"},
        {"engine_onObjForsage(" + Id(bare) + ", 10)", "engine_onObjForsage: bru.GetBPU( pointer(bpu)"},
        {"engine_offObjForsage(" + Id(bare) + ")", "engine_offObjForsage: bru.GetBPU( pointer(bpu)"},
    };
    for (const auto& [call, text] : rows) {
        SCOPED_TRACE(call);
        ExpectReport(call, text);
    }
}

// The ship is complete, so only the velocity can be at fault. The values are Lua strings: a word,
// a fraction, an empty string, and a number with a letter behind it, which must not be read as 7.
TEST_F(ForsageScript, AVelocityMustBeAnInteger)
{
    TBaseRenderUnit* ship = nullptr;
    BaseAIUnitClass* flight = Flying(ship);
    for (const char* v : {"'fast'", "'12.5'", "''", "'7x'"}) {
        SCOPED_TRACE(v);
        yorv_test::Reports().clear();
        EXPECT_THROW(Lua.RunCommand("engine_onObjForsage(" + Id(ship) + ", " + v + ")"), EShutdownRequested);
        EXPECT_NE(roottest::ReportsText().find("engine_onObjForsage: not an integer"), std::string::npos)
            << roottest::ReportsText();
        // The velocity is checked before anything starts. The rows share one flight unit, so a
        // start caused by any of them would show here.
        EXPECT_FALSE(flight->IsForsage());
    }
}

}  // namespace
