#!/usr/bin/env bash
# Renders the qvl-setserial window on a virtual display with openbox and
# saves four screenshots for the user guide (needs a built tree: ./test
# first, and ImageMagick's `import`):
#   qvl-setserial.png        at its start size, a converter chosen
#   qvl-setserial-wide.png   enlarged
#   qvl-setserial-none.png   no converter plugged in
#   qvl-setserial-rule.png   with the rule view open
#   qvl-setserial-far.png    a rate more than 3 % off: Apply off, and why
# Usage: tools/screenshot/make-setserial-screenshots.sh [OUT_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$here/docs/guide}
demo=$here/build/tools/screenshot/qvl_setserial_demo_window
title='qvl setserial - custom divisor for 38400 bit/s'
. "$here/tools/lib/x_session.sh"
start_display 1280x1024x24
export GDK_BACKEND=x11 NO_AT_BRIDGE=1

# shot MODE FILE [WIDTH HEIGHT]: starts the demo, optionally resizes the
# window, saves the named window with its frame, ends the demo.
shot() {
  local mode=$1 file=$2 name=$title
  "$demo" $mode &
  local app=$!
  local id
  id=$(wait_window "$title" 15) || fail "no setserial window"
  if [ $# -ge 4 ]; then
    xdotool windowsize --sync "$id" "$3" "$4" || true
  fi
  sleep 1
  if [ "$mode" = "--rule" ]; then
    # The rule view over the window: the whole screen, its empty border cut.
    wait_window "udev rule" 15 >/dev/null || fail "no rule view"
    sleep 1
    import -window root -trim +repage "$out/$file"
  else
    import -window "$id" -frame "$out/$file"
  fi
  echo "saved $out/$file"
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
}

shot "" qvl-setserial.png
shot "" qvl-setserial-wide.png 820 760
shot --none qvl-setserial-none.png
shot --rule qvl-setserial-rule.png
shot --far qvl-setserial-far.png
