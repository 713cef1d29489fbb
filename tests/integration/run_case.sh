#!/usr/bin/env bash
# run_case.sh YORV SETUP FIXTURE WORKDIR
# Copies FIXTURE/data into a fresh WORKDIR beside a copy of yorv, writes
# config.bin with yorv-setup (unless the case says otherwise), runs yorv
# headless with a timeout and checks FIXTURE/expect:
#   args A B ...        command-line arguments
#   env NAME=VALUE      environment for the run
#   setup OPTIONS       options for yorv-setup
#   config-size N       config.bin cut or padded to N bytes
#   no-config           no config.bin at all
#   before COMMAND      a shell command run in WORKDIR before the game
#   after COMMAND       a shell command run in WORKDIR after the game
#                       (./wavstat, beside the game, reads a captured mix)
#   signal FILE SIG WITHIN   once the game has made FILE in WORKDIR, send it
#                       SIG (kill -s SIG); it must end within WITHIN seconds
#                       (the game runs as a background job, which ignores INT)
#   exit N | exit nonzero
#   stdout REGEX | stderr REGEX         must match (grep -E) the output
#   no-stdout REGEX | no-stderr REGEX   must not match
#   stdout-order R1 ;; R2 ;; ...        lines matching each, in that order
#   file PATH REGEX     a file left in WORKDIR matches
#   no-file PATH        no such file in WORKDIR
set -u
yorv=$1 setup=$2 fixture=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
common="$(dirname "$0")/common"
[ -d "$common" ] && cp -r "$common/." "$work/"
# The CM helpers the case generators import, beside them.
[ -d "$work/tools" ] && cp "$(dirname "$0")/../../tools/cmwrite.py" "$work/tools/"
# The demo's save script, HUD screen and control builder themselves, so the runs test what
# the game ships.
mkdir -p "$work/Scripts"
cp "$(dirname "$0")/../../data/demo/Scripts/savedata.lua" "$work/Scripts/savedata.lua"
cp "$(dirname "$0")/../../data/demo/Scripts/hud.lua" "$work/Scripts/hud.lua"
cp "$(dirname "$0")/../../data/demo/Scripts/controls.lua" "$work/Scripts/controls.lua"
[ -d "$fixture/data" ] && cp -r "$fixture/data/." "$work/"
# The programs find their data beside themselves; hard links (the runs lie in
# the build tree) spare a 50 MB copy a case.
place() { ln -f "$1" "$2" 2>/dev/null || cp "$1" "$2"; }
place "$yorv" "$work/yorv"
place "$setup" "$work/yorv-setup"
# The mix's levels, for "after" lines: built beside yorv-setup.
[ -x "$(dirname "$setup")/wavstat" ] && place "$(dirname "$setup")/wavstat" "$work/wavstat"
# The project's own OpenAL settings: a developer's cannot change the mix.
alsoft_conf="$(cd "$(dirname "$0")/../fixtures/sound" && pwd)/alsoft.conf"
# ctest sets these; a run by hand gets the same defaults (an empty YORV_DEMO made a
# "before" line's cp -r "$YORV_DEMO/." copy the whole root file system).
: "${YORV_DEMO:=$(cd "$(dirname "$0")/../../data/demo" && pwd)}"
: "${YORV_WORLDGEN:=$(cd "$(dirname "$setup")" && pwd)/yorv-worldgen}"
: "${YORV_CLIPGEN:=$(cd "$(dirname "$setup")" && pwd)/yorv-clipgen}"
export YORV_DEMO YORV_WORLDGEN YORV_CLIPGEN

