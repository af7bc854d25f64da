#!/usr/bin/env bash
# Shared set-up of ./run and ./test: installs the missing Debian packages
# (as root directly, otherwise through sudo) and builds incrementally.
# Usage: tools/setup/setup.sh BUILD_DIR PACKAGE_LIST... [-- CMAKE_ARGS...]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$1; shift
lists=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do lists+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift

"$here/tools/setup/install-packages.sh" "${lists[@]}"
. "$here/tools/lib/packages.sh"
wanted=$(package_names "${lists[@]}")

# Tests change the process locale to prove the texts do not follow it, and
# run the windows in German and French (qvl.exe under Wine takes its
# language from the locale).
if printf '%s\n' $wanted | grep -qx locales &&
  ! { locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' && locale -a 2>/dev/null | grep -qi '^fr_FR\.utf-\?8$'; }; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  if [ -f /etc/locale.gen ]; then
    $sudo sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/; s/^# *\(fr_FR.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    $sudo locale-gen >/dev/null 2>&1 || echo "qvl: could not generate de_DE.UTF-8 and fr_FR.UTF-8; tests that need them are skipped" >&2
  fi
fi

jobs=$(nproc 2>/dev/null || echo 2)
if [ ! -f "$build/Makefile" ] || [ $# -gt 0 ]; then
  cmake -S "$here" -B "$build" "$@" >/dev/null
fi
log="$build/build.log"
if ! cmake --build "$build" -j "$jobs" >"$log" 2>&1; then
  grep -v -E '^\[ *[0-9]+%\]' "$log" >&2
  echo "qvl: build failed (full log: $log)" >&2
  exit 1
fi
