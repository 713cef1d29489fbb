// Saving and loading a game with 100 items on the player's ship and 1,000
// unowned items, syncs included, against writing and reading the same bytes
// directly: the four texts and the profile's settings written with the
// syncs and renames an atomic save needs (each file through a temporary
// name and synced, the new folder synced and swapped in, the old one
// removed, the folders synced), then whole-file reads.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/LuaMachine.h"
#include "core/VarManager.h"
#include "game/ge_BGU.h"
#include "game/ge_items.h"
#include "game/ge_objects.h"
#include "game/ge_player.h"
#include "game/ge_pools.h"
#include "game/ge_saves.h"
#include "game/ge_script.h"
#include "game/ge_settings.h"
#include "platform/fs.h"

namespace {

namespace stdfs = std::filesystem;

const char* const Files[] = {"player.lua", "pship.lua", "items.lua", "info.lua"};

class SaveWorld {
public:
    SaveWorld()
    {
        Root = (stdfs::temp_directory_path() / ("yorv_bench_saves_" + std::to_string(::getpid()))).string() + "/";
        stdfs::create_directories(Root);
        DataPath = Root;
        ProfilesPath = Root + "profiles/";
        GE_RegisterScriptFunctions();
        Machine.Init();
        Machine.SetErrorEcho(false);
        LuaMachine = &Machine;
        CreateObjManagers();
        CreateGlobalObjects();
        CreateGlobalLists();
        Machine.RunCommand("dofile(" + LuaQuote(std::string(YORV_SOURCE_DIR) + "/data/demo/Scripts/savedata.lua") + ")");
        Machine.RunCommand("n = 0 function getUniqId() n = n + 1 return n end service = {} "
                           "function loadPlayershipToLua() end function loadSavedScene() end "
                           "function saveGameAdv() end function ClearObjectivesReal() end "
                           "function AddObjectiveReal() end function updatePlayerShip() end");
        GameIniTable()->Find("curPlayerProfile")->stringUpdate("bench");
        Player = GamePlayer();
        auto* ship = NewGameNode<TGameObject>("pship", GetRootList("obj"));
        Player->Find("ship")->stringUpdate("pship");
        TBaseGameObject* items = GetRootList("items");
        for (int i = 0; i < 1100; ++i) {
            auto* item = NewGameNode<TGameItem>("item" + std::to_string(i), items);
            if (i < 100) dynamic_cast<TGameObjectFreeLink*>(item->Find("parentShip"))->SetValue(ship);
        }
        Player->saveGame("save_1");
        for (int i = 0; i < 4; ++i) fs::ReadFile(SaveFolder() + Files[i], Texts[i]);
        fs::ReadFile(ProfilesPath + "bench/settings.lua", Settings);
    }
    ~SaveWorld()
    {
        FreeGlobalObjects();
        FreeObjManagers();
        LuaMachine = nullptr;
        std::error_code ec;
        stdfs::remove_all(Root, ec);
    }
    std::string SaveFolder() const { return ProfilesPath + "bench/save/save_1/"; }

