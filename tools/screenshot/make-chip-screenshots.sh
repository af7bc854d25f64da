#!/usr/bin/env bash
# Renders the window on a hi-speed chip's channel: the demo registry plus an
# FT2232H (product 6010, revision 0700) on COM8 and COM9; channel B chosen
# and 6000000 typed into the 9600 row. Into docs/guide/: hispeed-menu.png,
# hispeed-channel.png. Needs a built tree (./run or ./test first).
# Usage: tools/screenshot/make-chip-screenshots.sh [OUTDIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$here/docs/guide}
qvl=$here/build/app/qvl
qvlctl=$here/build/cli/qvlctl
. "$here/tools/lib/x_session.sh"
start_display 1024x768x24
export GDK_BACKEND=x11 NO_AT_BRIDGE=1
xsetroot -solid '#e8ebef' 2>/dev/null || true
crop() { convert "$1" -crop "$2" +repage "$3"; echo "saved $3"; }

mkdir -p "$work/xdg"
XDG_DATA_HOME=$work/xdg "$qvlctl" show FT5X2KQ9 >/dev/null  # makes the demo registry
python3 - "$work/xdg/qvl/registry.reg" "$work/chips.reg" <<'PY'
import sys
text = open(sys.argv[1], 'rb').read().decode('utf-16').replace('\r\n', '\n').rstrip('\n')
bus = r"HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum"
factory = ("11,00,3f,3f,10,27,00,00,88,13,00,00,c4,09,00,00,e2,04,00,00,71,02,00,00,38,41,00,00,"
           "9c,80,00,00,4e,c0,00,00,34,00,00,00,1a,00,00,00,0d,00,00,00,06,40,00,00,03,80,00,00,"
           "00,00,00,00,d0,80,00,00")
blocks = ["[HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM]",
          '"\\\\Device\\\\VCP2"="COM8"', '"\\\\Device\\\\VCP3"="COM9"', ""]
for channel, port in (("A", "COM8"), ("B", "COM9")):
    dev = bus + "\\FTDIBUS\\VID_0403+PID_6010+FT4XK9QB" + channel + "\\0000"
    blocks += ["[%s]" % dev, '"Mfg"="@oem23.inf,%ftdi%;FTDI"', '"DeviceDesc"="USB Serial Port"', "",
               "[%s\\Device Parameters]" % dev, '"PortName"="%s"' % port, '"ConfigData"=hex:' + factory, ""]
hwid = "USB\\VID_0403&PID_6010&REV_0700".encode("utf-16-le") + b"\0\0\0\0"
blocks += ["[%s\\USB\\VID_0403&PID_6010\\FT4XK9QB]" % bus,
           '"HardwareID"=hex(7):' + ",".join("%02x" % b for b in hwid), ""]
text += "\n\n" + "\n".join(blocks)
open(sys.argv[2], 'wb').write(text.replace('\n', '\r\n').encode('utf-16'))
PY
for port in COM8 COM9; do : >"$work/xdg/qvl/dev/$port"; done

QVL_DEVICE_DIR=$work/xdg/qvl/dev "$qvl" --registry "$work/chips.reg" &
pid=$!
pids+=("$pid")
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
crop "$work/menu.png" 503x300+261+0 "$out/hispeed-menu.png"
# The fourth entry: COM9, channel B.
xdotool mousemove --window "$main" 190 130 click 1
sleep 3
# The 9600 row's rate cell.
xdotool mousemove --window "$main" 130 312 click 1 sleep 0.5 click 1
sleep 0.5
xdotool type --delay 60 6000000
xdotool key Return
sleep 1
import -window root "$work/chosen.png"
crop "$work/chosen.png" 503x766+261+0 "$out/hispeed-channel.png"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
