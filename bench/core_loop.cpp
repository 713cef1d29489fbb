// The main loop's own overhead: one empty frame and one empty tick, with the
// whole engine started headless on an empty game.
#include "bench/EmptyGame.h"

namespace {

using benchgame::BM_EmptyFrame;
using benchgame::StartEmptyGame;
BENCHMARK(BM_EmptyFrame);

void BM_EmptyTick(benchmark::State& state)
{
    StartEmptyGame();
    Core->DeltaTime = 16.0f;
    for (auto _ : state) Core->Tick(16.0f);
}
BENCHMARK(BM_EmptyTick);

}  // namespace
