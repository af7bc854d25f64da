#!/usr/bin/env bash
# Builds the Windows programs and their packages in one go:
#   BUILD/app/qvl.exe, BUILD/cli/qvlctl.exe (static, one file each),
#   BUILD/qvl-<version>-setup.exe, BUILD/qvl-<version>-x64.msi and
#   BUILD/qvl-<version>-windows-x64.zip,
# plus the helpers of the end-to-end run under Wine (tests/windows).
# wxMSW comes from tools/windows/build-wxmsw.sh: built once per machine
# (tens of minutes), then found in its cache.
# Usage: tools/windows/build-windows.sh [BUILD]     (default: build-windows)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build-windows}
started=$(date +%s)
say() { echo "windows: [$(( $(date +%s) - started ))s] $*"; }
"$here/tools/setup/install-packages.sh" "$here/tools/setup/packages-windows.txt"
say "wxMSW: taken from its cache, or built from Debian's source (the first time: tens of minutes)"
wx=$("$here/tools/windows/build-wxmsw.sh")
say "wxMSW in $wx"

mkdir -p "$build"
say "configuring the cross build in $build (log: $build/configure.log)"
cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DQVL_TARGET_PREFIX="$wx" -DwxWidgets_CONFIG_EXECUTABLE="$wx/bin/wx-config" \
  -DQVL_BUILD_BENCH=OFF >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
say "building qvl.exe, qvlctl.exe, the setup and the zip (log: $build/build.log)"
# A line per quarter of the build, so a long build is seen to move.
set +e
stdbuf -oL -eL cmake --build "$build" -j "$(nproc)" --target qvl qvlctl write_demo_tree hold_port key_security windows_packages 2>&1 |
  tee "$build/build.log" | awk -v start="$started" '
    match($0, /^\[ *[0-9]+%\]/) {
      pct = substr($0, RSTART + 1, RLENGTH - 2) + 0
      if (pct >= next_pct) {
        printf "windows: [%ds] build %d%%\n", systime() - start, pct; fflush()
        while (next_pct <= pct) next_pct += 25
      }
    }'
status=${PIPESTATUS[0]}
set -e
[ "$status" -eq 0 ] || { tail -n 80 "$build/build.log"; exit 1; }
echo "windows: programs $build/app/qvl.exe $build/cli/qvlctl.exe"
echo "windows: packages $(ls "$build"/qvl-*-setup.exe) $(ls "$build"/qvl-*-x64.msi) $(ls "$build"/qvl-*-windows-x64.zip)"
