// A battle of N armed fighters of the fighting ship model, half red and half
// blue, mixed at constant density round one anchor, all engaged and hitting
// (their hulls too strong to die, so N stays N): the core's tick of 16 ms
// with no drawing, through the real game objects, AI, guns, bullets,
// collision and effects, on the generated planet system and ship models.
// Against a plain loop of the same flight units' ticks and the ranges each
// ship's aim takes. Reports the tick's median and the cost per ship.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/Core.h"
#include "core/CoreServices.h"
#include "core/LuaMachine.h"
#include "core/VarManager.h"
#include "game/ge_BGU.h"
#include "game/ge_env.h"
#include "game/ge_objects.h"
#include "game/ge_pools.h"
#include "physics/PE_BaseAIUnit.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Counters.h"
#include "render/RE_TEngine.h"
#include "scene/RE_PhysicOps.h"
#include "tests/physics/PhysicsKit.h"
#include "bench/PlacedObjects.h"

namespace {

namespace fs = std::filesystem;

constexpr float kTickMs = 16;
// The volume of space per ship: a cube of this side.
constexpr float kSpacing = 160;
constexpr int kWarmTicks = 200;

const char* kBattleLua = R"LUA(
dofile("Scripts/testlib.lua")
dofile("Scripts/gunslib.lua")
function obj_Tick(ms) end
function beh_Init() end
ai = { fighter = { engineType = "TGameObjectShipAIModel" } }
fx["jet_ribbon"] = { id = "jet_ribbon", type = "nozzlejet", lifetime = 0.6, color = "C0FFB070", thickness = 3 }

local function task(manager, name, class, fields)
  engine_AddVar(manager, name, class)
  for k, v in pairs(fields or {}) do engine_SetVar(manager .. "." .. name .. "." .. k, v) end
  engine_Execute(manager .. "." .. name .. ".isLast")
end
local function sequence(name, steps)
  engine_AddVar("sequences", name, "TGameObjTaskManager")
  for i, s in ipairs(steps) do task("sequences." .. name, "t" .. i, s[1], s[2]) end
end
local function relink(what) return { "TTaskrelinkDefaultAiObject", { aiObjString = what } } end
local function event(what) return { "TTaskaiEvent", { eventId = what } } end

battleRange = 1000
battleHits = 0
battleShots = 0
battleName = "b"
function setAi(path, name)
  local a = path .. ".ai"
  engine_SetVar(a .. ".curAnchor", engine_GetHex("obj.post"))
  engine_SetVar(a .. ".maxAnchorRange", tostring(battleRange))
  engine_SetVar(a .. ".maxAttackRange", "400")
  engine_SetVar(a .. ".minAttackRange", "120")
  engine_SetVar(a .. ".messRadius", "300")
end

function battleStart()
  loadSystem()
  makeFractions()
  engine_SetVar("fractions.red.attitudes.red", "100")
  engine_SetVar("fractions.blue.attitudes.blue", "100")
  engine_SetVar("ini.useCollision", "1")
  engine_ReloadFx()
  local idle = { { "TTaskwait", { time = "1" } }, event("onScan") }
  for _, name in ipairs({ "nothing", "patrolProcess", "onInToCurAnchor", "onShutdown" }) do sequence(name, idle) end
  sequence("goToCurAnchor", { relink("curAnchor"), { "TTaskoneStepToDefAiObj", { time = "1" } }, event("onScan") })
  sequence("newAttackManeur", { relink("curEnemy"), { "TTasksendMessage", { messageId = "help" } },
                                { "TTaskoneStepAttackToDefAiObj", { time = "1" } }, event("werifyAttackDistance") })
  sequence("continueAttackManeur", { relink("curEnemy"), { "TTaskstartShotToDefAiObj" },
                                     { "TTaskoneStepAttackToDefAiObj", { time = "1" } }, { "TTaskendShooting" },
                                     event("onScan") })
  sequence("leaveFromObj", { relink("curEnemy"), event("newRndPoint"), relink("curManeurPoint"),
                             { "TTaskoneStepToDefAiObj", { time = "1.5" } }, event("onScan") })
  makeObject("post", { spacemodel = "crate", SOClass = "0", max_name = "gate" })
end

function battleShips(n)
  for i = 1, n do
    makeObject(battleName .. i, { spacemodel = "playership", fraction = (i % 2 == 0) and "red" or "blue", SOClass = "2",
                           max_name = "gate", name = battleName .. i })
  end
end

-- Strong hulls: hits land, nobody dies.
function battleArm(n)
  for i = 1, n do
    local s = battleName .. i
    local g = "g" .. s
    gunsStats(s, { shield = { 1e8, 1e8 }, armor = { 1e8, 1e8 }, durability = { 1e8, 1e8 }, temperature = { 0, 1e8 },
                   defencefactor = { 100, 100 }, damagefactor = { 100, 100 }, power = { 100, 1000 },
                   capacity = { 0, 1000 } })
    engine_AddVar("items", g, "TGameItem")
    for k, v in pairs({ mesh = "g1", class = "1", ["reloading.max"] = "0.25", ["reloading.cur"] = "0.25",
                        ["charge.max"] = "1e9", ["charge.cur"] = "1e9", ["charge.speed"] = "0" }) do
      engine_SetVar("items." .. g .. "." .. k, v)
    end
    engine_AddVar("items." .. g .. ".effects", "gun", "TGameObjectGunEffect")
    engine_SetVar("items." .. g .. ".effects.gun.events.onShot", "battleShots = battleShots + 1")
    local shot = "items." .. g .. ".effects.gun.shots.s1"
    engine_AddVar("items." .. g .. ".effects.gun.shots", "s1", "TGameObjectShotEffect")
    for k, v in pairs({ mainFx = "shot", endFx = "impact", startFx = "muzzle", bulletType = "TGameObjectBullet",
                        lifetime = "2", shotMinDelay = "0", shotMaxDelay = "0.05" }) do
      engine_SetVar(shot .. "." .. k, v)
    end
    engine_AddVar(shot .. ".effects", "hit", "TDamageEffect")
    for k, v in pairs({ damage = "1", shieldDamage = "1", armorDamage = "1", temperatureSelf = "0" }) do
      engine_SetVar(shot .. ".effects.hit." .. k, v)
    end
    engine_AddVar("obj." .. s .. ".slots", "gun1", "TGameSlot")
    for k, v in pairs({ class = "gun", itemType = "1", helper = "gun1" }) do
      engine_SetVar("obj." .. s .. ".slots.gun1." .. k, v)
    end
    engine_SetVar("obj." .. s .. ".slots.gun1.item", g)
    engine_SetVar("obj." .. s .. ".events.onDamaged", "battleHits = battleHits + 1")
  end
end

function battleFight(n)
  for i = 1, n do
    engine_SetVar("obj." .. battleName .. i .. ".ai_model", "fighter")
    engine_Execute("obj." .. battleName .. i .. ".ai.onScan")
  end
end

-- "engaged hits": ships with an enemy, hits taken since the start.
function battleStatus(n)
  local engaged = 0
  for i = 1, n do
    local e = engine_GetVar("obj." .. battleName .. i .. ".ai.curEnemy")
    if e ~= "0" and e ~= "" then engaged = engaged + 1 end
  end
  return engaged .. " " .. battleHits .. " " .. battleShots
end

function battleEnd(n)
  for i = 1, n do
    engine_DelVar("obj." .. battleName .. i)
    engine_DelVar("items.g" .. battleName .. i)
  end
end

)LUA";

