// The core's remaining script functions as scripts call them: one table of
// calls with their results and reports (script folders, the scene-settings
// text, the status check, the retired functions, an object's speed, the
// first drawing of the interface), then the folder walks themselves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "UiTestKit.h"
#include "core/CoreScript.h"
#include "core/VarManager.h"
#include "core/eClasses.h"
#include "game/ge_BGU.h"
#include "game/ge_param.h"
#include "game/ge_script.h"
#include "interface/IE_desktop.h"
#include "physics/PhysicsKit.h"
#include "render/RE_BaseRenderUnit.h"

namespace {

namespace stdfs = std::filesystem;

// A flight unit as a render unit holds it.
class TFakeFlightUnit : public phystest::TFakeOwner, public IBRUFlightUnit {
public:
    explicit TFakeFlightUnit(TShipPhysicParams* params) : TFakeOwner(params) {}
    void ForgetOwnerUnit() override {}
    void CopyMatrixToOwnerUnit() override {}

protected:
    // Protected, so a test cannot delete the flight unit directly; its life ends through the
    // render unit that holds it.
    ~TFakeFlightUnit() override = default;
};

// Raises a C++ exception inside a Lua call. Registered through LuaSafe, it stands for an engine
// function that breaks down, as opposed to a script with a Lua error.
int Throws(lua_State*)
{
    throw std::runtime_error("inner fault");
}

// The handle as signed decimal text, the form in which the tests paste it into Lua calls.
std::string HandleOf(const TEngineObject* obj)
{
    return std::to_string(static_cast<int32_t>(obj->Handle()));
}

// The fixture sets up one object for each way a speed query can go: Ship has a body with a flight
// unit, Grounded a body without one, Bare no body at all, and a deleted object leaves just its
// handle. The same Lua state then runs the calls, and TearDown checks that no engine object is
// left over.
class CoreFunctions : public ui_test::TUiTest {
protected:
    void SetUp() override
    {
        // Counted before anything is made, so the comparison at the end of TearDown covers the
        // whole test.
        LiveAtStart = LiveObjectCount();
        CORE_RegisterScriptFunctions();
        GE_RegisterScriptFunctions();
        TUiTest::SetUp();
        RegisterLuaFunction(L(), "engine_Throws", LuaSafe<Throws>);
        // Keeps the number of results in n. The # operator is not reliable with nils in a table,
        // so a returned nil could be missed without it.
        M.RunCommand("function pack(...) return { n = select('#', ...), ... } end");
        CreateGlobalObjects();
        CreateGlobalLists();
        TBaseGameObject* obj = GetRootList("obj");
        Ship = NewGameNode<TBaseGameObjectList>("ship1", obj);
        Bare = NewGameNode<TBaseGameObjectList>("rock", obj);
        Grounded = NewGameNode<TBaseGameObjectList>("station", obj);
        Unit = TBaseRenderUnit::Class().Init(nullptr);
        Still = TBaseRenderUnit::Class().Init(nullptr);
        Flight = new TFakeFlightUnit(&Params);
        Unit->SetBPU(Flight);
        // A link named "hex" is how a game object holds its render unit; the speed query reaches
        // the flight unit through it.
        NewGameNode<TGameObjectFreeLink>("hex", Ship)->SetValue(Unit);
        NewGameNode<TGameObjectFreeLink>("hex", Grounded)->SetValue(Still);
        TBaseGameObject* dead = NewGameNode<TBaseGameObjectList>("wreck", obj);
        // The handle is read while the object still exists. Delete, the tick of the "deleted" list
        // and Process then complete the removal, so the number no longer leads to a game object.
        DeadHandle = HandleOf(dead);
        dead->Delete();
        GetRootList("deleted")->Tick(0);
        EODestroyManager().Process();
        SavedSpts = spVars.Get("spts");
        // The quotes in the value show that the text reaches the script unchanged.
        spVars.Put("spts", std::string("scene \"one\""));
    }
    void TearDown() override
    {
        spVars.Put("spts", SavedSpts);
        if (DeskTop) DeskTop->Free();
        // The game objects go first, because the links of Ship and Grounded still refer to the
        // render units freed next.
        FreeGlobalObjects();
        for (TBaseRenderUnit* u : {Unit, Still})
            if (u->DiscardBRU()) u->Free();  // the unit frees its flight unit
        EODestroyManager().Process();
        TUiTest::TearDown();
        // Stands after the base teardown, so objects made by the base fixture have to be gone as
        // well.
        EXPECT_EQ(LiveObjectCount(), LiveAtStart) << "everything made is freed";
    }

