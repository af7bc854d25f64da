#!/usr/bin/env bash
# The Windows stage of CI: builds qvl.exe, qvlctl.exe, the setup and the
# zip (tools/windows/build-windows.sh; wxMSW is built once per machine and
# then taken from its cache), drives the programs end to end under Wine
# (tests/windows/qvl_wine_e2e.sh), then installs the setup silently under
# Wine, runs the installed qvlctl.exe and uninstalls it
# (tests/windows/setup_under_wine.sh), and does the same with the MSI,
# its upgrades, its refused downgrade and its scheduled task
# (tests/windows/msi_under_wine.sh). Prints how long each part took and
# the sizes of what ships.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$here/build-windows
start=$(date +%s)
"$here/tools/setup/install-packages.sh" "$here/tools/setup/packages-windows.txt"
wx=$("$here/tools/windows/build-wxmsw.sh")
toolkit=$(date +%s)
"$here/tools/windows/build-windows.sh" "$build"
built=$(date +%s)
# One file each that runs on a clean Windows: only the system's own DLLs.
for exe in "$build/app/qvl.exe" "$build/cli/qvlctl.exe"; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')
  if grep -qiE 'lib(stdc\+\+|gcc|winpthread)|wx' <<<"$dlls"; then
    echo "windows: $(basename "$exe") needs DLLs that Windows lacks: $dlls"; exit 1
  fi
  echo "windows: $(basename "$exe") imports $dlls"
done
bash "$here/tests/windows/qvl_wine_e2e.sh" "$build"
tested=$(date +%s)
setup=$(ls "$build"/qvl-*-setup.exe)
zip=$(ls "$build"/qvl-*-windows-x64.zip)
version=$(basename "$setup" | sed 's/^qvl-\(.*\)-setup\.exe$/\1/')
bash "$here/tests/windows/setup_under_wine.sh" "$setup" "$version"
installed=$(date +%s)
bash "$here/tests/windows/msi_under_wine.sh" "$build" "$version"
done_at=$(date +%s)

size() { stat -c %s "$1" | awk '{ printf "%.1f MB (%d bytes)", $1 / 1048576, $1 }'; }
stage=$build/windows/stage/qvl-$version
echo "windows: qvl.exe $(size "$stage/qvl.exe") stripped, $(size "$build/app/qvl.exe") as built"
echo "windows: qvlctl.exe $(size "$stage/qvlctl.exe") stripped"
msi=$build/qvl-$version-x64.msi
echo "windows: $(basename "$setup") $(size "$setup"), $(basename "$msi") $(size "$msi"), $(basename "$zip") $(size "$zip")"
echo "windows: wxMSW $(cat "$wx/version") in $wx, first $(cat "$wx/stamp")"
echo "windows: stage took $(( done_at - start ))s: toolkit $(( toolkit - start ))s," \
  "programs and packages $(( built - toolkit ))s, Wine e2e $(( tested - built ))s, setup $(( installed - tested ))s, MSI $(( done_at - installed ))s"
