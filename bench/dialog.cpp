// A dialog file of 10,000 lines: 2,493 levels whose condition is false ahead
// of a hub where the pilot asks and a menu of ten answers, each guarded by a
// Lua condition and jumping back to the hub. Loading reads and starts it;
// walking takes 1,000 answers, each a jump that searches the whole tree.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <stdlib.h>

#include "core/LuaMachine.h"
#include "game/ge_dialog.h"
#include "game/ge_script.h"

namespace {

constexpr int FillerLevels = 2493;
constexpr int Answers = 1000;

class DialogWorld {
public:
    DialogWorld()
    {
        char dir[] = "/tmp/yorv-bench-dialog-XXXXXX";
        if (mkdtemp(dir)) Dir = std::string(dir) + "/";
        GE_RegisterScriptFunctions();
        Machine.Init();
        Machine.SetErrorEcho(false);
        LuaMachine = &Machine;
        Machine.RunCommand(
            "visits = 0 function getPersFace(g, p) return p .. '^' .. p .. '.tga^' .. g .. '^' end "
            "function DialogVar(name) return 'Falcon' end");
        Dialog.SetDialogDir(Dir);
        std::ofstream f(Dir + "bench.txt", std::ios::binary);
        f << "<HEAD NAME=\"bench\" AUTH=\"Bench\">\r\n<DIALOG INCLUDES=\"pilot, boss=navy.boss\">\r\n";
        for (int i = 0; i < FillerLevels; ++i)
            f << "<LEVEL LABEL=\"f" << i << "\" AUTH=\"boss\">\r\n<SCRIPT TYPE=\"CONDITION\">FALSE</SCRIPT>\r\n"
              << "<CUE LABEL=\"c" << i << "\">Line " << i << ", [callsign].\r\n</LEVEL>\r\n";
        f << "<LEVEL LABEL=\"hub\" AUTH=\"pilot\">\r\n<CUE JUMP=\"menu\">Where to, [callsign]?\r\n"
             "<SCRIPT TYPE=\"ACTION\">visits = visits + 1</SCRIPT>\r\n</LEVEL>\r\n<LEVEL LABEL=\"menu\">\r\n";
        for (int i = 0; i < 10; ++i)
            f << "<CUE JUMP=\"hub\">Answer " << i << " for [callsign]\r\n<SCRIPT TYPE=\"CONDITION\">visits >= " << i
              << " // always</SCRIPT>\r\n";
        f << "</LEVEL>\r\n";
    }
    ~DialogWorld()
    {
        LuaMachine = nullptr;
        std::remove((Dir + "bench.txt").c_str());
        std::remove(Dir.c_str());
    }
    DialogWorld(const DialogWorld&) = delete;
    DialogWorld& operator=(const DialogWorld&) = delete;

    std::string Dir;
    TLuaMachine Machine;
    TGameDialog Dialog;
};

void BM_LoadDialog(benchmark::State& state)
{
    DialogWorld world;
    for (auto _ : state) {
        if (world.Dialog.LoadDialog("bench.txt", "navy", "pilot") != 0) state.SkipWithError("load failed");
    }
    state.counters["ms_per_load"] = benchmark::Counter(static_cast<double>(state.iterations()) / 1000.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadDialog)->Unit(benchmark::kMillisecond);

void BM_WalkAnswers(benchmark::State& state)
{
    DialogWorld world;
    world.Dialog.LoadDialog("bench.txt", "navy", "pilot");
    for (auto _ : state) {
        for (int i = 0; i < Answers; ++i) {
            // "Далее..." after the pilot's question, then one of the menu.
            const int pick = world.Dialog.Data().AnswerCount == 1 ? 0 : i % 10;
            if (!world.Dialog.ChooseAnswer(pick)) state.SkipWithError("the walk stopped");
        }
    }
    state.counters["ms_per_answer"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * Answers / 1000.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WalkAnswers)->Unit(benchmark::kMillisecond);

}  // namespace
