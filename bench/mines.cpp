// 1,000 ships of one side, each with four damage links on its armour (all
// off: the armour is full, so each tick only weighs the fill against the
// share), one 125 ms tick of the game's lists; then the same with 100 armed
// mines of the other side among them, each guarding a post and looking over
// every ship each tick (all out of reach, so none gives chase).
// Per link: (BM_ShipsWithLinks - BM_ShipsBare) / 4,000.
// Per mine: (BM_ShipsLinksAndMines - BM_ShipsWithLinks) / 100, beside
// BM_PlainRangeLoop / 100: the same hull-to-hull tests of every mine against
// every ship over arrays of their bodies.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/LuaMachine.h"
#include "core/VarManager.h"
#include "game/ge_BGU.h"
#include "game/ge_damage.h"
#include "game/ge_env.h"
#include "game/ge_events.h"
#include "game/ge_guns.h"
#include "game/ge_mesh.h"
#include "game/ge_objects.h"
#include "game/ge_objfx.h"
#include "game/ge_param.h"
#include "game/ge_pools.h"
#include "game/ge_rockets.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_TEngine.h"

namespace {

constexpr int kShips = 1000;
constexpr int kLinksPerShip = 4;
constexpr int kMines = 100;
constexpr float kTickMs = 125;
constexpr float kSpacing = 100;  // ships on a 40 x 25 grid
constexpr float kReach = 10;     // a mine's activateRadius: no ship that near

TEngineClass*& BenchRoot()
{
    static TEngineClass* root = nullptr;
    return root;
}

TBaseRenderUnit* Unit(const TD3DXVector3& p)
{
    auto* u = static_cast<TBaseRenderUnit*>(TBaseRenderUnit::Class().Init(nullptr));
    TD3DXMatrix m = IdentityMatrix;
    m._41 = p.x;
    m._42 = p.y;
    m._43 = p.z;
    u->SetBaseMatrix(m);
    BenchRoot()->AddChild(u);
    u->SmartTransform(nullptr);
    return u;
}

// A mine's body: a plain unit where the next mine is to lie.
TD3DXVector3& NextMineAt()
{
    static TD3DXVector3 p{0, 0, 0};
    return p;
}
std::vector<TBaseRenderUnit*>& MineBodies()
{
    static std::vector<TBaseRenderUnit*> bodies;
    return bodies;
}
void PlaceMineBody(TBaseGameSceneObject* mine)
{
    MineBodies().push_back(Unit(NextMineAt()));
    mine->SetBRUHex(MineBodies().back());
}

TD3DXVector3 ShipAt(int i) { return {float(i % 40) * kSpacing, float(i / 40) * kSpacing, 0}; }

struct TWorld {
    TLuaMachine M;
    TRocketBodyMaker SavedMaker = nullptr;
    TBaseRenderUnit* Smoke = nullptr;
    std::vector<TBaseRenderUnit*> ShipBodies;

