#!/usr/bin/env bash
# Renders the main window with the demo converter chosen on a virtual
# display and saves it as docs/guide/main-window.png (needs a built tree:
# ./test or ./run first). Usage: tools/screenshot/make-screenshot.sh [OUT.png]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$here/docs/guide/main-window.png}
demo=$here/build/tools/screenshot/qvl_demo_window
. "$here/tools/lib/x_session.sh"
start_display 1024x900x24
export GDK_BACKEND=x11 NO_AT_BRIDGE=1
# A light desktop behind the window instead of Xvfb's pattern.
xsetroot -solid '#e8ebef' 2>/dev/null || true
"$demo" &
pids+=($!)
id=$(wait_window "KORVANE Quenvil for FTDI Chips" 15) || fail "no main window"
sleep 1
import -window "$id" -frame "$out"
echo "saved $out"