    // The call's results as "type:value" joined with "|".
    std::string Results(const std::string& call)
    {
        // The results pass through the Lua global R, which the next call overwrites.
        M.RunCommand("R = pack(" + call + ")");
        // The type is part of the text, so the string "13" and the number 13 differ. A call
        // without results gives an empty text, because R.n is 0 and the loop does not run.
        return LuaEvalStr("(function() local t = {} for i = 1, R.n do t[i] = type(R[i]) .. ':' .. "
                          "tostring(R[i]) end return table.concat(t, '|') end)()");
    }
    void Write(const std::string& rel, const std::string& text)
    {
        // The path is relative to the current folder and needs a folder part, as in "t/x.lua".
        stdfs::create_directories(stdfs::path(rel).parent_path());
        std::ofstream(rel, std::ios::binary) << text;
    }
    // Reads back the Lua table seen, to which the test scripts append their own path, so its order
    // is the order in which they ran.
    std::vector<std::string> Seen()
    {
        std::vector<std::string> out;
        const int n = std::stoi(LuaEvalStr("#seen"));
        for (int i = 1; i <= n; ++i) out.push_back(LuaEvalStr("seen[" + std::to_string(i) + "]"));
        return out;
    }

    size_t LiveAtStart = 0;
    TShipPhysicParams Params;
    TBaseGameObject* Ship = nullptr;
    TBaseGameObject* Bare = nullptr;
    TBaseGameObject* Grounded = nullptr;
    TBaseRenderUnit* Unit = nullptr;
    TBaseRenderUnit* Still = nullptr;
    TFakeFlightUnit* Flight = nullptr;
    std::string DeadHandle;
    TVariant SavedSpts;
};

// Lua texts with these marks get the fixture's handles.
std::string Fill(std::string call, const std::vector<std::pair<std::string, std::string>>& marks)
{
    // Replaces each mark until none is found. A value must therefore not contain its own mark, or
    // the loop would not end; the handles are plain numbers. Marks are matched as bare substrings,
    // so a call must not contain one by accident.
    for (const auto& [mark, value] : marks)
        for (size_t at; (at = call.find(mark)) != std::string::npos;) call.replace(at, mark.size(), value);
    return call;
}

TEST_F(CoreFunctions, CallsResultsAndReports)
{
    // engine_SetStatus wants exactly five arguments. The first may be any text, while the others
    // must be whole numbers or texts that read as such: '2', '-3', '$10' and 5.0 pass; 2.5, nil
    // and 'five' do not. A wrong count and a wrong value have different reports.
    const struct {
        const char* Call;
        const char* Results;  // "type:value" joined with "|"
        const char* Report;   // the fatal report ("mhl"), or empty
    } cases[] = {
        {"engine_GetSPTS()", "string:scene \"one\"", ""},
        {"engine_GetSPTS(1, 2)", "string:scene \"one\"", ""},
        {"engine_RegistryTexture('a.dds')", "number:0", ""},
        {"engine_RegistryTexture()", "number:0", ""},
        {"engine_ChangeInterface('shell', 2)", "", ""},
        {"engine_ChangeInterface()", "", ""},
        {"engine_SetStatus(1, 2, 3, 4, 5)", "", ""},
        {"engine_SetStatus('any', '2', '-3', '$10', 5.0)", "", ""},
        {"engine_SetStatus(1, 2, 3, 4)", "", "engine_SetStatus fault - wrong param count: 4. ( 5 need )"},
        {"engine_SetStatus(1, 2, 3, 4, 5, 6)", "", "engine_SetStatus fault - wrong param count: 6. ( 5 need )"},
        {"engine_SetStatus()", "", "engine_SetStatus fault - wrong param count: 0. ( 5 need )"},
        {"engine_SetStatus(1, 2.5, 3, 4, 5)", "", "engine_SetStatus fault - wrong param value, check script."},
        {"engine_SetStatus(1, 2, 3, 4, 'five')", "", "engine_SetStatus fault - wrong param value, check script."},
        {"engine_SetStatus(1, 2, nil, 4, 5)", "", "engine_SetStatus fault - wrong param value, check script."},
        {"engine_IncludeDir('no such folder')", "", ""},
        {"engine_IncludeTree('no such folder')", "", ""},
        {"engine_GetObjSpeed(SHIP)", "string:13", ""},
        {"engine_GetObjSpeed('$' .. string.format('%X', SHIP))", "string:13", ""},
        {"engine_GetObjSpeed(tostring(SHIP), 'more')", "string:13", ""},
        {"engine_GetObjSpeed(BARE)", "", "engine_GetObjSpeed fault - no body for the object BARE"},
        {"engine_GetObjSpeed(LINK)", "", "engine_GetObjSpeed fault - no body for the object LINK"},
        {"engine_GetObjSpeed(STILL)", "", "engine_GetObjSpeed fault - no flight unit for the object STILL"},
        {"engine_GetObjSpeed(DEAD)", "", "engine_GetObjSpeed fault - no game object has the handle DEAD"},
        {"engine_GetObjSpeed(0)", "", "engine_GetObjSpeed fault - no game object has the handle 0"},
        {"engine_GetObjSpeed(UNIT)", "", "engine_GetObjSpeed fault - no game object has the handle UNIT"},
        {"engine_GetObjSpeed('ship1')", "", "Exception ads2i: _str=ship1: engine_GetObjSpeed fault"},
        {"engine_GetObjSpeed()", "", "ads2i: _str=\"\": engine_GetObjSpeed fault"},
        {"FirstTimeInit()", "", ""},
    };
    // UNIT is the handle of a live engine object that is not a game object, so it gets the same
    // report as a deleted one. LINK is a game object itself, but has no body of its own.
    const std::vector<std::pair<std::string, std::string>> marks = {
        {"SHIP", HandleOf(Ship)}, {"BARE", HandleOf(Bare)}, {"STILL", HandleOf(Grounded)}, {"DEAD", DeadHandle},
        {"UNIT", HandleOf(Unit)}, {"LINK", HandleOf(Ship->Find("hex"))}};
    // The speed is the length of the vector: the root of 25 + 144 is 13.
    Flight->Vel->SetValue({5, 12, 0});  // 13 units/s
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Call);
        yorv_test::Reports().clear();
        // The report is filled in the same way below, since it names the handle that was passed.
        const std::string call = Fill(c.Call, marks);
        // A row with a report must end the program with that one message; a row without one must
        // return its results and report nothing.
        if (*c.Report) {
            EXPECT_THROW(M.RunCommand(call), EShutdownRequested);
            ASSERT_EQ(yorv_test::Reports().size(), 1u);
            EXPECT_EQ(yorv_test::Reports()[0].Message, Fill(c.Report, marks));
            EXPECT_EQ(yorv_test::Reports()[0].Flags, "mhl");
        } else {
            EXPECT_EQ(Results(call), c.Results);
            EXPECT_TRUE(yorv_test::Reports().empty());
        }
    }
}

