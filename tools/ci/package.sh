#!/usr/bin/env bash
# Builds the Debian package with CPack, installs it with apt, checks the
# installed programs and files (qvlctl, qvl under Xvfb, the desktop entries
# and the AppStream file), then removes the package again.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build="$here/build-pkg"
"$here/tools/setup/install-packages.sh" "$here/tools/setup/packages-run.txt" "$here/tools/setup/packages-test.txt" \
  "$here/tools/setup/packages-package.txt"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DQVL_BUILD_TESTS=OFF -DQVL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >"$build/build.log" 2>&1 || { cat "$build/build.log"; exit 1; }
(cd "$build" && rm -f qvl_*.deb && cpack -G DEB >"$build/cpack.log" 2>&1) || { cat "$build/cpack.log"; exit 1; }
deb=$(ls "$build"/qvl_*.deb)
echo "package: $(basename "$deb")"
dpkg-deb -f "$deb" Package Version Depends | sed 's/^/  /'

work=$(mktemp -d)
cleanup() {
  [ -n "${qvl_pid:-}" ] && kill "$qvl_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq qvl </dev/null >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$deb" </dev/null >/dev/null
for f in /usr/bin/qvl /usr/bin/qvlctl /usr/bin/qvl-setserial \
         /usr/share/applications/qvl.desktop /usr/share/applications/qvl-setserial.desktop \
         /usr/share/metainfo/com.korvane.qvl.metainfo.xml /usr/share/icons/hicolor/256x256/apps/qvl.png \
         /usr/share/man/man1/qvlctl.1.gz /usr/share/doc/qvl/guide/index.html \
         /usr/share/locale/de/LC_MESSAGES/qvl.mo /usr/share/locale/fr/LC_MESSAGES/qvl.mo; do
  [ -e "$f" ] || { echo "package: missing $f"; exit 1; }
done
desktop-file-validate /usr/share/applications/qvl.desktop /usr/share/applications/qvl-setserial.desktop
appstreamcli validate --no-net --pedantic /usr/share/metainfo/com.korvane.qvl.metainfo.xml >/dev/null

export HOME="$work/home" XDG_DATA_HOME="$work/data"
mkdir -p "$HOME"
echo "installed qvlctl --version: $(/usr/bin/qvlctl --version)"
# The per-user registry is made from the demo on first use; ports lists
# this machine's own converters (none here), never the demo's.
/usr/bin/qvlctl show FT5X2KQ9 >"$work/show.txt"
grep -q 9600 "$work/show.txt" || { cat "$work/show.txt"; echo "package: qvlctl show did not read the demo"; exit 1; }
/usr/bin/qvlctl ports >"$work/ports.txt"
grep -q "^Converters of this machine" "$work/ports.txt" && ! grep -q COM5 "$work/ports.txt" ||
  { cat "$work/ports.txt"; echo "package: qvlctl ports listed more than this machine's converters"; exit 1; }

# Smoke check: the installed qvl maps its main window.
display=":$(( 90 + RANDOM % 100 ))"
Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 & xvfb_pid=$!
sleep 1
DISPLAY=$display /usr/bin/qvl >"$work/qvl.log" 2>&1 & qvl_pid=$!
# Window names as the window sets them (UTF-8: the title holds "—", which
# xdotool's name search does not see).
shown() { DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -qF "\"$1"; }
for _ in $(seq 1 100); do shown "KORVANE Quenvil for FTDI Chips" && break; sleep 0.1; done
shown "KORVANE Quenvil for FTDI Chips" ||
  { cat "$work/qvl.log"; echo "package: installed qvl showed no window"; exit 1; }
echo "installed qvl: main window shown"
kill "$qvl_pid"; wait "$qvl_pid" 2>/dev/null || true; qvl_pid=""
# In German it takes the installed catalogs: the greeting box is "Über ...".
DISPLAY=$display LANG=de_DE.UTF-8 /usr/bin/qvl >"$work/qvl-de.log" 2>&1 & qvl_pid=$!
for _ in $(seq 1 100); do shown "Über Quenvil for FTDI Chips" && break; sleep 0.1; done
shown "Über Quenvil for FTDI Chips" ||
  { cat "$work/qvl-de.log"; echo "package: installed qvl did not speak German"; exit 1; }
echo "installed qvl: German from /usr/share/locale/de/LC_MESSAGES/qvl.mo"
kill "$qvl_pid"; wait "$qvl_pid" 2>/dev/null || true; qvl_pid=""

DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq qvl </dev/null >/dev/null
[ ! -e /usr/bin/qvl ] || { echo "package: qvl still there after removal"; exit 1; }
echo "package: installed, checked and removed"
