// Script files compiled ahead on a thread: a load through them gives what
// luaL_loadfile gives (the same function, byte for byte as dumped, with its
// own source name; the same errors), and a file changed since is read anew.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/LuaAhead.h"
#include "support/TestSupport.h"

namespace {

namespace stdfs = std::filesystem;

// Every load gets a fresh state, so nothing left by one way of loading can affect the other. The
// state is closed with the object, which therefore must not be copied.
struct TState {
    lua_State* L = luaL_newstate();
    TState() { luaL_openlibs(L); }
    ~TState() { lua_close(L); }
};

// The writer lua_dump calls with one piece of the function after another; out is the string they
// are joined in. Returning 0 tells Lua to go on, anything else would stop the dump.
int Append(lua_State*, const void* p, size_t size, void* out)
{
    static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
    return 0;
}

// The status, then the dumped function and what it returns when run, or
// the message.
std::string Loaded(bool ahead, const std::string& path)
{
    TState s;
    const int status = ahead ? luaahead::LoadFile(s.L, path.c_str()) : luaL_loadfile(s.L, path.c_str());
    // The stack height is part of the result: a load has to leave exactly one value, the function
    // or the message, so a good one starts with "0:1:".
    std::string out = std::to_string(status) + ":" + std::to_string(lua_gettop(s.L)) + ":";
    if (status != 0) return out + lua_tostring(s.L, -1);
    // lua_dump leaves the function on the stack, so the same one can be run below.
    lua_dump(s.L, Append, &out);
    out += "|";
    // A script that raises an error or returns no string or number ends in the same words both
    // ways; the dump before them still tells the functions apart.
    if (lua_pcall(s.L, 0, 1, 0) != 0 || !lua_isstring(s.L, -1)) return out + "run failed";
    return out + lua_tostring(s.L, -1);
}

void Write(const stdfs::path& p, const std::string& text)
{
    stdfs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

TEST(LuaAhead, ALoadTakesTheFunctionAPlainLoadGives)
{
    const stdfs::path dir = yorv_test::MakeTempDir();
    const stdfs::path scripts = dir / "Scripts";
    // The set covers closures, long strings, line numbers, an error at run time, a syntax error, a
    // first line starting with #, an empty file and CR LF ends. same.lua repeats the text of
    // a.lua, so a load must still carry the name of the file asked for.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.lua", "local x = 1.5\nlocal function f(...) return select('#', ...) + x end\nreturn tostring(f(1, 2))"},
        {"game/b.lua",
         "local t = {}\nfor i = 1, 3 do t[i] = function() return i * 2 end end\n"
         "local s = [[long\nstring]]\nreturn t[3]() .. s .. debug.getinfo(1, 'S').source .. "
         "debug.getinfo(t[1], 'S').linedefined"},
        {"game/deep/c.lua", "error('raised at run time')"},
        {"bad.lua", "local = 3"},
        {"hash.lua", "#!/usr/bin/lua\nreturn 'skipped first line'"},
        {"empty.lua", ""},
        {"same.lua", "local x = 1.5\nlocal function f(...) return select('#', ...) + x end\nreturn tostring(f(1, 2))"},
        {"crlf.lua", "local a = 'x'\r\nreturn a .. debug.getinfo(1, 'l').currentline\r\n"},
    };
    for (const auto& [name, text] : files) Write(scripts / name, text);
    Write(scripts / "notlua.txt", "return 1");

    luaahead::CompileAhead(scripts.string());
    // The plain texts that compile: not bad, hash or empty.
    EXPECT_EQ(luaahead::KeptCount(), 4u);
    for (const auto& [name, text] : files) {
        const std::string path = (scripts / name).string();
        EXPECT_EQ(Loaded(true, path), Loaded(false, path)) << name;
    }
    // Given by another spelling of the path: the chunk takes that name.
    const std::string other = (scripts / "game" / ".." / "a.lua").string();
    // The path leads to the same file, but a chunk is named after the path as given. The next
    // check relies on this: the dump holds the source name, so the two spellings give different
    // results.
    EXPECT_EQ(Loaded(true, other), Loaded(false, other));
    EXPECT_NE(Loaded(true, other), Loaded(true, (scripts / "a.lua").string()));
    // Changed since it was compiled: read anew.
    Write(scripts / "a.lua", "return 'changed'");
    // The bar comes just before the value returned by the run, so this finds the new result and
    // not the constant inside the dumped bytes.
    EXPECT_NE(Loaded(true, (scripts / "a.lua").string()).find("|changed"), std::string::npos);
    EXPECT_EQ(Loaded(true, (scripts / "a.lua").string()), Loaded(false, (scripts / "a.lua").string()));
    // Gone, a folder, no name.
    EXPECT_EQ(Loaded(true, (scripts / "gone.lua").string()), Loaded(false, (scripts / "gone.lua").string()));
    // Failures must match as well, in status and in message.
    EXPECT_EQ(Loaded(true, (scripts / "game").string()), Loaded(false, (scripts / "game").string()));
    luaahead::Drop();
    EXPECT_EQ(luaahead::KeptCount(), 0u);
    // With nothing kept any more, the load has to fall back on reading the file.
    EXPECT_EQ(Loaded(true, (scripts / "same.lua").string()), Loaded(false, (scripts / "same.lua").string()));
    stdfs::remove_all(dir);
}

// Loads the files once while the thread may still be compiling them and once after the count is
// complete, so both must agree with plain loads.
TEST(LuaAhead, LoadsWhileTheThreadCompilesAreThePlainLoads)
{
    const stdfs::path dir = yorv_test::MakeTempDir();
    std::vector<std::string> paths;
    for (int i = 0; i < 40; ++i) {
        std::string text = "local t = {}\n";
        // The added constant depends on both file and function, so a chunk mixed up with another
        // shows: file 3 adds 21 in t[7], and calling that with 3 returns 24.
        for (int j = 0; j < 50; ++j) text += "t[" + std::to_string(j) + "] = function(a) return a + " + std::to_string(i * j) + " end\n";
        text += "return t[7](" + std::to_string(i) + ")\n";
        paths.push_back((dir / ("f" + std::to_string(i) + ".lua")).string());
        Write(paths.back(), text);
    }
    luaahead::CompileAhead(dir.string());
    for (const std::string& path : paths) EXPECT_EQ(Loaded(true, path), Loaded(false, path)) << path;
    EXPECT_EQ(luaahead::KeptCount(), paths.size());
    for (const std::string& path : paths) EXPECT_EQ(Loaded(true, path), Loaded(false, path)) << path;
    luaahead::Drop();
    stdfs::remove_all(dir);
}

TEST(LuaAhead, NoFolderKeepsNothingAndLoadsAsBefore)
{
    const stdfs::path dir = yorv_test::MakeTempDir();
    // A folder that does not exist must raise nothing and keep nothing.
    luaahead::CompileAhead((dir / "none").string());
    EXPECT_EQ(luaahead::KeptCount(), 0u);
    // Written after the call and outside the named folder, so this file was never compiled ahead.
    Write(dir / "x.lua", "return 'x'");
    EXPECT_EQ(Loaded(true, (dir / "x.lua").string()), Loaded(false, (dir / "x.lua").string()));
    luaahead::Drop();
    stdfs::remove_all(dir);
}

}  // namespace
