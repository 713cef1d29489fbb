// Task queues of 1000 bodiless ships: each starts a five-task sequence
// (cloned from "sequences" out of the task pools) and runs it to its end at
// 125 ms ticks; against the same number of plain time effects (five a ship,
// made and run the same way). Per task (per effect).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "game/ai_tasks.h"
#include "game/ge_BGU.h"
#include "game/ge_effects.h"
#include "game/ge_events.h"
#include "game/ge_objects.h"
#include "game/ge_param.h"
#include "game/ge_pools.h"

namespace {

constexpr int kShips = 1000;
constexpr int kTasks = 5;

struct TWorld {
    std::vector<TGameObject*> Ships;

    void Make()
    {
        CreateObjManagers();
        CreateGlobalObjects();
        CreateGlobalLists();
        goman->createStandartManagers();
        NewGameNode<TFraction>("f", GetRootList("fractions"));
        for (int i = 0; i < kShips; ++i) {
            auto* o = NewGameNode<TGameObject>("s" + std::to_string(i), GetRootList("obj"));
            o->Find("fraction")->stringUpdate("f");
            o->OnCreated()->Deactivate();
            Ships.push_back(o);
        }
        // A sequence of five tasks of a tick each: an AI event, a wait, a
        // step to a point, a stop and a wait.
        auto* seq = NewGameNode<TGameObjTaskManager>("route", GetRootList("sequences"));
        auto add = [](TGameObjTask* t) {
            if (auto* w = dynamic_cast<TTaskwait*>(t)) w->Time()->SetValue(0.1f);
            t->InsertLast();
        };
        auto* ev = NewGameNode<TTaskaiEvent>("ev", seq);
        ev->TextKey("eventId")->SetValue("onDamage");
        add(ev);
        add(NewGameNode<TTaskwait>("w", seq));
        add(NewGameNode<TTaskstepToPoint>("p", seq));
        add(NewGameNode<TTaskstop>("s", seq));
        add(NewGameNode<TTaskwait>("w2", seq));
    }
    void Tick()
    {
        for (const char* name : {"created", "linked", "created2", "ticked", "deleted"})
            if (TBaseGameObject* list = GetRootList(name)) list->Tick(125);
    }
    void Free()
    {
        FreeGlobalObjects();
        FreeObjManagers();
        EODestroyManager().Process();
    }
};

void BM_TaskSequences(benchmark::State& state)
{
    TWorld w;
    w.Make();
    for (auto _ : state) {
        for (TGameObject* ship : w.Ships) StartTaskSequence(ship, "nt_", "route");
        // The sequence task itself, then the five clones, one tick each.
        for (int i = 0; i < 2 * (kTasks + 1) && static_cast<TGameObjTaskManager*>(w.Ships[0]->Find("tasks"))->Running();
             ++i)
            w.Tick();
        w.Tick();
    }
    state.SetItemsProcessed(state.iterations() * kShips * kTasks);
    w.Free();
}
BENCHMARK(BM_TaskSequences)->Unit(benchmark::kMillisecond);

void BM_PlainTimeEffects(benchmark::State& state)
{
    TWorld w;
    w.Make();
    for (auto _ : state) {
        for (int k = 0; k < kTasks; ++k) {
            for (TGameObject* ship : w.Ships) {
                auto* e = NewGameNode<TGameTimeEffect>("t", ship->Effects());
                e->TimeMax()->SetValue(0.1f);
            }
            // Created, then enabled and ticked out.
            w.Tick();
            w.Tick();
        }
        w.Tick();
    }
    state.SetItemsProcessed(state.iterations() * kShips * kTasks);
    w.Free();
}
BENCHMARK(BM_PlainTimeEffects)->Unit(benchmark::kMillisecond);

}  // namespace
