// The text of a save: a save of a fixed game byte for byte as recorded, the
// host's table writer against the scripts' own Lua writer on tables of
// every kind, and a checked file handed to loadstring without compiling it
// again. YORV_RECORD_SAVE_TEXT=DIR writes the recorded files instead.
#include <cstdlib>

#include "SavesKit.h"
#include "platform/rtl.h"

using yorv_test::Reports;

namespace {

namespace stdfs = std::filesystem;

const char* const SavedFiles[] = {"save/save_1/player.lua", "save/save_1/pship.lua", "save/save_1/items.lua",
                                  "save/save_1/info.lua", "settings.lua"};

class SaveText : public savetest::SavesKit {
protected:
    void SetUp() override
    {
        SavesKit::SetUp();
        Player->Find("subsystem")->stringUpdate("");
        TBaseGameObject* vars = Player->Find("vars");
        NewGameNode<TGameObjectStringParam>("quotes", vars)->SetValue("say \"hi\"\\ then\nnew line\r\tand ]] [[");
        NewGameNode<TGameObjectStringParam>("bytes", vars)->SetValue(std::string("zero\0one\x01\x7f\xc0\xff", 13));
        NewGameNode<TGameObjectStringParam>("cyrillic", vars)->SetValue(rtl::Utf8ToCp1251("щит корабля"));
        NewGameNode<TGameObjectIntParam>("count", vars)->SetValue(-2147483647);
        for (const auto& [name, v] : {std::pair<const char*, float>{"tenth", 0.1f}, {"negative", -3.25f},
                                      {"tiny", 1.0e-7f}, {"huge", 3.0e38f}, {"third", 1.0f / 3.0f}})
            NewGameNode<TGameObjectSubParam>(name, vars)->SetValue(v);
        NewGameNode<TBaseGameObjectList>("a b", vars);
        NewGameNode<TGameObjectStringParam>("c_-5", vars)->SetValue("odd names");
        Temperature()->Cur()->SetValue(17.5f);
        ObjectiveList()->AddObjective("o1", "first");
        Item("gun", PShip);
        Item("crate", nullptr);
        Item("theirs", Ship("other", "red"));
    }
    std::string Saved(const char* file) { return Read(ProfilesPath + "pilot/" + file); }
    // saveData of the table the Lua expression gives, with the host's writer
    // or (scriptOnly) the scripts' own; the file's text, or the error.
    std::string Written(const std::string& table, bool scriptOnly)
    {
        const std::string file = Root + "written.lua";
        M.RunCommand("keptWriter = savedTableText");
        if (scriptOnly) M.RunCommand("savedTableText = nil");
        M.RunCommand("exec_table = " + table + "\nwriteOk, writeError = pcall(saveData, 'x', " + LuaQuote(file) + ")");
        M.RunCommand("savedTableText = keptWriter");
        if (LuaEvalStr("tostring(writeOk)") != "true") return "error: " + LuaEvalStr("writeError");
        return Read(file);
    }
    void ExpectSameText(const std::string& table)
    {
        const std::string script = Written(table, true);
        EXPECT_EQ(Written(table, false), script) << table;
        EXPECT_EQ(script.rfind("return {", 0), 0u) << script;
    }
};

TEST_F(SaveText, ASaveOfAFixedGameIsByteForByteAsRecorded)
{
    EXPECT_EQ(Player->saveGame("save_1"), "save_1");
    const char* record = std::getenv("YORV_RECORD_SAVE_TEXT");
    const std::string recorded = std::string(YORV_SOURCE_DIR) + "/tests/fixtures/saves/";
    for (const char* file : SavedFiles) {
        const std::string name = stdfs::path(file).filename().string();
        if (record) {
            Write(std::string(record) + "/" + name, Saved(file));
            continue;
        }
        EXPECT_EQ(Saved(file), Read(recorded + name)) << file;
    }
    EXPECT_TRUE(Reports().empty()) << Reports()[0].Message;
}

TEST_F(SaveText, SavingWhatWasLoadedWritesTheSameFiles)
{
    Player->saveGame("save_1");
    std::map<std::string, std::string> first;
    for (const char* file : SavedFiles) first[file] = Saved(file);
    Player->loadGame("save_1");
    // The count of saves and the object counter move with every save.
    M.RunCommand("uniq = 41");
    Settings->Find("numberSaves")->stringUpdate("0");
    Player->saveGame("save_1");
    for (const char* file : SavedFiles) EXPECT_EQ(Saved(file), first[file]) << file;
    EXPECT_TRUE(Reports().empty()) << Reports()[0].Message;
}

// Tables of every kind of key and value, for the writers to agree on.
const char* const TablesOfEveryKind[] = {
    "{}",
    R"({a = 1, b = "two", c = true, d = false, engineType = "T", [1] = "one", [2.5] = 3, [-7] = {}})",
    R"({s = "q\"b\\n\nr\rt\tz\0end\1\127\200\255", ["k\"ey\0x"] = "v", [""] = ""})",
    "{0, -0, 0.1, 1/3, -5, 2^53 + 1, 1e300, -1e-300, 4.9e-324, 1/0, -1/0, 0/0, 123456789012345678}",
};

