#!/usr/bin/env bash
# qvlctl apply under a real configuration engine: Ansible (ansible-core,
# local connection) runs the guide's playbook docs/recipes/apply-alias-tables.yml
# against a registry file:
#  1. the first run reports changed, and the file then holds exactly the
#     declared tables (checked byte for byte against tables built here);
#  2. the second run reports ok, and the file's bytes and time are as before;
#  3. after an outside "qvlctl set", a check-mode run reports the drift as
#     changed and writes nothing.
# Usage: ansible_apply.sh QVLCTL
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
qvlctl=$(realpath "$1")
command -v ansible-playbook >/dev/null || { echo "FAIL: ansible-playbook is missing (ansible-core)"; exit 1; }
work=$(mktemp -d /tmp/qvl-ansible-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

export XDG_DATA_HOME=$work/xdg ANSIBLE_LOCAL_TEMP=$work/ansible-tmp ANSIBLE_HOME=$work/ansible \
  ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_STDOUT_CALLBACK=default \
  ANSIBLE_PYTHON_INTERPRETER=/usr/bin/python3
# The demo registry, made by qvlctl's first start: COM5 FT5X2KQ9 (factory
# table) and COM7 FTB3M8ZD (57600 aliased to 45000).
"$qvlctl" show FT5X2KQ9 >/dev/null || fail "qvlctl show"
registry=$XDG_DATA_HOME/qvl/registry.reg
[ -f "$registry" ] || fail "no demo registry at $registry"
cat >"$work/alias-tables.json" <<'JSON'
{"converters": [
  {"serial": "FT5X2KQ9", "aliases": {"9600": 31250, "19200": 250000}},
  {"serial": "*", "aliases": {"115200": 100000}}
]}
JSON

play() {  # [--check]: runs the playbook, prints its output, keeps it in $work/play.out
  ansible-playbook -i localhost, -c local "$@" \
    -e "qvlctl=$qvlctl" -e "registry=$registry" -e "desired_state=$work/alias-tables.json" \
    "$here/docs/recipes/apply-alias-tables.yml" >"$work/play.out" 2>&1
  local rc=$?
  sed 's/^/    /' "$work/play.out"
  return $rc
}
recap() { grep -E '^localhost +:' "$work/play.out" | tr -s ' '; }
stamp() { stat -c '%Y.%y' "$registry"; sha256sum <"$registry"; }

echo "first run:"
play || fail "the first run failed"
recap | grep -q 'changed=1 .*failed=0' || fail "the first run did not report changed: $(recap)"
# Exactly the declared tables: the factory table with the listed rates as
# the chip's arithmetic stores them (31250: 96; 250000: 12; 100000: 30).
# The entry naming FT5X2KQ9 wins over "*": 115200 stays factory there.
python3 - "$qvlctl" <<'PY' || fail "the registry does not hold the declared tables"
import json, subprocess, sys
factory = bytes.fromhex("11003f3f10270000881300 00c4090000e204000071020000384100009c8000004ec00000"
                        "340000001a0000000d00000006400000038000000000 0000d0800000".replace(" ", ""))
def table(slots):
    t = bytearray(factory)
    for slot, value in slots.items():
        t[slot * 4:slot * 4 + 4] = value.to_bytes(4, "little")
    return list(t)
want = {"FT5X2KQ9": table({6: 0x60, 7: 0xC}),
        "FTB3M8ZD": table({10: 0x1E})}  # its 57600 alias was not declared: factory again
for serial, expected in want.items():
    got = json.loads(subprocess.run([sys.argv[1], "dump", "--json", serial], check=True,
                                    capture_output=True, text=True).stdout)["bytes"]
    assert got == expected, (serial, got, expected)
print("    the registry holds exactly the declared tables")
PY
before=$(stamp)

echo "second run:"
play || fail "the second run failed"
recap | grep -q 'changed=0 .*failed=0' || fail "the second run reported a change: $(recap)"
[ "$(stamp)" = "$before" ] || fail "the second run wrote the registry file"
echo "    the registry file's bytes and time are as before"

"$qvlctl" --registry "$registry" set FTB3M8ZD 300=600 >/dev/null || fail "qvlctl set"
drifted=$(stamp)
echo "check-mode run after an outside change:"
play --check || fail "the check-mode run failed"
recap | grep -q 'changed=1 .*failed=0' || fail "check mode did not report the drift: $(recap)"
[ "$(stamp)" = "$drifted" ] || fail "check mode wrote the registry file"
echo "    drift reported, nothing written"
echo "ansible: passed"