    void Make(int links, int mines)
    {
        MineBodies().clear();
        M.Init();
        M.SetErrorEcho(false);
        LuaMachine = &M;
        M.RunCommand(
            "function setHook(p, c) end function emptyHook() end function engine_PhCommand(...) end "
            "iActiveHelpers = { i_AddMineAHHers = function(h) end } "
            "function length(t) if t == nil then return 0 end return table.getn(t) + 1 end");
        BenchRoot() = static_cast<TEngineClass*>(TEngineClass::Class().Init(nullptr));
        TEngine = BenchRoot();
        // The links' template: found at their creation, never spawned (no
        // link comes on).
        Smoke = Unit({0, 0, -1000});
        M.RunCommand("fx = { smoke = { hex = '" + std::to_string(Smoke->Handle()) + "' } }");
        SavedMaker = RocketBodyMaker();
        RocketBodyMaker() = &PlaceMineBody;
        CreateObjManagers();
        CreateGlobalObjects();
        CreateGlobalLists();
        goman->createStandartManagers();
        TBaseGameObject* ini = GetRootList("ini");
        TBaseGameObject* poor = ini->Find("poorfx");
        if (!poor) poor = NewGameNode<TGameObjectIntParam>("poorfx", ini);
        // Laid without their start effects (they have no gun to show them
        // at); the ships' links are weighed with the effects on.
        poor->stringUpdate("1");
        for (const char* side : {"red", "blue"}) NewGameNode<TFraction>(side, GetRootList("fractions"));
        GetObjectByPath("fractions.red.attitudes.blue")->stringUpdate("20");
        GetObjectByPath("fractions.blue.attitudes.red")->stringUpdate("20");
        TBaseGameObject* obj = GetRootList("obj");
        for (int i = 0; i < kShips; ++i) {
            auto* ship = NewGameNode<TGameObject>("s" + std::to_string(i), obj);
            ship->Find("fraction")->stringUpdate("blue");
            ship->SetSOClass(2);
            ShipBodies.push_back(Unit(ShipAt(i)));
            ship->SetBRUHex(ShipBodies.back());
            ship->Params()->Param("armor")->Max()->SetValue(100);
            ship->Params()->Param("armor")->Cur()->SetValue(100);
            ship->Event("onTick")->Activate();
            for (int l = 0; l < links; ++l) {
                auto* link = NewGameNode<TGameObjectDamageFxLink>("d" + std::to_string(l), ship->Find("damageFx"));
                link->Find("fx")->stringUpdate("smoke");
                link->Find("param")->stringUpdate("armor");
                link->Find("procent")->stringUpdate(std::to_string(20 * (l + 1)));
            }
        }
        NewGameNode<TGameMesh>("general_missile", GetRootList("mesh"));
        auto* layer = NewGameNode<TGameObject>("layer", obj);
        layer->Find("fraction")->stringUpdate("red");
        layer->SetSOClass(2);
        layer->SetBRUHex(Unit({-10000, -10000, 0}));
        for (int i = 0; i < mines; ++i) {
            // Half way between two rows of ships: 50 units from the nearest.
            const TD3DXVector3 p = ShipAt(i * 10);
            NextMineAt() = {p.x + kSpacing / 2, p.y + kSpacing / 2, 0};
            auto* mine = NewGameNode<TGameObjectMine>("m" + std::to_string(i), obj);
            mine->FloatChild("activateRadius")->SetValue(kReach);
            mine->FloatChild("activateTime")->SetValue(0.1f);
            mine->FloatChild("lifetime")->SetValue(1e9f);
            mine->LinkChild("spawner")->SetValue(layer);
            mine->OnCreated()->Event();
        }
        for (int t = 0; t < 4; ++t) Tick();  // the mines arm
        poor->stringUpdate("0");
    }
    // The mines armed at their posts and chasing nothing.
    int Guarding()
    {
        int n = 0;
        TBaseGameObject* obj = GetRootList("obj");
        int32_t it;
        obj->FirstChild(it);
        TBaseGameObject* child;
        while (obj->NextChild(it, child))
            if (auto* mine = dynamic_cast<TGameObjectMine*>(child))
                if (mine->OnTick()->IsActive() && !mine->Chasing() && mine->GetBRU()) ++n;
        return n;
    }
    void Tick()
    {
        for (const char* name : {"created", "linked", "created2", "ticked", "deleted"})
            if (TBaseGameObject* list = GetRootList(name)) list->Tick(kTickMs);
        EODestroyManager().Process();
    }
    void Free()
    {
        FreeGlobalObjects();
        FreeObjManagers();
        RocketBodyMaker() = SavedMaker;
        if (BenchRoot()->DiscardBRU()) BenchRoot()->Free();
        BenchRoot() = nullptr;
        MineBodies().clear();
        TEngine = nullptr;
        EODestroyManager().Process();
        LuaMachine = nullptr;
    }
};

void Run(benchmark::State& state, int links, int mines)
{
    TWorld w;
    w.Make(links, mines);
    if (w.Guarding() != mines) state.SkipWithError("the mines are not all armed and waiting");
    for (auto _ : state) w.Tick();
    if (links) state.counters["links"] = double(kShips * links);
    if (mines) state.counters["mines"] = double(mines);
    w.Free();
}

void BM_ShipsBare(benchmark::State& state) { Run(state, 0, 0); }
void BM_ShipsWithLinks(benchmark::State& state) { Run(state, kLinksPerShip, 0); }
void BM_ShipsLinksAndMines(benchmark::State& state) { Run(state, kLinksPerShip, kMines); }
BENCHMARK(BM_ShipsBare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShipsWithLinks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShipsLinksAndMines)->Unit(benchmark::kMicrosecond);

// The mines' look-out alone, in the same world: each mine's range to each
// ship, the first in reach kept.
void BM_PlainRangeLoop(benchmark::State& state)
{
    TWorld w;
    w.Make(kLinksPerShip, kMines);
    for (auto _ : state) {
        int found = 0;
        for (TBaseRenderUnit* mine : MineBodies()) {
            THexReach reach(mine, kReach, THexReach::TKind::Hull);
            for (TBaseRenderUnit* ship : w.ShipBodies)
                if (!reach.Beyond(ship)) {
                    ++found;
                    break;
                }
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["mines"] = double(kMines);
    w.Free();
}
BENCHMARK(BM_PlainRangeLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
