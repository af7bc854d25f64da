#!/usr/bin/env bash
# qvl.exe and qvlctl.exe end to end under Wine, on Wine's real Win32
# registry, in a fresh prefix on a private Xvfb with openbox:
#  - the demo device tree (two FTDI converters, COM5 and COM7, and the
#    built-in COM1) imported with "reg import"; the COM ports open regular
#    files;
#  - qvl.exe: main window, the About box once; the port selector's menu
#    opens on a click, the second converter is chosen, 31250 typed into the
#    9600 row, Ctrl+S, "Baudrate alias saved", Ctrl+Q with status 0; then
#    "reg export" shows exactly that converter's 9600 slot changed and every
#    other byte and key as before;
#  - the same by keyboard alone on the first converter: F4 on the focused
#    selector, Down, Return, Tab into the grid, a typed rate, Ctrl+S, Return;
#  - a port another process holds open shows as used and cannot be picked;
#  - a save refused by the key's security offers "Restart as administrator":
#    the new window carries the edit over and one Ctrl+S stores it;
#  - qvl.exe -s NOSUCH shows "Device not found" and ends with status 0;
#  - qvlctl.exe ports --json, show, set and restore agree with the window
#    and with "reg query";
#  - at 96, 144 and 192 DPI the window cuts nothing off and its toolbar
#    shows the pictures drawn for that scale;
#  - in German (a save says "Baudraten-Alias gespeichert") and French,
#    nothing is cut off at the three scales either.
# Usage: qvl_wine_e2e.sh BUILD [SHOTS]   (BUILD from tools/windows/build-windows.sh;
#        SHOTS: a folder for screenshots of qvl.exe; the guide's
#        windows-*dpi.png are its dpi-*.png, trimmed: convert -trim +repage)
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
shots=${2:-}
qvl=$build/app/qvl.exe
qvlctl=$build/cli/qvlctl.exe
title="KORVANE Quenvil for FTDI Chips"
about_title="About Quenvil for FTDI Chips"
# qvl.exe speaks the language Wine takes from the locale: English here
# whatever the machine's (the German and French part sets its own).
export LC_ALL=C
# Wine starts programs several times slower than the native build.
export QVL_E2E_TIME_SCALE=${QVL_E2E_TIME_SCALE:-3}
. "$here/tools/lib/x_session.sh"
. "$here/tools/lib/wine-prefix.sh"
trap 'wine_prefix_stop; cleanup' EXIT
compare() { python3 "$here/tests/windows/registry_compare.py" "$@"; }
winpath() { local p=${1//\//\\}; echo "Z:$p"; }
for f in "$qvl" "$qvlctl" "$build/tests/windows/write_demo_tree.exe" "$build/tests/windows/hold_port.exe"; do
  [ -f "$f" ] || fail "$f is missing (run tools/windows/build-windows.sh)"
done

# Where the clicks go, in the main window's coordinates (Wine's own frame
# and fonts): the port selector right of the Save tool;
# the pop-up menu's entries, which start at the selector's top edge; the
# rate cell of the 9600 row.
selector_x=172 selector_y=45
entry_x=137 entry_top=36 entry_height=17
cell_9600_x=122 cell_9600_y=254
entry_y() { echo $(( entry_top + entry_height * $1 - entry_height / 2 )); }  # entry 1, 2, ...

shot() {
  [ -n "$shots" ] || return 0
  mkdir -p "$shots"
  import -window root "$shots/$1.png" 2>/dev/null || true
}

# Windows of the program besides the main window (its pop-up menu).
other_windows() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | grep -vx "$2"; }
wait_menu() {
  local end=$(( $(now_ms) + 10000 * scale ))
  while [ "$(now_ms)" -lt "$end" ]; do
    [ -n "$(other_windows "$1" "$2")" ] && return 0
    sleep 0.1
  done
  return 1
}
menu_open() { [ -n "$(other_windows "$qvl_pid" "$main")" ]; }

start_qvl() {
  "$wine" "$qvl" "$@" >"$work/qvl.out" 2>&1 &
  qvl_pid=$!
  pids+=($qvl_pid)
}
# Starts qvl.exe with ARGS, waits for its window and closes the greeting
# About box.
open_main_window() {
  start_qvl "$@"
  main=$(wait_window "$title" 60) || fail "no main window"
  about=$(wait_window "$about_title" 20) || fail "no About box"
  press_in "$about" Return
  wait_gone "$about_title" 5 || fail "About box did not close"
}
quit_qvl() {
  press_in "$main" ctrl+q
  wait_exit "$qvl_pid" 20 || fail "Ctrl+Q did not end qvl.exe"
  [ "$status" -eq 0 ] || fail "qvl.exe ended with status $status"
}
click_main() { xdotool mousemove --window "$main" "$1" "$2" click 1; }
# A click as a hand makes it: the pointer moves a little while the button
# is down. (A menu that opened on the press would take that move and the
# release as the choice of the entry under the pointer.)
hand_click_main() {
  xdotool mousemove --window "$main" "$1" "$2" mousedown 1 sleep 0.15 \
    mousemove_relative -- 2 1 sleep 0.15 mouseup 1
}
open_menu() {
  hand_click_main "$selector_x" "$selector_y"
  wait_menu "$qvl_pid" "$main" || fail "no pop-up menu after the click on the port selector"
  sleep 0.5
}
# The keys of the device tree: the ports' list, the devices, their drivers.
export_tree() {
  local part key
  for part in 'serialcomm=HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' 'enum=HKLM\SYSTEM\CurrentControlSet\Enum' \
              'class=HKLM\SYSTEM\CurrentControlSet\Control\Class'; do
    key=${part#*=}
    "$wine" reg export "$key" "$(winpath "$work/$1.${part%%=*}.reg")" /y >/dev/null || fail "reg export $key failed"
  done
}
config_data() {  # SERIAL: ConfigData as "reg query" reads it
  "$wine" reg query "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6001+${1}A\\0000\\Device Parameters" \
    /v ConfigData | compare query-bytes
}
qvlctl_json() { "$wine" "$qvlctl" "$@" --json; }

# --- the prefix and the device tree ---
start_display 1280x1280x24  # room for the window at 200 %
wine_prefix_init "$work/prefix" || fail "wineboot failed"
wine_prefix_keep
"$wine" "$build/tests/windows/write_demo_tree.exe" "$(winpath "$work/tree.reg")" || fail "writing the tree failed"
out=$("$wine" reg import "$(winpath "$work/tree.reg")" 2>&1)
[ -z "$out" ] || fail "reg import: $out"
for port in com1 com5 com7; do wine_port_file "$port" "$work/$port"; done
com5_factory=$(config_data FT5X2KQ9)

qvlctl_json ports >"$work/ports.json" || fail "qvlctl.exe ports failed"
python3 - "$work/ports.json" <<'PY' || fail "qvlctl.exe ports --json"
import json, sys
ports = json.load(open(sys.argv[1]))["ports"]
assert [(p["port_name"], p["serial_number"], p["in_use"]) for p in ports] == \
    [("COM5", "FT5X2KQ9", False), ("COM7", "FTB3M8ZD", False)], ports
print("qvlctl.exe ports --json: COM5 FT5X2KQ9 and COM7 FTB3M8ZD, both free")
PY

# A localized description (a French Windows) reaches the output as UTF-8:
# registry text is read through the wide calls.
python3 - "$work/localized.reg" <<'PY'
import sys
key = r"HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\FTDIBUS\VID_0403+PID_6001+FTB3M8ZDA\0000"
text = ("Windows Registry Editor Version 5.00\r\n\r\n[%s]\r\n"
        "\"DeviceDesc\"=\"@oem23.inf,%%desc%%;P\u00e9riph\u00e9rique s\u00e9rie USB\"\r\n" % key)
open(sys.argv[1], "wb").write(b"\xff\xfe" + text.encode("utf-16-le"))
PY
out=$("$wine" reg import "$(winpath "$work/localized.reg")" 2>&1)
[ -z "$out" ] || fail "reg import: $out"
qvlctl_json ports >"$work/ports.json" || fail "qvlctl.exe ports failed"
python3 - "$work/ports.json" <<'PY' || fail "qvlctl.exe ports --json: the localized description"
import json, sys
ports = json.load(open(sys.argv[1], encoding="utf-8"))["ports"]
assert ports[1]["device_desc"] == "P\u00e9riph\u00e9rique s\u00e9rie USB", ports[1]["device_desc"]
print("qvlctl.exe ports --json: the French description as UTF-8")
PY
"$wine" "$qvlctl" ports | tr -d '\r' | grep -q "P$(printf '\xc3\xa9')riph" || fail "qvlctl.exe ports: the localized description"

# --- qvl.exe: choose the second converter, alias 9600 to 31250, save ---
start_qvl
main=$(wait_window "$title" 60) || fail "no main window"
about=$(wait_window "$about_title" 20) || fail "no About box"
# Taken once a window is up: Wine's display driver fills its own class keys
# (display adapters, monitors) when the first window of the prefix opens.
export_tree before
shot about
press_in "$about" Return
sleep $(( 2 * scale ))
[ "$(window_count "$about_title")" -eq 0 ] || fail "the About box is still there or came again"
echo "qvl.exe: main window, About box once"

open_menu
shot menu
click_main "$entry_x" "$(entry_y 2)"
sleep 1
menu_open && fail "the menu stayed open after choosing an entry"
click_main "$cell_9600_x" "$cell_9600_y"
sleep 0.5
xdotool type --delay 80 31250
xdotool key --clearmodifiers Return
sleep 1
shot main-window
press_in "$main" ctrl+s
box=$(wait_window "Baudrate alias saved" 20) || { shot no-saved-box; fail "no 'Baudrate alias saved' box"; }
press_in "$box" Return
sleep 0.5
quit_qvl
export_tree after-save
compare one-slot "$work/before" "$work/after-save" FTB3M8ZD 6 "60 00 00 00" || fail "stored bytes"

# --- qvl.exe by keyboard alone: the first converter, 9600 aliased to 31250 ---
# The About box closes with Return and leaves the focus on the port
# selector: F4 opens its menu, Down and Return choose COM5, Tab enters the
# grid at the 300 row, Down walks to 9600, typing replaces the rate, Ctrl+S
# saves, Return closes the box. No window is activated by hand after start.
start_qvl
main=$(wait_window "$title" 60) || fail "no main window"
about=$(wait_window "$about_title" 20) || fail "no About box"
sleep 1
xdotool key --clearmodifiers Return
wait_gone "$about_title" 5 || fail "Return did not close the About box"
sleep 1
shot selector-focused
xdotool key --clearmodifiers F4
wait_menu "$qvl_pid" "$main" || { shot no-menu-on-f4; fail "F4 on the focused port selector opened no menu"; }
sleep 0.5
shot menu-by-keyboard
xdotool key --clearmodifiers Down
sleep 0.3
xdotool key --clearmodifiers Return
sleep 1
menu_open && fail "the menu stayed open after Return"
xdotool key --clearmodifiers Tab
sleep 0.5
for _ in 1 2 3 4 5; do xdotool key --clearmodifiers Down; sleep 0.1; done
xdotool type --delay 80 31250
xdotool key --clearmodifiers Return
sleep 1
shot keyboard-edit
xdotool key --clearmodifiers ctrl+s
box=$(wait_window "Baudrate alias saved" 20) || { shot no-saved-box-keys; fail "no 'Baudrate alias saved' box after the keyboard edit"; }
sleep 0.5
xdotool key --clearmodifiers Return
wait_gone "Baudrate alias saved" 5 || fail "Return did not close the box"
quit_qvl
export_tree after-keys
compare one-slot "$work/after-save" "$work/after-keys" FT5X2KQ9 6 "60 00 00 00" || fail "stored bytes after the keyboard edit"
echo "qvl.exe by keyboard alone: F4, Down, Return chose COM5; 9600 aliased to 31250 and saved"

# --- qvlctl.exe agrees with the window and with reg query ---
qvlctl_json show FTB3M8ZD >"$work/show.json" || fail "qvlctl.exe show failed"
qvlctl_json dump FTB3M8ZD >"$work/dump.json" || fail "qvlctl.exe dump failed"
python3 - "$work/show.json" "$work/dump.json" "$(config_data FTB3M8ZD)" <<'PY' || fail "qvlctl.exe show/dump --json"
import json, sys
row = json.load(open(sys.argv[1]))["rows"][6]
dumped = json.load(open(sys.argv[2]))["bytes"]
stored = [int(b, 16) for b in sys.argv[3].split()]
assert (row["label"], row["rate"], row["aliased"], row["hex"]) == ("9600", 31250, True, "60 00 00 00"), row
assert dumped == stored, "qvlctl.exe dump differs from reg query"
print("qvlctl.exe show: 9600 runs 31250 bit/s; dump: all 64 bytes as reg query reads them")
PY
"$wine" "$qvlctl" set FT5X2KQ9 57600=45000 >/dev/null || fail "qvlctl.exe set failed"
export_tree after-set
compare one-slot "$work/after-keys" "$work/after-set" FT5X2KQ9 9 "42 40 01 00" || fail "qvlctl.exe set"
"$wine" "$qvlctl" restore FTB3M8ZD >/dev/null || fail "qvlctl.exe restore failed"
[ "$(config_data FTB3M8ZD)" = "$com5_factory" ] || fail "restore did not write the factory table"
echo "qvlctl.exe set and restore: reg query reads what they wrote"

# --- a port another process holds open ---
mkfifo "$work/hold.in"
"$wine" "$build/tests/windows/hold_port.exe" COM5 <"$work/hold.in" >"$work/hold.out" 2>&1 &
pids+=($!)
exec {hold}>"$work/hold.in"
end=$(( $(now_ms) + 20000 * scale ))
until grep -q "holding COM5" "$work/hold.out"; do
  [ "$(now_ms)" -lt "$end" ] || fail "hold_port did not open COM5: $(cat "$work/hold.out")"
  sleep 0.1
done
qvlctl_json ports | python3 -c '
import json, sys
ports = {p["port_name"]: p["in_use"] for p in json.load(sys.stdin)["ports"]}
assert ports == {"COM5": True, "COM7": False}, ports' || fail "qvlctl.exe does not show COM5 as used"
export_tree before-used
open_main_window
open_menu
shot menu-used
click_main "$entry_x" "$(entry_y 1)"  # COM5 (USED): greyed out
sleep 1
if menu_open; then xdotool key --clearmodifiers Escape; sleep 0.5; fi
press_in "$main" ctrl+s
sleep $(( 2 * scale ))
[ "$(window_count "Baudrate alias saved")" -eq 0 ] || fail "a used port was picked and saved"
# The entry below it still works: COM7 chosen and saved unchanged.
open_menu
click_main "$entry_x" "$(entry_y 2)"
sleep 1
press_in "$main" ctrl+s
box=$(wait_window "Baudrate alias saved" 20) || fail "COM7 could not be picked while COM5 was used"
press_in "$box" Return
sleep 0.5
quit_qvl
exec {hold}>&-
export_tree after-used
compare same "$work/before-used" "$work/after-used" || fail "the registry changed"
echo "qvl.exe: COM5 held by another process could not be picked; COM7 could"

# --- qvl.exe on a key it may not write: Restart as administrator ---
# The converter's key is locked the way Windows locks it for a user without
# rights (its security lets everyone read, nobody write), so the Save is
# refused by the registry itself. Wine's token looks the same before and
# after the shell's "runas" (which it runs without a prompt), so the lock
# is lifted while the "Access error" box is up, standing in for the rights
# elevation brings. Pressing "Restart as administrator" must end this
# window and start a new one on COM7 with the edit still unsaved; one
# Ctrl+S there stores exactly that edit.
com7_params='SYSTEM\CurrentControlSet\Enum\FTDIBUS\VID_0403+PID_6001+FTB3M8ZDA\0000\Device Parameters'
export_tree before-admin
"$wine" "$build/tests/windows/key_security.exe" deny-write "$com7_params" || fail "locking the key failed"
open_main_window
open_menu
click_main "$entry_x" "$(entry_y 2)"
sleep 1
click_main "$cell_9600_x" "$cell_9600_y"
sleep 0.5
xdotool type --delay 80 31250
xdotool key --clearmodifiers Return
sleep 1
press_in "$main" ctrl+s
box=$(wait_window "Access error" 20) || { shot no-access-box; fail "no 'Access error' box on a locked key"; }
shot access-error
export_tree refused
compare same "$work/before-admin" "$work/refused" || fail "the refused save changed the registry"
"$wine" "$build/tests/windows/key_security.exe" allow-write "$com7_params" || fail "unlocking the key failed"
first_pid=$qvl_pid
# "OK" has the focus (a refusal is not answered by accident with Return):
# Shift+Tab to "Restart as administrator", Space presses it.
press_in "$box" shift+Tab
sleep 0.3
xdotool key --clearmodifiers space
wait_exit "$first_pid" 30 || fail "the refused window did not end after 'Restart as administrator'"
[ "$status" -eq 0 ] || fail "the refused window ended with status $status"
main=$(wait_window "$title" 60) || fail "no window after 'Restart as administrator'"
if about=$(wait_window "$about_title" 20); then press_in "$about" Return; sleep 1; fi
shot resumed
export_tree resumed
compare same "$work/before-admin" "$work/resumed" || fail "the restart stored something by itself"
press_in "$main" ctrl+s
box=$(wait_window "Baudrate alias saved" 20) || { shot no-saved-box-admin; fail "no 'Baudrate alias saved' box in the restarted window"; }
press_in "$box" Return
sleep 0.5
press_in "$main" ctrl+q
wait_gone "$title" 20 || fail "Ctrl+Q did not end the restarted window"
export_tree after-admin
compare one-slot "$work/before-admin" "$work/after-admin" FTB3M8ZD 6 "60 00 00 00" || fail "stored bytes after the restart"
echo "qvl.exe: a refused save, 'Restart as administrator', and one Ctrl+S in the new window stored that edit"

# --- qvl.exe on a hi-speed chip's channel: above 3 Mbaud ---
# An FT2232H (product 6010, revision 0700) whose two channels are COM8 and
# COM9: channel B is picked by mouse, 6,000,000 typed into the 9600 row
# (12 MHz / 2, bit 17 set) and saved; only B's ConfigData changes.
python3 - "$work/hispeed.reg" <<'PY'
import sys
bus = r"HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum"
factory = "11,00,3f,3f,10,27,00,00,88,13,00,00,c4,09,00,00,e2,04,00,00,71,02,00,00,38,41,00,00,9c,80,00,00,4e,c0,00,00,34,00,00,00,1a,00,00,00,0d,00,00,00,06,40,00,00,03,80,00,00,00,00,00,00,d0,80,00,00"
lines = ["Windows Registry Editor Version 5.00", "",
         r"[HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM]",
         r'"\\Device\\VCP2"="COM8"', r'"\\Device\\VCP3"="COM9"', ""]
for channel, port in (("A", "COM8"), ("B", "COM9")):
    dev = bus + r"\FTDIBUS\VID_0403+PID_6010+FT2HS01" + channel + r"\0000"
    lines += ["[%s]" % dev, '"Mfg"="@oem23.inf,%ftdi%;FTDI"', '"DeviceDesc"="USB Serial Port"', "",
              "[%s\\Device Parameters]" % dev, '"PortName"="%s"' % port,
              '"ConfigData"=hex:' + factory, ""]
usb = bus + r"\USB\VID_0403&PID_6010\FT2HS01"
hwid = "USB\\VID_0403&PID_6010&REV_0700".encode("utf-16-le") + b"\0\0\0\0"
lines += ["[%s]" % usb, '"HardwareID"=hex(7):' + ",".join("%02x" % b for b in hwid), ""]
open(sys.argv[1], "wb").write(b"\xff\xfe" + "\r\n".join(lines).encode("utf-16-le"))
PY
out=$("$wine" reg import "$(winpath "$work/hispeed.reg")" 2>&1)
[ -z "$out" ] || fail "reg import: $out"
for port in com8 com9; do wine_port_file "$port" "$work/$port"; done
qvlctl_json ports >"$work/ports-hs.json" || fail "qvlctl.exe ports failed"
python3 - "$work/ports-hs.json" <<'PY' || fail "qvlctl.exe ports --json: the FT2232H's channels"
import json, sys
ports = {p["port_name"]: p for p in json.load(open(sys.argv[1]))["ports"]}
for port, channel in (("COM8", "A"), ("COM9", "B")):
    p = ports[port]
    assert (p["serial_number"], p["channel"], p["chip"], p["editable"]) == ("FT2HS01", channel, "FT2232H", True), p
print("qvlctl.exe ports --json: COM8 and COM9 are the FT2232H's channels A and B, editable")
PY
export_tree before-hs
open_main_window
open_menu
shot menu-hispeed
click_main "$entry_x" "$(entry_y 4)"  # COM9*FTDI*FT2HS01:B
sleep 1
click_main "$cell_9600_x" "$cell_9600_y"
sleep 0.5
xdotool type --delay 80 6000000
xdotool key --clearmodifiers Return
sleep 1
shot hispeed
press_in "$main" ctrl+s
box=$(wait_window "Baudrate alias saved" 20) || { shot no-saved-box-hs; fail "no 'Baudrate alias saved' box on the FT2232H"; }
press_in "$box" Return
sleep 0.5
quit_qvl
export_tree after-hs
compare one-slot "$work/before-hs" "$work/after-hs" FT2HS01:B 6 "02 00 02 00" || fail "stored bytes on the FT2232H"
qvlctl_json show FT2HS01:B >"$work/show-hs.json" || fail "qvlctl.exe show FT2HS01:B failed"
python3 - "$work/show-hs.json" <<'PY' || fail "qvlctl.exe show FT2HS01:B"
import json, sys
row = json.load(open(sys.argv[1]))["rows"][6]
assert (row["label"], row["rate"], row["hex"]) == ("9600", 6000000, "02 00 02 00"), row
PY
"$wine" "$qvlctl" show FT2HS01 >/dev/null 2>&1 && fail "qvlctl.exe show FT2HS01 named no channel but was taken"
echo "qvl.exe: the FT2232H's channel B picked by mouse, 9600 aliased to 6000000 (02 00 02 00) and saved; channel A untouched"

# --- qvlctl.exe apply: a desired-state file on Windows' own registry ---
# Channel A of the FT2232H gets 12 Mbaud for 9600 (its own entry), every
# other converter 31250; the first run writes, the second finds it so and
# writes nothing, and --check reports an outside change without writing.
cat >"$work/desired.json" <<'JSON'
{"converters": [{"serial": "FT2HS01:A", "aliases": {"9600": 12000000}},
                {"serial": "*", "aliases": {"9600": 31250}}]}
JSON
export_tree before-apply
"$wine" "$qvlctl" apply "$(winpath "$work/desired.json")" --json >"$work/apply1.json" ||
  fail "qvlctl.exe apply failed: $(cat "$work/apply1.json")"
python3 - "$work/apply1.json" <<'PY' || fail "qvlctl.exe apply: the first run"
import json, sys
doc = json.load(open(sys.argv[1]))
states = {c["name"]: c["state"] for c in doc["converters"]}
assert doc["changed"] is True, doc
assert states == {"FT2HS01:A": "changed", "FT5X2KQ9": "changed", "FTB3M8ZD": "ok",
                  "FT2HS01:B": "changed"}, states
PY
for name in FT2HS01:A FT2HS01:B FT5X2KQ9 FTB3M8ZD; do
  qvlctl_json show "$name" >"$work/show-apply.json" || fail "qvlctl.exe show $name"
  python3 - "$work/show-apply.json" "$name" <<'PY' || fail "qvlctl.exe show $name after apply"
import json, sys
row = json.load(open(sys.argv[1]))["rows"][6]
want = ("00 00 02 00", 12000000) if sys.argv[2] == "FT2HS01:A" else ("60 00 00 00", 31250)
assert (row["hex"], row["rate"]) == want, (sys.argv[2], row)
PY
done
export_tree after-apply
"$wine" "$qvlctl" apply "$(winpath "$work/desired.json")" --json >"$work/apply2.json" || fail "qvlctl.exe apply (second run) failed"
python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert d["changed"] is False, d' "$work/apply2.json" ||
  fail "qvlctl.exe apply: the second run changed something"
export_tree after-apply2
compare same "$work/after-apply" "$work/after-apply2" || fail "the second apply wrote the registry"
"$wine" "$qvlctl" set FT5X2KQ9 300=600 >/dev/null || fail "qvlctl.exe set failed"
export_tree drifted
"$wine" "$qvlctl" apply --check "$(winpath "$work/desired.json")" >/dev/null
[ $? -eq 1 ] || fail "qvlctl.exe apply --check did not exit 1 on drift"
export_tree after-check
compare same "$work/drifted" "$work/after-check" || fail "apply --check wrote the registry"
echo "qvlctl.exe apply: changed, then already so with nothing written; --check exits 1 on drift and writes nothing"

# --- qvl.exe -s NOSUCH ---
start_qvl -s NOSUCH
box=$(wait_window "Device not found" 60) || fail "no 'Device not found' box"
[ "$(window_count "$title")" -eq 0 ] || fail "the main window appeared"
press_in "$box" Return
wait_exit "$qvl_pid" 20 || fail "qvl.exe -s NOSUCH did not end after Return"
[ "$status" -eq 0 ] || fail "qvl.exe -s NOSUCH ended with status $status"
echo "qvl.exe -s NOSUCH: 'Device not found', status 0"
# --- qvl.exe at 100, 150 and 200 % ---
# Windows' scale setting (LogPixels) is read by each new process. At each
# scale the window reports its layout once it is laid out: nothing cut off,
# and the toolbar pictures drawn for that scale.
for dpi in 96 144 192; do
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null ||
    fail "setting LogPixels to $dpi failed"
  rm -f "$work/layout-$dpi.txt"
  open_main_window --layout-report "$(winpath "$work/layout-$dpi.txt")"
  sleep 1
  shot "dpi-$dpi"
  quit_qvl
  [ -s "$work/layout-$dpi.txt" ] || fail "no layout report at $dpi DPI"
  pictures=$(( 24 * dpi / 96 ))
  python3 - "$work/layout-$dpi.txt" "$dpi" "$pictures" <<'PY' || fail "the layout at $dpi DPI"
import sys
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
dpi, pictures = sys.argv[2], sys.argv[3]
assert lines[0].startswith("dpi %s," % dpi), lines[0]
assert "toolbar pictures %sx%s" % (pictures, pictures) in lines[0], lines[0]
assert len(lines) == 1, "\n".join(lines[1:])
print("qvl.exe at %s DPI: nothing cut off (%s)" % (dpi, lines[0]))
PY
done
"$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null

# --- qvl.exe in German and French ---
# Wine takes the Windows display language from the locale; the catalogs
# travel inside qvl.exe. In German a save says so in German; in both
# languages nothing is cut off at 96, 144 and 192 DPI.
english_about=$about_title
for lang in de_DE.UTF-8 fr_FR.UTF-8; do
  case $lang in
    de*) about_title="Über Quenvil for FTDI Chips" ;;
    fr*) about_title="À propos de Quenvil for FTDI Chips" ;;
  esac
  if [ "$lang" = de_DE.UTF-8 ]; then
    LANG=$lang LC_ALL=$lang open_main_window
    open_menu
    click_main "$entry_x" "$(entry_y 1)"
    sleep 1
    click_main "$cell_9600_x" "$cell_9600_y"
    sleep 0.5
    xdotool type --delay 80 45000
    xdotool key --clearmodifiers Return
    sleep 1
    press_in "$main" ctrl+s
    box=$(wait_window "Baudraten-Alias gespeichert" 20) || { shot no-german-box; fail "no 'Baudraten-Alias gespeichert' box"; }
    shot saved-de
    press_in "$box" Return
    quit_qvl
    echo "qvl.exe in German: About box 'Über Quenvil for FTDI Chips', save box 'Baudraten-Alias gespeichert'"
  fi
  for dpi in 96 144 192; do
    "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null ||
      fail "setting LogPixels to $dpi failed"
    rm -f "$work/layout-$lang-$dpi.txt"
    LANG=$lang LC_ALL=$lang open_main_window --layout-report "$(winpath "$work/layout-$lang-$dpi.txt")"
    sleep 1
    shot "dpi-$dpi-${lang%%_*}"
    quit_qvl
    [ -s "$work/layout-$lang-$dpi.txt" ] || fail "no layout report in $lang at $dpi DPI"
    grep -q '^clipped' "$work/layout-$lang-$dpi.txt" &&
      fail "qvl.exe in $lang at $dpi DPI cuts off: $(cat "$work/layout-$lang-$dpi.txt")"
    echo "qvl.exe in $lang at $dpi DPI: nothing cut off ($(head -1 "$work/layout-$lang-$dpi.txt"))"
  done
done
"$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null
about_title=$english_about

echo "wine e2e: passed"
