// 100 ships with two guns each firing at their targets for 10 s of 125 ms
// ticks (bullets from the pools, their launch delay, their effect spawned
// through a bullet configuration, the collision question every step),
// against the same bullets spawned from the same template directly, without
// game objects, at the same cadence. Per tick and per bullet step.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/LuaMachine.h"
#include "core/VarManager.h"
#include "fx/FX_Config.h"
#include "fx/FX_Library.h"
#include "game/ge_BGU.h"
#include "game/ge_damage.h"
#include "game/ge_events.h"
#include "game/ge_guns.h"
#include "game/ge_items.h"
#include "game/ge_objects.h"
#include "game/ge_param.h"
#include "game/ge_pools.h"
#include "platform/gfx.h"
#include "platform/gfx_record.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"
#include "render/RE_TEngine.h"
#include "render/RE_Updater.h"

namespace {

constexpr int kShips = 100;
constexpr int kGunsPerShip = 2;
// The same step goes to the game's lists and to the updater, so reloading and flight advance
// together.
constexpr float kTickMs = 125;
constexpr int kTicks = 80;        // 10 s
constexpr float kReload = 0.25f;  // seconds: four shots a second a gun

// The recording device, once: bullets share one quad buffer made on it.
void MakeDevice()
{
    // Set on the first call and kept until the program ends. Later worlds in the same process go
    // on using this device.
    static D3DRoutineClass* routine = nullptr;
    if (routine) return;
    routine = new D3DRoutineClass();
    auto log = std::make_shared<gfx::TCallLog>();
    // The factory must be in place before RE_InitDevices asks for a driver. The lambda holds the
    // log by shared pointer, so the log lives as long as the factory does.
    RE_DriverFactory() = [log] { return gfx::CreateRecordDriver(gfx::TRecordOptions{}, log); };
    SetupConfig.Fullscreen = 0;
    SetupConfig.DeviceType = gfx::D3DDEVTYPE_HAL;
    SetupConfig.BackBufferFormat = int32_t(gfx::D3DFMT_X8R8G8B8);
    SetupConfig.DepthStencilFormat = int32_t(gfx::D3DFMT_D24S8);
    routine->RE_InitDevices(nullptr);
    // The buffer manager is replaced only after the devices are up. Deleting a null pointer does
    // nothing, so a first run without a manager is fine.
    delete BuffersMan;
    BuffersMan = new BuffersManagerClass(2000, 1000);
}

// The firing range shared by the three benchmarks. Make comes first, Pull starts the guns of a
// world with game objects, Tick advances it and Free must come last, since no destructor does its
// work.
struct TWorld {
    TLuaMachine M;
    TEngineClass* Root = nullptr;
    TBaseRenderUnit* Template = nullptr;
    // Guns is flat, ship after ship: gun g of ship i is at i * kGunsPerShip + g. Targets has one
    // entry for each ship.
    std::vector<TBaseRenderUnit*> Guns, Targets;
    std::vector<TGameItem*> Items;
    // In ship order, like Targets; Pull finds an item's target here by its index.
    std::vector<TGameObject*> TargetObjects;