TEST_F(CoreFunctions, EveryRetiredFunctionEndsTheProgramWithItsText)
{
    const struct {
        const char* Name;
        const char* Report;
    } retired[] = {
        {"engine_CreateScene", "engine_CreateScene: no longer supported"},
        {"engine_GetHelpersList", "engine_GetHelpersList: no longer supported"},
        {"engine_InitPlayerShip", "engine_InitPlayerShip"},
        {"engine_StopNavigation", " engine_StopNavigation не хера не работает... "},
        {"engine_UpdateShipPositionOnMap", " engine_UpdateShipPositionOnMap отключена - за неуплату..."},
        {"engine_RecalcPosition", "engine_RecalcPosition - отключена за неуплату !!!"},
        {"engine_SetSelectable", "engine_SetSelectable"},
        {"engine_SetRelation", "engine_SetRelation fault"},
        {"engine_Add3DSrc", "engine_Add3DSrc"},
        {"engine_Del3DSrc", "engine_Del3DSrc"},
        {"engine_Play3DSrc", "engine_Play3DSrc fault"},
        {"engine_Stop3DSrc", "engine_Stop3DSrc fault"},
        {"engine_GetScope", " GetScope not supported !"},
    };
    // Retiring another function needs a row here too, or this count stops the test before the
    // loop.
    ASSERT_EQ(std::size(RetiredFunctions), std::size(retired));
    for (const auto& r : retired) {
        // The arguments make no difference: none at all and a mix of types give the same report.
        for (const char* args : {"", "'x', 2, nil, {}"}) {
            SCOPED_TRACE(std::string(r.Name) + "(" + args + ")");
            yorv_test::Reports().clear();
            M.RunCommand("after = nil");
            // The assignment follows on the same line, so "after" stays nil if the call really
            // stops the script.
            EXPECT_THROW(M.RunCommand(std::string(r.Name) + "(" + args + ") after = 1"), EShutdownRequested);
            ASSERT_EQ(yorv_test::Reports().size(), 1u);
            EXPECT_EQ(yorv_test::Reports()[0].Message, r.Report);
            EXPECT_EQ(yorv_test::Reports()[0].Flags, "mhl");
            EXPECT_EQ(LuaEvalStr("after"), "") << "the script goes no further";
        }
    }
}

