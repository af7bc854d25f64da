#!/usr/bin/env python3
"""The .reg reader against Windows' own import, as Wine's reg.exe does it.

Each case is a small .reg file. qvl reads it on Linux (qvlctl query --json);
Wine imports it with "reg import" and Windows' registry, read back by
qvlctl.exe query --json under Wine, says what Windows holds. For every file
qvl reads, both trees must be the same, key by key and byte by byte. A file
qvl refuses must be one where Windows skips or drops something: each such
case names what Windows must not have imported.

Then some files are saved by qvl (qvlctl set on a converter) and imported
again: Windows must read the saved file to the tree qvl reads.

Usage: reg_import_diff.py LINUX_QVLCTL WINDOWS_QVLCTL_EXE WORK_DIR
(WINEPREFIX set up and its server kept running by the caller; the wine
binary is $WINE, default /usr/lib/wine/wine64.)
"""
import json
import os
import subprocess
import sys

WINE = os.environ.get("WINE", "/usr/lib/wine/wine64")
ROOT = "HKEY_LOCAL_MACHINE\\SOFTWARE\\QvlDiff"
H5 = "Windows Registry Editor Version 5.00"
WRAPPED = ("\"ConfigData\"=hex:11,00,3f,3f,10,27,00,00,88,13,00,00,c4,09,00,00,e2,04,00,00,71,\\\n"
           "  02,00,00,38,41,00,00,9c,80,00,00,4e,c0,00,00,34,00,00,00,1a,00,00,00,0d,00,\\\n"
           "  00,00,06,40,00,00,03,80,00,00,00,00,00,00,d0,80,00,00\n")


def regedit_hex(name, type_, data):
    """A value as regedit writes it: lines up to 80 columns, ",\\" and two blanks."""
    head = f'"{name}"=' + ("hex:" if type_ == 3 else f"hex({type_:x}):")
    out, line = [], head
    for i, b in enumerate(data):
        line += f"{b:02x}"
        if i + 1 < len(data):
            line += ","
            if len(line) >= 76:
                out.append(line + "\\")
                line = "  "
    out.append(line)
    return "\n".join(out) + "\n"


def utf16(text):
    return list(text.encode("utf-16-le"))


