#!/usr/bin/env bash
# Builds qvl-<version>-x64.msi from the staged files: wixl from qvl.wxs and
# the guide's file list, then msibuild adds what wixl has no element for
# (the PATH entry, the feature's condition, the component's condition,
# the properties that may travel to the elevated part of the install).
# Usage: build-msi.sh STAGE ICON VERSION OUT.msi
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
stage=$1 icon=$2 version=$3 out=$4
# The ProductCode is made from the version under the UpgradeCode (a name-
# based UUID): one version built twice is one product, each new version a
# new one that replaces the old.
upgrade_code=$(sed -n 's/.*UpgradeCode="\([^"]*\)".*/\1/p' "$here/qvl.wxs")
product_code=$(python3 -c 'import sys, uuid; print("{%s}" % str(uuid.uuid5(uuid.UUID(sys.argv[1]), "qvl " + sys.argv[2])).upper())' "$upgrade_code" "$version")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The guide's files, each its own component with a GUID made from its path.
(cd "$stage" && find ./guide -type f | LC_ALL=C sort |
  wixl-heat -p ./ --component-group Guide --var var.StageDir --directory-ref INSTALLDIR --win64) \
  >"$tmp/guide.wxs"
# wixl finds sources only by relative names.
ln -s "$(cd "$stage" && pwd)" "$tmp/stage"
ln -s "$(cd "$(dirname "$icon")" && pwd)/$(basename "$icon")" "$tmp/qvl.ico"
(cd "$tmp" && wixl -a x64 -D Version="$version" -D ProductCode="$product_code" -D StageDir=stage \
  -D Icon=qvl.ico -D Win64=yes -o qvl.msi "$here/qvl.wxs" guide.wxs)

secure=$(msiinfo export "$tmp/qvl.msi" Property | awk -F'\t' '$1 == "SecureCustomProperties" { print $2 }')
q=(
  # qvlctl on the system PATH: the install folder appended, taken away again
  # on uninstall ("=-*": set on install, remove on uninstall, system-wide).
  "CREATE TABLE \`Environment\` (\`Environment\` CHAR(72) NOT NULL, \`Name\` CHAR(255) NOT NULL LOCALIZABLE, \`Value\` CHAR(255) LOCALIZABLE, \`Component_\` CHAR(72) NOT NULL PRIMARY KEY \`Environment\`)"
  "INSERT INTO \`Environment\` (\`Environment\`, \`Name\`, \`Value\`, \`Component_\`) VALUES ('Path', '=-*PATH', '[~];[INSTALLDIR]', 'OnPath')"
  "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)"
  "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)"
  # ADDTOPATH=0 leaves the PATH feature out.
  "CREATE TABLE \`Condition\` (\`Feature_\` CHAR(38) NOT NULL, \`Level\` SHORT NOT NULL, \`Condition\` CHAR(255) PRIMARY KEY \`Feature_\`, \`Level\`)"
  "INSERT INTO \`Condition\` (\`Feature_\`, \`Level\`, \`Condition\`) VALUES ('OnPath', 0, 'ADDTOPATH <> \"1\"')"
  # The task's reports (apply.log and apply.log.old) go on uninstall.
  "INSERT INTO \`RemoveFile\` (\`FileKey\`, \`Component_\`, \`FileName\`, \`DirProperty\`, \`InstallMode\`) VALUES ('ApplyLog', 'ApplyLog', 'apply.log', 'DATADIR', 2)"
  "INSERT INTO \`RemoveFile\` (\`FileKey\`, \`Component_\`, \`FileName\`, \`DirProperty\`, \`InstallMode\`) VALUES ('ApplyLogOld', 'ApplyLog', 'apply.log.old', 'DATADIR', 2)"
  # The declared state is remembered only when there is one.
  "UPDATE \`Component\` SET \`Condition\` = 'DESIREDSTATE' WHERE \`Component\` = 'DesiredState'"
  # The Start-menu entry starts the program itself (wixl would make it an
  # advertised one, which a per-machine install by SYSTEM need not have).
  "UPDATE \`Shortcut\` SET \`Target\` = '[#qvl.exe]' WHERE \`Shortcut\` = 'StartMenu'"
  # The programs cannot be left out (msidbFeatureAttributesUIDisallowAbsent).
  "UPDATE \`Feature\` SET \`Attributes\` = 16 WHERE \`Feature\` = 'Programs'"
  # Passed to the elevated part of a managed install (Group Policy, Intune).
  "UPDATE \`Property\` SET \`Value\` = 'ADDTOPATH;DESIREDSTATE;INSTALLDIR${secure:+;$secure}' WHERE \`Property\` = 'SecureCustomProperties'"
)
args=()
for query in "${q[@]}"; do args+=(-q "$query"); done
msibuild "$tmp/qvl.msi" "${args[@]}"
mv "$tmp/qvl.msi" "$out"
