#pragma once
// A Lua host with recording stand-ins for the script tables the interface
// calls (iConsole, iDebug, iGame, log), fresh interface globals, a
// shut-down handler that records the exit code and throws, and a folder of
// the test's own as the current folder (fault reports write tree dumps
// there).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/CoreServices.h"
#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "interface/IE_Console.h"
#include "interface/IE_Start.h"
#include "interface/IE_iTools.h"
#include "support/TestSupport.h"

namespace ui_test {

inline const char* const RecorderScript = R"(
calls = {}
local function rec(s) calls[#calls + 1] = s end
iConsole = {
  AddLine = function(s) rec("AddLine:" .. s) end,
  Clear = function() rec("Clear") end,
  MoveDownText = function() rec("MoveDown") end,
  MoveUpText = function() rec("MoveUp") end,
  MoveEndText = function() rec("MoveEnd") end,
  MoveHomeText = function() rec("MoveHome") end,
}
iDebug = { SetVisible = function(b) rec("SetVisible:" .. tostring(b)) end }
iGame = { ParseCheatCode = function(k) rec("Cheat:" .. k) end }
function log(v) rec("log:" .. tostring(v)) end
)";

class TUiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OldDir = std::filesystem::current_path();
        // Beside the test's MakeTempDir folder, which a test may empty.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Dir = std::string(YORV_TEST_TMP) + "/cwd." + info->test_suite_name() + "." + info->name();
        for (size_t i = std::string(YORV_TEST_TMP).size() + 1; i < Dir.size(); ++i)
            if (Dir[i] == '/') Dir[i] = '_';
        std::filesystem::remove_all(Dir);
        std::filesystem::create_directories(Dir);
        std::filesystem::current_path(Dir);
        IE_RegisterScriptFunctions();
        M.Init();
        M.SetErrorEcho(false);
        LuaMachine = &M;
        M.RunCommand(RecorderScript);
        // Fresh interface objects for every test.
        delete iTools;
        iTools = nullptr;
        delete SysColorTable;
        SysColorTable = nullptr;
        InitInterfaceEngine();
        Console.SetLineWrapper(nullptr);
        Console.Clear();
        ClearCalls();
        SetCoreShutdownHandler([this](int code) {
            ExitCode = code;
            throw EShutdownRequested();
        });
    }
    void TearDown() override
    {
        Console.SetLineWrapper(nullptr);
        SetCoreShutdownHandler(nullptr);
        LuaMachine = nullptr;
        std::filesystem::current_path(OldDir);
    }

    lua_State* L() { return M.State(); }
    std::string Global(const char* name)
    {
        lua_getglobal(L(), name);
        std::string s = LuaArgStr(L(), -1);
        lua_pop(L(), 1);
        return s;
    }
    // The calls the recording stand-ins saw, in order.
    std::vector<std::string> Calls()
    {
        std::vector<std::string> out;
        lua_getglobal(L(), "calls");
        const int n = static_cast<int>(lua_objlen(L(), -1));
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L(), -1, i);
            out.push_back(LuaArgStr(L(), -1));
            lua_pop(L(), 1);
        }
        lua_pop(L(), 1);
        return out;
    }
    void ClearCalls() { M.RunCommand("calls = {}"); }
    // The first report of a call that ends the program ("mhl").
    std::string FailingCall(const std::string& call)
    {
        yorv_test::Reports().clear();
        EXPECT_THROW(M.RunCommand(call), EShutdownRequested) << call;
        if (yorv_test::Reports().empty()) return {};
        EXPECT_EQ(yorv_test::Reports().front().Flags, "mhl") << call;
        return yorv_test::Reports().front().Message;
    }
    // The game's HUD screen (data/demo/Scripts/hud.lua) under the global
    // desktop: the controls Upload binds.
    void LoadHudScreen()
    {
        M.RunCommand("dofile(" + LuaQuote(std::string(YORV_SOURCE_DIR) + "/data/demo/Scripts/hud.lua") + ")");
    }

    TLuaMachine M;
    int ExitCode = -1;
    std::filesystem::path OldDir;
    std::string Dir;
};

// Console lines as the Lua side saw them.
inline std::vector<std::string> AddedLines(const std::vector<std::string>& calls)
{
    std::vector<std::string> out;
    for (const auto& c : calls)
        if (c.rfind("AddLine:", 0) == 0) out.push_back(c.substr(8));
    return out;
}

// The key names the cheat-code hook saw, in order.
inline std::vector<std::string> CheatKeys(const std::vector<std::string>& calls)
{
    std::vector<std::string> keys;
    for (const auto& c : calls)
        if (c.rfind("Cheat:", 0) == 0) keys.push_back(c.substr(6));
    return keys;
}

}  // namespace ui_test