# (name, body, drops): body follows the case's key line; "{K}" is the case's
# key path. drops: None when qvl reads the file, else what Windows must not
# hold (a value name, or "*" for the whole case key).
CASES = [
    ("regedit wrapping", WRAPPED, None),
    ("regedit wrapping, many lengths", "".join(regedit_hex(f"b{n}", 3, list(range(n % 256)) * 1) for n in (0, 1, 24, 25, 26, 27, 51, 100)), None),
    ("regedit wrapping of strings", regedit_hex("e", 2, utf16("%SystemRoot%\\system32\\drivers\\ftser2k.sys\0"))
     + regedit_hex("m", 7, utf16("FTDIBUS\\COMPORT&VID_0403&PID_6001\0FTDIBUS\\COMPORT\0\0")), None),
    ("every type", '@="default"\n"s"="text"\n"d"=dword:0000001f\n"b"=hex:01,ab\n"q"=hex(b):01,00,00,00,00,00,00,80\n'
     '"n"=hex(0):01\n"x"=hex(100):02\n"h4"=hex(4):01,02,03,04\n', None),
    ("subkeys, deletions", '"a"="x"\n[{K}\\Sub]\n"v"="1"\n[{K}\\Gone]\n"g"="x"\n[-{K}\\Gone]\n[{K}\\Sub\\Deep]\n', None),
    ("comments after data", '"a"=dword:00000001 ;c\n"b"="x";c\n"c"=hex:01,02;c\n"d"=hex:03 ; c\n', None),
    ("comment after the backslash", '"a"=hex:01,02,\\ ;c\n  03,\\;c\n  04\n', None),
    ("comment lines in a continuation", '"a"=hex:01,02,\\\n; c\n   ; indented\n  03,04\n', None),
    ("continuation on the last line", '"a"=hex:01,02,\\\n', None),
    ("continuation, blank lines, end", '"a"=hex:01,02,\\\n\n  \n', None),
    ("blanks around dword digits", '"a"=dword: 00000001\n"b"=dword:\t2\n"c"=dword:3 \n"d"=dword:abcd\n"e"=dword:FFFFFFFF\n', None),
    ("blanks in hex lists", '"a"=hex: 01, 02\n"b"=hex:01,\t02 \n"c"=hex:01,02,\n"d"=hex:\n"e"=hex:AB,cD\n', None),
    ("string data without its NUL",
     '"a"=hex(1):41,00,42,00\n"b"=hex(2):41,00\n"c"=hex(7):41,00,00,00\n"d"=hex(2):\n"e"=hex(1):41,00,00,00\n"f"=hex(7):\n', None),
    ("unknown escapes", '"Config\\Data"="C:\\temp\\q"\n"n"="a\\nb\\rc\\\\d\\"e"\n"t\\tab"="x\\\\"\n', None),
    ("blanks around =", '"a" = "x"\n"b"\t=\t"y"\n  "c"="w"\n@ = "e"\n""="empty name"\n', None),
    ("deletions", '"a"="x"\n"b"="y"\n"c"="z"\n"a"=-;c\n"b" = -\n"c"=- \n"z"="end"\n', None),
    ("after the key line's ']'", '"a"="x"\n[{K}\\S] ;c\n"b"="y"\n[{K}\\T]"c"="d"\n"e"="f"\n[{K}\\a]b]\n"g"="h"\n', None),
    ("root spellings", '[HKLM\\SOFTWARE\\QvlDiff\\CROOT\\A]\n"a"="1"\n[hkey_local_machine\\SOFTWARE\\QvlDiff\\CROOT\\B]\n"b"="2"\n', None),
    ("key path with odd separators", '[{K}\\\\Double]\n"a"="1"\n[{K}\\Trail\\]\n"b"="2"\n', None),
    ("names and data with quotes and semicolons", '"a;b"="c;d"\n"q\\"uote"="v\\"al"\n"@"="at"\n"a]"="bracket"\n', None),
    ("value set twice, case of names", '"Name"="1"\n"NAME"="2"\n[{K}\\Sub]\n[{K}\\SUB]\n"x"="y"\n', None),
    ("empty values", '"s"=""\n"b"=hex:\n"e"=hex(2):\n', None),
    ("long value", regedit_hex("long", 3, list(range(256)) * 8), None),
    ("LF line ends", None, None),  # filled in below
    ("a byte split across the continuation", '"a"=hex:01,0\\\n  2,03\n"z"="end"\n', "a"),
    ("ConfigData split across the continuation",
     '"ConfigData"=hex:11,00,3f,3f,10,27,00,00,88,13,00,00,c4,09,00,00,e2,04,00,00,7\\\n  1,02\n"z"="end"\n', "ConfigData"),
    ("no comma before the backslash", '"a"=hex:01,02\\\n  03,04\n"z"="end"\n', "a"),
    ("a line of only a backslash", '"a"=hex:01,02,\\\n\\\n  03,04\n"z"="end"\n', "a"),
    ("a blank line, then a value", '"a"=hex:01,02,\\\n\n"b"="next"\n"z"="end"\n', "b"),
    ("a key line in a continuation", '"a"=hex:01,\\\n[{K}\\K]\n"b"="x"\n', "a"),
    ("a comma opening the continuation", '"a"=hex:01,02,\\\n  ,03\n"z"="end"\n', "a"),
    ("text after the backslash", '"a"=hex:01,\\ junk\n  02\n"z"="end"\n', "a"),
    ("a blank before a comma", '"a"=hex:01 ,02\n"z"="end"\n', "a"),
    ("a '#' line in a continuation", '"a"=hex:01,\\\n# no\n  02\n"z"="end"\n', "a"),
    ("\\0 in data", '"a"="x\\0y"\n"z"="end"\n', "a"),
    ("\\0 in a name", '"a\\0b"="x"\n"z"="end"\n', "a"),
    ("text after the closing quote", '"a"="x" junk\n"z"="end"\n', "a"),
    ("text after a deletion", '"a"="x"\n"a"=-junk\n"z"="end"\n', None),  # a stays: checked below
    ("DWORD in capitals", '"a"=DWORD:00000001\n"z"="end"\n', "a"),
    ("HEX in capitals", '"a"=HEX:01\n"b"=Hex:01\n"c"=HEX(2):41,00\n"z"="end"\n', "a"),
    ("a blank inside dword digits", '"a"=dword:0000 0001\n"z"="end"\n', "a"),
    ("nine dword digits", '"a"=dword:123456789\n"z"="end"\n', "a"),
    ("dword with 0x", '"a"=dword:0x10\n"z"="end"\n', "a"),
    ("a string continued", '"a"="abc\\\ndef"\n"z"="end"\n', "a"),
    ("a dword continued", '"a"=dword:0000\\\n0001\n"z"="end"\n', "a"),
    ("an unknown type", '"a"=float:1.5\n"z"="end"\n', "a"),
    ("a value line without =", '"a" "x"\n"z"="end"\n', "a"),
    ("a key line without ]", '[{K}\\Open\n"a"="x"\n"z"="end"\n', "*Open"),
    ("an unknown root", '[HKEY_NOWHERE\\x]\n"a"="x"\n', None),
    ("stray text", 'nonsense\n"z"="end"\n', None),
    ("a '#' line", '# hash\n"z"="end"\n', None),
]