std::string Run(const std::string& command)
{
    if (std::system(command.c_str()) != 0) return "failed: " + command;
    return "";
}

// The game's data in a fresh directory: the generated planet system, the
// ship, player-ship and gun models, the shared run scripts and the battle.
std::string PrepareData(const fs::path& dir)
{
    const fs::path src = YORV_SOURCE_DIR;
    const fs::path exe = fs::read_symlink("/proc/self/exe").parent_path();
    const char* env = std::getenv("YORV_WORLDGEN");
    const fs::path worldgen = env ? fs::path(env) : exe.parent_path() / "tools" / "yorv-worldgen";
    fs::remove_all(dir);
    fs::create_directories(dir / "Scripts");
    fs::create_directories(dir / "models");
    for (const char* f : {"testlib.lua", "objectslib.lua", "gunslib.lua"})
        fs::copy_file(src / "tests/integration/common/Scripts" / f, dir / "Scripts" / f);
    for (const char* f : {"savedata.lua", "hud.lua", "controls.lua"})
        fs::copy_file(src / "data/demo/Scripts" / f, dir / "Scripts" / f);
    fs::copy_file(src / "data/demo/Scripts/game/ships.lua", dir / "Scripts/ships.lua");
    std::ofstream(dir / "Scripts/main.lua") << kBattleLua;
    const std::string cd = "cd '" + dir.string() + "' && ";
    const std::string ship = "python3 '" + (src / "tools/make_ship.py").string() + "' ";
    for (const std::string& c : {cd + "'" + worldgen.string() + "' . > /dev/null", cd + ship + "models/ship.cm",
                                 cd + ship + "--player models/playership.cm", cd + ship + "--gun models/g1.cm"})
        if (std::string err = Run(c); !err.empty()) return err;
    return "";
}