    // Places a unit at (x, y, 0) under the root. The transform comes after the matrix and the
    // parent are set, so the world matrix takes in both.
    TBaseRenderUnit* Unit(float x, float y)
    {
        auto* u = static_cast<TBaseRenderUnit*>(TBaseRenderUnit::Class().Init(nullptr));
        TD3DXMatrix m = IdentityMatrix;
        m._41 = x;
        m._42 = y;
        u->SetBaseMatrix(m);
        Root->AddChild(u);
        u->SmartTransform(nullptr);
        return u;
    }
    void Make(bool withGame)
    {
        MakeDevice();
        M.Init();
        M.SetErrorEcho(false);
        LuaMachine = &M;
        // Lua stands in for the game's scripts: the hooks do nothing, and GetGameTable answers the
        // same list, with "shot" as its one name, whatever it is asked for. The fx table must
        // exist before LoadFxTemplates runs below.
        M.RunCommand(
            "function length(t) if type(t) ~= 'table' then return 0 end local n = 0 for _ in pairs(t) do n = n + 1 "
            "end return n end function GetGameTable(name) return 'shot^' end function setHook(p) end "
            "function emptyHook() end fx = { shot = { id = 'shot', type = 'bullet', velocity = '300', "
            "lifetime = '2', len = '10' } }");
        Root = static_cast<TEngineClass*>(TEngineClass::Class().Init(nullptr));
        TEngine = Root;
        LoadFxTemplates();
        Template = TBaseRenderUnit::FindFXTemplate("shot", nullptr);
        for (int i = 0; i < kShips; ++i) {
            // Ships stand 50 apart along x, the second gun 5 above the first, each target 2,000 up
            // the y axis. Gun 1 of ship 3 is at (150, 5) and its target at (150, 2000).
            for (int g = 0; g < kGunsPerShip; ++g) Guns.push_back(Unit(float(i) * 50, float(g) * 5));
            Targets.push_back(Unit(float(i) * 50, 2000));
        }
        // The direct benchmark needs only the units and the template, so it gets no game objects.
        if (!withGame) return;
        CreateObjManagers();
        CreateGlobalObjects();
        CreateGlobalLists();
        goman->createStandartManagers();
        TBaseGameObject* ini = GetRootList("ini");
        // The entry may exist already, so it is looked up first and made only when it is missing.
        TBaseGameObject* poor = ini->Find("poorfx");
        if (!poor) poor = NewGameNode<TGameObjectIntParam>("poorfx", ini);
        poor->stringUpdate("1");
        for (int i = 0; i < kShips; ++i) {
            auto* ship = NewGameNode<TGameObject>("s" + std::to_string(i), GetRootList("obj"));
            ship->OnCreated()->Deactivate();
            ship->SetBRUHex(Unit(float(i) * 50, -20));
            ship->Params()->Param("damagefactor")->Max()->SetValue(100);
            ship->Params()->Param("damagefactor")->Cur()->SetValue(100);
            auto* target = NewGameNode<TGameObject>("t" + std::to_string(i), GetRootList("obj"));
            target->OnCreated()->Deactivate();
            target->SetBRUHex(Targets[static_cast<size_t>(i)]);
            TargetObjects.push_back(target);
            for (int g = 0; g < kGunsPerShip; ++g) {
                auto* item = NewGameNode<TGameItem>("g" + std::to_string(i) + "_" + std::to_string(g),
                                                    GetRootList("items"));
                item->OnCreated()->Deactivate();
                static_cast<TGameObjectFreeLink*>(item->Find("parentShip"))->SetValue(ship);
                item->SetBRUHex(Guns[static_cast<size_t>(i * kGunsPerShip + g)]);
                auto* charge = static_cast<TGameObjectParam*>(item->Find("charge"));
                // A charge this large keeps the guns from running empty however many iterations
                // are run.
                charge->Max()->SetValue(1e9f);
                charge->Cur()->SetValue(1e9f);
                auto* reloading = static_cast<TGameObjectParam*>(item->Find("reloading"));
                // 0.25 s is two ticks of 125 ms, the cadence that BM_BulletsDirect copies.
                reloading->Max()->SetValue(kReload);
                reloading->Cur()->SetValue(kReload);
                // OnCreated is switched off for these items, so the two ticks the firing needs,
                // this one and the gun effect's below, are activated by hand.
                reloading->OnTickEvent()->Activate();
                auto* gun = NewGameNode<TGameObjectGunEffect>("gun", item->Effects());
                gun->OnTick()->Activate();
                auto* shot = NewGameNode<TGameObjectShotEffect>("s1", gun->Find("shots"));
                // The start, flight and end effects all use "shot", the only effect in the fx
                // table.
                for (const char* key : {"mainFx", "endFx", "startFx"}) shot->Find(key)->stringUpdate("shot");
                shot->Find("bulletType")->stringUpdate("TGameObjectBullet");
                NewGameNode<TDamageEffect>("hit", shot->DamageEffects())->SetDamage(1);
                Items.push_back(item);
            }
        }
        Tick();  // the shot descriptions find their templates
    }
    void Pull()
    {
        // Items were pushed ship by ship, so integer division finds the ship: item 5 belongs to
        // ship 2 and gets target 2. The target must be set as the event's data before the event
        // fires. One call is enough for a whole benchmark.
        for (size_t i = 0; i < Items.size(); ++i) {
            auto* gun = static_cast<TGameObjectGunEffect*>(Items[i]->Effects()->Find("gun"));
            TGameEvent* enable = gun->OnEnable();
            enable->SetEventData(TargetObjects[i / kGunsPerShip]);
            enable->Event();
        }
    }
    // One frame: the game's lists, the updater (bullets fly), the dead
    // units' clean-up and the deferred frees. Answers the bullets stepped.
    // Out of line so that a profiler can count the ticks without the set-up.
    [[gnu::noinline]] int32_t Tick()
    {
        // A list that isn't there is skipped, so the same Tick also serves the world made without
        // game objects.
        for (const char* name : {"created", "linked", "created2", "ticked", "deleted"})
            if (TBaseGameObject* list = GetRootList(name)) list->Tick(kTickMs);
        // Counted after the lists, which may have fired new bullets, and before the updater, which
        // may end some. The figure is thus the number of bullets queued for this step.
        const int32_t flying = static_cast<int32_t>(IUpdaterTicks->GetBulletQueue()->EntryCount());
        int32_t steps = 0;
        IUpdaterTicks->Tick(steps, kTickMs);
        Root->CleanAndRemoveZeroElementsFromChildsBRUList();
        EODestroyManager().Process();
        return flying;
    }
    // A bullet from every gun, straight from the template (out of line
    // like Tick).
    [[gnu::noinline]] void SpawnDirect()
    {
        for (size_t g = 0; g < Guns.size(); ++g) {
            IFXConfigBullet* config = FXConfigurator->CreateBulletConfig();
            IFXConfigBase* made = nullptr;
            // SetData hands back through made the configuration to spawn with; that one, not
            // config, goes to the template.
            config->SetData(Guns[g], "", made, Targets[g / kGunsPerShip]);
            Template->SpawnEffect2(FXConfigObject(made));
        }
    }
    void Free()
    {
        // The game objects go before their managers, and both before the unit tree their bodies
        // hang in.
        FreeGlobalObjects();
        FreeObjManagers();
        if (Root->DiscardBRU()) Root->Free();
        TEngine = nullptr;
        EODestroyManager().Process();
        // The templates outlive the units spawned from them. Emptying the list afterwards lets the
        // next world load its own, as the benchmarks share one process.
        for (TBaseRenderUnit* t : FXTemplateList())
            if (t && t->DiscardBRU()) t->Free();
        FXTemplateList().clear();
        EODestroyManager().Process();
        LuaMachine = nullptr;
    }
};

void Report(benchmark::State& state, int64_t bulletSteps)
{
    // The library multiplies this by the iteration count, and the inversion turns ticks per second
    // into seconds per tick: an iteration of 8 ms shows as 100 us.
    state.counters["per_tick"] =
        benchmark::Counter(double(kTicks), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // bulletSteps is already the total over all iterations, so it takes the plain rate, without
    // that multiplication.
    state.counters["per_bullet_step"] =
        benchmark::Counter(double(bulletSteps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The mean number of bullets in a tick: 64,000 steps in one iteration of 80 ticks would be
    // 800.
    state.counters["in_flight"] = double(bulletSteps) / double(state.iterations() * kTicks);
}

void BM_GunsFiring(benchmark::State& state)
{
    TWorld w;
    w.Make(true);
    // The trigger is pulled once, outside the timing; the world then carries on from one iteration
    // to the next.
    w.Pull();
    int64_t bulletSteps = 0;
    for (auto _ : state)
        for (int t = 0; t < kTicks; ++t) bulletSteps += w.Tick();
    Report(state, bulletSteps);
    w.Free();
}
BENCHMARK(BM_GunsFiring)->Unit(benchmark::kMillisecond);

// The same firing once the pools are full: an untimed first 10 s fills them,
// so every iteration does the same work whatever the iteration count (the
// first fill weighs 1/n of the figure above).
[[gnu::noinline]] int64_t FireFor10s(TWorld& w)
{
    int64_t bulletSteps = 0;
    for (int t = 0; t < kTicks; ++t) bulletSteps += w.Tick();
    return bulletSteps;
}

void BM_GunsFiringPoolsFull(benchmark::State& state)
{
    TWorld w;
    w.Make(true);
    w.Pull();
    // As long as one timed iteration, so the loop starts with bullets already in the air and
    // others already spent.
    for (int t = 0; t < kTicks; ++t) w.Tick();
    int64_t bulletSteps = 0;
    for (auto _ : state) bulletSteps += FireFor10s(w);
    Report(state, bulletSteps);
    w.Free();
}
BENCHMARK(BM_GunsFiringPoolsFull)->Unit(benchmark::kMillisecond);

void BM_BulletsDirect(benchmark::State& state)
{
    TWorld w;
    w.Make(false);
    // 0.25 * 1000 / 125 = 2, so each gun shoots on every second tick: 40 volleys of 200 bullets in
    // an iteration.
    const int everyTicks = static_cast<int>(kReload * 1000 / kTickMs);
    int64_t bulletSteps = 0;
    // Runs on across iterations, so the cadence would hold even if kTicks were not a multiple of
    // everyTicks.
    int tick = 0;
    for (auto _ : state)
        for (int t = 0; t < kTicks; ++t, ++tick) {
            if (tick % everyTicks == 0) w.SpawnDirect();
            // The same Tick as in the game benchmarks, so flight and clean-up are paid alike and
            // the difference lies in how the bullets are fired.
            bulletSteps += w.Tick();
        }
    Report(state, bulletSteps);
    w.Free();
}
BENCHMARK(BM_BulletsDirect)->Unit(benchmark::kMillisecond);

}  // namespace
