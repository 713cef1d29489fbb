// Saving and loading a game: the round trip, saving twice, the unnamed
// save, a save that fails at each of its files (the old save stays byte
// for byte), the folder swap with and without the exchange, the recovery
// of leftovers and the loads that are refused before anything changes.
#include "SavesKit.h"
#include "platform/rtl.h"

using yorv_test::Reports;

namespace {

namespace stdfs = std::filesystem;

// The fixture has three items, one for each answer to whose they are: the player's, nobody's and
// another ship's. A save takes the first two.
class SaveGames : public savetest::SavesKit {
protected:
    void SetUp() override
    {
        SavesKit::SetUp();
        // No subsystem, so a load asks for a saved scene with two empty names; the test of
        // locations sets its own.
        Player->Find("subsystem")->stringUpdate("");
        Vars = Player->Find("vars");
        NewGameNode<TGameObjectStringParam>("gold", Vars)->SetValue("7");
        ObjectiveList()->AddObjective("o1", "first");
        ObjectiveList()->AddObjective("o2", "second");
        Other = Ship("other", "red");
        Item("gun", PShip);
        Item("crate", nullptr);
        Item("theirs", Other);
        // The set-up's own calls are dropped, so a test's record starts with what the test does.
        ClearCalls();
    }
    // saveGame answers with the id it saved under. A wrong answer is recorded as a failure, but
    // the test goes on.
    void Save(const std::string& id) { EXPECT_EQ(Player->saveGame(id), id); }
    bool HasItem(const char* name) { return Items->Find(name) != nullptr; }

