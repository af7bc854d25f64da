#!/usr/bin/env bash
# Prints start-up figures of qvl against the toolkit's floor (a minimal wx
# program with one frame and one grid): milliseconds from process start to
# the main window being mapped, and peak resident memory over the first
# RUN_MS milliseconds (qvl's About box included), and the CPU time of that
# run. Medians of RUNS runs, the two programs taking turns so that a busy
# machine weighs on both alike, on a private Xvfb without a window manager.
# Needs a built tree (./test or ./run).
#   tools/perf/startup-figures.sh [RUNS] [RUN_MS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
runs=${1:-11}
run_ms=${2:-1500}
out=$root/build/perf
mkdir -p "$out"
qvl=$root/build/app/qvl
[ -x "$qvl" ] || { echo "build qvl first (./run or ./test)" >&2; exit 1; }

cc -O2 -o "$out/map_timer" "$here/map_timer.c" -lX11
# Same optimisation as the project's default build type.
g++ -O2 -std=c++17 -o "$out/floor" "$here/floor.cpp" $(wx-config --cxxflags --libs core,base)

. "$root/tools/lib/x_session.sh"
start_display 1280x1024x24 --no-wm
export GDK_BACKEND=x11 NO_AT_BRIDGE=1
export QVL_REGISTRY=$work/registry.reg
printf 'Windows Registry Editor Version 5.00\r\n\r\n' >"$QVL_REGISTRY"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
floor_title="wx floor"
qvl_title="KORVANE Quenvil for FTDI Chips"
"$out/map_timer" "$floor_title" "$run_ms" "$out/floor" >/dev/null 2>&1 || true  # warm the caches
"$out/map_timer" "$qvl_title" "$run_ms" "$qvl" >/dev/null 2>&1 || true
for _ in $(seq "$runs"); do
  "$out/map_timer" "$floor_title" "$run_ms" "$out/floor" >>"$work/floor" 2>/dev/null
  "$out/map_timer" "$qvl_title" "$run_ms" "$qvl" >>"$work/qvl" 2>/dev/null
done
col() { cut -d' ' -f"$2" "$work/$1" | median; }
floor_ms=$(col floor 1); floor_kb=$(col floor 2); floor_cpu=$(col floor 3)
qvl_ms=$(col qvl 1); qvl_kb=$(col qvl 2); qvl_cpu=$(col qvl 3)
printf '%-26s %10s %12s %8s\n' "median of $runs runs" "mapped ms" "peak RSS kB" "CPU ms"
printf '%-26s %10s %12s %8s\n' "wx floor (frame + grid)" "$floor_ms" "$floor_kb" "$floor_cpu"
printf '%-26s %10s %12s %8s\n' "qvl" "$qvl_ms" "$qvl_kb" "$qvl_cpu"
awk -v a="$qvl_ms" -v b="$floor_ms" -v c="$qvl_kb" -v d="$floor_kb" -v e="$qvl_cpu" -v f="$floor_cpu" \
  'BEGIN { printf "ratio qvl/floor: time to map %.2f, peak memory %.2f, CPU %.2f (target <= 1.10)\n", a/b, c/d, e/f }'
