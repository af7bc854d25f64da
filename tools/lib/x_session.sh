# A private X display with a window manager, and waits with hard limits, for
# the scripts that drive a real program with xdotool (end-to-end tests,
# screenshots, start-up figures). Source it;
# it sets up `work` (a temporary folder) and a trap that stops only the
# processes recorded in `pids` and removes `work`.
#   start_display [WxHxD [--no-wm]]
#                            Xvfb (1024x768x24 unless given) and openbox
#                            (none with --no-wm); exports DISPLAY
#   wait_window NAME SECS    prints the id of a visible window named NAME
#   window_count NAME        how many visible windows are named NAME
#   wait_exit PID SECS       sets `status` to the exit status of PID
#   press_in WINDOW KEYS...  activates WINDOW, then presses KEYS
# QVL_E2E_TIME_SCALE stretches every limit (slow builds, Wine).
scale=${QVL_E2E_TIME_SCALE:-1}
work=$(mktemp -d)
pids=()

cleanup() {
  local pid
  # `|| true`: a script that sourced this may run under `set -e`.
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  sleep 0.2
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
now_ms() { date +%s%3N; }

# The ids of the visible windows named NAME, one a line. xdotool reads the
# old WM_NAME, which GTK sets as compound text for a title that is not
# plain ASCII ("... — demo registry"), and finds no such window: those
# are found through xwininfo, which reads the UTF-8 name.
windows_named() {
  local name=$1 id
  if LC_ALL=C grep -q '[^ -~]' <<<"$name"; then
    xwininfo -root -tree 2>/dev/null | grep -F -- "\"$name\": (" | awk '{ print $1 }' |
      while read -r id; do
        xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && printf '%d\n' "$id"
      done
  else
    xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null
  fi
}
wait_window() {
  local name=$1 limit=$2 end id
  end=$(( $(now_ms) + limit * 1000 * scale ))
  while [ "$(now_ms)" -lt "$end" ]; do
    id=$(windows_named "$name" | head -n1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}
window_count() { windows_named "$1" | wc -l; }
# Waits up to SECS until no visible window is named NAME.
wait_gone() {
  local end=$(( $(now_ms) + $2 * 1000 * scale ))
  while [ "$(window_count "$1")" -ne 0 ]; do
    [ "$(now_ms)" -lt "$end" ] || return 1
    sleep 0.05
  done
}

# Runs in the caller's shell: only the parent can collect the status.
wait_exit() {
  local pid=$1 limit=$2 end
  end=$(( $(now_ms) + limit * 1000 * scale ))
  while kill -0 "$pid" 2>/dev/null; do
    [ "$(now_ms)" -lt "$end" ] || return 1
    sleep 0.05
  done
  wait "$pid"
  status=$?
}

press_in() {
  local window=$1
  shift
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  sleep 0.2
  xdotool key --clearmodifiers "$@"
}

start_display() {
  local fd display
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 "${1:-1024x768x24}" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  read -r -t 10 -u "$fd" display || fail "Xvfb did not start"
  export DISPLAY=":$display"
  [ "${2:-}" != --no-wm ] || return 0
  openbox >"$work/openbox.log" 2>&1 &
  pids+=($!)
  sleep 0.5
}