    TLuaMachine Machine;
    TPlayer* Player = nullptr;
    std::string Root;
    std::string Texts[4];
    std::string Settings;
};

std::string BenchRoot;

SaveWorld& World()
{
    // Left standing to the end (the tree outlives every benchmark); only its
    // folder goes.
    static SaveWorld* world = [] {
        auto* w = new SaveWorld();
        BenchRoot = w->Root;
        std::atexit([] {
            std::error_code ec;
            stdfs::remove_all(BenchRoot, ec);
        });
        return w;
    }();
    return *world;
}

void FreeDeleted()
{
    for (int i = 0; i < 2; ++i) DeletedObjects->Tick(0);
}

void BM_SaveGame(benchmark::State& state)
{
    SaveWorld& w = World();
    for (auto _ : state) {
        w.Player->saveGame("save_1");
        // As the game's tick does: what a save deletes (the last save's
        // description, the list the items went through) would otherwise
        // pile up for the load that follows.
        state.PauseTiming();
        FreeDeleted();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaveGame)->Unit(benchmark::kMillisecond);

void BM_LoadGame(benchmark::State& state)
{
    SaveWorld& w = World();
    for (auto _ : state) {
        w.Player->loadGame("save_1");
        state.PauseTiming();
        FreeDeleted();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadGame)->Unit(benchmark::kMillisecond);

// The same load with the walk for missing nodes stepping through lua_next
// alone (no entry taken straight from a table): the two in one build.
void BM_LoadGameLuaNextWalk(benchmark::State& state)
{
    LuaSetSavedTableRawMissingWalk(false);
    BM_LoadGame(state);
    LuaSetSavedTableRawMissingWalk(true);
}
BENCHMARK(BM_LoadGameLuaNextWalk)->Unit(benchmark::kMillisecond);

// The two halves of the items' file: the node tree mirrored into
// exec_table (what scripts get to see), then its text (savedTableText, as
// saveData asks for it).
void BM_MirrorItems(benchmark::State& state)
{
    SaveWorld& w = World();
    TBaseGameObject* items = GetRootList("items");
    for (auto _ : state) {
        w.Machine.RunCommand("exec_table=nil");
        items->UpdateToScript("exec_table");
    }
}
BENCHMARK(BM_MirrorItems)->Unit(benchmark::kMillisecond);

void BM_ItemsText(benchmark::State& state)
{
    SaveWorld& w = World();
    lua_State* L = w.Machine.State();
    w.Machine.RunCommand("exec_table=nil");
    GetRootList("items")->UpdateToScript("exec_table");
    size_t bytes = 0;
    for (auto _ : state) {
        lua_getglobal(L, "savedTableText");
        lua_getglobal(L, "exec_table");
        lua_pushliteral(L, "return ");
        lua_pushliteral(L, "\n");
        lua_call(L, 3, 1);
        bytes = lua_objlen(L, -1);
        lua_settop(L, 0);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ItemsText)->Unit(benchmark::kMillisecond);

// Both halves as a save runs them, with saveData's write (no sync): the
// collector pays here too for what the last file left behind.
void BM_SaveItemsFile(benchmark::State& state)
{
    SaveWorld& w = World();
    TBaseGameObject* items = GetRootList("items");
    const std::string file = w.Root + "items_file.lua";
    for (auto _ : state)
        if (!items->SaveToFile(file)) state.SkipWithError("saveData failed");
    state.counters["bytes"] = static_cast<double>(fs::FileSize(file));
}
BENCHMARK(BM_SaveItemsFile)->Unit(benchmark::kMillisecond);

void Sync(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Written to path + ".tmp", renamed over path, synced.
void WriteSynced(const std::string& path, const std::string& text)
{
    const std::string tmp = path + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    benchmark::DoNotOptimize(::write(fd, text.data(), text.size()));
    ::close(fd);
    std::rename(tmp.c_str(), path.c_str());
    Sync(path, O_RDONLY);
}

void BM_WriteTextsDirect(benchmark::State& state)
{
    SaveWorld& w = World();
    const std::string dir = w.Root + "direct/";
    const std::string target = dir + "save_1", fresh = dir + "save_1.tmp";
    stdfs::create_directories(target);
    for (auto _ : state) {
        ::mkdir(fresh.c_str(), 0755);
        for (int i = 0; i < 4; ++i) WriteSynced(fresh + "/" + Files[i], w.Texts[i]);
        Sync(fresh, O_RDONLY | O_DIRECTORY);
        syscall(SYS_renameat2, AT_FDCWD, fresh.c_str(), AT_FDCWD, target.c_str(), 1u << 1);  // RENAME_EXCHANGE
        std::error_code ec;
        stdfs::remove_all(fresh, ec);
        Sync(dir, O_RDONLY | O_DIRECTORY);
        WriteSynced(dir + "settings.lua", w.Settings);
        Sync(dir, O_RDONLY | O_DIRECTORY);
    }
}
BENCHMARK(BM_WriteTextsDirect)->Unit(benchmark::kMillisecond);

void BM_ReadTextsDirect(benchmark::State& state)
{
    SaveWorld& w = World();
    for (auto _ : state) {
        std::string text;
        for (const char* f : Files) {
            fs::ReadFile(w.SaveFolder() + f, text);
            benchmark::DoNotOptimize(text.data());
        }
    }
}
BENCHMARK(BM_ReadTextsDirect)->Unit(benchmark::kMillisecond);

// What a load cannot do without, as the files stand: the four texts read
// and made into the tables they hold (the scripts see them, the items'
// table as exec_table), with no node touched.
void BM_ReadTablesDirect(benchmark::State& state)
{
    SaveWorld& w = World();
    lua_State* L = w.Machine.State();
    for (auto _ : state) {
        std::string text;
        for (const char* f : Files) {
            fs::ReadFile(w.SaveFolder() + f, text);
            long instructions = 0;
            if (!LuaReadSavedTable(L, text.data(), text.size(), instructions)) state.SkipWithError("not a saved table");
            lua_settop(L, 0);
        }
        state.PauseTiming();
        lua_gc(L, LUA_GCCOLLECT, 0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadTablesDirect)->Unit(benchmark::kMillisecond);

// The scripts' readData of the items' file: the text read and made into
// its table. /1 reads the text with f:read("*a") (savedFileRead hidden),
// the plain path the host's one-go read stands in for.
void BM_ReadItemsData(benchmark::State& state)
{
    SaveWorld& w = World();
    w.Machine.RunCommand("benchFileRead = benchFileRead or savedFileRead");
    if (state.range(0) != 0) w.Machine.RunCommand("savedFileRead = nil");
    const std::string call = "local t = readData(" + LuaQuote(w.SaveFolder() + "items.lua") + ")";
    for (auto _ : state) {
        w.Machine.RunCommand(call);
        state.PauseTiming();
        lua_gc(w.Machine.State(), LUA_GCCOLLECT, 0);
        state.ResumeTiming();
    }
    w.Machine.RunCommand("savedFileRead = benchFileRead");
}
BENCHMARK(BM_ReadItemsData)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// And the nodes: the save's 1,100 items made afresh and the old ones deleted.
void BM_RemakeItems(benchmark::State& state)
{
    World();
    TBaseGameObject* items = GetRootList("items");
    TBaseGameObject* ship = GetRootList("obj")->Find("pship");
    for (auto _ : state) {
        std::vector<TBaseGameObject*> old;
        int32_t it;
        items->FirstChild(it);
        TBaseGameObject* child = nullptr;
        while (items->NextChild(it, child)) old.push_back(child);
        for (TBaseGameObject* item : old) item->Delete();
        for (int i = 0; i < 1100; ++i) {
            auto* item = NewGameNode<TGameItem>("item" + std::to_string(i), items);
            if (i < 100) dynamic_cast<TGameObjectFreeLink*>(item->Find("parentShip"))->SetValue(ship);
        }
        state.PauseTiming();
        FreeDeleted();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RemakeItems)->Unit(benchmark::kMillisecond);

// The items' list as a load fills it: each item looked for (missing) in
// the list made so far, then made there and found again.
void BM_FillItemsList(benchmark::State& state)
{
    World();
    TBaseGameObject* obj = GetRootList("obj");
    size_t found = 0;
    for (auto _ : state) {
        auto* list = NewGameNode<TBaseGameObjectList>("benchItems", obj);
        for (int i = 0; i < 1100; ++i) {
            const std::string name = "item" + std::to_string(i);
            if (list->Find(name)) state.SkipWithError("an item before it was made");
            NewGameNode<TGameItem>(name, list);
            found += list->Find(name) != nullptr;
        }
        state.PauseTiming();
        list->Delete();
        FreeDeleted();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_FillItemsList)->Unit(benchmark::kMillisecond);

// The owner a save asks of each of the 1,100 items to pick those it
// writes: 0 by a look-up of the item's "parentShip" by name (a scan of its
// children), 1 by the item's remembered look-up (what a save uses). The
// items' nodes are let out of the cache between rounds, as a game's frames
// would.
void BM_ItemOwners(benchmark::State& state)
{
    World();
    const bool remembered = state.range(0) != 0;
    const TGameChildList& items = *GetRootList("items")->Children();
    std::vector<char> flush(64u << 20);
    size_t owned = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < flush.size(); i += 64) flush[i] = static_cast<char>(flush[i] + 1);
        state.ResumeTiming();
        for (TBaseGameObject* item : items) {
            if (!item) continue;
            const auto* gameItem = remembered ? CachedCast<TGameItem>(item) : nullptr;
            auto* owner = gameItem ? gameItem->ParentShipLink()
                                   : dynamic_cast<TGameObjectFreeLink*>(item->Find("parentShip"));
            owned += owner && owner->GetValue();
        }
    }
    benchmark::DoNotOptimize(owned);
    benchmark::DoNotOptimize(flush.data());
}
BENCHMARK(BM_ItemOwners)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
