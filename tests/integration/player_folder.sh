#!/usr/bin/env bash
# player_folder.sh YORV SETUP WORKDIR
# A game folder the program may not change (YORV_READONLY_GAME: CI runs as
# root, so permissions would not stop it) and the player's files elsewhere:
# the setup tool writes config.bin into YORV_HOME; run "save" makes a
# profile, a save, a screenshot and a changed new.cfg; run "load" loads the
# save and asks for a capture into "../../x"; a second player (another
# YORV_HOME) sees the shipped profile but not the first player's. The game
# folder is the same after all runs, and nothing was written outside the
# players' folders. Last, with no YORV_HOME, the XDG folders under HOME.
set -u
yorv=$1 setup=$2 work=$3
here="$(cd "$(dirname "$0")" && pwd)"
fail=0
check() { echo "FAIL: $*"; fail=1; }
rm -rf "$work"
mkdir -p "$work/base/game/Scripts" "$work/run"
game="$work/base/game"
cp "$here/common/Scripts/testlib.lua" "$here/common/Scripts/savelib.lua" "$here/../../data/demo/Scripts/savedata.lua" \
  "$here/../../data/demo/Scripts/hud.lua" "$here/player_folder/Scripts/main.lua" "$game/Scripts/"
cp -r "$here/../../data/demo/profiles" "$game/"
cp "$here/player_folder/feed.txt" "$here/player_folder/local.ini" "$here/cases/ini_many_pairs/data/new.cfg" "$game/"
ln -f "$yorv" "$game/yorv" 2>/dev/null || cp "$yorv" "$game/yorv"
ln -f "$setup" "$game/yorv-setup" 2>/dev/null || cp "$setup" "$game/yorv-setup"
snapshot() { (cd "$1" && find . -printf '%p %y %s %T@\n' | sort && find . -type f -print0 | sort -z | xargs -0 md5sum); }
snapshot "$game" >"$work/game.before"
# Everything outside the game folder and the players' folders, as it starts.
outside() { (cd "$work/base" && find . -path ./game -prune -o -print | sort); }
outside >"$work/outside.before"

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy YORV_FIXED_FRAME_MS=10 YORV_SEED=1 \
  XDG_RUNTIME_DIR="$work/run" YORV_READONLY_GAME=1
run() {  # run HOME STEP [ENV...]: the game started in its folder, output in $work/out.STEP
  local home=$1 step=$2
  shift 2
  (cd "$game" && env YORV_HOME="$home" PF_STEP="$step" "$@" timeout -k 5 60 ./yorv \
    >"$work/out.$step" 2>"$work/err.$step" </dev/null)
  grep -q "^step done$" "$work/out.$step" || check "run $step did not finish: $(tail -n 5 "$work/err.$step")"
}

home1="$work/base/home1" home2="$work/base/home2"
(cd "$game" && YORV_HOME="$home1" ./yorv-setup --windowed --width 320 --height 240 >/dev/null) ||
  check "yorv-setup failed"
[ -f "$home1/config.bin" ] || check "config.bin is not in the player's folder"
[ "$(stat -c %a "$home1")" = 700 ] || check "the player's folder has mode $(stat -c %a "$home1"), not 700"

run "$home1" save YORV_INPUT_FEED="$game/feed.txt"
grep -q "^saved save_1$" "$work/out.save" || check "run save did not save: $(tail -n 5 "$work/err.save")"
[ -d "$home1/profiles/pilot/save/save_1" ] || check "the save is not in the player's folder"
[ -n "$(ls "$home1"/screenshots/yorv_*.bmp 2>/dev/null)" ] || check "no screenshot in the player's folder"
grep -q '"godmode"\] = "1"' "$home1/new.cfg" 2>/dev/null || check "new.cfg was not written into the player's folder"
[ -f "$home1/logs/log.txt" ] || check "no log in the player's folder"

run "$home1" load
grep -q "^saves=save_1$" "$work/out.load" || check "listing: $(grep saves= "$work/out.load")"
grep -q "^run=1$" "$work/out.load" || check "loaded $(grep run= "$work/out.load"), expected run=1"
grep -q 'capture_path_0.*"\.\./\.\./x" is refused' "$work/err.load" ||
  check "the capture path was not refused: $(tail -n 5 "$work/err.load")"
[ -e "$work/x" ] || [ -e "$work/base/x" ] || [ -e "$home1/x" ] && check "the capture wrote x"

(cd "$game" && YORV_HOME="$home2" ./yorv-setup --windowed --width 320 --height 240 >/dev/null) ||
  check "yorv-setup (second player) failed"
run "$home2" other
grep -q "^profiles=default$" "$work/out.other" || check "the second player sees $(grep profiles= "$work/out.other")"
grep -q "^saves=$" "$work/out.other" || check "the second player sees $(grep saves= "$work/out.other")"

snapshot "$game" >"$work/game.after"
cmp -s "$work/game.before" "$work/game.after" ||
  check "the game folder changed: $(diff "$work/game.before" "$work/game.after" | head -n 10)"
outside | grep -v -e '^\./home1' -e '^\./home2' >"$work/outside.after"
cmp -s "$work/outside.before" "$work/outside.after" ||
  check "written outside the players' folders: $(diff "$work/outside.before" "$work/outside.after" | head -n 10)"
[ -e "$work/x" ] && check "the capture wrote $work/x"

# No YORV_HOME and a game folder that may not be written: the XDG defaults.
user="$work/base/user"
mkdir -p "$user"
(cd "$game" && env -u XDG_DATA_HOME -u XDG_STATE_HOME HOME="$user" ./yorv-setup >/dev/null) || check "yorv-setup (XDG) failed"
[ -f "$user/.local/share/yorv/config.bin" ] || check "config.bin is not in ~/.local/share/yorv"
(cd "$game" && env -u XDG_DATA_HOME -u XDG_STATE_HOME -u YORV_HOME HOME="$user" PF_STEP=other timeout -k 5 60 ./yorv \
  >"$work/out.xdg" 2>"$work/err.xdg" </dev/null)
grep -q "^step done$" "$work/out.xdg" || check "the XDG run did not finish: $(tail -n 5 "$work/err.xdg")"
[ -f "$user/.local/state/yorv/logs/log.txt" ] || check "no log in ~/.local/state/yorv/logs"
[ "$(stat -c %a "$user/.local/share/yorv")" = 700 ] || check "~/.local/share/yorv is not private"
snapshot "$game" >"$work/game.after"
cmp -s "$work/game.before" "$work/game.after" || check "the XDG run changed the game folder"

[ $fail -eq 0 ] && rm -rf "$work" && echo "ok"
exit $fail
