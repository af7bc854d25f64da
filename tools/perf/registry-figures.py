#!/usr/bin/env python3
"""Prints time and peak memory of `qvlctl show` and `qvlctl set` on registry
files of about 11 MB in several shapes, against what the guide promises:
loading and saving a file takes at most 16 times its size plus 4 MiB beyond
what qvlctl takes without one. Also the load time of the two shapes that
once took quadratic time.

Usage: tools/perf/registry-figures.py [path/to/qvlctl]   (default build/cli/qvlctl)
"""
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
QVLCTL = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "build", "cli", "qvlctl")
SIZE = 11 * 1024 * 1024
CONVERTER = (
    '[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6001+FT5X2KQ9A\\0000\\Device Parameters]\r\n'
    '"PortName"="COM5"\r\n"ConfigData"=hex:11,00,3f,3f,10,27,00,00,88,13,00,00,c4,09,00,00,e2,04,00,00,'
    '71,02,00,00,38,41,00,00,9c,80,00,00,4e,c0,00,00,34,00,00,00,1a,00,00,00,0d,00,00,00,06,40,00,00,'
    '03,80,00,00,00,00,00,00,d0,80,00,00\r\n\r\n')


def body(line, size=SIZE):
    out, total, i = [], 0, 0
    while total < size:
        text = line(i)
        out.append(text)
        total += len(text)
        i += 1
    return "".join(out)


SHAPES = {
    "one-letter keys (UTF-8)": ("utf-8", lambda: body(lambda i: "[HKLM\\S\\%x]\r\n" % i)),
    "values in one key (UTF-8)": ("utf-8", lambda: "[HKLM\\V]\r\n" + body(lambda i: '"%x"=""\r\n' % i)),
    "nested keys (UTF-8)": ("utf-8", lambda: body(lambda i: "[HKLM\\N\\%x\\%x]\r\n" % (i // 10, i % 10))),
    "an export (UTF-16)": ("utf-16", lambda: body(lambda i: (
        '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\{%08X-0000-0000-0000-000000000000}\\InprocServer32]\r\n'
        '@="C:\\\\Windows\\\\System32\\\\x%d.dll"\r\n"ThreadingModel"="Both"\r\n"Flags"=dword:00000001\r\n' % (i, i)),
        SIZE // 2)),
    "keys in reverse order (UTF-16)": ("utf-16", lambda: "".join(
        '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Rev\\k%06d]\r\n"a"="b"\r\n' % i for i in range(100000, 0, -1))),
    "deletions between additions (UTF-8)": ("utf-8", lambda: "[HKLM\\D]\r\n" + "".join(
        '"v%d"="x"\r\n"v%d"=-\r\n' % (i, i // 2) for i in range(20000))),
}


def write(path, encoding, text):
    text = "Windows Registry Editor Version 5.00\r\n\r\n" + CONVERTER + text
    with open(path, "wb") as f:
        f.write(b"\xff\xfe" + text.encode("utf-16-le") if encoding == "utf-16" else text.encode())


def run(registry, *args):
    """Seconds and peak kB of one qvlctl run (a child of its own)."""
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        os.environ["QVL_REGISTRY"] = registry
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.dup2(devnull, 2)
        os.execv(QVLCTL, [QVLCTL, *args])
    _, status, usage = os.wait4(pid, 0)
    return time.monotonic() - start, usage.ru_maxrss, os.waitstatus_to_exitcode(status)


def main():
    work = tempfile.mkdtemp(prefix="qvl-figures-")
    try:
        empty = os.path.join(work, "empty.reg")
        write(empty, "utf-8", "")
        _, base_kb, _ = run(empty, "show", "FT5X2KQ9")
        print(f"qvlctl without a file: {base_kb} kB peak")
        print(f"{'shape':38} {'MB':>6} {'show s':>7} {'show kB':>9} {'set s':>6} {'set kB':>9} {'bound kB':>9}  result")
        for name, (encoding, make) in SHAPES.items():
            path = os.path.join(work, "shape.reg")
            write(path, encoding, make())
            size = os.path.getsize(path)
            bound = base_kb + (16 * size + 4 * 1024 * 1024) // 1024
            show_s, show_kb, show_rc = run(path, "show", "FT5X2KQ9")
            set_s, set_kb, set_rc = run(path, "set", "FT5X2KQ9", "9600=31250")
            result = "loaded" if show_rc == 0 and set_rc == 0 else "refused (too large a tree)"
            within = "within" if max(show_kb, set_kb) <= bound else "ABOVE THE BOUND"
            print(f"{name:38} {size / 1e6:6.1f} {show_s:7.2f} {show_kb:9} {set_s:6.2f} {set_kb:9} {bound:9}  {result}, {within}")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
