#!/usr/bin/env bash
# The main window and the setserial window in German and French, for the
# user guide: docs/guide/<window>-<language>.png (needs a built tree).
# Usage: tools/screenshot/make-language-screenshots.sh [OUT_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$here/docs/guide}
. "$here/tools/lib/x_session.sh"
start_display 1280x1024x24
export GDK_BACKEND=x11 NO_AT_BRIDGE=1
xsetroot -solid '#e8ebef' 2>/dev/null || true

# shot LANGUAGE PROGRAM FILE [ARGS...]: the program's first visible window.
shot() {
  local language=$1 program=$2 file=$3 id=""
  shift 3
  QVL_LANGUAGE=$language "$program" "$@" &
  local app=$!
  for _ in $(seq 1 $((150 * scale))); do
    id=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | head -1) && [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || fail "no window of $program in $language"
  sleep 1.5
  import -window "$id" -frame "$out/$file"
  echo "saved $out/$file"
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
}

for language in de fr; do
  shot "$language" "$here/build/tools/screenshot/qvl_demo_window" "main-window-$language.png"
  shot "$language" "$here/build/tools/screenshot/qvl_setserial_demo_window" \
    "qvl-setserial-$language.png" --far
done
