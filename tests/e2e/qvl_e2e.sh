#!/usr/bin/env bash
# One end-to-end case against the real qvl binary:
#   qvl_e2e.sh help PATH_TO_QVL PATH_TO_QVL_SETSERIAL
#   qvl_e2e.sh device_not_found|startup|save_alias|keyboard_only|unreadable_table PATH_TO_QVL [PATH_TO_QVLCTL]
#   qvl_e2e.sh language PATH_TO_QVL PATH_TO_QVLCTL LANG
# Starts its own Xvfb and openbox, so cases may run side by side, and stops
# only the processes it started. Every wait has a hard limit.
set -uo pipefail
case_name=$1
qvl=$2
qvlctl=${3:-}
qvl_setserial=${3:-}
title="KORVANE Quenvil for FTDI Chips"
# Sanitizer builds start several times slower: QVL_E2E_TIME_SCALE
# stretches every limit.
. "$(dirname "$0")/../../tools/lib/x_session.sh"
# The language case lays the window out at twice the scale too.
if [ "$case_name" = language ]; then start_display 2400x2000x24; else start_display; fi

# A registry file of our own: a missing QVL_REGISTRY file is an error.
export QVL_REGISTRY="$work/registry.reg"
printf 'Windows Registry Editor Version 5.00\r\n\r\n' >"$QVL_REGISTRY"
export GDK_BACKEND=x11 NO_AT_BRIDGE=1
# The cases expect the English window whatever the machine's language (the
# language case chooses its own).
export QVL_LANGUAGE=en

# What qvlctl reads for a converter: its 64 bytes in decimal.
stored() { "$qvlctl" dump --json "$1" | python3 -c 'import json,sys; print(" ".join(map(str, json.load(sys.stdin)["bytes"])))'; }
# After 57600 was aliased to 45000 on COM5 and saved: slot 9 (bytes 36-39)
# holds 45000's divisor 0x14042; nothing else moved, COM7 untouched.
check_slot9_only() {
  python3 - "$com5_before" "$(stored FT5X2KQ9)" "$com7_before" "$(stored FTB3M8ZD)" <<'PY' || fail "stored bytes"
import sys
before, after, other_before, other_after = (list(map(int, a.split())) for a in sys.argv[1:5])
assert len(after) == 64, len(after)
assert after[36:40] == [0x42, 0x40, 0x01, 0x00], after[36:40]
assert [b for i, b in enumerate(before) if not 36 <= i < 40] == [b for i, b in enumerate(after) if not 36 <= i < 40], "other bytes changed"
assert other_before == other_after, "COM7's table changed"
print("slot 9:", " ".join("%02X" % b for b in after[36:40]))
PY
}
# Sleeps SECONDS, stretched like every limit.
pause() { sleep "$(awk -v s="$1" -v k="$scale" 'BEGIN { print s * k }')"; }
# QVL_E2E_SHOTS: a folder for screenshots of the display at named moments.
shot() { [ -z "${QVL_E2E_SHOTS:-}" ] || import -window root "$QVL_E2E_SHOTS/$1.png"; }
# Windows of qvl besides the main window (its pop-up menu).
menu_window() { xdotool search --onlyvisible --class "qvl" 2>/dev/null | grep -vx "$main" | head -n1; }
# Waits up to 5 s for the selector's pop-up menu; fails with WHY.
wait_menu() {
  local end=$(( $(now_ms) + 5000 * scale ))
  menu=""
  while [ -z "$menu" ] && [ "$(now_ms)" -lt "$end" ]; do
    sleep 0.1
    menu=$(menu_window)
  done
  [ -n "$menu" ] || fail "$1"
}
# Starts qvl with ARGS in the background; sets `pid`.
start_qvl() {
  "$qvl" "$@" >"$work/out" 2>"$work/err" &
  pid=$!
  pids+=($pid)
}
# Waits for the main window and the About box that follows it, and closes
# the box with Return; sets `main`.
close_about_box() {
  main=$(wait_window "$title" 20) || fail "no main window"
  about=$(wait_window "About Quenvil for FTDI Chips" 10) || fail "no About box"
  press_in "$about" Return
  sleep 0.5
}
# Clicks the selector (right of the Save tool) and, in its menu, the entry
# at height Y: the menu opens over the selector, one entry every 25 pixels,
# COM5 first at 56.
choose() {
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  sleep 0.3
  xdotool mousemove --window "$main" 200 55 click 1
  wait_menu "no pop-up menu after the click"
  xdotool mousemove --window "$main" 190 "$1" click 1
}
# Ctrl+Q in the main window must end qvl with status 0.
quit_qvl() {
  press_in "$main" ctrl+q
  wait_exit "$pid" 10 || fail "Ctrl+Q did not end qvl"
  [ "$status" -eq 0 ] || fail "exit status $status"
}
# Chooses COM5, types 45000 into the 57600 row's rate cell (F2 opens its
# editor, whose text is replaced) and presses Ctrl+S.
alias_57600_on_com5_and_save() {
  choose 56  # COM5
  sleep 1
  xdotool mousemove --window "$main" 128 404 click 1
  sleep 0.3
  xdotool key --clearmodifiers F2
  sleep 0.3
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 50 45000
  xdotool key --clearmodifiers Return
  sleep 0.5
  xdotool key --clearmodifiers ctrl+s
}
# Prints the text of the open box, read through the accessibility bus
# (which the case has started); fails after 10 s.
box_text() {
  local end=$(( $(now_ms) + 10000 * scale )) text
  until text=$(/usr/bin/python3 "$(dirname "$0")/dialog_texts.py" qvl 2>/dev/null); do
    [ "$(now_ms)" -lt "$end" ] || fail "the box's text could not be read"
    sleep 0.2
  done
  echo "$text"
}

