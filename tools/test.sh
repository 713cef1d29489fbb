#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan, runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
BUILD=${BUILD_DIR:-build-test}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DYORV_SANITIZE=ON -DYORV_WERROR=ON -DYORV_TESTS=ON -DYORV_BENCH=ON -DYORV_FUZZ=ON
cmake --build "$BUILD"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Every label, the five-minute soak (label soak) among them: it starts first
# and runs beside the rest; -LE soak leaves it out.
ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)" "$@"

# The sound engine's threads under ThreadSanitizer: only the sound library and
# its tests are built there.
TSAN=${TSAN_BUILD_DIR:-build-tsan}
cmake -S . -B "$TSAN" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DYORV_TSAN=ON -DYORV_SANITIZE=OFF -DYORV_WERROR=ON -DYORV_TESTS=ON -DYORV_BENCH=OFF -DYORV_FUZZ=OFF
cmake --build "$TSAN" --target $(ls tests/sound/*.cpp | xargs -n1 basename | sed 's/\.cpp$//; s/^/test_sound_/')
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/fixtures/sound/tsan.supp} \
  ctest --test-dir "$TSAN" --output-on-failure -j "$(nproc)" -L sound