    TBaseGameObject* Vars = nullptr;
    TGameObject* Other = nullptr;
};

TEST_F(SaveGames, RoundTripBringsBackVarsObjectivesAndTheSavedItems)
{
    Save("save_1");
    // The object count is stored with the player at the save; after the load it must come back as
    // "42" in service.objcount.
    EXPECT_EQ(Player->Find("gObjsNum")->stringValue(), "42");
    for (const char* file : {"player.lua", "pship.lua", "items.lua", "info.lua"})
        EXPECT_GT(fs::FileSize(SaveDir() + "save_1/" + file), 0) << file;
    EXPECT_TRUE(fs::FileExists(ProfilesPath + "pilot/settings.lua"));
    // The other ship's item stayed in the game while the save was written.
    EXPECT_TRUE(HasItem("theirs") && HasItem("gun") && HasItem("crate"));

    // Everything the save holds is spoiled first, so that a load which did nothing could not pass.
    Vars->Find("gold")->stringUpdate("0");
    Player->Find("gObjsNum")->stringUpdate("0");
    ObjectiveList()->Clear();
    Items->Find("gun")->Delete();
    ClearCalls();

    Player->loadGame("save_1");
    EXPECT_EQ(Vars->Find("gold")->stringValue(), "7");
    // A single copy of the record, so every search below looks at the same text and a failure can
    // print it.
    const std::string calls = Calls();
    EXPECT_NE(calls.find("clear"), std::string::npos) << calls;
    EXPECT_NE(calls.find("add o1 first"), std::string::npos) << calls;
    EXPECT_NE(calls.find("add o2 second"), std::string::npos) << calls;
    EXPECT_NE(calls.find("loadPlayershipToLua(\"" + SaveDir() + "save_1/pship.lua\")"), std::string::npos) << calls;
    EXPECT_NE(calls.find("loadSavedScene(\"\",\"\")"), std::string::npos) << calls;
    EXPECT_EQ(LuaEvalStr("service.objcount"), "42");
    EXPECT_EQ(LuaEvalStr("player.vars.gold"), "7");
    EXPECT_TRUE(HasItem("gun") && HasItem("crate"));
    // This item was still in the game before the load and nobody deleted it here: a load replaces
    // the items instead of adding to them.
    EXPECT_FALSE(HasItem("theirs"));
    EXPECT_EQ(GlobalObjects->Find("tmpItems"), nullptr);
    // The text after << is evaluated only when the check fails, so Reports()[0] is not touched
    // while the list is empty.
    EXPECT_TRUE(Reports().empty()) << Reports()[0].Message;
}

// The items a save writes: those whose "parentShip" link, as Find answers
// it at the save, points at the player's ship or at nothing; an item's
// remembered look-up follows links replaced, renamed and retargeted.
TEST_F(SaveGames, TheSavedItemsAreThoseWhoseParentShipLinkIsThePlayersOrNoneThen)
{
    // Asks Find afresh on every call and gives null if there is no such child or if it is not a
    // free link. It is the yardstick for the items' remembered look-up.
    auto link = [](TBaseGameObject* node) { return dynamic_cast<TGameObjectFreeLink*>(node->Find("parentShip")); };
    // Not items: looked up by name as before.
    for (const auto& [name, ship] : {std::pair<const char*, TGameObject*>{"listMine", PShip}, {"listTheirs", Other}})
        NewGameNode<TGameObjectFreeLink>("parentShip", NewGameNode<TBaseGameObjectList>(name, Items))->SetValue(ship);
    // Works out from the plain look-up which children should be saved, saves, and compares them
    // with the keys found in items.lua. Both lists follow the order of Items, so the order within
    // the file does not matter.
    auto check = [&](const char* step) {
        std::vector<std::string> expected;
        // Loops over a copy of the children, or over an empty list if there are none.
        for (TBaseGameObject* item : Items->Children() ? *Items->Children() : TGameChildList{}) {
            // The list of children can hold null entries.
            if (!item) continue;
            TGameObjectFreeLink* l = link(item);
            TEngineObject* of = l ? l->GetValue() : nullptr;
            // A missing link, one of another type and one that points at nothing all give null,
            // and all three count as nobody's, so the item is saved.
            if (of == nullptr || of == PShip) expected.push_back(item->Name());
        }
        Save("save_1");
        const std::string text = Read(SaveDir() + "save_1/items.lua");
        std::vector<std::string> saved;
        // The line break and the two spaces are part of the search, so a name that merely turns up
        // elsewhere in the text does not count as a saved item.
        for (TBaseGameObject* item : *Items->Children())
            if (item && text.find("\n  [\"" + item->Name() + "\"] = {") != std::string::npos) saved.push_back(item->Name());
        EXPECT_EQ(saved, expected) << step;
        // Every item's own look-up is asked again, as a game would between saves.
        for (TBaseGameObject* item : *Items->Children())
            if (auto* gi = dynamic_cast<TGameItem*>(item)) EXPECT_EQ(gi->ParentShipLink(), link(gi)) << step;
    };
    // Of the nodes made here "gun", "crate" and "listMine" are saved; "theirs" and "listTheirs"
    // are not.
    check("as made");
    auto* gun = dynamic_cast<TGameItem*>(Items->Find("gun"));
    auto* crate = dynamic_cast<TGameItem*>(Items->Find("crate"));
    auto* theirs = dynamic_cast<TGameItem*>(Items->Find("theirs"));
    // The steps below use all three pointers, so the test stops here if one is missing or is no
    // TGameItem.
    ASSERT_TRUE(gun && crate && theirs);
    // Replaced by a link to the other ship.
    link(gun)->Delete();
    NewGameNode<TGameObjectFreeLink>("parentShip", gun)->SetValue(Other);
    // "gun" now belongs to the other ship and drops out; an item still holding its deleted link
    // would give another answer.
    check("replaced");
    // Renamed away, a new one to nothing in its place.
    link(theirs)->SetName("formerParent");
    // The new link has no value, so "theirs" counts as nobody's and is saved. The renamed link
    // still points at the other ship but no longer matters.
    NewGameNode<TGameObjectFreeLink>("parentShip", theirs);
    check("renamed");
    // Retargeted in place, and a link that is no free link.
    link(crate)->SetValue(Other);
    // The free link is renamed away and a string takes its name, so the look-up finds a child of
    // the wrong type. "gun" is then nobody's and is saved again, while "crate" drops out.
    link(gun)->SetName("gone");
    NewGameNode<TGameObjectStringParam>("parentShip", gun);
    check("retargeted");
    EXPECT_TRUE(Reports().empty()) << Reports()[0].Message;
}

TEST_F(SaveGames, SavingTwiceUnderOneIdKeepsOneRecordAndCountsBoth)
{
    Save("save_1");
    Save("save_1");
    EXPECT_EQ(Count(Saves()), 1);
    // numberSaves counts the saves made, not the records kept: two saves under one id leave one
    // record but a count of 2, and the next new id is built from the count.
    EXPECT_EQ(Setting("numberSaves"), "2");
    EXPECT_EQ(Setting("curSave"), "save_1");
    EXPECT_EQ(Player->getNewSaveId(), "save_2");
    // Neither the folder the new copy is written to nor the one the old save is moved to may be
    // left over.
    EXPECT_FALSE(fs::DirExists(SaveDir() + "save_1.tmp"));
    EXPECT_FALSE(fs::DirExists(SaveDir() + "save_1.old"));
}

TEST_F(SaveGames, AnUnnamedSaveGetsItsWindows1251Name)
{
    Save("save_1");
    // The expected name is converted to Windows-1251 because both the record and info.lua are
    // compared byte for byte; the id appended to it is plain ASCII and needs no conversion.
    const std::string name = rtl::Utf8ToCp1251("непоименованный сейв с идентификатором ") + "save_1";
    EXPECT_EQ(Saves()->Find("save_1")->Find("name")->stringValue(), name);
    EXPECT_NE(Read(SaveDir() + "save_1/info.lua").find(name), std::string::npos);
    // The description the scripts fill in is fresh again.
    EXPECT_EQ(Settings->Find("newSaveData")->Find("name")->stringValue(), "");
}

TEST_F(SaveGames, TheDescriptionAndTheLastLoadedLocationGoIntoTheRecord)
{
    TGameSubsystem* sub = Subsystem("alpha");
    Set(Location(sub, "gate"), "name", "The gate");
    TGameLocation* base = Location(sub, "base");
    Set(base, "name", "The base");
    Set(base, "description", "Home");
    Player->Find("subsystem")->stringUpdate("alpha");
    // The order matters: "base" is added last, so the record takes its name and description, not
    // those of "gate".
    Player->addLoadedLocation("gate");
    Player->addLoadedLocation("base");
    // A name given by the player's scripts is used as it is, in place of the made-up name for an
    // unnamed save.
    Settings->Find("newSaveData")->Find("name")->stringUpdate("before the gate");
    Save("save_1");
    TBaseGameObject* r = Saves()->Find("save_1");
    EXPECT_EQ(r->Find("name")->stringValue(), "before the gate");
    EXPECT_EQ(r->Find("missionName")->stringValue(), "The base");
    EXPECT_EQ(r->Find("missionDescription")->stringValue(), "Home");
    // The id is the location's node name, while missionName holds the name meant for display.
    EXPECT_EQ(r->Find("missionId")->stringValue(), "base");
}

// saveData failing (or leaving an empty file) at one file of the second save.
struct TFailCase {
    const char* File;
    bool Empty;
};

// GoogleTest finds this function through the type's namespace and prints the case in words instead
// of raw bytes.
void PrintTo(const TFailCase& c, std::ostream* os) { *os << c.File << (c.Empty ? " written empty" : " failing"); }

// SaveGames is a plain fixture, so the parameter comes in through WithParamInterface, which
// supplies GetParam.
class SaveFailures : public SaveGames, public ::testing::WithParamInterface<TFailCase> {};

TEST_P(SaveFailures, LeaveTheOldSaveAndTheBookkeepingAsTheyWere)
{
    // A good save comes first; the failing one uses the same id and so has something to damage.
    Save("save_1");
    const auto before = Tree();
    const std::string number = Setting("numberSaves");
    const int records = Count(Saves()), items = Count(Items);
    // The description and the gold differ from the first save, so any part of the second that got
    // through would change the files.
    Settings->Find("newSaveData")->Find("name")->stringUpdate("second try");
    Vars->Find("gold")->stringUpdate("8");
    // Sets one of two Lua globals to the file's name: failOn makes writing that file fail, emptyOn
    // leaves it empty.
    M.RunCommand(std::string(GetParam().Empty ? "emptyOn" : "failOn") + " = " + LuaQuote(GetParam().File));
    // Caught by hand instead of with EXPECT_THROW, because the text is checked too: it has to name
    // both the save and the file, each in quotes.
    try {
        Player->saveGame("save_1");
        ADD_FAILURE() << "the save went through";
    } catch (const ELuaScriptError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("\"save_1\""), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("\"") + GetParam().File + "\""), std::string::npos) << text;
    }
    EXPECT_EQ(Tree(), before);
    EXPECT_EQ(Setting("numberSaves"), number);
    EXPECT_EQ(Setting("curSave"), "save_1");
    EXPECT_EQ(Count(Saves()), records);
    EXPECT_EQ(Count(Items), items);
    // The helper node used for the items must be gone after a failure as well, not only after a
    // completed save.
    EXPECT_EQ(GlobalObjects->Find("tmpItems"), nullptr);
    // The description waits for the next try.
    EXPECT_EQ(Settings->Find("newSaveData")->Find("name")->stringValue(), "second try");
    // Stops the test if nothing was reported, since back() on an empty list is undefined.
    ASSERT_FALSE(Reports().empty());
    EXPECT_EQ(Reports().back().Flags, "l");
}