args=() envs=() setup_opts=() config_size="" no_config=0 signal_spec=""
while IFS= read -r line || [ -n "$line" ]; do
  case "$line" in
    "args "*) read -r -a args <<<"${line#args }" ;;
    "env "*) envs+=("${line#env }") ;;
    "setup "*) read -r -a setup_opts <<<"${line#setup }" ;;
    "config-size "*) config_size=${line#config-size } ;;
    no-config) no_config=1 ;;
    "signal "*) signal_spec=${line#signal } ;;
  esac
done <"$fixture/expect"

cd "$work"
# The single-instance lock lives here: cases running side by side never meet.
export XDG_RUNTIME_DIR="$work"
if [ $no_config -eq 0 ]; then
  ./yorv-setup "${setup_opts[@]}" >/dev/null || { echo "yorv-setup failed"; exit 1; }
  [ -n "$config_size" ] && truncate -s "$config_size" config.bin
fi
while IFS= read -r line || [ -n "$line" ]; do
  case "$line" in "before "*) bash -u -c "${line#before }" ;; esac
done <"$fixture/expect"

# The longest runs (thousands of frames under the sanitizers) need well over a
# minute on a machine that runs every other test beside them.
limit=${YORV_CASE_LIMIT:-150}
env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_CONF="$alsoft_conf" YORV_FIXED_FRAME_MS=${YORV_FIXED_FRAME_MS:-10} \
  YORV_SEED=${YORV_SEED:-1} "${envs[@]}" timeout -k 5 "$limit" ./yorv "${args[@]}" >stdout.txt 2>stderr.txt </dev/null &
game=$!
late=""
if [ -n "$signal_spec" ]; then
  read -r sig_file sig_name sig_within <<<"$signal_spec"
  while [ ! -e "$sig_file" ] && kill -0 $game 2>/dev/null; do sleep 0.1; done
  kill -s "$sig_name" $game 2>/dev/null  # timeout passes it on to the game
  for ((i = 0; i < sig_within * 10; i++)); do kill -0 $game 2>/dev/null || break; sleep 0.1; done
  kill -0 $game 2>/dev/null && late="still running $sig_within s after SIG$sig_name"
fi
wait $game
status=$?
while IFS= read -r line || [ -n "$line" ]; do
  case "$line" in "after "*) bash -u -c "${line#after }" ;; esac
done <"$fixture/expect"

fail=0
check() { echo "FAIL: $*"; fail=1; }
[ -z "$late" ] || check "$late"
while IFS= read -r line || [ -n "$line" ]; do
  case "$line" in
    "exit nonzero") [ $status -ne 0 ] || check "exit status 0, expected non-zero" ;;
    "exit "*) [ $status -eq "${line#exit }" ] || check "exit status $status, expected ${line#exit }" ;;
    "stdout "*) grep -Eq -- "${line#stdout }" stdout.txt || check "stdout lacks: ${line#stdout }" ;;
    "stderr "*) grep -Eq -- "${line#stderr }" stderr.txt || check "stderr lacks: ${line#stderr }" ;;
    "no-stdout "*) ! grep -Eq -- "${line#no-stdout }" stdout.txt || check "stdout has: ${line#no-stdout }" ;;
    "no-stderr "*) ! grep -Eq -- "${line#no-stderr }" stderr.txt || check "stderr has: ${line#no-stderr }" ;;
    "stdout-order "*)
      rest=${line#stdout-order } pos=0
      while [ -n "$rest" ]; do
        pat=${rest%% ;; *}
        if [ "$pat" = "$rest" ]; then rest=""; else rest=${rest#* ;; }; fi
        n=$(tail -n +$((pos + 1)) stdout.txt | grep -En -m1 -- "$pat" | cut -d: -f1)
        if [ -z "$n" ]; then check "stdout lacks, in order: $pat"; break; fi
        pos=$((pos + n))
      done ;;
    "file "*) spec=${line#file }; f=${spec%% *}; re=${spec#* }
      [ -f "$f" ] && grep -Eq -- "$re" "$f" || check "file $f lacks: $re" ;;
    "no-file "*) [ ! -e "${line#no-file }" ] || check "file ${line#no-file } exists" ;;
  esac
done <"$fixture/expect"

if [ $fail -ne 0 ]; then
  echo "--- exit status: $status"
  echo "--- stdout:"; tail -n 40 stdout.txt
  echo "--- stderr:"; tail -n 40 stderr.txt
  exit 1
fi
echo "ok (exit $status)"