TEST_F(CoreFunctions, SpeedRoundsHalvesToEven)
{
    const struct {
        float Speed;
        const char* Text;
    } cases[] = {{0, "0"}, {0.5f, "0"}, {1.5f, "2"}, {2.5f, "2"}, {2.51f, "3"}, {299.5f, "300"}, {1234.4f, "1234"}};
    for (const auto& c : cases) {
        Flight->Vel->SetValue({0, 0, c.Speed});
        EXPECT_EQ(Results("engine_GetObjSpeed('" + HandleOf(Ship) + "')"), std::string("string:") + c.Text)
            << c.Speed;
    }
}

TEST_F(CoreFunctions, FirstTimeInitDrawsTheInterfaceOnce)
{
    auto* desk = new TDeskTop();
    desk->Create();
    // The script function finds the desktop through this global, and TearDown frees it from there.
    DeskTop = desk;
    int presents = 0;
    // Replaces the real output with a counter, so the test needs no graphics device.
    desk->Links.Present = [&] { ++presents; };
    M.RunCommand("FirstTimeInit()");
    EXPECT_EQ(presents, 0) << "nothing is drawn before the desktop is ready";
    desk->Ready = true;
    M.RunCommand("FirstTimeInit()");
    EXPECT_EQ(presents, 1);
    desk->Links.Present = [] { throw std::runtime_error("lost device"); };
    EXPECT_THROW(M.RunCommand("FirstTimeInit()"), EShutdownRequested);
    ASSERT_EQ(yorv_test::Reports().size(), 1u);
    // The report carries the name of the script function; the text of the inner exception does not
    // appear in it.
    EXPECT_EQ(yorv_test::Reports()[0].Message, "FirstTimeInit fault");
    EXPECT_EQ(yorv_test::Reports()[0].Flags, "mhl");
}

// --- Folders -----------------------------------------------------------------------

class IncludeFolders : public CoreFunctions {
protected:
    void SetUp() override
    {
        CoreFunctions::SetUp();
        M.RunCommand("seen = {}");
        const char* const files[] = {"t/x.lua", "t/Y.LUA", "t/notes.txt", "t/a/1.lua", "t/b/1.lua", "t/d.lua/z.lua"};
        // Each script notes the path under which it was included. The set has an upper-case
        // extension, a text file to be skipped and a folder whose name ends in .lua.
        for (const char* f : files) Write(f, "seen[#seen + 1] = lastInclude");
        // A link back up the tree, and one across it.
        stdfs::create_directory_symlink("..", "t/b/up");
        stdfs::create_directory_symlink("a", "t/c");
    }
};

