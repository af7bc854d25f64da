#!/usr/bin/env bash
# The MSI checked as a package (msiinfo: tables, properties, summary) and
# run under Wine in a fresh prefix, as administrators run it:
#   msiexec /i /qn                    files, Start menu, Add/Remove Programs,
#                                     qvlctl on the PATH, no task
#   a newer MSI with DESIREDSTATE     replaces it in place (one entry) and
#                                     registers the apply task
#   the older MSI again               refused (1603), the newer one stays
#   a newer MSI without DESIREDSTATE  keeps the task (the state is remembered)
#   msiexec /x /qn                    everything gone, the task too
#   ADDTOPATH=0                       the PATH left alone
# The newer builds are the same files under higher versions.
# Usage: msi_under_wine.sh BUILD VERSION
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$1 version=$2
msi=$build/qvl-$version-x64.msi
stage=$build/windows/stage/qvl-$version
. "$here/tools/lib/wine-prefix.sh"
tmp=$(mktemp -d)
trap 'wine_prefix_stop; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# --- the package itself ---
tables=$(msiinfo tables "$msi")
for t in Component Feature File Directory Shortcut Registry Environment Condition Upgrade \
  LaunchCondition CustomAction InstallExecuteSequence AppSearch RegLocator RemoveFile Icon; do
  grep -qx "$t" <<<"$tables" || fail "the MSI has no $t table"
done
property() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v p="$2" '$1 == p { print $2 }'; }
[ "$(property "$msi" UpgradeCode)" = "{6955a48d-bcb2-4c17-b493-b97bec99a077}" ] || fail "UpgradeCode changed"
[ "$(property "$msi" ProductVersion)" = "$version" ] || fail "ProductVersion is not $version"
[ "$(property "$msi" Manufacturer)" = "KORVANE" ] || fail "Manufacturer"
[ "$(property "$msi" ALLUSERS)" = "1" ] || fail "not a per-machine package"
grep -q "DESIREDSTATE" <<<"$(property "$msi" SecureCustomProperties)" || fail "DESIREDSTATE is not secure"
summary=$(msiinfo suminfo "$msi")
grep -q "^Template: x64;1033" <<<"$summary" || fail "summary template: $summary"
grep -q "^Author: KORVANE" <<<"$summary" || fail "summary author: $summary"
grep -q "^Subject: Quenvil for FTDI Chips $version" <<<"$summary" || fail "summary subject: $summary"
files=$(msiinfo export "$msi" File | tr -d '\r' | awk -F'\t' 'NR > 3 { print $3 }' | sort)
shipped=$(cd "$stage" && find . -type f -printf '%f\n' | sort)
[ "$files" = "$shipped" ] || fail "the MSI's files differ from the setup's: $(diff <(echo "$files") <(echo "$shipped") | tr '\n' ' ')"
echo "msi: $(basename "$msi") $(stat -c %s "$msi") bytes; tables $(tr '\n' ' ' <<<"$tables")"
echo "msi: ProductCode $(property "$msi" ProductCode), UpgradeCode $(property "$msi" UpgradeCode)," \
  "$(wc -l <<<"$files") files as the setup ships them"

# Newer builds of the same files.
newer() {
  local v=$1
  bash "$here/windows/build-msi.sh" "$stage" "$build/windows/qvl.ico" "$v" "$tmp/qvl-$v-x64.msi" 2>/dev/null
  echo "$tmp/qvl-$v-x64.msi"
}
IFS=. read -r major minor patch <<<"$version"
v2=$major.$minor.$((patch + 1)) v3=$major.$minor.$((patch + 2))
msi2=$(newer "$v2") msi3=$(newer "$v3")

# --- under Wine ---
wine_prefix_init "$tmp/prefix"
win() { echo "Z:${1//\//\\}"; }
msiexec() { "$wine" msiexec "$@" </dev/null; local s=$?; "$wineserver" -w; return $s; }
dir="$WINEPREFIX/drive_c/Program Files/qvl"
task="$WINEPREFIX/drive_c/windows/system32/tasks/qvl apply alias tables"
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
entries() { "$wine" reg query "$uninstall" | tr -d '\r' | grep -c '\\{' || true; }
entry() { "$wine" reg query "$uninstall\\$(property "$1" ProductCode)" 2>/dev/null | tr -d '\r'; }
path_value() { "$wine" reg query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v PATH | tr -d '\r'; }
shortcut() { find "$WINEPREFIX/drive_c" -name 'Quenvil for FTDI Chips.lnk' | head -1; }