TEST_F(SaveText, TheHostsWriterGivesTheScriptWritersText)
{
    for (const char* table : TablesOfEveryKind) ExpectSameText(table);
    ExpectSameText("{[1/3] = 1, [-1e300] = 2, [2^60] = 3, x = {y = {z = {w = 'deep'}}}}");
    // Keys the writer leaves out, and values it cannot write.
    ExpectSameText("{[true] = 1, [{}] = 2, f = print, co = coroutine.create(print), [1/0] = 3, ok = 'kept'}");
    // Strings in Lua's order, pieces after an embedded zero too.
    ExpectSameText(R"({["a\0b"] = 1, ["a\0a"] = 2, ["a"] = 3, ["a\0"] = 4, B = 5, b = 6, ["\200"] = 7, _ = 8})");
    // One table under two keys is written twice.
    ExpectSameText("(function() local t = {1, 2} return {a = t, b = t} end)()");
    // Wider than one level of sorting scratch: levels below and beside.
    ExpectSameText("(function() local t = {} for i = 1, 300 do t['k' .. i] = {i, {tostring(i)}} end return t end)()");
}

TEST_F(SaveText, TablesWalkedAlikeAreEachWrittenWithTheirOwnValues)
{
    // Tables of the same keys, made alike and in other orders, at several
    // depths, with values of every kind and keys taken out again.
    ExpectSameText(R"((function()
      local t = {}
      for i = 1, 60 do
        local e
        if i % 3 == 0 then
          e = {sub = {x = i, y = {i}}, name = 'n' .. i, count = i / 7, engineType = 'T', flag = i % 2 == 0}
        else
          e = {engineType = 'T', count = i / 7, name = 'n' .. i, flag = i % 2 == 0, sub = {y = {i}, x = i}}
        end
        if i % 5 == 0 then e.name = nil end
        if i % 7 == 0 then e.sub = 'text in place of the table' end
        if i % 11 == 0 then e[1] = 'first' end
        t['k' .. i] = e
        t['deeper' .. i] = {{inner = e.sub, name = e.name}}
      end
      return t
    end)())");
    // More tables below one than the writer keeps on the stack.
    ExpectSameText("(function() local t = {} for i = 1, 5000 do t['k' .. i] = {v = i, w = {i}} end return t end)()");
}

TEST_F(SaveText, TextsLongerAndShorterThanTheLastAreEachWrittenWhole)
{
    // The writer starts each text in room the size of the largest of the
    // last few and lets go of a big one after it: a text past a megabyte, a
    // small one, the big one again and an empty one, each against the
    // scripts' writer.
    const std::string big =
        "(function() local t = {} for i = 1, 20000 do t['key' .. i] = {name = 'n' .. i .. '\\0\\r\\n\"', "
        "value = i / 7, whole = i, flag = i % 2 == 0} end return t end)()";
    for (const std::string& table : {big, std::string("{a = 'short', [1] = 0.1}"), big, std::string("{}")})
        ExpectSameText(table);
    // Started in room for the largest of the last few: more small ones than
    // it remembers, then the big one again.
    for (int i = 0; i < 10; ++i) ExpectSameText("{n = " + std::to_string(i) + "}");
    ExpectSameText(big);
    EXPECT_GT(Written(big, false).size(), 1u << 20);
}

