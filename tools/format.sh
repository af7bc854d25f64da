#!/usr/bin/env bash
# clang-format over every C and C++ source of the project (the generated
# icon data aside), with the style in .clang-format.
#   tools/format.sh          formats in place
#   tools/format.sh --check  changes nothing; lists the files that are not
#                            formatted and fails when there are any
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h' | grep -v '/generated/')
if [ "${1:-}" = "--check" ]; then
  bad=()
  for f in "${files[@]}"; do
    clang-format --style=file "$f" | cmp -s - "$f" || bad+=("$f")
  done
  if [ ${#bad[@]} -gt 0 ]; then
    printf 'not formatted (run tools/format.sh): %s\n' "${bad[@]}" >&2
    exit 1
  fi
  echo "format: ${#files[@]} files formatted"
else
  clang-format --style=file -i "${files[@]}"
fi
