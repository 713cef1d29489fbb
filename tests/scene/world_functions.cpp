// The world's script functions called from Lua: planet systems and
// locations, helper look-ups, distances, lists, placement, reloads and
// their reports.
#include <gtest/gtest.h>

#include "core/misc.h"
#include "scene/WE_Script.h"
#include "tests/scene/WorldKit.h"

using namespace worldkit;
using yorv_test::Reported;

namespace {

// Gives every test two small world files, a planet system and a location, and reaches them through
// Lua. No system exists until a test calls Create, which several reports depend on.
class WorldFunctions : public TWorldTest {
protected:
    void SetUp() override
    {
        TWorldTest::SetUp();
        WE_RegisterScriptFunctions();
        RegisterEngineFunctions(Lua.State());
        TWorldFile f;
        f.Scene("system");
        f.Object("sky:Deep");
        // The expected numbers come from here: b lies 2.5 from a and c lies 3.5, both exact halves
        // for the rounding test. The fog names are there to be left out of the lists.
        f.Helpers({{"a", {0, 0, 0}}, {"fog_1", {0, 0, 0}}, {"b", {2.5f, 0, 0}}, {"c", {0, 3.5f, 0}}});
        f.Sphere("loc1", {0, 0, 0}, 120.4f);
        f.Sphere("fog_x", {0, 0, 0}, 3);
        f.StringTable().Eof();
        f.Save(Path("sys.cm"));
        TWorldFile l;
        l.Scene("loc");
        // The system has no helper called only_here, so finding it proves that the location was
        // searched.
        l.Helpers({{"only_here", {1, 1, 1}}, {"fog:smoke07", {0, 0, 1}}});
        l.StringTable().Eof();
        l.Save(Path("loc.cm"));
        SaveSkyModel();
        // Matches the sky:Deep object written into sys.cm above.
        SetSkyEntry("Deep");
    }
    std::string Eval(const std::string& expr) { return LuaEvalStr(expr); }
    std::string Create() { return Eval("engine_CreatePlanetSystem(" + LuaQuote(Path("sys.cm")) + ")"); }
    std::string LoadLoc() { return Eval("engine_LoadLocation(" + LuaQuote(Path("loc.cm")) + ")"); }
    // Runs a call that must end the program with text.
    void ExpectReport(const std::string& call, const std::string& text)
    {
        EXPECT_THROW(Lua.RunCommand(call), EShutdownRequested) << call;
        EXPECT_TRUE(Reported(text)) << call << "\n" << roottest::ReportsText();
    }
    int WayPoints()
    {
        int n = 0;
        // Looks only at direct children of the container; without a container the count is 0.
        TBaseRenderUnit* c = Root->GetHelpersContainer();
        if (c)
            for (TBaseRenderUnit* h : c->ChildsBRU)
                if (auto* hp = dynamic_cast<HelperClass*>(h); hp && hp->GetHelperName() == "WayPoint") ++n;
        return n;
    }
};

TEST_F(WorldFunctions, CreatePlanetSystemTwiceKeepsOneWayPoint)
{
    const std::string first = Create();
    ASSERT_NE(PlanetSystem, nullptr);
    EXPECT_EQ(first, std::to_string(PlanetSystem->Handle()));
    const std::string second = Create();
    EXPECT_EQ(second, std::to_string(PlanetSystem->Handle()));
    // The second call builds a new system instead of handing back the first, and the way point
    // must not pile up with it.
    EXPECT_NE(first, second);
    EXPECT_EQ(WayPoints(), 1);
    EXPECT_EQ(Deletes, 2);
    ASSERT_FALSE(Console.empty());
    EXPECT_EQ(Console[0], "engine_CreatePlanetSystem: , " + Path("sys.cm"));
}

TEST_F(WorldFunctions, LocationBeforeAPlanetSystemIsReported)
{
    ExpectReport("engine_LoadLocation(\"x.cm\")", "engine_LoadLocation: not Env.GetPlanetSystem(psys)");
}

TEST_F(WorldFunctions, HelpersOfTheSystemAndOfALocation)
{
    Create();
    const std::string loc = LoadLoc();
    ASSERT_FALSE(loc.empty());
    EXPECT_EQ(Console.back(), "engine_LoadLocation: , " + Path("loc.cm"));
    TBaseRenderUnit* a = nullptr;
    ASSERT_TRUE(PlanetSystem->GetUHelper("a", a));
    EXPECT_EQ(Eval("engine_GetUniversalHelperHex(\"a\")"), std::to_string(a->Handle()));
    EXPECT_EQ(Eval("engine_IsHelper(\"only_here\")"), "0");
    EXPECT_EQ(Eval("engine_IsHelper(\"only_here\", " + loc + ")"), "1");
    // Called with no argument or with three, it answers 0 without a report; one name asks the
    // system, a name and a handle ask that location.
    EXPECT_EQ(Eval("engine_IsHelper()"), "0");
    EXPECT_EQ(Eval("engine_IsHelper(\"a\", \"b\", \"c\")"), "0");
    // A unit that is no child of the planet system answers 0, unknown ids too.
    TBaseRenderUnit* stranger = brutest::Make<TBaseRenderUnit>(Root, "stranger");
    EXPECT_EQ(Eval("engine_GetUniversalHelperHex(\"only_here\", " + std::to_string(stranger->Handle()) + ")"), "0");
    EXPECT_EQ(Eval("engine_GetUniversalHelperHex(\"only_here\", 99999999)"), "0");
    EXPECT_NE(Eval("engine_GetUniversalHelperHex(\"only_here\", " + loc + ")"), "0");
    // A location's list keeps its fog helpers, unlike the planet system's. Each name is followed
    // by #, the last one too.
    EXPECT_EQ(Eval("engine_GetLocationHelpersList(" + loc + ")"), "only_here#fog:smoke07#");
    // With no location given, an unknown name ends the program, where a bad location above merely
    // gave 0.
    ExpectReport("engine_GetUniversalHelperHex(\"nope\")", "engine_GetUniversalHelperHex: not psys.GetUHelper(\"nope\",uhelper)");
}

TEST_F(WorldFunctions, ListsLeaveFogOut)
{
    EXPECT_EQ(Create().empty(), false);
    // fog_1 and fog_x are missing, and sky:Deep comes last although it was written first.
    EXPECT_EQ(Eval("engine_GetPlanetSystemHelpersList()"), "a#b#c#loc1#sky:Deep#");
    // The radius is rounded before it is written: 120.4 becomes 120.
    EXPECT_EQ(Eval("engine_GetLocationsBSphereList()"), "loc1#" + FloatToStrSci(120) + "#");
    EXPECT_EQ(Console.back(), "engine_GetLocationsBSPhereList: ");
}

TEST_F(WorldFunctions, RangesRoundHalvesToEven)
{
    Create();
    TBaseRenderUnit *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_TRUE(PlanetSystem->GetUHelper("a", a));
    ASSERT_TRUE(PlanetSystem->GetUHelper("b", b));
    ASSERT_TRUE(PlanetSystem->GetUHelper("c", c));
    const auto id = [](TBaseRenderUnit* u) { return std::to_string(u->Handle()); };
    // 2.5 gives 2 and 3.5 gives 4. Rounding halves up would make the first 3, and cutting off
    // would make the second 3, so it takes both rows to pin the rule.
    EXPECT_EQ(Eval("engine_GetHelperRange(" + id(a) + ", " + id(b) + ")"), "2");
    EXPECT_EQ(Eval("engine_GetHelperRange(" + id(a) + ", " + id(c) + ")"), "4");
    ExpectReport("engine_GetHelperRange(\"\", " + id(a) + ")",
                 "engine_GetHelperRange: (str[0]=\"\")or(str[1]=\"\"), , " + id(a));
    ExpectReport("engine_GetHelperRange(" + id(a) + ", 99999999)", "engine_GetHelperRange: AV: fault");
}

TEST_F(WorldFunctions, DelGlobalHelperTakesOnlyUniversalHelpers)
{
    Create();
    const std::string loc = LoadLoc();
    // A location is a child of the system but no universal helper, so it is refused.
    ExpectReport("engine_DelGlobalHelper(" + loc + ")", "engine_DelGlobalHelper: not a universal helper: " + loc);
    TBaseRenderUnit* b = nullptr;
    ASSERT_TRUE(PlanetSystem->GetUHelper("b", b));
    Lua.RunCommand("engine_DelGlobalHelper(" + std::to_string(b->Handle()) + ")");
    EXPECT_EQ(Console.back(), "engine_DelGlobalHelper: , " + std::to_string(b->Handle()));
    // Deleting only marks the unit: it keeps its place in the list under a new name, and b can
    // still be read below.
    EXPECT_EQ(Eval("engine_GetPlanetSystemHelpersList()"), "a#_deleted_b#c#loc1#sky:Deep#");
    EXPECT_TRUE(b->_Is(BRU_DEAD));
}

TEST_F(WorldFunctions, PlacingALocationAtAHelperMakesItsFog)
{
    // The template comes before the placing, which makes the fog for the location's helper
    // fog:smoke07.
    AddTemplate("smoke");
    Create();
    const std::string loc = LoadLoc();
    Lua.RunCommand("engine_AssignLocationToUHelper(" + loc + ", \"b\")");
    auto* l = FindObjectByHandleAs<WELocationClass>(uint32_t(std::stoul(loc)));
    ASSERT_NE(l, nullptr);
    // _41 is the X of the world position, taken from helper b; _42 further down is the Y of c.
    EXPECT_EQ(l->GetWorldMatrix()._41, 2.5f);
    ASSERT_NE(l->GetFogList(), nullptr);
    EXPECT_EQ(l->GetFogList()->size(), 1u);
    TBaseRenderUnit* c = nullptr;
    ASSERT_TRUE(PlanetSystem->GetUHelper("c", c));
    Lua.RunCommand("engine_AssignLocationToBru(" + loc + ", " + std::to_string(c->Handle()) + ")");
    EXPECT_EQ(l->GetWorldMatrix()._42, 3.5f);
    // Placed a second time, the location still has one fog, not two.
    EXPECT_EQ(l->GetFogList()->size(), 1u);
    ExpectReport("engine_AssignLocationToUHelper(" + loc + ", \"zz\")",
                 "engine_AssignLocationToUHelper: not psys.GetUHelper(zz,uhelper)");
    // c is a helper, not a location, so the first argument is refused before the 1 matters.
    ExpectReport("engine_AssignLocationToBru(" + std::to_string(c->Handle()) + ", 1)",
                 "engine_AssignLocationToBru: not psys.FindInChildsOnly(loc)");
    ExpectReport("engine_AssignLocationToBru()", "engine_AssignLocationToBru: NumElements<1");
    ExpectReport("engine_AssignLocationToUHelper(0, \"b\")", "WELocationClass.FindInChilds: _OutLocation=nil");
}

TEST_F(WorldFunctions, ReloadBuildsANewEnvironment)
{
    Create();
    TEnvironmentClass* old = PlanetSystem->PeekEnvironment();
    Lua.RunCommand("engine_ReloadEnvironment()");
    EXPECT_NE(PlanetSystem->PeekEnvironment(), old);
    // The old environment is renamed and not freed on the spot, so it can be read here, and the
    // new one cannot share its address in the check above.
    EXPECT_EQ(old->GetName(), "Environment_DEAD");
    brutest::DrawnFrame(Root);
    TEnvironmentClass* env = nullptr;
    EXPECT_TRUE(RE_GetEnvironment(env));
}

TEST_F(WorldFunctions, SmallFunctions)
{
    // These calls need a world without a planet system, so they come before Create; the same
    // engine_Dump passes after it.
    ExpectReport("engine_Dump()", "engine_Dump: Env.GetPlanetSystem(psys)=false");
    ExpectReport("engine_DelObj()", "engine_DelObj ne rabotaet");
    ExpectReport("engine_IsHelper(\"a\")", "engine_IsHelper: not env.GetPlanetSystem(psys), psys: 00000000");
    // Returns quietly even with no system.
    Lua.RunCommand("engine_DeleteEnvObj(1, 2, 3)");
    Create();
    Lua.RunCommand("engine_Dump()");
    TBaseRenderUnit* a = nullptr;
    ASSERT_TRUE(PlanetSystem->GetUHelper("loc1", a));
    // The full radius, not the rounded 120 of the sphere list.
    EXPECT_NEAR(std::stod(Eval("engine_GetObjRadius(" + std::to_string(a->Handle()) + ")")), 120.4, 1e-4);
    ExpectReport("engine_GetObjRadius(99999999)", "engine_GetObjRadius: AV fault");
    LoadLoc();
    // The report shows the handle in hex with eight digits: 99999999 is 05F5E0FF.
    ExpectReport("engine_IsHelper(\"a\", 99999999)", "engine_IsHelper: not psys.FindInChildsOnly(loc), loc: 05F5E0FF");
}

}  // namespace
