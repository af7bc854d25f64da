#!/usr/bin/env bash
# The setserial route and qvlctl's listing on the kernel's own FTDI driver:
# Debian 12's kernel, booted in QEMU (TCG) with a busybox initramfs that
# holds qvlctl, setserial and udev, and two of QEMU's emulated FTDI
# converters (usb-serial: 0403:6001, an FT232BM) on an xHCI controller.
# QEMU traces what the driver asks of each emulated chip; the checks read
# the rates it was told and the modem-control requests (DTR, RTS).
#
#   kernel.sh [QVLCTL]   (default: build/cli/qvlctl)
#
# The kernel package is downloaded once (apt-get download) and unpacked
# with dpkg -x into the cache, never installed. Without QEMU (or without a
# way to fetch the kernel) the stage says what it skipped and passes.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
qvlctl=$(readlink -f "${1:-$here/build/cli/qvlctl}")
start=$(date +%s)
say() { echo "kernel: [$(( $(date +%s) - start ))s] $*"; }

"$here/tools/setup/install-packages.sh" "$here/tools/setup/packages-kernel.txt" </dev/null || true
for tool in qemu-system-x86_64 busybox setserial udevadm socat cpio; do
  if ! command -v "$tool" >/dev/null; then
    say "skipped: $tool is missing (tools/setup/packages-kernel.txt)"
    exit 0
  fi
done
[ -x "$qvlctl" ] || { echo "kernel: no qvlctl at $qvlctl" >&2; exit 1; }

# --- the kernel: the one Debian's linux-image-amd64 names today ---
cache="${XDG_CACHE_HOME:-$HOME/.cache}/qvl/kernel"
mkdir -p "$cache"
kernel_root=$(ls -d "$cache"/root-* 2>/dev/null | tail -n 1 || true)
if [ -z "$kernel_root" ]; then
  say "fetching Debian's kernel package"
  (
    cd "$cache"
    apt-get download linux-image-amd64 >/dev/null 2>&1
    meta=$(ls linux-image-amd64_*.deb | head -n 1)
    image=$(dpkg-deb -f "$meta" Depends | tr ',' '\n' | sed -n 's/^ *\(linux-image-[0-9][^ ]*\).*/\1/p' | head -n 1)
    apt-get download "$image" >/dev/null 2>&1
    deb=$(ls "$image"_*.deb | head -n 1)
    dpkg -x "$deb" "root-$image"
    rm -f ./*.deb
  ) || true
  kernel_root=$(ls -d "$cache"/root-* 2>/dev/null | tail -n 1 || true)
  if [ -z "$kernel_root" ]; then
    say "skipped: Debian's kernel package could not be fetched (apt-get download linux-image-amd64)"
    exit 0
  fi
fi
vmlinuz=$(ls "$kernel_root"/boot/vmlinuz-* | head -n 1)
release=${vmlinuz##*/vmlinuz-}
say "kernel $release"

