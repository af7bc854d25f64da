#!/usr/bin/env bash
# Renders the window on a Windows installation's SYSTEM hive (the demo's
# converters, none connected) and the device menu of a live registry with a
# converter that is not plugged in, into docs/guide/: hive-port-menu.png,
# hive-window.png, known-converters-menu.png. Needs a built tree (./run or
# ./test first). Usage: tools/screenshot/make-hive-screenshots.sh [OUTDIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$here/docs/guide}
qvl=$here/build/app/qvl
qvlctl=$here/build/cli/qvlctl
. "$here/tools/lib/x_session.sh"
start_display 1024x768x24
export GDK_BACKEND=x11 NO_AT_BRIDGE=1
xsetroot -solid '#e8ebef' 2>/dev/null || true

# The window's frame on the root window, for cropping.
crop() { convert "$1" -crop "$2" +repage "$3"; echo "saved $3"; }

# Starts qvl on registry $1, closes the About box, opens the device menu
# (shot $2), picks the entry at window height $3 (shot $4), quits.
session() {
  QVL_DEVICE_DIR=$work/xdg/qvl/dev "$qvl" --registry "$1" &
  local pid=$!
  pids+=("$pid")
  local about main
  about=$(wait_window "About Quenvil for FTDI Chips" 60) || fail "no About box"
  sleep 1
  press_in "$about" Return
  sleep 1
  main=$(xdotool search --onlyvisible --class qvl | tail -n1)
  xdotool windowactivate --sync "$main"
  sleep 0.5
  xdotool mousemove --window "$main" 200 55 click 1
  sleep 3
  import -window root "$work/menu.png"
  crop "$work/menu.png" 503x300+261+0 "$2"
  xdotool mousemove --window "$main" 190 "$3" click 1
  sleep 3
  if [ -n "${4:-}" ]; then
    import -window root "$work/chosen.png"
    crop "$work/chosen.png" 503x766+261+0 "$4"
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# The live registry: the demo plus a third converter on COM9 that the
# device tree knows but the serial port map does not.
mkdir -p "$work/xdg"
XDG_DATA_HOME=$work/xdg "$qvlctl" show FT5X2KQ9 >/dev/null  # makes the demo registry
python3 - "$work/xdg/qvl/registry.reg" "$work/live.reg" <<'PY'
import re, sys
text = open(sys.argv[1], 'rb').read().decode('utf-16').replace('\r\n', '\n')
blocks = re.findall(r'(\[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\'
                    r'VID_0403\+PID_6001\+FTB3M8ZDA[^\]]*\]\n(?:(?!\[).*\n)*)', text)
text = text.rstrip('\n') + '\n\n' + ''.join(
    b.replace('FTB3M8ZD', 'FT7Q4LMN').replace('"COM7"', '"COM9"') for b in blocks)
open(sys.argv[2], 'wb').write(text.replace('\n', '\r\n').encode('utf-16'))
PY
cp "$here/tests/fuzz/corpus/hive/demo_system" "$work/SYSTEM"
session "$work/SYSTEM" "$out/hive-port-menu.png" 81 "$out/hive-window.png"
session "$work/live.reg" "$out/known-converters-menu.png" 34