TEST_F(SaveText, StringsOfEveryLengthWithEachSpecialByteAnywhereAreQuotedAsPercentQ)
{
    // The writer copies plain runs a word at a time: every length from 0 to
    // 40, each byte %q changes (and bytes beside them it does not) at every
    // place, one or two of them, as keys and as values.
    ExpectSameText(R"((function()
      local t, n = {}, 0
      local specials = {'"', '\\', '\n', '\r', '\0', '\1', '\127', '\200', '\255', '\t', 'z'}
      for len = 0, 40 do
        local plain = string.rep('a', len)
        n = n + 1 t[n] = plain t[plain .. '#'] = len
        for _, c in ipairs(specials) do
          for at = 1, len do
            local s = plain:sub(1, at - 1) .. c .. plain:sub(at + 1)
            n = n + 1 t[n] = s
            t['k' .. s] = at
            local two = s:sub(1, len - 1) .. c
            n = n + 1 t[n] = two
            t[two .. '|'] = c .. two
          end
        end
      end
      return t
    end)())");
}

TEST_F(SaveText, UnderAnotherCollationTheHostsWriterStillGivesTheScriptWritersText)
{
    // The host compares bytes only under C and POSIX; elsewhere strcoll, as Lua.
    M.RunCommand("collation = os.setlocale(nil, 'collate') changed = os.setlocale('C.UTF-8', 'collate')");
    if (LuaEvalStr("tostring(changed)") == "nil") GTEST_SKIP() << "no C.UTF-8 locale here";
    ExpectSameText(R"({["a\0b"] = 1, ["a\0a"] = 2, ["a"] = 3, ["a\0"] = 4, B = 5, b = 6, ["\200"] = 7, _ = 8, ["é"] = 9})");
    M.RunCommand("os.setlocale(collation, 'collate')");
}

TEST_F(SaveText, ATableThatHoldsItselfIsRefusedByBoth)
{
    const std::string table = "(function() local t = {a = {}} t.a.b = t return t end)()";
    EXPECT_EQ(Written(table, false), "error: saveData: the table holds itself");
    EXPECT_EQ(Written(table, true), "error: saveData: the table holds itself");
    // The host's writer is whole again after the refusal.
    ExpectSameText("{after = 'refusal'}");
}

TEST_F(SaveText, TablesDeeperThanTheHostGoesAreLeftToTheScriptWriter)
{
    const std::string deep = "(function() local t = {leaf = 1} for i = 1, 300 do t = {t, n = i} end return t end)()";
    EXPECT_EQ(LuaEvalStr("savedTableText({1, x = 'y'})"), "{\n  [1] = 1,\n  [\"x\"] = \"y\",\n}");
    M.RunCommand("deepText = savedTableText(" + deep + ")");
    EXPECT_EQ(LuaEvalStr("tostring(deepText)"), "nil");
    ExpectSameText(deep);
}

TEST_F(SaveText, TheWritersTextComesBetweenTheTextsGivenAroundIt)
{
    EXPECT_EQ(LuaEvalStr("savedTableText({x = 1}, 'return ', '\\n')"), "return {\n  [\"x\"] = 1,\n}\n");
    EXPECT_EQ(LuaEvalStr("savedTableText({}, 'a\\0b')"), std::string("a\0b{\n}", 6));
    const std::string deep = "(function() local t = {} for i = 1, 300 do t = {t} end return t end)()";
    EXPECT_EQ(LuaEvalStr("tostring(savedTableText(" + deep + ", 'return ', '\\n'))"), "nil");
}

