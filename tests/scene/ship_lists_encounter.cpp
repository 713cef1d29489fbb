// Encounter helpers from Lua: placed out along a ship's x axis, and every
// bad call ending with its own report.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/misc.h"
#include "scene/RE_GameOps.h"
#include "scene/WE_Script.h"
#include "tests/scene/WorldKit.h"

using namespace worldkit;
using yorv_test::Reported;

namespace {

class EncounterHelper : public TWorldTest {
protected:
    void SetUp() override
    {
        TWorldTest::SetUp();
        RE_InstallGameOpsMaker();
        WE_RegisterScriptFunctions();
        RegisterEngineFunctions(Lua.State());
        TWorldFile f;
        f.Scene("system");
        f.Object("sky:Deep");
        f.Helpers({{"taken", {0, 0, 0}}});
        f.StringTable().Eof();
        f.Save(Path("sys.cm"));
        TWorldFile l;
        l.Scene("loc");
        l.Helpers({{"only_here", {1, 1, 1}}});
        l.StringTable().Eof();
        l.Save(Path("loc.cm"));
        SaveSkyModel();
        SetSkyEntry("Deep");
    }
    std::string Eval(const std::string& expr) { return LuaEvalStr(expr); }
    std::string Create() { return Eval("engine_CreatePlanetSystem(" + LuaQuote(Path("sys.cm")) + ")"); }
    std::string LoadLoc() { return Eval("engine_LoadLocation(" + LuaQuote(Path("loc.cm")) + ")"); }
    // A ship under the root: scale s, turned by angle (radians) about z, at p.
    TBaseRenderUnit* Ship(float s, float angle, const TD3DXVector3& p)
    {
        auto* ship = brutest::Make<TBaseRenderUnit>(Root, "ship");
        ship->_Set(BRU_SHIP);
        const float c = std::cos(angle), n = std::sin(angle);
        TD3DXMatrix m = IdentityMatrix;
        m._11 = s * c;
        m._12 = s * n;
        m._21 = -s * n;
        m._22 = s * c;
        m._33 = s;
        m._41 = p.x;
        m._42 = p.y;
        m._43 = p.z;
        ship->SetLocalMatrix(m);
        ship->SmartTransform(nullptr);
        return ship;
    }
    std::string Call(const std::string& ship, const std::string& name, const std::string& d)
    {
        return "engine_AddEncounterHelper(" + LuaQuote(ship) + ", " + LuaQuote(name) + ", " + LuaQuote(d) + ")";
    }
    void ExpectReport(const std::string& call, const std::string& text)
    {
        EXPECT_THROW(Lua.RunCommand(call), EShutdownRequested) << call;
        EXPECT_TRUE(Reported(text)) << call << "\n" << roottest::ReportsText();
    }
};

TEST_F(EncounterHelper, OutAlongTheScaledTurnedShipsXAxis)
{
    Create();
    TBaseRenderUnit* ship = Ship(2, 3.14159265f / 2, {100, 50, 10});
    const std::string id = Eval(Call(std::to_string(ship->Handle()), "meet", "30"));
    TBaseRenderUnit* helper = nullptr;
    ASSERT_TRUE(PlanetSystem->GetUHelper("meet", helper));
    EXPECT_EQ(id, std::to_string(helper->Handle()));
    TD3DXVector3 p;
    helper->GetPosition(p);
    // x axis (0, 2, 0) after the turn and the scale, times 30.
    EXPECT_NEAR(p.x, 100, 1e-3);
    EXPECT_NEAR(p.y, 110, 1e-3);
    EXPECT_NEAR(p.z, 10, 1e-3);
    EXPECT_FLOAT_EQ(static_cast<float>(helper->GetRadius()), 30);
    ASSERT_FALSE(Console.empty());
    EXPECT_EQ(Console.back(), "engine_AddEncounterHelper: , " + std::to_string(ship->Handle()) + ", meet, 30");
}

TEST_F(EncounterHelper, AHelperOfALocationDoesNotTakeTheName)
{
    Create();
    LoadLoc();
    TBaseRenderUnit* ship = Ship(1, 0, {0, 0, 0});
    Eval(Call(std::to_string(ship->Handle()), "only_here", "5"));
    TBaseRenderUnit* helper = nullptr;
    EXPECT_TRUE(PlanetSystem->GetUHelper("only_here", helper));
}

TEST_F(EncounterHelper, BadCallsAreReportedInOrder)
{
    const std::string wrong = "engine_AddEncounterHelper: wrong parameter: \"\"; index: ";
    // Before a planet system exists: empty arguments come first.
    ExpectReport(Call("", "a", "1"), wrong + "0");
    ExpectReport(Call("1", "", "1"), wrong + "1");
    ExpectReport(Call("1", "a", ""), wrong + "2");
    ExpectReport(Call("1", "a", "1"), "engine_AddEncounterHelper: Env.GetPlanetSystem(psys)=false");
    const std::string first = Create();
    const std::string loc = LoadLoc();
    const std::string notShip = "engine_AddEncounterHelper: not TEngine.FindShipBRU(bru)";
    // A taken name is reported before the unit is looked at.
    ExpectReport(Call(loc, "taken", "1"),
                 "engine_AddEncounterHelper: psys.GetUWHelper(\"taken\"): Helper already exists");
    ExpectReport(Call(loc, "fresh", "1"), notShip);
    // The first planet system is gone: its handle names nothing.
    Create();
    ExpectReport(Call(first, "fresh", "1"), notShip);
    // A ship released this frame is no ship either.
    TBaseRenderUnit* ship = Ship(1, 0, {0, 0, 0});
    ship->ReleaseSelf();
    ExpectReport(Call(std::to_string(ship->Handle()), "fresh", "1"), notShip);
}

}  // namespace
