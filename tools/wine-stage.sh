#!/usr/bin/env bash
# The Wine stage: cross-builds the registry test binaries for Windows
# (MinGW-w64) and runs each in a fresh Wine prefix against the real Win32
# registry API (each binary imports its fixtures there with Wine's own
# "reg import" of the .reg files our writer produces).
# Usage: tools/wine-stage.sh SOURCE_DIR WINDOWS_BUILD_DIR NAME...
set -euo pipefail
src=$1 build=$2
shift 2
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
for tool in x86_64-w64-mingw32-g++-posix "$wine"; do
  command -v "$tool" >/dev/null || { echo "wine stage: $tool is missing" >&2; exit 1; }
done
[ $# -gt 0 ] || { echo "wine stage: no registry tests"; exit 0; }

names=("$@")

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
for name in "${names[@]}"; do
  echo "=== $name"
  exe=$(find "$build/tests" -name "$name.exe" -print -quit)
  timeout 600 "$wine" "$exe" --gtest_color=no || failed+=("$name")
done
"$wineserver" -w || true
if [ ${#failed[@]} -gt 0 ]; then
  echo "wine stage: failed: ${failed[*]}"
  exit 1
fi
echo "wine stage: all ${#names[@]} passed"