def case_files():
    """(index, name, bytes, drops, kind) for every case, in its encodings."""
    out = []
    n = 0
    for name, body, drops in CASES:
        if body is None:
            continue
        for enc in ("utf16", "ansi5", "regedit4"):
            if enc != "utf16" and any(f"hex({t})" in body.lower() for t in (1, 2, 7)):
                # REGEDIT4 string data is ANSI: the UTF-16 bytes above would
                # differ. And a 5.00 file saved as 8-bit text keeps the
                # UTF-16 strings "reg export" wrote; qvl reads them as that
                # text on purpose, where Windows' import takes their bytes
                # for ANSI characters (tests/cli/reg_export_test.cpp).
                continue
            key = f"{ROOT}\\C{n}"
            text = (H5 if enc != "regedit4" else "REGEDIT4") + "\n\n[" + key + "]\n" + body.replace("{K}", key)
            text = text.replace("[HKLM\\SOFTWARE\\QvlDiff\\CROOT", f"[HKLM\\SOFTWARE\\QvlDiff\\C{n}\\ROOT")
            text = text.replace("[hkey_local_machine\\SOFTWARE\\QvlDiff\\CROOT", f"[hkey_local_machine\\SOFTWARE\\QvlDiff\\C{n}\\ROOT")
            text = text.replace("\n", "\r\n")
            data = b"\xff\xfe" + text.encode("utf-16-le") if enc == "utf16" else text.encode("cp1252", "replace")
            out.append((n, f"{name} [{enc}]", data, drops))
            n += 1
    # LF line ends, an ANSI character, and a file without a byte-order mark
    # that holds UTF-8 (Windows reads ANSI).
    # Forms hand-written and pasted files have: blanks before the header,
    # CR alone as line end, mixed line ends, no line end after the last
    # line. And last lines cut short inside a hex list, which Windows reads
    # as a shorter value and qvl refuses on purpose ("!cut").
    for extra, text, drops in [
        ("LF line ends", H5 + "\n\n[{K}]\n\"a\"=hex:01,\\\n  02\n\"b\"=\"x\"\n", None),
        ("UTF-8 text without a mark is ANSI", H5 + "\r\n\r\n[{K}]\r\n\"a\"=\"\u00e9\"\r\n", None),
        ("ANSI e-acute", H5 + "\r\n\r\n[{K}]\r\n\"a\"=\"\xe9\"\r\n", None),
        ("blanks before the header", "  \t" + H5 + "\r\n\r\n[{K}]\r\n\"a\"=dword:1\r\n", None),
        ("CR alone ends lines", H5 + "\r\r[{K}]\r\"a\"=hex:01,\\\r  02\r\"b\"=\"x\"\r", None),
        ("mixed line ends", H5 + "\r\n\r[{K}]\n\"a\"=dword:1\r\"b\"=\"x\"\r\n\"c\"=hex:03\r\r\n", None),
        ("no line end after a string", H5 + "\r\n\r\n[{K}]\r\n\"a\"=\"xy\"", None),
        ("no line end after a dword", H5 + "\r\n\r\n[{K}]\r\n\"a\"=dword:00000005", None),
        ("no line end after hex", H5 + "\r\n\r\n[{K}]\r\n\"a\"=hex:01,\\\r\n  02,03", None),
        ("no line end after a key line", H5 + "\r\n\r\n[{K}]\r\n\"a\"=\"x\"\r\n[{K}\\Sub]", None),
        ("cut after a comma", H5 + "\r\n\r\n[{K}]\r\n\"a\"=hex:01,02,", "!cut"),
        ("cut in a byte", H5 + "\r\n\r\n[{K}]\r\n\"a\"=hex:01,\\\r\n  02,0", "!cut"),
        ("cut after a backslash", H5 + "\r\n\r\n[{K}]\r\n\"a\"=hex:01,02,\\", "!cut"),
    ]:
        key = f"{ROOT}\\C{n}"
        body = text.replace("{K}", key)
        data = body.encode("utf-8") if "UTF-8" in extra else body.encode("latin-1")
        out.append((n, extra, data, drops))
        n += 1
    return out


