#!/usr/bin/env bash
# The Wine stage: cross-builds the registry test binaries for Windows
# (MinGW-w64), imports each one's fixture into a fresh Wine prefix with
# Wine's own "reg import" of the .reg file our writer produced, and runs the
# binary there against the real Win32 registry API.
# Usage: tools/wine-stage.sh SOURCE_DIR WINDOWS_BUILD_DIR NAME=FIXTURE_WRITER...
set -euo pipefail
src=$1 build=$2
shift 2
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
for tool in x86_64-w64-mingw32-g++-posix "$wine"; do
  command -v "$tool" >/dev/null || { echo "wine stage: $tool is missing" >&2; exit 1; }
done
[ $# -gt 0 ] || { echo "wine stage: no registry tests"; exit 0; }

names=()
for entry in "$@"; do names+=("${entry%%=*}"); done

# Configure every time (cheap once done) so new test folders join. Built
# without optimisation or debug data: it compiles and links fastest.
cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DQVL_BUILD_GUI=OFF -DQVL_BUILD_BENCH=OFF >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j 2 --target "${names[@]}" >"$build.build.log" 2>&1 ||
  { tail -n 60 "$build.build.log"; exit 1; }

tmp=$(mktemp -d)
export WINEPREFIX=$tmp/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() { "$wineserver" -k >/dev/null 2>&1 || true; rm -rf "$tmp"; }
trap cleanup EXIT
"$wine" wineboot --init >"$tmp/wineboot.log" 2>&1 || { cat "$tmp/wineboot.log"; exit 1; }

failed=()
for entry in "$@"; do
  name=${entry%%=*} writer=${entry#*=}
  echo "=== $name"
  exe=$(find "$build/tests" -name "$name.exe" -print -quit)
  if ! cleared=$("$writer" "$tmp/$name.reg"); then
    echo "$name: writing the fixture failed"; failed+=("$name"); continue
  fi
  while IFS= read -r key; do
    if [ -n "$key" ]; then "$wine" reg delete "$key" /va /f >/dev/null 2>&1 || true; fi
  done <<<"$cleared"
  # reg import exits with 0 even when it refuses a key; it is silent only
  # when all went in.
  out=$("$wine" reg import "Z:${tmp//\//\\}\\$name.reg" 2>&1) || true
  if [ -n "$out" ]; then
    echo "$out"; echo "$name: reg import refused the fixture"; failed+=("$name"); continue
  fi
  "$wine" "$exe" --gtest_color=no || failed+=("$name")
done
"$wineserver" -w || true
if [ ${#failed[@]} -gt 0 ]; then
  echo "wine stage: failed: ${failed[*]}"
  exit 1
fi
echo "wine stage: all ${#names[@]} passed"
