#!/usr/bin/env bash
# The Wine stage: cross-builds the registry test binaries for Windows
# (MinGW-w64) and runs each in a fresh Wine prefix against the real Win32
# registry API (each binary imports its fixtures there with Wine's own
# "reg import" of the .reg files our writer produces). An entry NAME=WRITER
# has the stage import the binary's fixture from WRITER's output instead.
# Usage: tools/wine-stage.sh SOURCE_DIR WINDOWS_BUILD_DIR NAME[=WRITER]...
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
# A crashing test binary must end, not wait in Wine's debugger.
"$wine" reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f >/dev/null 2>&1 || true

# The in-use tests open real COM ports: COM1 and COM5 open (links to
# regular files, on which Wine enforces share modes as Windows does on a
# port), COM7 does not exist. Wine links com1 to the host's ttyS0 itself.
for port in com1 com5; do
  : >"$tmp/$port"
  ln -sfn "$tmp/$port" "$WINEPREFIX/dosdevices/$port"
done
rm -f "$WINEPREFIX/dosdevices/com7"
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
done
"$wineserver" -w || true
if [ ${#failed[@]} -gt 0 ]; then
  echo "wine stage: failed: ${failed[*]}"
  exit 1
fi
echo "wine stage: all ${#names[@]} passed"
