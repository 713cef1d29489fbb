#!/usr/bin/env bash
# layer_check.sh [ROOT]: fails when a library folder includes a folder above
# it. The layer order is the order of the add_subdirectory() lines in
# ROOT/CMakeLists.txt (bottom first); tests/ and bench/ may include anything
# and are not checked. Every upward include is printed as FILE:LINE: TEXT.
set -u
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
[ -f "$root/CMakeLists.txt" ] || { echo "layer_check: no CMakeLists.txt in $root" >&2; exit 2; }

layers=()
while IFS= read -r name; do
  case "$name" in tests | bench) ;; *) layers+=("$name") ;; esac
done < <(sed -nE 's/^[[:space:]]*add_subdirectory\([[:space:]]*([A-Za-z0-9_]+)[[:space:]]*\).*/\1/p' "$root/CMakeLists.txt")
[ ${#layers[@]} -gt 0 ] || { echo "layer_check: no add_subdirectory() lines in $root/CMakeLists.txt" >&2; exit 2; }

declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

bad=0
include_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*"([A-Za-z0-9_]+)/'
for folder in "${layers[@]}"; do
  [ -d "$root/$folder" ] || continue
  own=${rank[$folder]}
  while IFS= read -r -d '' file; do
    # grep -n gives LINE:TEXT; the folder is the first path element.
    while IFS= read -r hit; do
      line=${hit%%:*} text=${hit#*:}
      [[ $text =~ $include_re ]] || continue
      target=${BASH_REMATCH[1]}
      [ -n "${rank[$target]+x}" ] || continue
      if [ "${rank[$target]}" -gt "$own" ]; then
        echo "${file#"$root"/}:$line: $folder/ includes $target/, a higher layer: $text"
        bad=1
      fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file")
  done < <(find "$root/$folder" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' \) -print0 | sort -z)
done
if [ $bad -ne 0 ]; then
  echo "layer_check: upward includes found (order: ${layers[*]})"
  exit 1
fi
echo "layer_check: ok (${layers[*]})"
