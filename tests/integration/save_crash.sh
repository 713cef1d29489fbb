#!/usr/bin/env bash
# save_crash.sh YORV SETUP WORKDIR
# A save killed (SIGKILL) inside each of its files: run 1 makes a profile and
# the save save_1; run 2 saves over it with a saveData that writes half of
# one file, then waits, and is killed by its process id; run 3 lists the saves
# and loads save_1. Killed inside one of the four save files, run 3 finds run
# 1's save; killed inside settings.lua, run 2's (its save was whole, only the
# profile's settings were being written). No ".tmp" or ".old" is left.
set -u
yorv=$1 setup=$2 work=$3
here="$(cd "$(dirname "$0")" && pwd)"
fail=0
check() { echo "FAIL ($file): $*"; fail=1; }
run() {  # run STEP [HANG]: the game headless, its output in out.STEP
  env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy YORV_FIXED_FRAME_MS=10 YORV_SEED=1 XDG_RUNTIME_DIR="$work" \
    SAVE_STEP=$1 ${2:+SAVE_HANG=$2} ./yorv >out.$1 2>err.$1 </dev/null &
  game=$!
  if [ -n "${2:-}" ]; then
    for ((i = 0; i < 200; i++)); do
      [ -e hang.txt ] && break
      kill -0 $game 2>/dev/null || break
      sleep 0.05
    done
    [ -e hang.txt ] || check "run $1 never reached $2"
    kill -KILL $game 2>/dev/null
  else
    for ((i = 0; i < 400; i++)); do kill -0 $game 2>/dev/null || break; sleep 0.05; done
    kill -KILL $game 2>/dev/null
  fi
  wait $game 2>/dev/null
}
for file in player.lua pship.lua items.lua info.lua settings.lua; do
  rm -rf "$work"
  mkdir -p "$work/Scripts"
  cp "$here/common/Scripts/testlib.lua" "$here/common/Scripts/savelib.lua" "$here/../../data/demo/Scripts/savedata.lua" "$here/../../data/demo/Scripts/hud.lua" \
    "$work/Scripts/"
  cp "$here/save_crash/Scripts/main.lua" "$work/Scripts/"
  ln -f "$yorv" "$work/yorv" 2>/dev/null || cp "$yorv" "$work/yorv"
  ln -f "$setup" "$work/yorv-setup" 2>/dev/null || cp "$setup" "$work/yorv-setup"
  cd "$work"
  ./yorv-setup >/dev/null || { echo "yorv-setup failed"; exit 1; }
  run 1
  grep -q "^saved save_1$" out.1 || check "run 1 did not save: $(tail -n 5 out.1 err.1)"
  run 2 "$file"
  grep -q "^not killed$" out.2 && check "run 2 was not killed"
  [ -n "$(find profiles -name '*.tmp')" ] || check "the kill left no temporary file or folder behind"
  run 3
  want=1
  [ "$file" = settings.lua ] && want=2
  grep -q "^saves=save_1$" out.3 || check "listing: $(grep saves= out.3) $(tail -n 5 err.3)"
  grep -q "^run=$want$" out.3 || check "loaded $(grep run= out.3), expected run=$want; $(tail -n 5 err.3)"
  left=$(find profiles -name '*.tmp' -o -name '*.old')
  [ -z "$left" ] || check "left behind: $left"
  cd - >/dev/null
done
[ $fail -eq 0 ] && rm -rf "$work" && echo "ok"
exit $fail