// Each of the four files fails once; items.lua also comes out empty once, which must count as a
// failure although the writing itself raised no error.
INSTANTIATE_TEST_SUITE_P(EachFile, SaveFailures,
                         ::testing::Values(TFailCase{"player.lua", false}, TFailCase{"pship.lua", false},
                                           TFailCase{"items.lua", false}, TFailCase{"info.lua", false},
                                           TFailCase{"items.lua", true}),
                         [](const auto& p) {
                             // Test names may hold only letters, digits and underscores, so the
                             // extension is cut off: "items.lua" gives "items", and the empty case
                             // "items_empty", which also keeps the two apart.
                             std::string name = p.param.File;
                             name.resize(name.find('.'));
                             return name + (p.param.Empty ? "_empty" : "");
                         });

TEST_F(SaveGames, ANewSaveInAFreshProfileThatFailsLeavesNoRecord)
{
    M.RunCommand("failOn = 'pship.lua'");
    EXPECT_THROW(Player->saveGame("save_1"), ELuaScriptError);
    // With no earlier save to return to, the profile must look as if nothing had been tried: no
    // record, no folder, and the count still "0".
    EXPECT_EQ(Count(Saves()), 0);
    EXPECT_EQ(Setting("numberSaves"), "0");
    EXPECT_FALSE(fs::DirExists(SaveDir() + "save_1"));
    EXPECT_FALSE(fs::DirExists(SaveDir() + "save_1.tmp"));
}