TEST_F(SaveText, TheStraightWalkOfTablesGivesTheTextOfTheWalkThroughLua)
{
    // Else the texts below would be the same walk twice.
    ASSERT_TRUE(LuaSavedTableDirectWalkWorks());
    auto both = [&](const std::string& table) {
        M.RunCommand("probe = " + table);
        const std::string call = "tostring(savedTableText(probe, 'return ', '\\n'))";
        const std::string straight = LuaEvalStr(call);
        LuaSetSavedTableDirectWalk(false);
        const std::string plain = LuaEvalStr(call);
        LuaSetSavedTableDirectWalk(true);
        EXPECT_EQ(straight, plain) << table;
        EXPECT_NE(plain, "") << table;
    };
    for (const char* table : TablesOfEveryKind) both(table);
    both("{[true] = 1, [{}] = 2, f = print, co = coroutine.create(print), [1/0] = 3, ok = 'kept', u = newproxy()}");
    both("(function() local t = {1, 2} return {a = t, b = t, c = {t, {t}}} end)()");
    // Array parts with holes, keys taken out again, tables grown and
    // shrunk, shapes alike in other orders, deep nesting.
    both(R"((function()
      local t = {}
      for i = 1, 400 do
        local e = {engineType = 'T', n = i, name = 'n' .. i, [i % 7] = i / 3}
        for j = 1, i % 13 do e[j] = j * 0.5 end
        if i % 3 == 0 then e.name = nil e[1] = nil end
        if i % 5 == 0 then e.sub = {x = i, y = {i, false}} end
        t['k' .. i] = e
        t[i] = i % 4 == 0 and e or nil
      end
      for i = 1, 400, 9 do t['k' .. i] = nil end
      local d = {leaf = 'end'} for i = 1, 150 do d = {d, n = i} end
      t.deep = d
      return t
    end)())");
    both("(function() local t = {} for i = 1, 5000 do t['k' .. i] = {v = i, w = {i}} end return t end)()");
    // What the straight walk cannot write, it refuses alike.
    M.RunCommand("probe = (function() local t = {a = {}} t.a.b = t return t end)()");
    M.RunCommand("okStraight, whyStraight = pcall(savedTableText, probe)");
    LuaSetSavedTableDirectWalk(false);
    M.RunCommand("okPlain, whyPlain = pcall(savedTableText, probe)");
    LuaSetSavedTableDirectWalk(true);
    EXPECT_EQ(LuaEvalStr("tostring(okStraight) .. whyStraight"), "falsesaveData: the table holds itself");
    EXPECT_EQ(LuaEvalStr("tostring(okPlain) .. whyPlain"), "falsesaveData: the table holds itself");
    const std::string deep = "(function() local t = {} for i = 1, 300 do t = {t} end return t end)()";
    M.RunCommand("probe = " + deep);
    EXPECT_EQ(LuaEvalStr("tostring(savedTableText(probe))"), "nil");
    // A whole save with either walk.
    Player->saveGame("save_1");
    std::map<std::string, std::string> straight;
    for (const char* file : SavedFiles) straight[file] = Saved(file);
    LuaSetSavedTableDirectWalk(false);
    Settings->Find("numberSaves")->stringUpdate("0");
    M.RunCommand("uniq = 41");
    Player->saveGame("save_1");
    LuaSetSavedTableDirectWalk(true);
    for (const char* file : SavedFiles) EXPECT_EQ(Saved(file), straight[file]) << file;
    EXPECT_TRUE(Reports().empty()) << Reports()[0].Message;
}

