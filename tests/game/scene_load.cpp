// Loading and unloading planet systems and locations: the Lua calls in their
// order, which locations come up, and what an unload takes down.
#include "SceneKit.h"

using yorv_test::Reported;

namespace {

// The fixture has one subsystem with two locations: a holds a helper of each kind the tests expect
// calls for, and b holds none, so b shows what a load asks for when there is nothing to place.
class SceneLoad : public scenetest::SceneKit {
protected:
    void SetUp() override
    {
        SceneKit::SetUp();
        Sys = Subsystem("sys");
        Helper(Sys, "mesh", "sun");
        // The last argument lists suffixes. Each one is joined to the name for the object's id
        // while the model keeps the bare name: ring with "A" gives id "ringA" and spacemodel
        // "ring", and ast with "01" and "02" below gives two objects of one model.
        Helper(Sys, "mesh", "ring", {"A"});
        A = Location(Sys, "a");
        B = Location(Sys, "b");
        Helper(A, "mesh", "ast", {"01", "02"});
        Helper(A, "gen", "pirate");
        Helper(A, "trigger", "zone");
        Helper(A, "anchor", "pt", {"1"});
        // Set by hand before anything has been loaded: here the flag is a request that the
        // subsystem's load reads, not a record of a load that took place.
        Set(A, "loaded", "1");
        Set(B, "loaded", "1");
        SetIni(1);
    }
    void SetIni(int v) { GameIniTable()->Find("loadGlobalObjects")->stringUpdate(std::to_string(v)); }

