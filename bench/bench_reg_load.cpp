// Loading a registry export the size of a real device tree: 20,000 keys and
// 100,000 values written by our own writer as UTF-16LE (about 20 MB).
// Target: 100 MB/s of input or better (bytes_per_second).
//
// And what "qvlctl show" does with a file that has 100,000 values in one
// key (a long SERIALCOMM list): load it and read one converter's table.
// Target: under 0.5 s; the time grows with the number of values, not its
// square.
//
// And two shapes that once took quadratic time: value deletions ("x"=-)
// interleaved with additions in one key, and keys written in reverse
// order. Each must grow linearly (compare the two sizes of each).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "alias/alias_store.h"
#include "platform/reg/memory_registry.h"
#include "platform/regfile/reg_file_format.h"

namespace {

std::string SyntheticExport() {
  using namespace qvl::reg;
  MemoryRegistry tree;
  const Root hklm = Root::LocalMachine;
  int keys = 0;
  for (int bus = 0; keys < 20000; ++bus) {
    char busName[64];
    std::snprintf(busName, sizeof busName, "SYSTEM\\CurrentControlSet\\Enum\\BUS%03d", bus);
    tree.CreateKey(hklm, busName);
    ++keys;
    for (int dev = 0; dev < 99 && keys < 20000; ++dev, ++keys) {
      char path[160];
      std::snprintf(path, sizeof path, "%s\\VID_%04X+PID_%04X+SER%05dA", busName, bus, dev, keys);
      tree.PutString(hklm, path, "DeviceDesc",
                     "@oem12.inf,%usb\\vid_0403&pid_6001.devicedesc%;USB Serial Converter");
      tree.PutString(hklm, path, "Mfg", "@oem12.inf,%ftdi%;FTDI", kRegSz);
      tree.PutDword(hklm, path, "Capabilities", 0x94);
      tree.PutDword(hklm, path, "ConfigFlags", 0);
      std::string multi = "FTDIBUS\\COMPORT&VID_0403&PID_6001";
      multi += '\0';
      multi += "FTDIBUS\\COMPORT";
      multi += '\0';
      multi += '\0';
      tree.PutValue(hklm, path, "HardwareID", kRegMultiSz,
                    std::vector<std::uint8_t>(multi.begin(), multi.end()));
    }
  }
  return qvl::regfile::FormatRegFile(tree);
}

void BM_LoadUtf16Export(benchmark::State& state) {
  static const std::string file = SyntheticExport();
  for (auto _ : state) {
    qvl::reg::MemoryRegistry tree;
    std::string error;
    if (!qvl::regfile::ParseRegFile(file, "synthetic.reg", tree, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(file.size()));
  state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
}
BENCHMARK(BM_LoadUtf16Export)->Unit(benchmark::kMillisecond);

void BM_SaveUtf16Export(benchmark::State& state) {
  static const std::string file = SyntheticExport();
  qvl::reg::MemoryRegistry tree;
  std::string error;
  qvl::regfile::ParseRegFile(file, "synthetic.reg", tree, &error);
  for (auto _ : state) benchmark::DoNotOptimize(qvl::regfile::FormatRegFile(tree));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(file.size()));
}
BENCHMARK(BM_SaveUtf16Export)->Unit(benchmark::kMillisecond);

std::string ManyValuesInOneKey(int values) {
  using namespace qvl::reg;
  MemoryRegistry tree;
  for (int i = 0; i < values; ++i)
    tree.PutString(Root::LocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM",
                   "\\Device\\VCP" + std::to_string(i), "COM" + std::to_string(i + 1));
  const std::string key = qvl::AliasKeyPath(qvl::ConverterId{"FTBENCH1"});
  tree.PutValue(Root::LocalMachine, key.substr(key.find('\\') + 1), "ConfigData", kRegBinary,
                std::vector<std::uint8_t>(64, 1));
  return qvl::regfile::FormatRegFile(tree);
}

void BM_ShowWithManyValuesInOneKey(benchmark::State& state) {
  const std::string file = ManyValuesInOneKey(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    qvl::reg::MemoryRegistry tree;
    std::string error;
    if (!qvl::regfile::ParseRegFile(file, "many.reg", tree, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    std::vector<std::uint8_t> table;
    if (!qvl::ReadConfigData(tree, qvl::ConverterId{"FTBENCH1"}, table).ok())
      state.SkipWithError("table not read");
  }
  state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
}
BENCHMARK(BM_ShowWithManyValuesInOneKey)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

std::string Utf8File(const std::string& body) {
  return "Windows Registry Editor Version 5.00\r\n\r\n" + body;
}

// n additions, each followed by the deletion of an earlier value.
std::string DeletionsBetweenAdditions(int pairs) {
  std::string body = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Churn]\r\n";
  for (int i = 0; i < pairs; ++i) {
    body += "\"v" + std::to_string(i) + "\"=\"x\"\r\n";
    body += "\"v" + std::to_string(i / 2) + "\"=-\r\n";
  }
  return Utf8File(body);
}

// n sibling keys, the last in order first.
std::string KeysInReverseOrder(int keys) {
  std::string body;
  for (int i = keys; i > 0; --i) {
    char line[80];
    std::snprintf(line, sizeof line,
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Rev\\k%07d]\r\n\"a\"=\"b\"\r\n", i);
    body += line;
  }
  return Utf8File(body);
}

void LoadEachIteration(benchmark::State& state, const std::string& file) {
  for (auto _ : state) {
    qvl::reg::MemoryRegistry tree;
    std::string error;
    if (!qvl::regfile::ParseRegFile(file, "shape.reg", tree, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    // Enumerating is when a key's children are put in order.
    benchmark::DoNotOptimize(tree.RootNode(qvl::reg::Root::LocalMachine).Children().size());
    qvl::reg::RegNode* rev = tree.FindKey(qvl::reg::Root::LocalMachine, "SOFTWARE\\Rev");
    if (rev) benchmark::DoNotOptimize(rev->Children().size());
  }
  state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
}

void BM_LoadDeletionsBetweenAdditions(benchmark::State& state) {
  LoadEachIteration(state, DeletionsBetweenAdditions(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_LoadDeletionsBetweenAdditions)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_LoadKeysInReverseOrder(benchmark::State& state) {
  LoadEachIteration(state, KeysInReverseOrder(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_LoadKeysInReverseOrder)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