TEST_F(SaveText, AKeptTextIsWrittenOnceAsFWriteWritesItsString)
{
    const std::string file = Root + "kept.lua";
    M.RunCommand("t1 = {a = 1, b = {'x\\0y'}} t2 = {c = true}");
    M.RunCommand("k1 = savedTableText(t1, 'return ', '\\n', true) k2 = savedTableText(t2, '', '', true)");
    EXPECT_EQ(LuaEvalStr("type(k1) .. type(k2)"), "userdatauserdata");
    // Written the other way round, each its own text.
    M.RunCommand("f = io.open(" + LuaQuote(file) + ", 'wb') r1 = savedTableWrite(f, k2) r2 = savedTableWrite(f, k1) f:close()");
    EXPECT_EQ(LuaEvalStr("tostring(r1) .. tostring(r2)"), "truetrue");
    EXPECT_EQ(Read(file), LuaEvalStr("savedTableText(t2) .. savedTableText(t1, 'return ', '\\n')"));
    M.RunCommand("f = io.open(" + LuaQuote(file) + ", 'wb') ok, why = pcall(savedTableWrite, f, k1) f:close()");
    EXPECT_EQ(LuaEvalStr("tostring(ok) .. why"), "falsesavedTableWrite: the text was written already");
    // A failing write answers as f:write answers.
    M.RunCommand("k3 = savedTableText(t1, '', '', true)");
    M.RunCommand("f = io.open(" + LuaQuote(file) + ", 'rb') a1, a2, a3 = f:write(savedTableText(t1)) "
                 "b1, b2, b3 = savedTableWrite(f, k3) f:close()");
    EXPECT_EQ(LuaEvalStr("tostring(a1) .. tostring(a2) .. tostring(a3)"),
              LuaEvalStr("tostring(b1) .. tostring(b2) .. tostring(b3)"));
    EXPECT_EQ(LuaEvalStr("tostring(b1)"), "nil");
    M.RunCommand("k4 = savedTableText(t1, '', '', true)");
    M.RunCommand("ok1, why1 = pcall(f.write, f, 'x') ok2, why2 = pcall(savedTableWrite, f, k4)");
    EXPECT_EQ(LuaEvalStr("tostring(ok1) .. why1"), LuaEvalStr("tostring(ok2) .. why2"));
    EXPECT_EQ(LuaEvalStr("tostring(ok2) .. why2"), "falseattempt to use a closed file");
    // Texts whose tokens went are let go of by the next one kept.
    const size_t before = LuaSavedTextsKept();
    M.RunCommand("for i = 1, 5 do savedTableText(t1, '', '', true) end k4 = nil collectgarbage() collectgarbage()");
    M.RunCommand("k5 = savedTableText(t2, '', '', true)");
    EXPECT_EQ(LuaSavedTextsKept(), 1u) << before;
    M.RunCommand("k5 = nil collectgarbage() savedTableText(t2, '', '', true) collectgarbage() "
                 "savedTableText(t2, '', '', true)");
    EXPECT_EQ(LuaSavedTextsKept(), 1u);
    // Without savedTableWrite saveData asks for the text as a string.
    M.RunCommand("keptWrite = savedTableWrite savedTableWrite = nil");
    const std::string viaString = Written("{a = 1, b = {'x'}}", false);
    M.RunCommand("savedTableWrite = keptWrite");
    EXPECT_EQ(viaString, Written("{a = 1, b = {'x'}}", false));
    EXPECT_EQ(viaString, "return {\n  [\"a\"] = 1,\n  [\"b\"] = {\n    [1] = \"x\",\n  },\n}\n");
    // A machine closed lets go of its own, and only its own.
    {
        TLuaMachine other;
        other.Init();
        other.SetErrorEcho(false);
        other.RunCommand("kept = savedTableText({x = 1}, '', '', true)");
        EXPECT_EQ(LuaSavedTextsKept(), 2u);
    }
    EXPECT_EQ(LuaSavedTextsKept(), 1u);
}

TEST_F(SaveText, ACheckedFileReachesLoadstringCompiled)
{
    const std::string text = "return {n = 5}";
    std::string error;
    ASSERT_TRUE(M.Compiles(text, "=checked", error)) << error;
    M.RunCommand("first = loadstring(" + LuaQuote(text) + ", '=checked')");
    M.RunCommand("second = loadstring(" + LuaQuote(text) + ", '=checked')");
    M.RunCommand("other = loadstring(" + LuaQuote(text) + ")");
    EXPECT_EQ(LuaEvalStr("first().n"), "5");
    EXPECT_EQ(LuaEvalStr("second().n"), "5");
    EXPECT_EQ(LuaEvalStr("other().n"), "5");
    // Each call its own function, in the caller's globals.
    EXPECT_EQ(LuaEvalStr("tostring(first ~= second)"), "true");
    EXPECT_EQ(LuaEvalStr("tostring(getfenv(first) == _G)"), "true");
    M.RunCommand("bad, why = loadstring('return {', '=broken')");
    EXPECT_EQ(LuaEvalStr("tostring(bad)"), "nil");
    EXPECT_NE(LuaEvalStr("why").find("broken"), std::string::npos);
    // A wrong call is refused in Lua's own words.
    M.RunCommand("ok, wrong = pcall(function() return loadstring() end)");
    const std::string wrong = LuaEvalStr("wrong");
    EXPECT_NE(wrong.find(":1: bad argument #1 to 'loadstring' (string expected, got no value)"), std::string::npos)
        << wrong;
    M.RunCommand("named = loadstring('return 7')");
    EXPECT_EQ(LuaEvalStr("named()"), "7");
}

}  // namespace