    TGameSubsystem* Sys = nullptr;
    TGameLocation* A = nullptr;
    TGameLocation* B = nullptr;
};

// The whole log is compared as one string, so an extra, missing or swapped call fails as surely as
// a wrong argument. The order held here is the subsystem's own calls, its global objects, location
// a, location b, and the player's ship last.
TEST_F(SceneLoad, SubsystemLoadRunsEveryCallInOrder)
{
    Sys->Load();
    const std::string a = R"x(engine_LoadLocation("a.cm")|loadLocationFiles("a")|)x"
                          R"x(engine_AssignLocationToUHelper("0","location:a")|updateLocalHelpers("sys","a","0")|)x"
                          R"x(CreateObj({class="scenic",fract_cost=0,id="ast01",indestructable=3,location="a",)x"
                          R"x(max_name="mesh:ast01",selectable=0,spacemodel="ast"})|)x"
                          R"x(CreateObj({class="scenic",fract_cost=0,id="ast02",indestructable=3,location="a",)x"
                          R"x(max_name="mesh:ast02",selectable=0,spacemodel="ast"})|)x"
                          R"x(CreateObj({class="pirate",id="pirate",location="a",max_name="gen:pirate"})|)x"
                          R"x(addTrigger({SOClass=12,id="zone",location="a",max_name="trigger:zone"})|)x"
                          R"x(addTrigger({SOClass=13,id="pt1",location="a",max_name="anchor:pt1"})|)x";
    const std::string b = R"x(engine_LoadLocation("b.cm")|loadLocationFiles("b")|)x"
                          R"x(engine_AssignLocationToUHelper("0","location:b")|updateLocalHelpers("sys","b","0")|)x";
    // Calls are joined with "|" and nothing follows the last one. That is why the parts for a and
    // b end in a separator and addPlayerShip() does not.
    EXPECT_EQ(Calls(), R"x(BindTacticMap()|SetMinimap("",0,0,0,0.001)|)x"
                       R"x(engine_CreatePlanetSystem("sys.cm")|updateLocSpheres("sys")|updateGlobalHelpers("sys")|)x"
                       R"x(addTrigger({id="Scene",max_name="model:player"})|)x"
                       R"x(createGlobalObj({class="planet",id="sun",indestructable=3,max_name="mesh:sun",)x"
                       R"x(selectable=0,spacemodel="sun"})|)x"
                       R"x(createGlobalObj({class="planet",id="ringA",indestructable=3,max_name="mesh:ringA",)x"
                       R"x(selectable=0,spacemodel="ring"})|)x" +
                           a + b + "addPlayerShip()");
    EXPECT_EQ(LuaEvalStr("player.subsystem"), "sys");
    EXPECT_EQ(Player->Find("subsystem")->stringValue(), "sys");
    EXPECT_EQ(Player->getShip(), nullptr);
    EXPECT_EQ(Int(Player, "selfShipControl"), 0);
    EXPECT_EQ(A->Find("helper")->stringValue(), "location:a");
    EXPECT_NE(Player->Find("loadedLocations")->Find("a"), nullptr);
    EXPECT_NE(Player->Find("loadedLocations")->Find("b"), nullptr);
    // A lower bound, so a load that raises Bars further still passes.
    EXPECT_GE(Bars, 8);
}

// The ini value decides about the planets alone. The locations follow their flags in a new game
// and the player's list in a saved one: in the third case both flags are 1, yet just b comes up
// because the list names b.
TEST_F(SceneLoad, WhichLocationsAndPlanetsComeUp)
{
    struct Case {
        const char* Name;
        int Ini;
        bool FlagB;
        const char* Saved;  // the player's "loadedLocations", "" for a new game
        bool Planets, LoadsA, LoadsB;
    } cases[] = {
        {"no global objects", 0, true, "", false, true, true},
        {"flags decide", 1, false, "", true, true, false},
        {"the save decides", 1, true, "b", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SetIni(c.Ini);
        Set(A, "loaded", "1");
        Set(B, "loaded", c.FlagB ? "1" : "0");
        auto* saved = Player->Find("loadedLocations");
        // A load enters its locations in this list, so the entries of the case before must go.
        // Left in place, they would make "flags decide" run as if from a save.
        static_cast<TBaseGameObjectList*>(saved)->DeleteAll();
        if (*c.Saved) Player->addLoadedLocation(c.Saved);
        ClearCalls();
        Sys->Load();
        const std::string calls = Calls();
        EXPECT_EQ(calls.find("createGlobalObj") != std::string::npos, c.Planets);
        EXPECT_EQ(calls.find(R"x(engine_LoadLocation("a.cm"))x") != std::string::npos, c.LoadsA);
        EXPECT_EQ(calls.find(R"x(engine_LoadLocation("b.cm"))x") != std::string::npos, c.LoadsB);
        // Loaded once: the flag is cleared before the load.
        EXPECT_EQ(calls.find(R"x(engine_LoadLocation("a.cm"))x"), calls.rfind(R"x(engine_LoadLocation("a.cm"))x"));
        // Runs the pass that starts the loaded locations, so that a pending start does not spill
        // into the next case.
        Tick();
    }
}

// Load does not stop at a location that is already up: the second call sends CreateObj for ast01
// again. A caller that wants no duplicates has to check "loaded" itself.
TEST_F(SceneLoad, ARepeatedLoadGoesOnAndMakesDuplicates)
{
    A->Load();
    ClearCalls();
    A->Load();
    EXPECT_EQ(Int(A, "loaded"), 1);
    EXPECT_NE(Calls().find(R"x(id="ast01")x"), std::string::npos);
}

TEST_F(SceneLoad, UnloadKeepsThePlayersShip)
{
    A->Load();
    // Both rock and the player's ship are in a, so the location alone cannot tell them apart; far
    // is in b and shows that the unload looks at the location at all.
    auto* other = Ship("rock");
    Set(other, "location", "a");
    auto* stay = Ship("far");
    Set(stay, "location", "b");
    Player->setShip(PShip);
    Set(PShip, "location", "a");
    A->Unload();
    // The deleted ship is still read through its pointer, so these checks belong before any pass
    // that frees deleted objects.
    EXPECT_TRUE(other->IsDeleted());
    EXPECT_FALSE(stay->IsDeleted());
    EXPECT_FALSE(PShip->IsDeleted());
    EXPECT_EQ(Int(A, "loaded"), 0);
    EXPECT_EQ(Player->Find("loadedLocations")->Find("a"), nullptr);
    // An unloaded location only logs.
    A->Unload();
    EXPECT_FALSE(stay->IsDeleted());
}

TEST_F(SceneLoad, SubsystemUnloadResetsTheRegimesAndUnloadsTheLoaded)
{
    Set(B, "loaded", "0");
    A->Load();
    Player->setShip(PShip);
    Player->getPShipRegime();
    // Guards the loop below. If this regime were of the base class already, finding the base class
    // after the unload would prove nothing.
    ASSERT_STRNE(Player->getPShipRegime2()->ClassName(), "TPlayerShipBaseRegime");  // stabilization
    Player->getPShipRegimeForsage();
    Sys->Unload();
    for (const char* place : {"pshipRegime", "pshipRegime2", "pshipRegimeForsage"}) {
        SCOPED_TRACE(place);
        TBaseGameObject* regime = PShip->Find("effects")->Find(place);
        ASSERT_NE(regime, nullptr);
        EXPECT_STREQ(regime->ClassName(), "TPlayerShipBaseRegime");
    }
    EXPECT_EQ(Int(A, "loaded"), 0);
}

// The subsystem's flags win over the location's: the station case also sets isCutScene and still
// makes no call. A cut-scene hands its load to toBlack as Lua text, while a normal location calls
// realLoadLocation directly.
TEST_F(SceneLoad, BeginLoadForEachKind)
{
    struct Case {
        const char* Name;
        const char* SysFlag;  // "" none
        const char* LocFlag;
        const char* Calls;
    } cases[] = {
        {"station", "isInstation", "isCutScene", ""},
        {"menu", "isBackgroundRoot", "", ""},
        {"credits", "isBackgroundCredits", "", ""},
        {"cut-scene", "", "isCutScene", R"x(toBlack("realLoadLocation(\"b\")"))x"},
        {"normal", "", "isNormalLocation", R"x(realLoadLocation("b"))x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const char* f : {"isInstation", "isBackgroundRoot", "isBackgroundCredits"}) Set(Sys, f, "0");
        for (const char* f : {"isCutScene", "isNormalLocation"}) Set(B, f, "0");
        if (*c.SysFlag) Set(Sys, c.SysFlag, "1");
        if (*c.LocFlag) Set(B, c.LocFlag, "1");
        ClearCalls();
        B->BeginLoad();
        EXPECT_EQ(Calls(), c.Calls);
    }
    Set(B, "isNormalLocation", "0");
    ClearCalls();
    // With both location flags at 0, the "beginLoad" child loads at once, without toBlack or
    // realLoadLocation.
    B->Find("beginLoad")->Execute(nullptr);
    // The 28 characters are the first call with its separator: 19 for the function name, 8 for
    // ("b.cm") and 1 for "|".
    EXPECT_EQ(Calls().substr(0, 28), R"x(engine_LoadLocation("b.cm")|)x");
}

TEST_F(SceneLoad, NamesHoldingQuotesReachLuaAsTheyAre)
{
    const std::string odd = "it's]]x";
    auto* loc = Location(Sys, odd, "m.cm");
    // Pasted unquoted into Lua source, this name would close its string and call, assign pwned and
    // comment out the rest. The checks on pwned show that it stayed text.
    Helper(loc, "gen", "g\"); pwned = 1 --", {"1"});
    Set(loc, "isCutScene", "1");
    loc->BeginLoad();
    loc->Load();
    // The argument of toBlack is Lua source inside a Lua string, so its inner quotes carry a
    // backslash.
    EXPECT_EQ(Calls(), R"x(toBlack("realLoadLocation(\"it's]]x\")")|engine_LoadLocation("m.cm")|)x"
                       R"x(loadLocationFiles("it's]]x")|engine_AssignLocationToUHelper("0","location:it's]]x")|)x"
                       R"x(updateLocalHelpers("sys","it's]]x","0")|)x"
                       R"x(CreateObj({class="g\"); pwned = 1 --",id="g\"); pwned = 1 --1",location="it's]]x",)x"
                       R"x(max_name="gen:g\"); pwned = 1 --1"}))x");
    EXPECT_EQ(LuaEvalStr("pwned"), "");
    ClearCalls();
    Tick();  // the start: the loc functions by their exact names
    EXPECT_NE(Calls().find(R"x(loc("it's]]x_npc")|loc("it's]]x_startscript"))x"), std::string::npos);
    EXPECT_EQ(LuaEvalStr("pwned"), "");
}

}  // namespace
