#!/usr/bin/env bash
# Installs the Debian packages named in the given lists that are missing,
# as root directly, otherwise through sudo. Quiet when nothing is missing.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../lib/packages.sh"
wanted=$(package_names "$@")
missing=()
for pkg in $wanted; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "qvl: installing ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq </dev/null
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null >/dev/null
