// The port scan against a device tree of 20,000 device keys and 32 ports:
//   EnumWalkFloor  one RegValueSearch of the whole Enum tree, empty filters
//   ScanPorts      the scanner (one walk, however many ports)
//   LiteralScan    the step-by-step scan: two walks per port
// The scanner should stay within twice the floor. And against the same
// tree with 64 multi-channel converters (32 FT2232H, 32 FT4232H: 192
// ports, each chip told by its USB node's revision):
//   ScanMultiChannel  the scanner; "per_port" should be no more than
//                     ScanPorts' own.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdlib>
#include <string>
#include <vector>

#include "discovery/registry_reader.h"
#include "discovery/serial_port_scan.h"
#include "platform/reg/memory_registry.h"
#include "tests/discovery/literal_scan.h"

namespace {

using qvl::reg::MemoryRegistry;
using qvl::reg::Root;

// Counts one key for each of the 32 ports and the generic filler keys after them: 32 + 19,968 =
// 20,000 in the plain tree.
constexpr int kDeviceKeys = 20000;
constexpr int kPorts = 32;
// Ends in a backslash so that a bus name can be appended directly; EnumWalkFloor cuts it off to
// name the key itself.
const std::string kEnum = "SYSTEM\\CurrentControlSet\\Enum\\";

// Stores a REG_MULTI_SZ list of exactly one string. The first NUL ends the string and the second
// ends the list, so a 5-character text becomes 7 bytes.
void PutMulti(MemoryRegistry& r, const std::string& key, const std::string& name,
              const std::string& first) {
  const std::string data = first + '\0' + '\0';
  r.PutValue(Root::LocalMachine, key, name, qvl::reg::kRegMultiSz, {data.begin(), data.end()});
}

// A device key with the values Windows typically keeps there.
void PutDevice(MemoryRegistry& r, const std::string& key, int n, const std::string& hardwareId,
               const std::string& desc) {
  // Nine values go on every device key; n decides the rest, so n = 1 gets nine and n = 6 gets
  // eleven, one of them in a subkey.
  r.PutDword(Root::LocalMachine, key, "Capabilities", 0x84);
  r.PutString(Root::LocalMachine, key, "ClassGUID", "{36fc9e60-c465-11cf-8056-444553540000}");
  r.PutDword(Root::LocalMachine, key, "ConfigFlags", 0);
  r.PutString(Root::LocalMachine, key, "ContainerID", "{" + std::to_string(100000 + n) + "-0000}");
  r.PutString(Root::LocalMachine, key, "DeviceDesc", "@usb.inf,%desc%;" + desc);
  // The class index wraps at 9000, so devices 0, 9000 and 18000 all name index 0. BuildRegistry
  // makes class keys for indexes 0 and 1 only.
  r.PutString(Root::LocalMachine, key, "Driver",
              "{36fc9e60-c465-11cf-8056-444553540000}\\" + std::to_string(n % 9000));
  PutMulti(r, key, "HardwareID", hardwareId);
  if (n % 3 == 0)
    r.PutString(Root::LocalMachine, key, "LocationInformation",
                "Port_#000" + std::to_string(n % 8));
  r.PutString(Root::LocalMachine, key, "Mfg", "@usb.inf,%mfg%;(Standard USB Host Controller)");
  r.PutString(Root::LocalMachine, key, "Service", "usbhub");
  // Even n get a Device Parameters subkey here. Ports have one whatever their n, because their
  // PortName is put there by the caller.
  if (n % 2 == 0)
    r.PutDword(Root::LocalMachine, key + "\\Device Parameters", "EnhancedPowerManagementEnabled",
               1);
}

// The 64 multi-channel converters: each channel's port below FTDIBUS and
// the USB device whose HardwareID names the chip's revision.
int PutMultiChannelConverters(MemoryRegistry& r, int made) {
  // Continues after the ports BuildRegistry has already made, so the names run from COM33 to
  // COM224 and no SERIALCOMM value is overwritten.
  int port = kPorts;
  for (int c = 0; c < 64; ++c, ++made) {
    // Odd c makes a four-channel chip and even c a two-channel one: 32 * 4 + 32 * 2 = 192 ports.
    const bool quad = c % 2 == 1;
    const std::string product = quad ? "6011" : "6010";
    char serial[16];
    std::snprintf(serial, sizeof serial, "FTM%05d", c);
    for (int channel = 0; channel < (quad ? 4 : 2); ++channel, ++port) {
      const std::string name = "COM" + std::to_string(port + 1);
      r.PutString(Root::LocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM",
                  "\\Device\\VCP" + std::to_string(port), name);
      // Each channel's key carries the serial plus a channel letter, such as FTM00000A and
      // FTM00000B, while the USB key below has the bare serial FTM00000.
      const std::string key = kEnum + "FTDIBUS\\VID_0403+PID_" + product + "+" + serial +
                              static_cast<char>('A' + channel) + "\\0000";
      PutDevice(r, key, made, "FTDIBUS\\COMPORT&VID_0403&PID_" + product, "USB Serial Port");
      r.PutString(Root::LocalMachine, key + "\\Device Parameters", "PortName", name);
    }
    // The revision appears only on this USB key. Product 6010 needs it, because Families() lists
    // that id for both FT2232D (0500) and FT2232H (0700).
    PutDevice(r, kEnum + "USB\\VID_0403&PID_" + product + "\\" + serial, made,
              "USB\\VID_0403&PID_" + product + (quad ? "&REV_0800" : "&REV_0700"),
              "USB Serial Converter");
  }
  // Advanced once per converter, not per key: its channels and its USB key share one number. The
  // multi-channel tree therefore has 20,192 device keys, 192 more than kDeviceKeys.
  return made;
}

// Builds the tree in memory; the caller owns the result. The running number made passes from the
// ports to the converters to the filler, so the filler shrinks as the others grow.
MemoryRegistry* BuildRegistry(bool multiChannel) {
  auto* r = new MemoryRegistry;
  const char* buses[] = {"ACPI", "HID", "PCI", "ROOT", "SWD", "USB", "USBSTOR", "STORAGE"};
  int made = 0;
  // Ports first: 30 FTDI converters and 2 built-in ports.
  for (int p = 0; p < kPorts; ++p, ++made) {
    const std::string port = "COM" + std::to_string(p + 1);
    r->PutString(Root::LocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM",
                 "\\Device\\VCP" + std::to_string(p), port);
    char serial[16];
    std::snprintf(serial, sizeof serial, "FT%06dA", p);
    // Ports 0 and 1 become built-in ACPI ports; the others become FTDI converters, so p = 2 gets
    // the serial FT000002A.
    const std::string key = p < 2 ? kEnum + "ACPI\\PNP0501\\" + std::to_string(p)
                                  : kEnum + "FTDIBUS\\VID_0403+PID_6001+" + serial + "\\0000";
    PutDevice(*r, key, made, "FTDIBUS\\COMPORT&VID_0403&PID_6001", "USB Serial Port");
    r->PutString(Root::LocalMachine, key + "\\Device Parameters", "PortName", port);
  }
  if (multiChannel) made = PutMultiChannelConverters(*r, made);
  // Filler devices have no PortName, so a scan has to pass them without finding a port.
  for (int n = made; n < kDeviceKeys; ++n) {
    const std::string bus = buses[n % 8];
    // The last part is n itself, which keeps the keys distinct although the other parts repeat: n
    // = 1234 gives PCI\VEN_12&DEV_70\1234.
    const std::string key = kEnum + bus + "\\VEN_" + std::to_string(n / 100) + "&DEV_" +
                            std::to_string(n % 97) + "\\" + std::to_string(n);
    PutDevice(*r, key, n, bus + "\\VEN_" + std::to_string(n / 100), "Generic device");
  }
  for (int c = 0; c < 2; ++c) {
    const std::string key =
        "SYSTEM\\CurrentControlSet\\Control\\Class\\"
        "{36fc9e60-c465-11cf-8056-444553540000}\\" +
        std::to_string(c);
    r->PutString(Root::LocalMachine, key, "DriverDate", "7-5-2021");
    r->PutString(Root::LocalMachine, key, "DriverVersion", "2.12.36.4");
    r->PutString(Root::LocalMachine, key, "ProviderName", "FTDI");
  }
  return r;
}

MemoryRegistry& Registry() {
  // Built on the first call and shared by later ones; never deleted, so no time goes into tearing
  // down the tree at exit.
  static MemoryRegistry* registry = BuildRegistry(false);
  return *registry;
}
MemoryRegistry& MultiChannelRegistry() {
  static MemoryRegistry* registry = BuildRegistry(true);
  return *registry;
}

// An empty device folder: every in-use test fails fast on a missing file.
struct EmptyDeviceFolder {
  // mkdtemp replaces the six X characters in place, so this must be a writable buffer that ends in
  // them.
  std::string path = "/tmp/qvl-bench-dev-XXXXXX";
  EmptyDeviceFolder() {
    if (!mkdtemp(path.data())) path = "/nonexistent";
  }
  // Removes the folder only if it is still empty; the result is ignored, as it is for the fallback
  // path.
  ~EmptyDeviceFolder() { rmdir(path.c_str()); }
};

// The device folder every scan of the benchmark probes.
void UseBenchDevices() {
  // Static, so the folder lasts until exit and repeated calls reuse it. The 1 passed to setenv
  // replaces any value the variable already had.
  static const EmptyDeviceFolder devices;
  setenv("QVL_DEVICE_DIR", devices.path.c_str(), 1);
}

void EnumWalkFloor(benchmark::State& state) {
  UseBenchDevices();
  // Fetched before the loop, so building the tree is not timed.
  MemoryRegistry& registry = Registry();
  std::size_t values = 0;
  for (auto _ : state) {
    std::vector<qvl::discovery::RegValueEntry> results;
    values =
        qvl::discovery::RegValueSearch{"HKLM\\" + kEnum.substr(0, kEnum.size() - 1), "", "", ""}
            .Run(registry, results);
    benchmark::DoNotOptimize(results.data());
  }
  state.counters["values"] = static_cast<double>(values);
}

// Each iteration starts with a new scanner and an empty list, so nothing carries over between
// scans. per_port is the inverse of ports * iterations / time: 224 ports at 112 ms a scan give
// 0.0005 s, which can be compared between trees with different port counts.
void Scan(benchmark::State& state, MemoryRegistry& registry) {
  UseBenchDevices();
  std::size_t ports = 0;
  for (auto _ : state) {
    std::vector<qvl::discovery::SerialPortInfo> list;
    ports = qvl::discovery::SerialPortScanner(registry).ScanPorts(list);
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["ports"] = static_cast<double>(ports);
  // Seconds per port found.
  state.counters["per_port"] =
      benchmark::Counter(static_cast<double>(ports), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
void ScanPorts(benchmark::State& state) { Scan(state, Registry()); }
void ScanMultiChannel(benchmark::State& state) { Scan(state, MultiChannelRegistry()); }

// Uses the same 32-port tree and device folder as ScanPorts, so the two times compare directly.
void LiteralScan(benchmark::State& state) {
  UseBenchDevices();
  std::size_t ports = 0;
  for (auto _ : state) {
    std::vector<qvl::discovery::SerialPortInfo> list;
    ports = qvl::test::LiteralScan(Registry()).ScanPorts(list);
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["ports"] = static_cast<double>(ports);
}

// The unit applies to the reported times only; the per_port counter stays in seconds.
BENCHMARK(EnumWalkFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(ScanPorts)->Unit(benchmark::kMillisecond);
BENCHMARK(ScanMultiChannel)->Unit(benchmark::kMillisecond);
BENCHMARK(LiteralScan)->Unit(benchmark::kMillisecond);

}  // namespace