msiexec /i "$(win "$msi")" /qn || fail "msiexec /i failed"
for f in qvl.exe qvlctl.exe guide/index.html; do [ -f "$dir/$f" ] || fail "not installed: $f"; done
e=$(entry "$msi")
for v in "DisplayName    REG_SZ    Quenvil for FTDI Chips" "DisplayVersion    REG_SZ    $version" \
  "Publisher    REG_SZ    KORVANE" 'HelpLink    REG_SZ    C:\Program Files\qvl\guide\index.html'; do
  grep -qF "$v" <<<"$e" || fail "Add/Remove Programs lacks '$v': $e"
done
[ "$(entries)" = 1 ] || fail "$(entries) Add/Remove Programs entries"
grep -qF 'C:\Program Files\qvl\' <<<"$(path_value)" || fail "qvlctl is not on the PATH: $(path_value)"
# Wine files a per-machine Start-menu entry under the installing user.
[ -n "$(shortcut)" ] || fail "no Start-menu entry"
[ ! -e "$task" ] || fail "a task was registered without DESIREDSTATE"
installed=$("$wine" "C:\\Program Files\\qvl\\qvlctl.exe" --version | tr -d '\r')
[ "$installed" = "$version" ] || fail "installed qvlctl.exe --version printed '$installed'"
echo "msiexec /i /qn: Program Files\\qvl, Start menu, Add/Remove Programs (publisher, version, help link), PATH; qvlctl.exe --version: $installed; no task"

share='\\server\qvl$\qvl-tables.json'
msiexec /i "$(win "$msi2")" /qn "DESIREDSTATE=$share" || fail "the upgrade failed"
[ "$(entries)" = 1 ] || fail "after the upgrade: $(entries) Add/Remove Programs entries"
grep -qF "DisplayVersion    REG_SZ    $v2" <<<"$(entry "$msi2")" || fail "the upgrade is not listed"
[ -f "$dir/qvlctl.exe" ] || fail "the upgrade left no qvlctl.exe"
[ -f "$task" ] || fail "DESIREDSTATE registered no task"
grep -qF "the state $share declares" "$task" || fail "the task does not name $share: $(cat "$task")"
echo "upgrade $version -> $v2 with DESIREDSTATE: one Add/Remove Programs entry ($v2); task registered for $share"

if msiexec /i "$(win "$msi")" /qn; then fail "the older MSI installed over the newer one"; else status=$?; fi
grep -qF "DisplayVersion    REG_SZ    $v2" <<<"$(entry "$msi2")" || fail "the downgrade attempt removed $v2"
echo "downgrade to $version refused (exit $status, 1603 as Wine's 8-bit status), $v2 stays"

msiexec /i "$(win "$msi3")" /qn || fail "the second upgrade failed"
grep -qF "the state $share declares" "$task" 2>/dev/null || fail "an upgrade without DESIREDSTATE dropped the task"
echo "upgrade $v2 -> $v3 without DESIREDSTATE: the task kept for $share"

mkdir -p "$WINEPREFIX/drive_c/ProgramData/qvl"
echo "=== a run" >"$WINEPREFIX/drive_c/ProgramData/qvl/apply.log"
msiexec /x "$(win "$msi3")" /qn || fail "msiexec /x failed"
[ ! -e "$dir" ] || fail "left behind: $(cd "$dir" && find . -type f | tr '\n' ' ')"
[ ! -e "$task" ] || fail "the task is still registered"
[ -z "$(shortcut)" ] || fail "the Start-menu entry is still there"
[ "$(entries)" = 0 ] || fail "an Add/Remove Programs entry is still there"
! grep -qF 'Program Files\qvl' <<<"$(path_value)" || fail "the PATH still holds qvl: $(path_value)"
[ ! -e "$WINEPREFIX/drive_c/ProgramData/qvl" ] || fail "left in ProgramData\\qvl: $(ls -A "$WINEPREFIX/drive_c/ProgramData/qvl")"
if "$wine" reg query 'HKLM\Software\KORVANE\qvl' >/dev/null 2>&1; then fail "HKLM\\Software\\KORVANE\\qvl is still there"; fi
echo "msiexec /x /qn: files, task, log, Start menu, Add/Remove Programs entry, PATH entry gone"

msiexec /i "$(win "$msi")" /qn ADDTOPATH=0 || fail "msiexec /i ADDTOPATH=0 failed"
! grep -qF 'Program Files\qvl' <<<"$(path_value)" || fail "ADDTOPATH=0 put qvl on the PATH"
[ -f "$dir/qvlctl.exe" ] || fail "ADDTOPATH=0 installed no qvlctl.exe"
msiexec /x "$(win "$msi")" /qn || fail "msiexec /x failed"
echo "ADDTOPATH=0: installed, the PATH left alone"