case "$case_name" in
  help)
    # -h wins over everything else; the long name works as well.
    for args in "-h" "--help" "-s NOSUCH -h"; do
      # shellcheck disable=SC2086
      timeout $(( 20 * scale )) "$qvl" $args >"$work/out" 2>"$work/err" &
      pid=$!
      pids+=($pid)
      seen=0
      while kill -0 "$pid" 2>/dev/null; do
        [ "$(window_count "$title")" -eq 0 ] && [ "$(window_count "Device not found")" -eq 0 ] || seen=1
        sleep 0.02
      done
      wait "$pid"; status=$?
      [ "$status" -eq 0 ] || fail "qvl $args: exit status $status, expected 0 (help was given)"
      [ "$seen" -eq 0 ] || fail "qvl $args opened a window"
      grep -q "qvl \[options\]" "$work/err" "$work/out" || fail "no usage logo for $args: $(cat "$work/err")"
      grep -q -- "-s, --serno=<str>" "$work/err" "$work/out" || fail "no -s option in the usage"
      grep -q -- "-h, --help" "$work/err" "$work/out" || fail "no -h switch in the usage"
      echo "qvl $args: usage printed, no window, status $status"
    done
    # A command line that does not parse starts nothing: a misspelt
    # --registry must never start on the default registry.
    for args in "--bogus --registry $work/none.reg" "--registy $work/none.reg" "-s" "-s ''" \
                "-s A -s B"; do
      # shellcheck disable=SC2086
      eval "timeout $(( 20 * scale )) \"\$qvl\" $args" >"$work/out" 2>"$work/err" &
      pid=$!
      pids+=($pid)
      seen=0
      while kill -0 "$pid" 2>/dev/null; do
        [ "$(window_count "$title")" -eq 0 ] || seen=1
        sleep 0.02
      done
      wait "$pid"; status=$?
      [ "$status" -eq 2 ] || fail "qvl $args: exit status $status, expected 2"
      [ "$seen" -eq 0 ] || fail "qvl $args opened its window"
      grep -q "qvl \[options\]" "$work/err" "$work/out" || fail "no usage for $args: $(cat "$work/err")"
      echo "qvl $args: refused with the usage, status 2"
    done
    for args in "--bogus" "--help"; do
      # shellcheck disable=SC2086
      timeout $(( 20 * scale )) "$qvl_setserial" $args >"$work/out" 2>"$work/err"
      status=$?
      want=2
      [ "$args" = "--help" ] && want=0
      [ "$status" -eq "$want" ] || fail "qvl-setserial $args: status $status, expected $want"
      grep -q -i "usage" "$work/err" "$work/out" || fail "qvl-setserial $args: no usage"
      echo "qvl-setserial $args: usage, status $status"
    done
    ;;

  device_not_found)
    start_qvl -s NOSUCH
    box=$(wait_window "Device not found" 20) || fail "no 'Device not found' box"
    [ "$(window_count "$title")" -eq 0 ] || fail "the main window appeared"
    press_in "$box" Return
    wait_exit "$pid" 10 || fail "qvl did not end after Return"
    [ "$status" -eq 0 ] || fail "exit status $status, expected 0"
    [ "$(window_count "$title")" -eq 0 ] || fail "the main window appeared"
    echo "box shown, Return ended qvl with status 0"
    ;;

  startup)
    start=$(now_ms)
    start_qvl
    main=$(wait_window "$title" 20) || fail "no main window"
    mapped=$(now_ms)
    about=$(wait_window "About Quenvil for FTDI Chips" 10) || fail "no About box"
    shown=$(now_ms)
    delay=$(( shown - mapped ))
    echo "main window after $(( mapped - start )) ms, About box $delay ms later"
    # ~500 ms after the frame was built; the window is mapped a little later.
    [ "$delay" -le $(( 3000 * scale )) ] || fail "About box came $delay ms after the window"
    [ "$(window_count "About Quenvil for FTDI Chips")" -eq 1 ] || fail "more than one About box"
    press_in "$about" Return
    wait_gone "About Quenvil for FTDI Chips" 5 || fail "About box did not close"
    sleep 1.5
    [ "$(window_count "About Quenvil for FTDI Chips")" -eq 0 ] || fail "About box opened again"
    [ "$(window_count "$title")" -eq 1 ] || fail "main window gone"
    quit_qvl
    echo "About box once, Ctrl+Q ended qvl with status 0"
    ;;
  save_alias)
    # On a copy of the demo registry: choose COM5 in the selector, alias
    # 57600 to 45000, Ctrl+S, confirm, quit; only slot 9 of COM5 changes.
    unset QVL_REGISTRY
    export XDG_DATA_HOME="$work/data"
    # qvl's own registry, made from the demo: the title says so.
    title="$title — demo registry"
    start_qvl
    close_about_box
    export QVL_REGISTRY="$XDG_DATA_HOME/qvl/registry.reg"
    [ -f "$QVL_REGISTRY" ] || fail "no demo registry at $QVL_REGISTRY"
    com5_before=$(stored FT5X2KQ9) com7_before=$(stored FTB3M8ZD)
    cp "$QVL_REGISTRY" "$work/before.reg"

    xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
    sleep 0.3
    # Save and Undo are disabled before a converter is chosen: their keys
    # do nothing.
    xdotool key --clearmodifiers ctrl+s ctrl+z
    sleep 0.7
    [ "$(window_count "Baudrate alias saved")" -eq 0 ] || fail "Ctrl+S saved with Save disabled"
    [ "$(window_count "No device selected")" -eq 0 ] || fail "Ctrl+S ran with Save disabled"
    cmp -s "$QVL_REGISTRY" "$work/before.reg" || fail "the registry changed before a converter was chosen"

    alias_57600_on_com5_and_save
    box=$(wait_window "Baudrate alias saved" 10) || fail "no 'Baudrate alias saved' box"
    press_in "$box" Return
    sleep 0.5
    quit_qvl

    check_slot9_only
    echo "COM5 chosen, 57600 aliased to 45000 and saved; every other byte unchanged"
    ;;
  language)
    # LANG names German or French (argv[4]: de_DE.UTF-8, fr_FR.UTF-8): the
    # window speaks it (menus, the save box), and at 96, 144 and 192 DPI
    # nothing in it is cut off. The locale itself need not be installed.
    lang=$4
    case $lang in
      de*) demo="Demo-Registry" about="Über Quenvil for FTDI Chips" menus="Datei Bearbeiten Hilfe"
           saved="Baudraten-Alias gespeichert" says="Ihre Änderungen wurden erfolgreich übernommen!" ;;
      fr*) demo="registre de démonstration" about="À propos de Quenvil for FTDI Chips"
           menus="Fichier Édition Aide" saved="Alias de débit enregistré"
           says="Vos modifications ont été appliquées avec succès" ;;
      *) fail "no expectations for $lang" ;;
    esac
    # Only qvl gets the language: the tools that read the display keep ours.
    unset LC_ALL LC_MESSAGES LANGUAGE QVL_LANGUAGE QVL_REGISTRY
    export XDG_DATA_HOME="$work/data"
    title="$title — $demo"
    bus=$(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1) || fail "no D-Bus session"
    export DBUS_SESSION_BUS_ADDRESS=${bus%%$'\n'*}
    pids+=("${bus##*$'\n'}")
    unset NO_AT_BRIDGE
    LANG=$lang start_qvl
    main=$(wait_window "$title" 20) || fail "no main window titled '$title'"
    box=$(wait_window "$about" 10) || fail "no About box titled '$about'"
    press_in "$box" Return
    sleep 0.5
    end=$(( $(now_ms) + 10000 * scale ))
    until shown=$(/usr/bin/python3 "$(dirname "$0")/menu_texts.py" qvl 2>/dev/null); do
      [ "$(now_ms)" -lt "$end" ] || fail "the menu bar could not be read"
      sleep 0.2
    done
    [ "$(echo $shown)" = "$menus" ] || fail "menus: '$(echo $shown)', expected '$menus'"
    export QVL_REGISTRY="$XDG_DATA_HOME/qvl/registry.reg"
    alias_57600_on_com5_and_save
    box=$(wait_window "$saved" 10) || fail "no '$saved' box"
    text=$(box_text) || exit 1
    grep -qF "$says" <<<"$text" || fail "the save box says: $text"
    press_in "$box" Return
    sleep 0.5
    quit_qvl
    [ "$(stored FT5X2KQ9 | cut -d' ' -f37-40)" = "66 64 1 0" ] || fail "45000 was not stored"
    echo "$lang: title, About box, menus ($menus) and the save box ('$says') translated; 45000 stored"
    # The layout at 96, 144 (GTK's fonts at Xft.dpi 144) and 192 DPI
    # (GDK_SCALE=2, everything twice as large). The registry is named now,
    # so the title says no more.
    title=${title% — *}
    for dpi in 96 144 192; do
      rm -f "$work/layout.txt"
      echo "Xft.dpi: $(( dpi == 144 ? 144 : 96 ))" | xrdb -merge
      gdk_scale=$(( dpi == 192 ? 2 : 1 ))
      LANG=$lang GDK_SCALE=$gdk_scale start_qvl --layout-report "$work/layout.txt"
      main=$(wait_window "$title" 20) || fail "no main window at $dpi DPI"
      box=$(wait_window "$about" 10) || fail "no About box at $dpi DPI"
      press_in "$box" Return
      end=$(( $(now_ms) + 10000 * scale ))
      until [ -s "$work/layout.txt" ]; do
        [ "$(now_ms)" -lt "$end" ] || fail "no layout report at $dpi DPI"
        sleep 0.2
      done
      shot "$lang-$dpi"
      quit_qvl
      ! grep -q '^clipped' "$work/layout.txt" || fail "cut off at $dpi DPI: $(cat "$work/layout.txt")"
      echo "$lang at $dpi DPI: nothing cut off ($(head -1 "$work/layout.txt"))"
    done
    ;;
  unreadable_table)
    # Two converters: COM5 with a table, COM6 whose ConfigData holds 40
    # bytes. Choose COM5, then COM6: a box says which converter's table
    # could not be read and why, and Ctrl+S then writes nothing anywhere.
    table() {  # N bytes: the factory table, cut short when N < 64
      local factory=11,00,3f,3f,10,27,00,00,88,13,00,00,c4,09,00,00,e2,04,00,00,71,02,00,00,38,41,00,00,9c,80,00,00,4e,c0,00,00,34,00,00,00,1a,00,00,00,0d,00,00,00,06,40,00,00,03,80,00,00,00,00,00,00,d0,80,00,00
      echo "${factory:0:$(( $1 * 3 - 1 ))}"
    }
    {
      printf 'Windows Registry Editor Version 5.00\r\n\r\n'
      printf '[HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM]\r\n"\\\\Device\\\\VCP0"="COM5"\r\n"\\\\Device\\\\VCP1"="COM6"\r\n\r\n'
      for converter in "FT5X2KQ9 COM5 64" "FT6SHORT COM6 40"; do
        read -r serial port size <<<"$converter"
        key="HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6001+${serial}A\\0000"
        printf '[%s]\r\n"Mfg"="FTDI"\r\n\r\n' "$key"
        printf '[%s\\Device Parameters]\r\n"PortName"="%s"\r\n"ConfigData"=hex:%s\r\n\r\n' "$key" "$port" "$(table "$size")"
      done
    } >"$QVL_REGISTRY"
    export QVL_DEVICE_DIR="$work/dev"
    mkdir -p "$QVL_DEVICE_DIR" && : >"$QVL_DEVICE_DIR/COM5" && : >"$QVL_DEVICE_DIR/COM6"
    cp "$QVL_REGISTRY" "$work/before.reg"

    # A private session bus, so that the box's text can be read through
    # the accessibility bus.
    bus=$(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1) || fail "no D-Bus session"
    export DBUS_SESSION_BUS_ADDRESS=${bus%%$'\n'*}
    pids+=("${bus##*$'\n'}")
    unset NO_AT_BRIDGE

    start_qvl
    close_about_box

    choose 56  # COM5
    sleep 1
    [ "$(window_count "Alias table not readable")" -eq 0 ] || fail "COM5's table was not read"
    choose 81  # COM6
    box=$(wait_window "Alias table not readable" 10) || fail "no 'Alias table not readable' box"
    says=$(box_text) || exit 1
    echo "the box says: $says"
    grep -q "converter S/N FT6SHORT on COM6 could not be read" <<<"$says" || fail "the box does not name COM6's converter"
    grep -q "holds 40 bytes instead of 64" <<<"$says" || fail "the box does not say why"
    press_in "$box" Return
    sleep 0.5
    [ "$(window_count "Alias table not readable")" -eq 0 ] || fail "the box stayed"

    xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
    sleep 0.3
    xdotool key --clearmodifiers ctrl+s
    sleep 1
    for name in "Baudrate alias saved" "Access error" "No device selected"; do
      [ "$(window_count "$name")" -eq 0 ] || fail "Ctrl+S showed '$name'"
    done
    cmp -s "$QVL_REGISTRY" "$work/before.reg" || fail "Ctrl+S changed the registry file"
    xdotool key --clearmodifiers ctrl+q
    wait_exit "$pid" 10 || fail "Ctrl+Q did not end qvl"
    [ "$status" -eq 0 ] || fail "exit status $status"
    cmp -s "$QVL_REGISTRY" "$work/before.reg" || fail "the registry file changed"
    echo "COM5, then COM6 (40 bytes): the box said why, Ctrl+S wrote nothing"
    ;;
  keyboard_only)
    # The same save as save_alias without the mouse and without helping
    # the focus along: the About box closes with Return, the focus is then
    # on the selector, F4 opens its menu, Down and Return choose COM5, Tab
    # enters the grid at the 300 row, Down walks to 57600, typing replaces
    # the rate, Ctrl+S saves, Return closes the box. The keys queue up in
    # order; the waits are for windows to come and go.
    unset QVL_REGISTRY
    export XDG_DATA_HOME="$work/data"
    # qvl's own registry, made from the demo: the title says so.
    title="$title — demo registry"
    start_qvl
    main=$(wait_window "$title" 20) || fail "no main window"
    about=$(wait_window "About Quenvil for FTDI Chips" 10) || fail "no About box"
    pause 0.5
    xdotool key --clearmodifiers Return
    wait_gone "About Quenvil for FTDI Chips" 5 || fail "Return did not close the About box"
    pause 0.5
    export QVL_REGISTRY="$XDG_DATA_HOME/qvl/registry.reg"
    [ -f "$QVL_REGISTRY" ] || fail "no demo registry at $QVL_REGISTRY"
    com5_before=$(stored FT5X2KQ9) com7_before=$(stored FTB3M8ZD)

    shot gtk-selector-focused
    xdotool key --clearmodifiers F4
    wait_menu "F4 opened no menu"
    pause 0.3
    xdotool key --clearmodifiers Down
    shot gtk-menu-by-keyboard
    xdotool key --clearmodifiers Return
    end=$(( $(now_ms) + 5000 * scale ))
    while [ -n "$(menu_window)" ]; do
      [ "$(now_ms)" -lt "$end" ] || fail "the menu stayed open after Return"
      sleep 0.1
    done
    xdotool key --clearmodifiers Tab
    for _ in 1 2 3 4 5 6 7 8; do xdotool key --clearmodifiers Down; done
    xdotool type --delay 50 45000
    xdotool key --clearmodifiers Return ctrl+s
    box=$(wait_window "Baudrate alias saved" 10) || fail "no 'Baudrate alias saved' box"
    pause 0.3
    xdotool key --clearmodifiers Return
    wait_gone "Baudrate alias saved" 5 || fail "Return did not close the box"
    pause 0.3
    xdotool key --clearmodifiers ctrl+q
    wait_exit "$pid" 10 || fail "Ctrl+Q did not end qvl"
    [ "$status" -eq 0 ] || fail "exit status $status"
    check_slot9_only
    echo "keyboard only: COM5 chosen with F4, Down, Return; 57600 aliased to 45000 and saved"
    ;;
  *) fail "unknown case $case_name" ;;
esac
