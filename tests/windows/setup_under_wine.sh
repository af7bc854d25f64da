#!/usr/bin/env bash
# The setup program under Wine, in a fresh prefix: a silent install (/S)
# puts qvl.exe, qvlctl.exe and the guide under Program Files with a
# Start-menu entry and an Add/Remove Programs entry; the installed
# qvlctl.exe --version prints the version; a silent uninstall takes all of
# it away again.
# Usage: setup_under_wine.sh SETUP.exe VERSION
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
setup=$1 version=$2
. "$here/tools/lib/wine-prefix.sh"
tmp=$(mktemp -d)
trap 'wine_prefix_stop; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
wine_prefix_init "$tmp/prefix"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\qvl'
dir="$WINEPREFIX/drive_c/Program Files/qvl"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Quenvil for FTDI Chips.lnk"
files=(qvl.exe qvlctl.exe guide/index.html uninstall.exe)

# Both run in processes of their own (the uninstaller copies itself away
# first): wait for the whole prefix to be idle.
"$wine" "$setup" /S || fail "the setup failed"
"$wineserver" -w
for f in "${files[@]}"; do [ -f "$dir/$f" ] || fail "not installed: $f"; done
[ -f "$shortcut" ] || fail "no Start-menu entry"
"$wine" reg query "$key" /v DisplayVersion | grep -q "$version" || fail "no Add/Remove Programs entry"
entry=$("$wine" reg query "$key" | tr -d '\r')
for name in Publisher DisplayIcon HelpLink EstimatedSize; do
  grep -q "^ *$name " <<<"$entry" || fail "the Add/Remove Programs entry has no $name: $entry"
done
kb=$(sed -n 's/^ *EstimatedSize *REG_DWORD *0x\([0-9a-f]*\).*/\1/p' <<<"$entry")
[ $(( 16#${kb:-0} )) -gt 1000 ] || fail "EstimatedSize $kb KB is not the installed size"
grep -q 'HelpLink.*guide\\index.html' <<<"$entry" || fail "HelpLink does not lead to the guide"
# Wine's menu builder is off: nothing lands in the home folder's menus.
if ls "$HOME/.local/share/applications/wine/Programs/" 2>/dev/null | grep -qi quenvil; then
  fail "a Quenvil menu entry was made in $HOME/.local/share/applications"
fi
installed=$("$wine" "C:\\Program Files\\qvl\\qvlctl.exe" --version | tr -d '\r')
[ "$installed" = "$version" ] || fail "installed qvlctl.exe --version printed '$installed'"
echo "setup /S: installed in Program Files, Start menu, Add/Remove Programs ($(( 16#$kb )) KB, guide linked); qvlctl.exe --version: $installed"

"$wine" "C:\\Program Files\\qvl\\uninstall.exe" /S || fail "the uninstaller failed"
"$wineserver" -w
[ ! -e "$dir" ] || fail "left behind: $(cd "$dir" && find . -type f | tr '\n' ' ')"
[ ! -e "$shortcut" ] || fail "the Start-menu entry is still there"
if "$wine" reg query "$key" >/dev/null 2>&1; then fail "the Add/Remove Programs entry is still there"; fi
echo "uninstall /S: files, Start-menu entry and Add/Remove Programs entry gone"