TEST_F(SaveGames, FailingAtSettingsKeepsTheNewSaveAndTheOldSettings)
{
    Save("save_1");
    const std::string settings = Read(ProfilesPath + "pilot/settings.lua");
    Settings->Find("newSaveData")->Find("name")->stringUpdate("second");
    // settings.lua is written after the save's folder is in place. The call still throws, but the
    // new save stays, as its info.lua shows below.
    M.RunCommand("failOn = 'settings.lua'");
    EXPECT_THROW(Player->saveGame("save_1"), ELuaScriptError);
    // The old settings stay whole, and the half-made ".tmp" beside them is removed.
    EXPECT_EQ(Read(ProfilesPath + "pilot/settings.lua"), settings);
    EXPECT_FALSE(fs::FileExists(ProfilesPath + "pilot/settings.lua.tmp"));
    EXPECT_NE(Read(SaveDir() + "save_1/info.lua").find("second"), std::string::npos);
    // The failure is switched off again, and the save made above has to load although its settings
    // were never written.
    M.RunCommand("failOn = nil");
    ClearCalls();
    Player->loadGame("save_1");
    EXPECT_EQ(Vars->Find("gold")->stringValue(), "7");
}

TEST_F(SaveGames, WithoutTheExchangeTheOldSaveGoesAsideAndIsRemoved)
{
    // Forces the path in two steps: the old folder moves to ".old", then the new one takes its
    // name.
    fs::SetExchangeDisabled(true);
    Save("save_1");
    Vars->Find("gold")->stringUpdate("9");
    Save("save_1");
    EXPECT_FALSE(fs::DirExists(SaveDir() + "save_1.old"));
    EXPECT_FALSE(fs::DirExists(SaveDir() + "save_1.tmp"));
    // The value from the second save shows that the folder left in place is the new one, not the
    // old one moved back.
    EXPECT_NE(Read(SaveDir() + "save_1/player.lua").find("\"9\""), std::string::npos);
}

