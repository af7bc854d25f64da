#!/usr/bin/env python3
"""Prints time, peak memory and bytes written of `qvlctl apply` at scale:
a .reg file and a SYSTEM hive with many converters ("*" and every converter
named), desired-state files of many entries (read and checked, then
refused for naming no converter here), and `query --json` of a hive.
Each run should grow in proportion to what it is given (one write of the
registry per run, whatever the number of converters).

Usage: tools/perf/apply-figures.py [path/to/qvlctl]   (default build/cli/qvlctl)
The hive rows need a build (build/libqvl_core.a) to make their hives.
"""
import json
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
QVLCTL = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "build", "cli", "qvlctl")
FACTORY = bytes.fromhex("11003f3f102700008813000 0c4090000e204000071020000384100009c8000004ec00000"
                        "340000001a0000000d000000064000000380000000000000d0800000".replace(" ", ""))
BASE = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\"


def serial(i):
    return "FTP%05d" % i


def reg_file(path, n):
    lines = ["Windows Registry Editor Version 5.00", ""]
    hexdata = ",".join("%02x" % b for b in FACTORY)
    for i in range(n):
        key = BASE + "VID_0403+PID_6001+" + serial(i) + "A\\0000"
        lines += ["[" + key + "]", '"Mfg"="FTDI"', "",
                  "[" + key + "\\Device Parameters]", '"PortName"="COM%d"' % (10 + i),
                  '"ConfigData"=hex:' + hexdata, ""]
    with open(path, "wb") as f:
        f.write(b"\xff\xfe" + "\r\n".join(lines + [""]).encode("utf-16-le"))


def hive_maker(work):
    """Builds hive_from_reg beside the build's core library; None without one."""
    build = os.path.join(HERE, "..", "..", "build")
    core = os.path.join(build, "libqvl_core.a")
    if not os.path.exists(core):
        return None
    root = os.path.join(HERE, "..", "..")
    out = os.path.join(work, "hive_from_reg")
    libs = subprocess.run(["pkg-config", "--libs", "hivex", "libregf", "libbfio"], capture_output=True,
                          text=True).stdout.split()
    made = subprocess.run(["g++", "-O2", "-std=c++17", "-I" + root, "-I" + os.path.join(build, "generated"),
                           os.path.join(HERE, "hive_from_reg.cpp"),
                           os.path.join(root, "tests", "support", "hive_builder.cpp"), core] + libs +
                          ["-lpthread", "-o", out], capture_output=True)
    return out if made.returncode == 0 else None


def real_hive(work):
    """An unpacked copy of the real SYSTEM hive beside the checkout; None without one."""
    source = os.environ.get("QVL_REAL_HIVE") or os.path.join(HERE, "..", "..", "..", "shared", "hives",
                                                             "SYSTEM.xz")
    if not os.path.exists(source):
        return None
    out = os.path.join(work, "real-SYSTEM")
    with open(out, "wb") as f:
        subprocess.run(["xz", "-dc", source] if source.endswith(".xz") else ["cat", source], stdout=f,
                       check=True)
    return out


def hive_file(maker, base, path, n):
    reg = path + ".reg"
    reg_file(reg, n)
    return maker is not None and subprocess.run([maker, reg, path] + ([base] if base else [])).returncode == 0


def run(args, env):
    """The run's result, wall seconds and peak resident memory in KiB."""
    start = time.monotonic()
    result = subprocess.run(["/usr/bin/time", "-f", "%M", QVLCTL] + args, env=env, capture_output=True)
    seconds = time.monotonic() - start
    lines = result.stderr.decode(errors="replace").strip().splitlines()
    peak = int(lines[-1]) if lines and lines[-1].isdigit() else 0
    result.stderr = "\n".join(lines[:-1]).encode()
    return result, seconds, peak


def desired(path, entries):
    with open(path, "w") as f:
        json.dump({"converters": entries}, f)


def main():
    work = tempfile.mkdtemp(prefix="qvl-apply-figures-")
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "xdg"))
    maker = hive_maker(work)
    base = real_hive(work)
    print("hives: " + ("a copy of the real SYSTEM hive with the converters added" if base
                       else "made from nothing (no real hive beside the checkout)"))
    print("%-44s %9s %9s %12s" % ("run", "seconds", "peak MB", "written MB"))
    for kind in ("reg", "hive"):
        for n in (250, 1000) if kind == "reg" else (50, 200):
            path = os.path.join(work, "registry-%s-%d" % (kind, n))
            if kind == "reg":
                reg_file(path, n)
            elif not hive_file(maker, base, path, n):
                print("%-44s %s" % ("hive, %d converters" % n, "skipped (build qvl first)"))
                continue
            env["QVL_REGISTRY"] = path
            size = os.path.getsize(path)
            for what, entries in (("\"*\"", [{"serial": "*", "aliases": {"9600": 31250}}]),
                                  ("each named", [{"serial": serial(i), "aliases": {"9600": 45000}}
                                                  for i in range(n)])):
                d = os.path.join(work, "desired.json")
                desired(d, entries)
                for check in (True, False):
                    args = ["apply", d] + (["--check"] if check else [])
                    result, seconds, peak = run(args, env)
                    label = "%s, %d converters, %s%s" % (kind, n, what, " --check" if check else "")
                    ok = result.returncode in ((0, 1) if check else (0,))
                    print("%-44s %9.2f %9.1f %12s%s" % (label, seconds, peak / 1024,
                                                         "-" if check else "%.1f" % (size / 1e6),
                                                         "" if ok else "  FAILED: " + result.stderr.decode()[:80]))
    # Desired-state files of many entries, each naming a converter this
    # registry lacks (reported absent): reading and matching alone.
    env["QVL_REGISTRY"] = os.path.join(work, "registry-reg-250")
    for n in (1000, 4000, 20000):
        d = os.path.join(work, "many.json")
        desired(d, [{"serial": "NONE%06d" % i, "factory": True} for i in range(n)])
        result, seconds, peak = run(["apply", "--check", d], env)
        print("%-44s %9.2f %9.1f %12s%s" % ("desired-state file of %d entries" % n, seconds, peak / 1024, "-",
                                          "" if result.returncode == 0 else "  (exit %d)" % result.returncode))
    hive = os.path.join(work, "registry-hive-200")
    if os.path.exists(hive):
        env["QVL_REGISTRY"] = hive
        for form in (["--json"], []):
            result, seconds, peak = run(["query"] + form + ["--recursive", "HKLM\\SYSTEM"], env)
            print("%-44s %9.2f %9.1f %12s" % ("query %s--recursive of the 200 hive" % (form[0] + " " if form else ""),
                                              seconds, peak / 1024, "%.1f out" % (len(result.stdout) / 1e6)))
    subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
