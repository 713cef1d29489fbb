// A Lua script calling an engine function (through the guard every engine
// function runs in) against calling the same C function registered bare, in
// one run: a million calls from one Lua loop each, the two loops one after
// the other in every iteration. The counter "ratio" is the median of the
// iterations' guarded-over-bare ratios of processor time (a loaded machine
// moves the mean).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "core/LuaMachine.h"

namespace {

constexpr int Calls = 1000000;

int Body(lua_State* L)
{
    lua_pushnumber(L, lua_tonumber(L, 1) + 1);
    return 1;
}

// The thread's processor time, which other work on a loaded machine moves
// less than the clock.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double LoopSeconds(TLuaMachine& m, const char* loop)
{
    const double start = ThreadSeconds();
    m.RunCommand(loop);
    return ThreadSeconds() - start;
}

void BM_EngineCallOverBareCall(benchmark::State& state)
{
    TLuaMachine m;
    m.Init();
    lua_State* L = m.State();
    lua_pushcfunction(L, Body);
    lua_setglobal(L, "bare");
    lua_pushcfunction(L, LuaSafe<Body>);
    lua_setglobal(L, "guarded");
    const char* bare = "local f, x = bare, 0 for i = 1, 1000000 do x = f(x) end";
    const char* guarded = "local f, x = guarded, 0 for i = 1, 1000000 do x = f(x) end";
    std::vector<double> bares, guardeds, ratios;
    for (auto _ : state) {
        const double b = LoopSeconds(m, bare);
        const double g = LoopSeconds(m, guarded);
        bares.push_back(b);
        guardeds.push_back(g);
        ratios.push_back(g / b);
        state.SetIterationTime(g);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["bare_ns"] = median(bares) / Calls * 1e9;
    state.counters["guarded_ns"] = median(guardeds) / Calls * 1e9;
    state.counters["ratio"] = median(ratios);
}
BENCHMARK(BM_EngineCallOverBareCall)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
