#!/usr/bin/env bash
# Builds the Windows programs and their packages in one go:
#   BUILD/app/qvl.exe, BUILD/cli/qvlctl.exe (static, one file each),
#   BUILD/qvl-<version>-setup.exe and BUILD/qvl-<version>-windows-x64.zip,
# plus the helpers of the end-to-end run under Wine (tests/windows).
# wxMSW comes from tools/windows/build-wxmsw.sh: built once per machine
# (tens of minutes), then found in its cache.
# Usage: tools/windows/build-windows.sh [BUILD]     (default: build-windows)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build-windows}
"$here/tools/setup/install-packages.sh" "$here/tools/setup/packages-windows.txt"
wx=$("$here/tools/windows/build-wxmsw.sh")

mkdir -p "$build"
cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DQVL_TARGET_PREFIX="$wx" -DwxWidgets_CONFIG_EXECUTABLE="$wx/bin/wx-config" \
  -DQVL_BUILD_BENCH=OFF >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc)" --target qvl qvlctl write_demo_tree hold_port windows_packages \
  >"$build/build.log" 2>&1 || { tail -n 80 "$build/build.log"; exit 1; }
echo "windows: programs $build/app/qvl.exe $build/cli/qvlctl.exe"
echo "windows: packages $(ls "$build"/qvl-*-setup.exe) $(ls "$build"/qvl-*-windows-x64.zip)"
