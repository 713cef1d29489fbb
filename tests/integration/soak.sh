#!/usr/bin/env bash
# soak.sh YORV SETUP WORLDGEN CLIPGEN WORKDIR [SECONDS]
# The demo as a player runs it, for SECONDS (300) of real time: an input feed
# flies, steers, fires, selects targets, gives orders, switches regimes,
# saves, loads and opens the console, over and over; then SIGTERM. The run
# must end by itself within 60 s of the signal, with status 0, having done
# what the feed asked, and without one sanitizer or script error line.
set -u
yorv=$1 setup=$2 worldgen=$3 clipgen=$4 work=$5 seconds=${6:-300}
here="$(cd "$(dirname "$0")" && pwd)"
demo="$here/../../data/demo"
rm -rf "$work"
mkdir -p "$work"
cp -r "$demo/." "$work/"
cd "$work"
python3 "$here/../../tools/make_demo_data.py" . >/dev/null || { echo "FAIL: make_demo_data.py"; exit 1; }
"$worldgen" . demo >/dev/null || { echo "FAIL: yorv-worldgen"; exit 1; }
"$clipgen" cinematics/intro.avi 64 48 10 081830:10 106070:10 c0e0ff:5 >/dev/null || { echo "FAIL: yorv-clipgen"; exit 1; }
cat "$here/soak/probe.lua" >>Scripts/main.lua
ln -f "$yorv" yorv 2>/dev/null || cp "$yorv" yorv
ln -f "$setup" yorv-setup 2>/dev/null || cp "$setup" yorv-setup
./yorv-setup --windowed --width 320 --height 240 >/dev/null || { echo "FAIL: yorv-setup"; exit 1; }

# The feed, in frames of 100 ms of game time each (so a slow machine plays
# the same game, only fewer rounds of it): one round of play every 250
# frames, more rounds than the quickest run reaches. Scan
# codes: W 17, S 31, A 30, D 32, Q 16, E 18, Z 44, X 45, C 46, B 48, M 50,
# T 20, Y 21, U 22, K 37, R 19, L 38, N 49, G 34, F 33, SPACE 57, 1 to 5 are
# 2 to 6, F2 60, F3 61, F5 to F9 63 to 67, ~ 41, ESC 1. Saves come before
# and after loads; the cockpit view (F8) goes on and off in every round.
awk 'function tap(f, k) { print f " key " k " down"; print f + 2 " key " k " up" }
     function hold(f, k, n) { print f " key " k " down"; print f + n " key " k " up" }
     BEGIN {
       for (r = 0; r < 200; r++) {
         b = 100 + r * 250
         tap(b, 1); tap(b + 4, 17); tap(b + 8, 17); tap(b + 12, 17)
         for (i = 0; i < 10; i++) print b + 16 + i " mouse " (r % 2 ? 8 : -8) " " (i % 3 - 1) * 5
         print b + 26 " button 0 down"; print b + 46 " button 0 up"
         hold(b + 48, 57, 20)
         tap(b + 70, 20); tap(b + 75, 21); tap(b + 80, 22); tap(b + 85, 37)
         tap(b + 90, 19); tap(b + 95, 38); tap(b + 100, 49); tap(b + 105, 34)
         hold(b + 110, 30, 10); hold(b + 122, 32, 10); hold(b + 134, 16, 6); hold(b + 142, 18, 6)
         hold(b + 150, 48, 12); tap(b + 164, 44); tap(b + 168, 46); tap(b + 172, 50); tap(b + 176, 50)
         tap(b + 180, 2 + r % 5); tap(b + 184, 63 + r % 3); tap(b + 188, 67)
         tap(b + 192, 66); tap(b + 200, 66)
         tap(b + 205, 41); print b + 210 " wheel 120"; print b + 212 " wheel -120"; tap(b + 216, 41)
         if (r % 4 == 2) tap(b + 220, 33)
         if (r <= 1 || r % 2 == 1) tap(b + 226, 60)
         if (r >= 2 && r % 2 == 0) tap(b + 226, 61)
         tap(b + 232, 31); tap(b + 236, 45); tap(b + 240, 17)
         print b + 245 " wheel 120"
       }
     }' | sort -n -s -k1,1 >feed.txt

env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$work" YORV_SEED=1 YORV_FIXED_FRAME_MS=100 \
  YORV_INPUT_FEED=feed.txt \
  ./yorv >stdout.txt 2>stderr.txt </dev/null &
game=$!
for ((i = 0; i < seconds; i++)); do kill -0 $game 2>/dev/null || break; sleep 1; done
ended_early=0
kill -0 $game 2>/dev/null || ended_early=1
kill -TERM $game 2>/dev/null
for ((i = 0; i < 600; i++)); do kill -0 $game 2>/dev/null || break; sleep 0.1; done
late=0
if kill -0 $game 2>/dev/null; then late=1; kill -KILL $game; fi
wait $game
status=$?

fail=0
check() { echo "FAIL: $*"; fail=1; }
[ $ended_early -eq 0 ] || check "the game ended before the $seconds s were up"
[ $late -eq 0 ] || check "still running 60 s after SIGTERM"
[ $status -eq 0 ] || check "exit status $status"
grep -q "^soak F2: Saved$" stdout.txt || check "no save"
grep -q "^soak F3: Loaded$" stdout.txt || check "no load"
grep -q "^soak cockpit view on after a load$" stdout.txt || check "no cockpit view after a load"
grep -q "^soak .* target=[^ ]" stdout.txt || check "no target selected"
grep -q "^soak 60 s " stdout.txt || check "less than a minute of game time"
for bad in "ERROR: AddressSanitizer" "ERROR: LeakSanitizer" "runtime error:" "error message" "Save failed" "Load failed"; do
  ! grep -q -- "$bad" stdout.txt stderr.txt || check "output has: $bad"
done
if [ $fail -ne 0 ]; then
  echo "--- stdout:"; tail -n 30 stdout.txt
  echo "--- stderr:"; tail -n 60 stderr.txt
  exit 1
fi
grep "^soak" stdout.txt | tail -n 3
echo "ok"
