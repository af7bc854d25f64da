#!/bin/bash
# Usage: layer_climb.sh CXX LAYERS_DIR SOURCE_DIR [compiler flags...]
# Each layer's include root must reach every folder of its own and of the
# layers below it, and none of the layers above: a header of each folder
# is preprocessed through every root, and only the folders linked in a
# root may be found there.
set -u
cxx=$1 layers=$2 src=$3
shift 3
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
failures=0
folders=$(find "$layers" -mindepth 2 -maxdepth 2 -type l -printf '%f\n' | sort -u)
for root in "$layers"/*/; do
  layer=$(basename "$root")
  for folder in $folders; do
    header=$(cd "$src" && find "$folder" -name '*.h' | sort | head -n 1)
    [ -n "$header" ] || continue
    printf '#include "%s"\n' "$header" > "$probe/p.cpp"
    if "$cxx" -std=c++17 -E -I"$root" "$@" "$probe/p.cpp" > /dev/null 2> "$probe/err"; then
      found=yes
    elif grep -q "$header: No such file" "$probe/err"; then
      found=no
    else
      echo "$layer: $header fails for another reason:"; cat "$probe/err"; failures=$((failures + 1)); continue
    fi
    expected=no
    [ -e "$root/$folder" ] && expected=yes
    if [ "$found" != "$expected" ]; then
      echo "$layer: $folder/ reachable=$found, expected $expected"
      failures=$((failures + 1))
    fi
  done
done
# The roots themselves: the bottom layer sees only itself, the windows all
# but the command line.
for check in "qvl_platform:platform" \
             "qvl_model:platform alias chips discovery setserial" \
             "qvl_gui:platform alias chips discovery setserial demo views app setserial_window"; do
  layer=${check%%:*}
  [ -d "$layers/$layer" ] || continue
  have=$(find "$layers/$layer" -mindepth 1 -maxdepth 1 -type l -printf '%f\n' | sort | xargs)
  want=$(printf '%s\n' ${check#*:} | sort | xargs)
  if [ "$have" != "$want" ]; then
    echo "$layer links [$have], expected [$want]"; failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] && echo "every layer reaches exactly its own folders and those below"
exit $((failures > 0))