TEST_F(SaveGames, LeftoversAreRecoveredAndNeverListed)
{
    Save("save_1");
    Save("save_2");
    // A crash between moving save_1 aside and putting its new copy in, a
    // stray copy of save_2 and an old one that was not removed.
    stdfs::rename(SaveDir() + "save_1", SaveDir() + "save_1.old");
    stdfs::copy(SaveDir() + "save_2", SaveDir() + "save_2.tmp");
    stdfs::copy(SaveDir() + "save_2", SaveDir() + "save_2.old");
    // The folders were changed through std::filesystem, past the fs layer, so what that layer
    // remembers has to be dropped before the listing.
    fs::FlushCache();
    Settings->updateSaveNames();
    // save_1 had only its ".old" folder, so that one is put back under its name. save_2 is whole,
    // so its two extra copies are removed.
    EXPECT_TRUE(fs::DirExists(SaveDir() + "save_1"));
    for (const char* gone : {"save_1.old", "save_2.tmp", "save_2.old"})
        EXPECT_FALSE(fs::DirExists(SaveDir() + gone)) << gone;
    ASSERT_EQ(Count(Saves()), 2);
    EXPECT_NE(Saves()->Find("save_1"), nullptr);
    EXPECT_NE(Saves()->Find("save_2"), nullptr);
}

TEST_F(SaveGames, TheListingFiltersNames)
{
    Save("save_1");
    // Only Save_3 is to be listed: "save_2.bak" has something after its number and "other" lacks
    // the prefix, while the case of the prefix does not matter.
    for (const char* dir : {"save_2.bak", "other", "Save_3"}) stdfs::copy(SaveDir() + "save_1", SaveDir() + dir);
    // A plain file among the save folders must not become a record either.
    Write(SaveDir() + "notes.txt", "x");
    fs::FlushCache();
    Settings->updateSaveNames();
    std::vector<std::string> names;
    int32_t it;
    Saves()->FirstChild(it);
    TBaseGameObject* child = nullptr;
    while (Saves()->NextChild(it, child)) names.push_back(child->Name());
    // The extra parentheses keep the commas in the braces from being taken for separate macro
    // arguments.
    EXPECT_EQ(names, (std::vector<std::string>{"save_1", "Save_3"}));
    // The copied folder holds the same info.lua, so both records show one name though their ids
    // differ.
    EXPECT_EQ(Saves()->Find("Save_3")->Find("name")->stringValue(), Saves()->Find("save_1")->Find("name")->stringValue());
}

// A save that cannot be loaded leaves the running game as it was.
struct TBadLoad {
    // Goes into the test's name, which allows no spaces; that is why "nopship" stands beside "no
    // pship".
    const char* Name;
    const char* Breaks;  // what to do to save_1 (empty: load a missing save)
    const char* File;    // named in the refusal
};

void PrintTo(const TBadLoad& c, std::ostream* os) { *os << c.Breaks; }

class BadLoads : public SaveGames, public ::testing::WithParamInterface<TBadLoad> {};

