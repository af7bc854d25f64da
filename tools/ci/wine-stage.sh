#!/usr/bin/env bash
# The Wine stage: cross-builds the registry test binaries for Windows
# (MinGW-w64) and runs each in a fresh Wine prefix against the real Win32
# registry API (each binary imports its fixtures there with Wine's own
# "reg import" of the .reg files our writer produces). An entry NAME=WRITER
# has the stage import the binary's fixture from WRITER's output instead.
# Usage: tools/ci/wine-stage.sh SOURCE_DIR WINDOWS_BUILD_DIR NAME[=WRITER]...
set -euo pipefail
src=$1 build=$2
shift 2
. "$(dirname "$0")/../lib/wine-prefix.sh"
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
# qvlctl.exe reads back what Wine's import stored, for the .reg differential.
targets=("${names[@]}")
[ -n "${QVL_LINUX_QVLCTL:-}" ] && targets+=(qvlctl)
cmake --build "$build" -j 2 --target "${targets[@]}" >"$build.build.log" 2>&1 ||
  { tail -n 60 "$build.build.log"; exit 1; }
echo "wine stage: cross-built in ${SECONDS}s"

tmp=$(mktemp -d)
cleanup() { wine_prefix_stop; rm -rf "$tmp"; }
trap cleanup EXIT
wine_prefix_init "$tmp/prefix"

# The in-use tests open real COM ports: COM1 and COM5 open (regular files),
# COM7 does not exist. Wine links com1 to the host's ttyS0 itself.
wine_port_file com1 "$tmp/com1"
wine_port_file com5 "$tmp/com5"
wine_no_port com7
export QVL_TEST_PORT=COM5

failed=()
for entry in "$@"; do
  name=${entry%%=*}
  echo "=== $name"
  exe=$(find "$build/tests" -name "$name.exe" -print -quit)
  imported=0
  if [ "$entry" != "$name" ]; then
    # NAME=WRITER: the binary's fixture comes from WRITER OUT.reg (which
    # lists on standard output the keys whose values to clear first).
    writer=${entry#*=}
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
    imported=1
  fi
  QVL_FIXTURE_IMPORTED=$imported timeout 600 "$wine" "$exe" --gtest_color=no || failed+=("$name")
  echo "=== $name done at ${SECONDS}s"
done
# The .reg reader against Windows' own import (Wine's reg.exe). Hundreds
# of short Wine runs: one server and its services for all of them, not a
# Wine start-up for each.
if [ -n "${QVL_LINUX_QVLCTL:-}" ]; then
  echo "=== reg import differential"
  wine_prefix_keep
  # Wine's services start with the first program and keep its output open:
  # started here, they hold /dev/null, not the pipes the check reads.
  "$wine" reg query 'HKLM\Software' /ve >/dev/null 2>&1 || true
  WINE=$wine python3 "$src/tests/windows/reg_import_diff.py" "$QVL_LINUX_QVLCTL" \
    "$build/cli/qvlctl.exe" "$tmp/diff" || failed+=(reg_import_diff)
  echo "=== reg import differential done at ${SECONDS}s"
  wine_prefix_stop
fi
"$wineserver" -w || true
if [ ${#failed[@]} -gt 0 ]; then
  echo "wine stage: failed: ${failed[*]}"
  exit 1
fi
echo "wine stage: all ${#names[@]} passed"
