#!/usr/bin/env bash
# The layer check on a tiny tree of three layers: clean it passes; an include
# of a higher folder fails and names the file and the line; tests/ may
# include anything.
set -u
check=${1:?path to tools/layer_check.sh}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{low,mid,high,tests}
printf 'add_subdirectory(low)\nadd_subdirectory(mid)\nif(X)\n  add_subdirectory(tests)\nendif()\nadd_subdirectory(high)\n' \
  >"$tree/CMakeLists.txt"
printf '#pragma once\n' >"$tree/low/a.h"
printf '#include "low/a.h"\n#include <vector>\n' >"$tree/mid/b.cpp"
printf '#include "mid/b.h"\n#include "low/a.h"\n' >"$tree/high/c.cpp"
printf '#include "high/c.h"\n' >"$tree/tests/t.cpp"

fail=0
out=$(bash "$check" "$tree") || { echo "FAIL: a clean tree fails: $out"; fail=1; }

printf '#pragma once\n// a comment\n  #  include "high/c.h"\n' >"$tree/low/a.h"
out=$(bash "$check" "$tree")
rc=$?
[ $rc -eq 1 ] || { echo "FAIL: an upward include gives status $rc, expected 1"; fail=1; }
grep -q '^low/a.h:3: ' <<<"$out" || { echo "FAIL: the report does not name low/a.h:3: $out"; fail=1; }
[ "$(grep -c '^[a-z]*/[a-z]*\.[a-z]*:[0-9]*: ' <<<"$out")" -eq 1 ] || { echo "FAIL: other files reported: $out"; fail=1; }

[ $fail -eq 0 ] && echo ok
exit $fail