work=$(mktemp -d)
qemu_pid=""
cleanup() {
  [ -n "$qemu_pid" ] && kill "$qemu_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# --- the initramfs ---
rootfs="$work/rootfs"
mkdir -p "$rootfs"/{bin,sbin,etc/udev/rules.d,proc,sys,dev,run,tmp,usr/bin,lib/systemd}
cp "$(command -v busybox)" "$rootfs/bin/busybox"
for applet in $("$rootfs/bin/busybox" --list); do
  [ -e "$rootfs/bin/$applet" ] || ln -s busybox "$rootfs/bin/$applet"
done
# The programs and the libraries they load.
put_program() {  # put_program SOURCE DEST
  mkdir -p "$rootfs$(dirname "$2")"
  rm -f "$rootfs$2"
  cp -L "$1" "$rootfs$2"
  ldd "$1" | grep -o '/[^ ]*' | while read -r lib; do
    mkdir -p "$rootfs$(dirname "$lib")"
    [ -e "$rootfs$lib" ] || cp -L "$lib" "$rootfs$lib"
  done
}
put_program "$qvlctl" /usr/bin/qvlctl
# The udev rule qvlctl writes runs /bin/setserial.
put_program "$(command -v setserial)" /bin/setserial
put_program "$(command -v udevadm)" /bin/udevadm
ln -sf /bin/udevadm "$rootfs/lib/systemd/systemd-udevd"
# The USB and serial modules, with their dependencies worked out by depmod.
modules="$rootfs/lib/modules/$release"
for m in usb/common/usb-common usb/core/usbcore usb/host/xhci-hcd usb/host/xhci-pci \
         usb/serial/usbserial usb/serial/ftdi_sio; do
  src=$(ls "$kernel_root/lib/modules/$release/kernel/drivers/$m".ko* | head -n 1)
  mkdir -p "$modules/kernel/drivers/$(dirname "$m")"
  cp "$src" "$modules/kernel/drivers/$(dirname "$m")/"
done
cp "$kernel_root/lib/modules/$release"/modules.{order,builtin}* "$modules/" 2>/dev/null || true
depmod -b "$rootfs" "$release"

cat >"$rootfs/init" <<'GUEST'
#!/bin/sh
# The guest's side: set up, then the steps, each told on the console as a
# line "@@ WORD"; the markers on ttyUSB1 (rates 1200, 2400, ...) mark the
# steps in QEMU's trace.
export PATH=/bin:/sbin:/usr/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mount -t tmpfs run /run
for m in usb-common usbcore xhci-hcd xhci-pci usbserial ftdi_sio; do modprobe "$m" || echo "@@ NO MODULE $m"; done
/lib/systemd/systemd-udevd --daemon >/dev/null 2>&1
udevadm trigger --action=add >/dev/null 2>&1
udevadm settle
wait_for() { n=0; while [ ! -e "$1" ] && [ $n -lt 600 ]; do sleep 0.1; n=$((n + 1)); done; }
wait_gone() { n=0; while [ -e "$1" ] && [ $n -lt 600 ]; do sleep 0.1; n=$((n + 1)); done; }
wait_for /dev/ttyUSB0
wait_for /dev/ttyUSB1
if [ ! -e /dev/ttyUSB1 ]; then
  echo "@@ NO TTY"; lsmod; ls /sys/bus/usb/devices; dmesg | tail -n 30
fi
mark() { stty -F /dev/ttyUSB1 "$1" 2>/dev/null; echo "@@ MARK $1"; }
echo "@@ PORTS"
qvlctl ports --json
echo "@@ END"
# Each apply between two markers, each open at 38400 between the next two;
# the markers are rates the emulated chip makes exactly. First setserial by
# hand, for what one apply costs.
mark 3000000
setserial /dev/ttyUSB0 spd_cust divisor 625
mark 38400
set -- 300 600 1200 1800 2400 4800 19200 500000 1000000
for rate in 45000 31250 250000; do
  mark "$1"
  qvlctl setserial /dev/ttyUSB0 --rate "$rate" >/run/apply.txt 2>&1
  echo "@@ APPLIED $rate exit $?"
  mark "$2"
  stty -F /dev/ttyUSB0 38400 >/dev/null 2>&1
  echo "@@ OPENED $rate exit $?"
  mark "$3"
  shift 3
done
setserial -g /dev/ttyUSB0
qvlctl setserial /dev/ttyUSB0 --reset >/dev/null 2>&1
echo "@@ RESET exit $?"
setserial -g /dev/ttyUSB0
serial=$(cat /sys/class/tty/ttyUSB0/device/../../serial 2>/dev/null)
qvlctl udev-rule --rate 100000 --serial "$serial" >/etc/udev/rules.d/99-korvane-corvix.rules
echo "@@ RULE exit $? serial $serial"
udevadm control --reload-rules
echo "@@ UNPLUG"
wait_gone /dev/ttyUSB0
echo "@@ GONE"
qvlctl ports --json >/run/ports-gone.json
wait_for /dev/ttyUSB0
udevadm settle
sleep 1
mark 1500000
stty -F /dev/ttyUSB0 38400 >/dev/null 2>&1
mark 2000000
echo "@@ PORTS AFTER REPLUG"
qvlctl ports --json
echo "@@ END"
echo "@@ SPD NOTES $(dmesg | grep -c 'use of SPD flags is deprecated')"
echo "@@ PORTS WHILE UNPLUGGED"
cat /run/ports-gone.json
echo "@@ END"
echo "@@ DONE"
poweroff -f
GUEST
chmod +x "$rootfs/init"
(cd "$rootfs" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initrd.gz"
say "initramfs $(( $(stat -c %s "$work/initrd.gz") / 1024 )) KiB"

# --- the run ---
console="$work/console.txt"
trace="$work/trace.txt"
monitor="$work/monitor.sock"
: >"$console"
qemu-system-x86_64 -M q35 -m 768 -smp 1 -nographic -no-reboot \
  -kernel "$vmlinuz" -initrd "$work/initrd.gz" \
  -append "console=ttyS0 quiet panic=-1 rdinit=/init" \
  -device qemu-xhci,id=xhci \
  -chardev "file,id=c0,path=$work/conv0.out" \
  -device usb-serial,chardev=c0,id=conv0,bus=xhci.0,serial=QVLTEST0 \
  -chardev "file,id=c1,path=$work/conv1.out" \
  -device usb-serial,chardev=c1,id=conv1,bus=xhci.0,serial=QVLTEST1 \
  -monitor "unix:$monitor,server=on,wait=off" \
  -D "$trace" -trace 'usb_serial_set_baud' -trace 'usb_serial_handle_control' \
  </dev/null >"$console" 2>&1 &
qemu_pid=$!
monitor_say() { echo "$1" | socat - "UNIX-CONNECT:$monitor" >/dev/null; }
wait_console() {  # wait_console TEXT SECONDS
  local until=$(( $(date +%s) + $2 ))
  while ! grep -q "$1" "$console"; do
    if [ "$(date +%s)" -ge "$until" ] || ! kill -0 "$qemu_pid" 2>/dev/null; then
      echo "kernel: \"$1\" never came; the console said:" >&2
      sed 's/^/  | /' "$console" >&2
      exit 1
    fi
    sleep 0.5
  done
}
wait_console "@@ UNPLUG" 150
say "guest ready to unplug"
monitor_say "device_del conv0"
wait_console "@@ GONE" 30
monitor_say "device_add usb-serial,chardev=c0,id=conv0,bus=xhci.0,serial=QVLTEST0"
wait_console "@@ DONE" 60
wait "$qemu_pid" || true
qemu_pid=""
say "guest done"

# --- the checks ---
# What the guest said and what the chips were told stay for a look.
cp "$console" "$cache/last-console.txt"
cp "$trace" "$cache/last-trace.txt"
status=0
python3 - "$console" "$trace" <<'CHECK' || status=$?
import json, re, sys
console = open(sys.argv[1], errors="replace").read()
trace = open(sys.argv[2], errors="replace").read().splitlines()
failures = []
def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures.append(what)

def block(title):
    m = re.search(r"@@ " + re.escape(title) + r"\r?\n(.*?)@@ END", console, re.S)
    return json.loads(m.group(1)) if m else None

def listed(doc, when):
    ports = (doc or {}).get("ports", [])
    ttys = sorted(str(p.get("tty")) for p in ports)
    check(ttys == ["/dev/ttyUSB0", "/dev/ttyUSB1"], f"ports --json {when} lists ttyUSB0 and ttyUSB1: {ttys}")
    for p in ports:
        check(p.get("chip") == "FT232BM" and p.get("clock") == 24000000 and p.get("product_id") == "6001"
              and p.get("serial_number") and p.get("channel") == "A",
              f"{p.get('tty')}: serial {p.get('serial_number')}, channel {p.get('channel')}, "
              f"chip {p.get('chip')}, clock {p.get('clock')}")
    check(doc is not None and doc.get("registry") is None, f"ports --json {when} reads no registry")

listed(block("PORTS"), "at start")
listed(block("PORTS AFTER REPLUG"), "after unplug and replug")
gone = block("PORTS WHILE UNPLUGGED")
check(gone is not None and [p.get("tty") for p in gone.get("ports", [])] == ["/dev/ttyUSB1"],
      "ports --json while unplugged lists only ttyUSB1")

# The trace, cut at the markers (set_baud on the marker device).
events = []
for line in trace:
    m = re.search(r"usb_serial_set_baud dev (\d+):(\d+) baud rate (\d+)", line)
    if m:
        events.append(("baud", m.group(1) + ":" + m.group(2), int(m.group(3))))
        continue
    m = re.search(r"usb_serial_handle_control dev (\d+):(\d+) got control 0x([0-9a-f]+), value 0x([0-9a-f]+)", line)
    if m:
        events.append(("ctrl", m.group(1) + ":" + m.group(2), int(m.group(3), 16), int(m.group(4), 16)))
order = [300, 600, 1200, 1800, 2400, 4800, 19200, 500000, 1000000, 1500000, 2000000, 3000000, 38400]
markers = set(order)
marker_dev = None
for e in events:
    if e[0] == "baud" and e[2] == 300:
        marker_dev = e[1]
        break
check(marker_dev is not None, f"the marker converter is seen in the trace ({marker_dev})")

def between(a, b):
    out, inside = [], False
    for e in events:
        if e[0] == "baud" and e[1] == marker_dev and e[2] in markers:
            if e[2] == a:
                inside = True
                continue
            if e[2] == b and inside:
                return out
        elif inside and e[1] != marker_dev:
            out.append(e)
    return out

# FTDI's modem-control request: 0x4001; DTR raised when value bits 0 and 8 are set.
def dtr_raises(es):
    return sum(1 for e in es if e[0] == "ctrl" and e[2] == 0x4001 and (e[3] & 0x0101) == 0x0101)

by_hand = dtr_raises(between(3000000, 38400))
check(by_hand >= 1, f"setserial by hand is seen in the trace: DTR raised {by_hand} time(s)")
for i, (rate, expected) in enumerate(((45000, 45028), (31250, 31250), (250000, 250000))):
    first, second, third = order[3 * i:3 * i + 3]
    m = re.search(rf"@@ APPLIED {rate} exit (\d+)", console)
    check(m is not None and m.group(1) == "0", f"qvlctl setserial --rate {rate} exits 0")
    pulses = dtr_raises(between(first, second))
    check(pulses == by_hand, f"qvlctl setserial --rate {rate}: DTR raised {pulses} time(s) (by hand: {by_hand})")
    rates = [e[2] for e in between(second, third) if e[0] == "baud"]
    check(expected in rates, f"opened at 38400 after --rate {rate}: the chip was told {rates} (want {expected})")
check(re.search(r"@@ RESET exit 0", console) is not None, "qvlctl setserial --reset exits 0")
check(re.search(r"@@ RULE exit 0", console) is not None, "qvlctl udev-rule writes the rule")
rates = [e[2] for e in between(1500000, 2000000) if e[0] == "baud"]
check(100000 in rates, f"after replug the udev rule's setserial makes 38400 run at {rates} (want 100000)")
# What the user meets and the guide explains; neither is a failure.
m = re.search(r"@@ OPENED 45000 exit (\d+)", console)
print(f"note  stty 38400 on the aliased port exits {m.group(1) if m else '?'} (the driver reports the real rate)")
m = re.search(r"@@ SPD NOTES (\d+)", console)
print(f"note  the kernel logged \"use of SPD flags is deprecated\" {m.group(1) if m else '?'} time(s)")
print(f"{len(failures)} failure(s)")
sys.exit(1 if failures else 0)
CHECK
say "checked (console and trace of this run: $cache/last-*.txt)"
exit $status
