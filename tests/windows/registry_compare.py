#!/usr/bin/env python3
"""Reads Wine's own registry tools' output for the end-to-end run.

  registry_compare.py same BEFORE AFTER
      the two exports hold the same keys and values, byte for byte
  registry_compare.py one-slot BEFORE AFTER SERIAL[:CHANNEL] SLOT HEX
      only the ConfigData of converter SERIAL (channel A unless named) differs, and in it only the
      four bytes of SLOT, which now hold HEX ("60 00 00 00")
  registry_compare.py query-bytes < "reg query KEY /v NAME" output
      the REG_BINARY value's bytes as "11 00 3F ..."

BEFORE and AFTER name exports: every file BEFORE.*.reg together.
"""
import glob
import re
import sys


def read_export(path):
    """{key: {value name: value text}} of a "reg export" file."""
    raw = open(path, "rb").read()
    text = raw.decode("utf-16") if raw[:2] in (b"\xff\xfe", b"\xfe\xff") else raw.decode("utf-8")
    lines = text.replace("\r\n", "\n").split("\n")
    tree, key, pending = {}, None, ""
    for line in lines:
        line = pending + line.strip() if pending else line.rstrip()
        if line.endswith("\\") and key is not None and not line.startswith("["):
            pending = line[:-1]
            continue
        pending = ""
        if line.startswith("[") and line.endswith("]"):
            key = line[1:-1]
            tree.setdefault(key, {})
        elif key is not None and "=" in line:
            match = re.match(r'^(@|"(?:[^"\\]|\\.)*")=(.*)$', line)
            if not match:
                raise SystemExit("%s: cannot read %r" % (path, line))
            tree[key][match.group(1)] = match.group(2)
    return tree


def read_exports(prefix):
    paths = sorted(glob.glob(prefix + ".*.reg"))
    if not paths:
        raise SystemExit("no exports %s.*.reg" % prefix)
    tree = {}
    for path in paths:
        tree.update(read_export(path))
    return tree


def value_bytes(text):
    data = text.split(":", 1)[1]
    return [int(b, 16) for b in data.split(",") if b.strip()]


def differences(before, after):
    out = []
    for key in sorted(set(before) | set(after)):
        if key not in before or key not in after:
            out.append((key, None, "key added" if key in after else "key removed"))
            continue
        for name in sorted(set(before[key]) | set(after[key])):
            if before[key].get(name) != after[key].get(name):
                out.append((key, name, (before[key].get(name), after[key].get(name))))
    return out


def main(argv):
    command = argv[1]
    if command == "query-bytes":
        for line in sys.stdin.read().splitlines():
            match = re.search(r"REG_BINARY\s+([0-9A-Fa-f]*)\s*$", line)
            if match:
                data = match.group(1)
                print(" ".join(data[i:i + 2].upper() for i in range(0, len(data), 2)))
                return 0
        raise SystemExit("no REG_BINARY value in the reg query output")
    before, after = read_exports(argv[2]), read_exports(argv[3])
    if len(before) < 5:
        raise SystemExit("%s holds %d keys: not the device tree" % (argv[2], len(before)))
    diff = differences(before, after)
    if command == "same":
        if diff:
            raise SystemExit("registry changed: %r" % diff[:5])
        print("registry unchanged: %d keys" % len(before))
        return 0
    if command == "one-slot":
        serial, slot, expected = argv[4], int(argv[5]), [int(b, 16) for b in argv[6].split()]
        # SERIAL or SERIAL:CHANNEL, as qvlctl names a converter
        serial, _, channel = serial.partition(":")
        if len(diff) != 1:
            raise SystemExit("expected one changed value, found %d: %r" % (len(diff), diff[:5]))
        key, name, (old, new) = diff[0]
        if "+" + serial + (channel or "A") + "\\0000\\Device Parameters" not in key or name != '"ConfigData"':
            raise SystemExit("the wrong value changed: %s %s" % (key, name))
        old_bytes, new_bytes = value_bytes(old), value_bytes(new)
        if len(old_bytes) != 64 or len(new_bytes) != 64:
            raise SystemExit("ConfigData is not 64 bytes: %d -> %d" % (len(old_bytes), len(new_bytes)))
        changed = [i for i in range(64) if old_bytes[i] != new_bytes[i]]
        span = range(slot * 4, slot * 4 + 4)
        if any(i not in span for i in changed) or new_bytes[slot * 4:slot * 4 + 4] != expected:
            raise SystemExit("bytes changed at %r, slot %d now %r" % (changed, slot, new_bytes[slot * 4:slot * 4 + 4]))
        print("only %s's ConfigData changed, only slot %d: %s; %d keys otherwise byte for byte as before"
              % (serial, slot, " ".join("%02X" % b for b in expected), len(before)))
        return 0
    raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