std::string StartBattleGame()
{
    static std::string error = "-";
    if (error != "-") return error;
    const fs::path dir = fs::temp_directory_path() / ("yorv_bench_battle_" + std::to_string(getpid()));
    error = PrepareData(dir);
    if (!error.empty()) return error;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("YORV_SEED", "1", 0);
    fs::current_path(dir);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    SaveSetupFile((dir / "config.bin").string(), DefaultSetupConfig());
    Core = new TCore();
    Core->Startup({});
    LuaMachine->RunCommand("battleStart()");
    return error;
}

// The core's tick, then what the frame does besides drawing, in its order:
// the ship lists cached for the frame dropped, the dead units taken out of
// the tree, the frame counted, the deferred frees. Without the clean-up the
// tree kept every spent bullet and burst, and each tick cost more than the
// one before it.
void GameTick()
{
    Core->DeltaTime = kTickMs;
    Core->Tick(kTickMs);
    if (auto* ships = dynamic_cast<IShipsCache*>(TEngine->FindGameOps())) ships->ClearShipsCache();
    TEngine->CleanUp();
    RenderFrameCounter->IncFrame();
    EODestroyManager().Process();
}

// A ship's place: mixed reds and blues in a cube of n cells round the anchor.
TD3DXVector3 Place(int i, int n)
{
    const int side = int(std::ceil(std::cbrt(double(n))));
    const float half = float(side) * kSpacing / 2;
    auto jitter = [i](int k) { return float((i * 7919 + k * 104729) % 61) - 30.0f; };
    return {float(i % side) * kSpacing - half + jitter(1), float((i / side) % side) * kSpacing - half + jitter(2),
            float(i / (side * side)) * kSpacing - half + jitter(3)};
}

TBaseGameSceneObject* ShipObject(int n, int i)
{
    return dynamic_cast<TBaseGameSceneObject*>(GetObjectByPath("obj.n" + std::to_string(n) + "_" + std::to_string(i)));
}