TEST_P(BadLoads, AreRefusedBeforeAnythingChanges)
{
    Save("save_1");
    std::string id = "save_1";
    const std::string dir = SaveDir() + "save_1/";
    const std::string breaks = GetParam().Breaks;
    // The only case that leaves the files alone and asks for a save that was never made.
    if (breaks == "missing") id = "save_9";
    if (breaks == "no pship") stdfs::remove(dir + "pship.lua");
    // Half of the text leaves the Lua table unclosed, so the file no longer parses.
    if (breaks == "cut items") {
        const std::string text = Read(dir + "items.lua");
        Write(dir + "items.lua", text.substr(0, text.size() / 2));
    }
    if (breaks == "empty info") Write(dir + "info.lua", "");
    // Escape followed by "Lua" is the signature of a precompiled Lua chunk, which must be refused
    // as a save file. The zero bytes are given by count, since a literal would end at the first of
    // them.
    if (breaks == "binary player") Write(dir + "player.lua", std::string("\033Lua") + std::string(40, '\0'));
    fs::FlushCache();
    // Differs from the "7" in the save, so a load that had already set the variables would be
    // noticed.
    Vars->Find("gold")->stringUpdate("3");
    const int records = Count(Saves());
    ClearCalls();
    try {
        Player->loadGame(id);
        ADD_FAILURE() << "the load went through";
    } catch (const ELuaScriptError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("\"" + id + "\""), std::string::npos) << text;
        EXPECT_NE(text.find(GetParam().File), std::string::npos) << text;
    }
    // An empty record: the refusal comes before the first script call, even before the objectives
    // are cleared.
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(Vars->Find("gold")->stringValue(), "3");
    EXPECT_EQ(ObjectiveList()->Count(), 2);
    // "theirs" is not in the save and would vanish in a completed load, so its presence shows that
    // the items were not replaced.
    EXPECT_TRUE(HasItem("gun") && HasItem("crate") && HasItem("theirs"));
    EXPECT_EQ(Count(Saves()), records);
    EXPECT_EQ(GlobalObjects->Find("tmpItems"), nullptr);
}

// The last field is text the refusal must contain: the file's name in quotes, or "folder" where
// the whole save is missing.
INSTANTIATE_TEST_SUITE_P(Each, BadLoads,
                         ::testing::Values(TBadLoad{"missing", "missing", "folder"},
                                           TBadLoad{"nopship", "no pship", "\"pship.lua\""},
                                           TBadLoad{"cutitems", "cut items", "\"items.lua\""},
                                           TBadLoad{"emptyinfo", "empty info", "\"info.lua\""},
                                           TBadLoad{"binaryplayer", "binary player", "\"player.lua\""}),
                         [](const auto& p) { return std::string(p.param.Name); });

TEST_F(SaveGames, AFileThatLoopsIsStoppedByTheLoadBudget)
{
    Save("save_1");
    // The file is valid Lua and parses, but it never reaches its return, so only a limit on
    // running time or steps can end the load.
    Write(SaveDir() + "save_1/items.lua", "local n = 0 while true do n = n + 1 end return {}");
    fs::FlushCache();
    EXPECT_THROW(Player->loadGame("save_1"), ELuaScriptError);
    EXPECT_TRUE(HasItem("gun") && HasItem("theirs"));
    EXPECT_EQ(ObjectiveList()->Count(), 2);
    bool budget = false;
    // Looks through all the reports, since the one that mentions loadData need not be the first.
    for (const auto& r : Reports()) budget = budget || r.Message.find("loadData") != std::string::npos;
    EXPECT_TRUE(budget);
}

TEST_F(SaveGames, FastSaveWritesTheShipToLua)
{
    Player->fastSave();
    // The ship lands in the Lua global playership; its engineType shows that the table was filled.
    EXPECT_EQ(LuaEvalStr("playership.engineType"), "TGameObject");
}

TEST_F(SaveGames, TheActionsGoThroughExecute)
{
    M.RunCommand("id = engine_Execute('player', 'getNewSaveId')");
    // Nothing has been saved yet, so the id is built from a count of 0.
    EXPECT_EQ(LuaEvalStr("id"), "save_0");
    M.RunCommand("saved = engine_Execute('player', 'save', 'save_0')");
    EXPECT_EQ(LuaEvalStr("saved"), "save_0");
    // pcall turns the error into false and a text, so the script goes on. The id would lead out of
    // the save folder and is refused.
    M.RunCommand("ok, err = pcall(engine_Execute, 'player', 'load', '../x')");
    EXPECT_EQ(LuaEvalStr("tostring(ok)"), "false");
    EXPECT_NE(LuaEvalStr("err").find("refused"), std::string::npos);
    // After the refusal an ordinary load through the same route still works.
    M.RunCommand("engine_Execute('player', 'load', 'save_0')");
    EXPECT_EQ(Vars->Find("gold")->stringValue(), "7");
}

}  // namespace
