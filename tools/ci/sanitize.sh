#!/usr/bin/env bash
# Builds the whole project a second time with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test against it, the GUI tests
# on a virtual display. Leaks inside the toolkit's libraries are suppressed
# by tools/ci/lsan-toolkit.supp; everything else fails the run.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build="$here/build-asan"
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
"$here/tools/setup/setup.sh" "$build" "$here/tools/setup/packages-run.txt" "$here/tools/setup/packages-test.txt" -- \
  -DCMAKE_BUILD_TYPE=Debug -DQVL_BUILD_BENCH=OFF -DQVL_WINE_STAGE=OFF \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1
export LSAN_OPTIONS=suppressions=$here/tools/ci/lsan-toolkit.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QVL_E2E_TIME_SCALE=4
. "$here/tools/lib/virtual_display.sh"
cd "$build"
on_virtual_display ctest --output-on-failure --timeout 600 -j "$(nproc)" "$@"