// The battle of n ships, made once for each n (the last one is ended).
std::string MakeBattle(int n)
{
    static int current = 0;
    if (current == n) return "";
    if (current) {
        LuaMachine->RunCommand("battleEnd(" + std::to_string(current) + ") battleHits = 0 battleShots = 0");
        for (int t = 0; t < 20; ++t) GameTick();
        current = 0;
    }
    const TD3DXVector3 post = Place(n / 2, n);
    const float side = std::ceil(std::cbrt(float(n))) * kSpacing;
    LuaMachine->RunCommand("battleRange = " + std::to_string(int(side * 1.2f)));
    // Names of their own: nothing of the last battle is taken for this one.
    LuaMachine->RunCommand("battleName = 'n" + std::to_string(n) + "_'");
    LuaMachine->RunCommand("battleShips(" + std::to_string(n) + ")");
    GameTick();
    for (int i = 1; i <= n; ++i) {
        TBaseGameSceneObject* o = ShipObject(n, i);
        BaseAIUnitClass* f = o ? o->GetPh() : nullptr;
        if (!f) return "ship b" + std::to_string(i) + " has no body";
        TD3DXMatrix m = IdentityMatrix;
        const TD3DXVector3 p = Place(i, n);
        m._41 = p.x - post.x;
        m._42 = p.y - post.y;
        m._43 = p.z - post.z;
        f->SetMatrix(m);
        o->GetBRU()->SyncFromBPU();
    }
    LuaMachine->RunCommand("battleArm(" + std::to_string(n) + ")");
    GameTick();
    LuaMachine->RunCommand("battleFight(" + std::to_string(n) + ")");
    for (int t = 0; t < kWarmTicks; ++t) GameTick();
    current = n;
    return "";
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The thread's processor time in ms: on a shared machine a tick's wall time
// also counts the time other programs had the core.
double ThreadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

void Report(benchmark::State& state, const std::vector<double>& ticksMs, int n,
            const std::vector<double>& cpuMs = {})
{
    const double median = Median(ticksMs);
    state.counters["tick_median_ms"] = median;
    state.counters["us_per_ship"] = median * 1000.0 / n;
    if (!cpuMs.empty()) state.counters["tick_cpu_median_ms"] = Median(cpuMs);
}

void BM_Battle(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::string error = StartBattleGame();
    if (error.empty()) error = MakeBattle(n);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<double> ticks, cpu;
    for (auto _ : state) {
        const double c0 = ThreadMs();
        const auto t0 = std::chrono::steady_clock::now();
        GameTick();
        ticks.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        cpu.push_back(ThreadMs() - c0);
    }
    Report(state, ticks, n, cpu);
    int engaged = 0, hits = 0, shots = 0;
    std::sscanf(LuaEvalStr("battleStatus(" + std::to_string(n) + ")").c_str(), "%d %d %d", &engaged, &hits, &shots);
    state.counters["shots"] = shots;
    state.counters["engaged"] = engaged;
    state.counters["hits"] = hits;
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Battle)->Arg(10)->Arg(100)->Arg(300)->Arg(800)->Iterations(100)->Unit(benchmark::kMillisecond);

// The same number of flight units, ticked and synced, each taking its range
// to an enemy the way its aim does, with no game objects over them.
void BM_PlainFlightLoop(benchmark::State& state)
{
    const int n = int(state.range(0));
    RE_InstallPhysicOpsMakers();
    auto* config = new PhConfigObjClass();
    config->Data = phystest::DefaultParams();
    std::vector<TBaseRenderUnit*> units;
    std::vector<BaseAIUnitClass*> flights;
    for (int i = 0; i < n; ++i) {
        TBaseRenderUnit* u = benchhud::MakePlacedUnit(Place(i, n));
        auto* f = new BaseAIUnitClass();
        f->Init(u, config);
        f->SetVelocityVector({60, 10, 0});
        units.push_back(u);
        flights.push_back(f);
    }
    std::vector<double> ticks;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        int64_t sum = 0;
        for (int i = 0; i < n; ++i) {
            flights[size_t(i)]->Tick(kTickMs);
            units[size_t(i)]->SyncFromBPU();
            sum += GetHexRange(units[size_t(i)], units[size_t((i + 1) % n)]);
        }
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
        ticks.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    Report(state, ticks, n);
    state.SetItemsProcessed(state.iterations() * n);
    for (TBaseRenderUnit* u : units)
        if (u->DiscardBRU()) u->Free();
    config->Free();
    EODestroyManager().Process();
}
BENCHMARK(BM_PlainFlightLoop)->Arg(10)->Arg(100)->Arg(300)->Arg(800)->Unit(benchmark::kMillisecond);

}  // namespace
