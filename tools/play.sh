#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it on the demo data.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DYORV_TESTS=OFF -DYORV_BENCH=OFF -DYORV_FUZZ=OFF
cmake --build "$BUILD" --target yorv yorv-setup yorv-worldgen yorv-clipgen
RUN="$BUILD/demo"
mkdir -p "$RUN"
cp -r data/demo/. "$RUN/"
python3 tools/make_demo_data.py "$RUN"
cp "$BUILD/app/yorv" "$RUN/yorv"
# The demo's planet system is generated, not kept in the sources, with a
# video screen playing a generated clip up and aside of the line of fire.
"$BUILD/tools/yorv-worldgen" "$RUN" demo
# The intro clip after the title: deep blue, teal, then a pale flash.
"$BUILD/tools/yorv-clipgen" "$RUN/cinematics/intro.avi" 64 48 10 081830:10 106070:10 c0e0ff:5
cd "$RUN"
[ -f config.bin ] || ../tools/yorv-setup
exec ./yorv "$@"