TEST_F(IncludeFolders, TreeRunsSubfoldersFirstAndSkipsLinkedFolders)
{
    EXPECT_EQ(Results("engine_IncludeTree('t')"), "");
    // Subfolders come before the files of their parent, and names sort without regard to case:
    // x.lua is before Y.LUA, although a plain byte order would put the capital first. d.lua is
    // entered as a folder, not run as a script.
    EXPECT_EQ(Seen(), (std::vector<std::string>{"t/a/1.lua", "t/b/1.lua", "t/d.lua/z.lua", "t/x.lua", "t/Y.LUA"}));
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(IncludeFolders, DirRunsOnlyItsOwnPlainFilesThroughTheResolver)
{
    EXPECT_EQ(Results("engine_IncludeDir('T')"), "");
    // The folder is found although its case differs, and the paths keep the spelling that the
    // caller gave. Neither the subfolders nor the folder named d.lua add an entry.
    EXPECT_EQ(Seen(), (std::vector<std::string>{"T/x.lua", "T/Y.LUA"}));
    EXPECT_EQ(LuaEvalStr("lastInclude"), "T/Y.LUA");
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(IncludeFolders, FailingScriptsAreNotReported)
{
    // One file does not compile and the other fails while running. Both sort before 1.lua, so its
    // entry shows that the walk carries on after either kind of error.
    Write("t/a/0.lua", "return 1 +");
    Write("t/a/00.lua", "error('in script')");
    M.RunCommand("engine_IncludeTree('t')");
    EXPECT_EQ(Seen().size(), 5u) << "the files after them still run";
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(IncludeFolders, AFaultInsideEndsTheWalkWithTheFunctionsReport)
{
    // Here the failure is a C++ exception from an engine function, not a Lua error. It ends the
    // walk, and the report names the walking function instead of the inner text.
    Write("t/a/0.lua", "engine_Throws()");
    for (const char* function : {"engine_IncludeDir", "engine_IncludeTree"}) {
        SCOPED_TRACE(function);
        yorv_test::Reports().clear();
        // Emptied for each function, so an entry could come only from the current walk.
        M.RunCommand("seen = {}");
        EXPECT_THROW(M.RunCommand(std::string(function) + "('t/a')"), EShutdownRequested);
        ASSERT_EQ(yorv_test::Reports().size(), 1u);
        EXPECT_EQ(yorv_test::Reports()[0].Message, std::string(function) + " fault");
        EXPECT_EQ(yorv_test::Reports()[0].Flags, "mhl");
        EXPECT_TRUE(Seen().empty()) << "t/a/1.lua comes after the fault";
    }
}

TEST_F(IncludeFolders, AQuitRequestEndsTheWalk)
{
    // An endless loop, which nothing but the quit check can stop. The walk then ends without a
    // shutdown exception and without a report.
    Write("t/a/0.lua", "while true do end");
    M.SetQuitCheck([] { return std::string("test quit"); });
    M.RunCommand("engine_IncludeTree('t')");
    // Removed before Seen, which runs Lua code itself and would otherwise meet the same quit
    // request.
    M.SetQuitCheck(nullptr);
    EXPECT_TRUE(Seen().empty()) << "nothing after the stopped file runs";
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(IncludeFolders, QuotedNamesReachLuaAsData)
{
    // The name holds both kinds of quote and a closing bracket, so wrapping it in quotes to build
    // Lua source would break; the path has to be passed as a value.
    Write("q/it's \"here\"].lua", "seen[#seen + 1] = lastInclude");
    M.RunCommand("engine_IncludeDir('q')");
    EXPECT_EQ(Seen(), (std::vector<std::string>{"q/it's \"here\"].lua"}));
}

}  // namespace
