// A Windows installation's SYSTEM hive the size of a real one (about 50 MB:
// a device tree of 20,000 keys, some large binary values, and 24 FTDI
// converters among them), made once in the temporary folder.
//
// Open it and list its converters, as the window's start and "qvlctl ports"
// do; save one converter's table, as Save does (read again under the lock,
// write a new hive, read it back twice and compare, flush, rename); open
// it with a transaction log beside it. Target for each: well under a
// second. And walk the whole hive key by key, each opened by its path, as
// "qvlctl query --recursive HKLM\SYSTEM" does: no slower than reglookup
// reading the same file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <hivex.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "alias/alias_store.h"
#include "alias/alias_table.h"
#include "discovery/registry_reader.h"
#include "discovery/serial_port_scan.h"
#include "platform/hive/hive_registry.h"
#include "platform/reg/memory_registry.h"
#include "platform/reg/registry.h"
#include "tests/support/hive_builder.h"

namespace {

using qvl::reg::Root;

constexpr int kConverters = 24;

std::string Serial(int i) {
  char serial[16];
  std::snprintf(serial, sizeof serial, "FTB%05d", i);
  return serial;
}

// The hive, in a folder of its own that goes at exit.
struct BigHive {
  std::string dir, path;
  BigHive();
  ~BigHive() { std::filesystem::remove_all(dir); }
};

BigHive::BigHive() {
  dir = std::filesystem::temp_directory_path().string() + "/qvl-bench-hive-" +
        std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  path = dir + "/SYSTEM";
  qvl::reg::MemoryRegistry tree;
  const Root hklm = Root::LocalMachine;
  const std::string control = "SYSTEM\\CurrentControlSet\\";
  int keys = 0;
  // A wide key, as Services is: a thousand subkeys, each with a few values
  // and a subkey of its own.
  for (int i = 0; i < 1000; ++i) {
    const std::string service = control + "Services\\Service" + std::to_string(i);
    tree.PutDword(hklm, service, "Start", 3);
    tree.PutString(hklm, service, "ImagePath", "\\SystemRoot\\System32\\drivers\\x.sys");
    tree.PutDword(hklm, service + "\\Parameters", "Flags", static_cast<std::uint32_t>(i));
  }
  for (int bus = 0; keys < 20000; ++bus) {
    char busName[80];
    std::snprintf(busName, sizeof busName, "%sEnum\\BUS%03d", control.c_str(), bus);
    for (int dev = 0; dev < 200 && keys < 20000; ++dev, ++keys) {
      char key[160];
      std::snprintf(key, sizeof key, "%s\\VID_%04X&PID_%04X\\%05d", busName, bus, dev, keys);
      tree.PutString(hklm, key, "DeviceDesc",
                     "@usb.inf,%usb\\composite.devicedesc%;USB Composite Device");
      tree.PutString(hklm, key, "Mfg", "@usb.inf,%generic.mfg%;(Standard USB Host Controller)");
      tree.PutString(hklm, key, "Service", "usbccgp");
      tree.PutDword(hklm, key, "Capabilities", 0x84);
      tree.PutDword(hklm, key, "ConfigFlags", 0);
      tree.PutValue(hklm, std::string(key) + "\\Properties", "Blob", qvl::reg::kRegBinary,
                    std::vector<std::uint8_t>(200, static_cast<std::uint8_t>(keys)));
    }
  }
  // Large values, as services and the firmware's tables hold: each as
  // large as one cell holds (larger ones Windows keeps as big data, which
  // the builder's libhivex cannot write).
  for (int i = 0; i < 400; ++i)
    tree.PutValue(hklm, control + "Control\\Blobs\\B" + std::to_string(i), "Data",
                  qvl::reg::kRegBinary,
                  std::vector<std::uint8_t>(16000, static_cast<std::uint8_t>(i)));
  const qvl::AliasTable factory = qvl::FactoryAliasTable();
  for (int i = 0; i < kConverters; ++i) {
    const std::string device =
        control + "Enum\\FTDIBUS\\VID_0403+PID_6001+" + Serial(i) + "A\\0000";
    tree.PutString(hklm, device, "DeviceDesc", "@oem12.inf,%desc%;USB Serial Port");
    tree.PutString(hklm, device, "Mfg", "@oem12.inf,%ftdi%;FTDI");
    tree.PutValue(hklm, device + "\\Device Parameters", "ConfigData", qvl::reg::kRegBinary,
                  std::vector<std::uint8_t>(factory.begin(), factory.end()));
    tree.PutString(hklm, device + "\\Device Parameters", "PortName",
                   "COM" + std::to_string(10 + i));
  }
  if (!qvl::test::WriteSystemHive(path, tree))
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

const std::string& BigHivePath() {
  static const BigHive hive;
  return hive.path;
}

// Opens the hive; a failure ends the benchmark with the hive's own words.
bool LoadOrSkip(qvl::hive::HiveRegistry& hive, benchmark::State& state) {
  std::string error;
  if (hive.Load(&error)) return true;
  state.SkipWithError(error.c_str());
  return false;
}

void BM_HiveOpenAndListConverters(benchmark::State& state) {
  const std::string& path = BigHivePath();
  std::size_t listed = 0;
  for (auto _ : state) {
    qvl::hive::HiveRegistry hive(path);
    if (!LoadOrSkip(hive, state)) return;
    std::vector<qvl::discovery::SerialPortInfo> ports, known;
    qvl::discovery::SerialPortScanner scanner(hive);
    scanner.ScanPorts(ports);
    scanner.ScanKnownConverters(ports, known);
    listed = known.size();
  }
  if (listed != kConverters) state.SkipWithError("not every converter was listed");
  state.counters["hive_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  state.counters["converters"] = static_cast<double>(listed);
}
BENCHMARK(BM_HiveOpenAndListConverters)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_HiveSaveOneTable(benchmark::State& state) {
  const std::string& path = BigHivePath();
  qvl::hive::HiveRegistry hive(path);
  if (!LoadOrSkip(hive, state)) return;
  // The first save keeps a copy of the hive: not what every save costs.
  qvl::AliasTable table = qvl::FactoryAliasTable();
  qvl::SaveTable(hive, qvl::ConverterId{Serial(7)}, table);
  std::uint32_t slot = 0x14042;
  for (auto _ : state) {
    qvl::SetSlot(table, 9, ++slot);
    const qvl::StoreOutcome outcome = qvl::SaveTable(hive, qvl::ConverterId{Serial(7)}, table);
    if (!outcome.ok()) {
      state.SkipWithError(qvl::DescribeStoreOutcome(outcome).c_str());
      break;
    }
  }
  state.counters["hive_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_HiveSaveOneTable)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_HiveWalkEveryKey(benchmark::State& state) {
  const std::string& path = BigHivePath();
  qvl::hive::HiveRegistry hive(path);
  if (!LoadOrSkip(hive, state)) return;
  std::size_t values = 0;
  for (auto _ : state) {
    values = 0;
    qvl::discovery::WalkRegistryValues(
        hive, "HKLM\\SYSTEM",
        [&](const std::string&, const qvl::discovery::RegValueView&) { ++values; });
  }
  state.counters["values"] = static_cast<double>(values);
}
BENCHMARK(BM_HiveWalkEveryKey)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A transaction log beside the hive (a new-format one, of a hive closed
// cleanly, 8 MiB as real ones grow): only its entries' headers are read.
void BM_HiveOpenWithALog(benchmark::State& state) {
  const std::string& path = BigHivePath();
  const std::string log = path + ".LOG1";
  {
    std::string bytes(512, '\0');
    bytes.replace(0, 4, "regf");
    std::string entry(8192, '\0');
    entry.replace(0, 4, "HvLE");
    entry[5] = 0x20;  // 8192 bytes; sequence number 0: older than the hive
    while (bytes.size() < (std::size_t{8} << 20)) bytes += entry;
    std::FILE* f = std::fopen(log.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  for (auto _ : state) {
    qvl::hive::HiveRegistry hive(path);
    if (!LoadOrSkip(hive, state)) break;
    if (!hive.Warning().empty()) state.SkipWithError("an older log made the hive dirty");
  }
  std::filesystem::remove(log);
}
BENCHMARK(BM_HiveOpenWithALog)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A real Windows 10 SYSTEM hive (../shared/hives/SYSTEM.xz beside the
// checkout, or the file $QVL_REAL_HIVE names, .xz or not), a copy with one
// FT232R added as Windows lays it out, saved as Save saves: the figure that
// counts, on a hive whose values the two readers disagree on.
struct RealHive {
  std::string dir, path, missing;
  RealHive();
  ~RealHive() {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
};

// Sets `values` on the key at `path` below the root, making the keys.
bool PutKey(hive_h* h, const std::vector<std::string>& path,
            const std::vector<std::pair<std::string, std::string>>& values, hive_type type) {
  hive_node_h node = hivex_root(h);
  for (const std::string& part : path) {
    hive_node_h child = hivex_node_get_child(h, node, part.c_str());
    node = child ? child : hivex_node_add_child(h, node, part.c_str());
    if (!node) return false;
  }
  for (const auto& [name, bytes] : values) {
    hive_set_value v{};
    v.key = const_cast<char*>(name.c_str());
    v.t = type;
    v.len = bytes.size();
    v.value = const_cast<char*>(bytes.data());
    if (hivex_node_set_value(h, node, &v, 0) != 0) return false;
  }
  return true;
}

RealHive::RealHive() {
  const char* named = std::getenv("QVL_REAL_HIVE");
  const std::string source = named ? named : QVL_SOURCE_DIR "/../shared/hives/SYSTEM.xz";
  if (!std::filesystem::exists(source)) {
    missing = "no real hive here (" + source + "; set QVL_REAL_HIVE to one)";
    return;
  }
  dir = std::filesystem::temp_directory_path().string() + "/qvl-bench-real-" +
        std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  path = dir + "/SYSTEM";
  const bool xz = source.size() > 3 && source.compare(source.size() - 3, 3, ".xz") == 0;
  const std::string unpack = (xz ? "xz -dc '" : "cat '") + source + "' > '" + path + "'";
  hive_h* h =
      std::system(unpack.c_str()) == 0 ? hivex_open(path.c_str(), HIVEX_OPEN_WRITE) : nullptr;
  if (!h) {
    missing = "cannot unpack " + source;
    return;
  }
  const auto utf16 = [](const std::string& text) {
    std::string out;
    for (char c : text) out += {c, '\0'};
    return out + std::string(2, '\0');
  };
  const qvl::AliasTable factory = qvl::FactoryAliasTable();
  const std::vector<std::string> device = {"ControlSet001", "Enum", "FTDIBUS",
                                           "VID_0403+PID_6001+FTREAL01A", "0000"};
  std::vector<std::string> params = device;
  params.push_back("Device Parameters");
  const bool put = PutKey(h, device, {{"Mfg", utf16("FTDI")}}, hive_t_REG_SZ) &&
                   PutKey(h, params, {{"PortName", utf16("COM5")}}, hive_t_REG_SZ) &&
                   PutKey(h, params, {{"ConfigData", std::string(factory.begin(), factory.end())}},
                          hive_t_REG_BINARY) &&
                   hivex_commit(h, path.c_str(), 0) == 0;
  hivex_close(h);
  if (!put) missing = "cannot add a converter to a copy of " + source;
}

void BM_RealHiveSaveOneTable(benchmark::State& state) {
  static const RealHive real;
  if (!real.missing.empty()) {
    state.SkipWithError(real.missing.c_str());
    return;
  }
  qvl::hive::HiveRegistry hive(real.path);
  if (!LoadOrSkip(hive, state)) return;
  qvl::AliasTable table = qvl::FactoryAliasTable();
  std::uint32_t slot = 0x14042;
  qvl::SetSlot(table, 9, slot);
  qvl::SaveTable(hive, qvl::ConverterId{"FTREAL01"}, table);  // the first save keeps a copy
  for (auto _ : state) {
    qvl::SetSlot(table, 9, ++slot);
    const qvl::StoreOutcome outcome = qvl::SaveTable(hive, qvl::ConverterId{"FTREAL01"}, table);
    if (!outcome.ok()) {
      state.SkipWithError(qvl::DescribeStoreOutcome(outcome).c_str());
      break;
    }
  }
  state.counters["hive_MB"] = static_cast<double>(std::filesystem::file_size(real.path)) / 1e6;
}
BENCHMARK(BM_RealHiveSaveOneTable)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(1);

}  // namespace