def run(args, env=None):
    return subprocess.run(args, capture_output=True, env=env)


def linux_read(qvlctl, path, key):
    env = dict(os.environ, QVL_REGISTRY=path)
    r = run([qvlctl, "query", "--json", "--recursive", key], env)
    if r.returncode == 0:
        return json.loads(r.stdout)["keys"], None
    return None, r.stderr.decode("utf-8", "replace").strip()


def outcome(result):
    """An import's exit code and what it said, for the retried list."""
    said = (result.stdout + result.stderr).decode("utf-8", "replace").strip()
    return f"exit {result.returncode}" + (f", {said}" if said else "")


def wine_path(path):
    return "Z:" + path.replace("/", "\\")


def normalized(keys):
    """Keys by path (letter case aside), values by name: Wine lists values
    sorted by name, Windows and qvl in creation order."""
    return sorted((k["path"].lower(), sorted((v["name"].lower(), v["type"], v["data"]) for v in k["values"])) for k in keys)


def main():
    qvlctl, qvlctl_exe, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    cases = case_files()
    linux, imported = {}, {}
    for n, name, data, drops in cases:
        path = os.path.join(work, f"c{n}.reg")
        with open(path, "wb") as f:
            f.write(data)
        linux[n] = linux_read(qvlctl, path, f"HKLM\\SOFTWARE\\QvlDiff\\C{n}")
        imported[n] = run([WINE, "reg", "import", wine_path(path)])
    r = run([WINE, qvlctl_exe, "query", "--json", "--recursive", "HKLM\\SOFTWARE\\QvlDiff"])
    if r.returncode != 0:
        print("qvlctl.exe query failed:", r.stderr.decode("utf-8", "replace"))
        return 1
    windows_keys = json.loads(r.stdout)["keys"]

    def case_keys(keys, n):
        prefix = f"hklm\\software\\qvldiff\\c{n}"
        return [k for k in keys if k["path"].lower() == prefix or k["path"].lower().startswith(prefix + "\\")]

    def judge(n, name, drops, theirs):
        """What is wrong with case n, or None."""
        mine, error = linux[n]
        if mine is not None:
            if drops == "!cut":
                return f"C{n} {name}: qvl reads a value cut short"
            if drops is not None:
                return f"C{n} {name}: qvl reads a file where Windows drops {drops}"
            if normalized(mine) != normalized(theirs):
                return f"C{n} {name}: trees differ\n  qvl:     {normalized(mine)}\n  Windows: {normalized(theirs)}"
            return None
        if drops == "!cut":
            if "ends in the middle of a value" not in error:
                return f"C{n} {name}: refused for another reason: {error}"
            return None
        if drops is None:
            # Refused, but Windows must then have skipped a line of it; a
            # case without a named drop is one whose skipped line leaves no
            # value behind ("nonsense", a '#' line, an unknown root): fine,
            # as long as qvl names the line.
            if ":" not in error:
                return f"C{n} {name}: refused without naming a line: {error}"
            return None
        top = [k for k in theirs if k["path"].lower() == f"hklm\\software\\qvldiff\\c{n}"]
        if drops.startswith("*"):
            sub = drops[1:].lower()
            if any(k["path"].lower().endswith("\\" + sub) for k in theirs):
                return f"C{n} {name}: Windows has the key {sub} qvl refused"
        elif any(v["name"].lower() == drops.lower() for k in top for v in k["values"]):
            return f"C{n} {name}: Windows holds {drops}, which qvl refuses as dropped"
        return None

    failures, retried, read, refused = [], [], 0, 0
    for n, name, data, drops in cases:
        if linux[n][0] is not None:
            read += 1
        else:
            refused += 1
        failure = judge(n, name, drops, case_keys(windows_keys, n))
        if failure is None:
            continue
        # On a loaded machine a Wine start-up now and then fails and imports
        # nothing. Windows' reading of a file does not change from one import
        # to the next, so a real difference survives a second import; a
        # transient one does not (and is listed, with the first import's
        # outcome, so it can be looked at).
        path = os.path.join(work, f"c{n}.reg")
        again = run([WINE, "reg", "import", wine_path(path)])
        q = run([WINE, qvlctl_exe, "query", "--json", "--recursive", f"HKLM\\SOFTWARE\\QvlDiff\\C{n}"])
        theirs = case_keys(json.loads(q.stdout)["keys"], n) if q.returncode == 0 else []
        if judge(n, name, drops, theirs) is None:
            retried.append(f"C{n} {name}: the first import ({outcome(imported[n])}) "
                           f"left a difference the second (exit {again.returncode}) did not")
        else:
            failures.append(failure)

    # Saved by qvl, read by Windows.
    saved_cases = 0
    saved = [(WRAPPED, "\r\n", True), (WRAPPED.replace("71,\\\n", "71,\\ ;c\n; between\n"), "\r\n", True),
             (WRAPPED.replace("\"ConfigData\"", "\"configdata\" "), "\r\n", True), ("\"PortName\"=\"COM5\"\n", "\r\n", True),
             (WRAPPED, "\r", True), ("\"PortName\"=\"COM5\"\n", "\r", False), (WRAPPED, "\r\n", False)]
    # Files with control sets (ControlSet001 besides or instead of
    # CurrentControlSet) are not among them: Wine keeps CurrentControlSet as
    # a key of its own, not Windows' link to the current control set, so it
    # cannot say how Windows imports them (the unit tests do).
    for i, (body, eol, final_eol) in enumerate(saved):
        serial = f"QDIFF{i}"
        key = f"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6001+{serial}A\\0000\\Device Parameters"
        text = (f"{H5}\n\n; kept\n[{key}]\n" + body + "\"After\"=dword:00000001 ; also kept\n").replace("\n", eol)
        if not final_eol:
            text = text[: -len(eol)]
        path = os.path.join(work, f"saved{i}.reg")
        with open(path, "wb") as f:
            f.write(b"\xff\xfe" + text.encode("utf-16-le"))
        env = dict(os.environ, QVL_REGISTRY=path)
        command = ["set", serial, "9600=31250"] if "ConfigData" in body or "configdata" in body else ["restore", serial]
        s = run([qvlctl, *command], env)
        if s.returncode != 0:
            failures.append(f"saved{i}: qvlctl {' '.join(command)} failed: {s.stderr.decode('utf-8', 'replace')}")
            continue
        mine, error = linux_read(qvlctl, path, "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6001+" + serial + "A")
        saved_cases += 1
        for attempt in (1, 2):  # a second import only after a difference, as above
            imp = run([WINE, "reg", "import", wine_path(path)])
            r = run([WINE, qvlctl_exe, "query", "--json", "--recursive",
                     "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6001+" + serial + "A"])
            theirs = json.loads(r.stdout)["keys"] if r.returncode == 0 else []
            if mine is None or normalized(mine) == normalized(theirs):
                break
            if attempt == 1:
                first = imp
        if attempt == 2 and mine is not None and normalized(mine) == normalized(theirs):
            retried.append(f"saved{i}: the first import ({outcome(first)}) left a difference the second did not")
        if mine is None or normalized(mine) != normalized(theirs):
            failures.append(f"saved{i}: Windows reads the saved file differently\n  qvl:     {mine or error}\n  Windows: {theirs}")

    print(f"reg import differential: {len(cases)} files ({read} read by both alike, {refused} refused by qvl "
          f"where Windows skips), {saved_cases} files saved by qvl and imported; {len(failures)} differences")
    for f in failures:
        print("  " + f)
    for f in retried:
        print("  retried: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
