#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (QVL_FUZZ_SECONDS, default 60) on a copy of its seed corpus. Any crash,
# leak or sanitizer report fails the run; the reproducer is kept in
# build-fuzz/findings/.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build="$here/build-fuzz"
seconds=${QVL_FUZZ_SECONDS:-60}
"$here/tools/setup/install-packages.sh" "$here/tools/setup/packages-fuzz.txt"
if [ ! -f "$build/Makefile" ]; then
  CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQVL_BUILD_GUI=OFF -DQVL_BUILD_TESTS=OFF -DQVL_BUILD_BENCH=OFF -DQVL_BUILD_FUZZ=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
fi
cmake --build "$build" -j "$(nproc)" >/dev/null
mkdir -p "$build/findings"
status=0
for target in "$build"/tests/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target"); topic=${name#fuzz_}
  corpus="$build/corpus/$topic"
  mkdir -p "$corpus"
  cp -n "$here/tests/fuzz/corpus/$topic/"* "$corpus/" 2>/dev/null || true
  log="$build/findings/$name.log"
  if "$target" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$build/findings/$name-" -print_final_stats=1 >"$log" 2>&1; then
    runs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')
    echo "fuzz: $name: ${runs:-?} executions in ${seconds}s, no finding"
  else
    echo "fuzz: $name: FINDING (see $log)"; tail -40 "$log"; status=1
  fi
done
exit $status
