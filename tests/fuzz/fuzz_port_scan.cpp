// The port scan against the step-by-step scan on registries built from the
// fuzz bytes: port lists, device keys, PortName holders, driver class keys,
// unreadable keys, odd value types, names and data with NULs, invalid
// UTF-8, separators and case twists. Both scans must give the same records,
// the same count and the same diagnostic dump, and leave no key open.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "discovery/serial_port_scan.h"
#include "platform/reg/memory_registry.h"
#include "tests/discovery/literal_scan.h"

namespace {

using qvl::reg::Root;

// Hands out the fuzz bytes as choices; zeros once they run out.
class Bytes {
 public:
  // Only the pointer is kept, so the fuzz buffer must outlive this object, as libFuzzer's does for
  // the length of one call.
  Bytes(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  bool Empty() const { return m_at >= m_size; }
  unsigned Next() { return m_at < m_size ? m_data[m_at++] : 0; }
  // Draws one byte whatever n is, so n must not be 0 and no result exceeds 255. Once the bytes run
  // out the answer is 0, which ends the counted loops in Build.
  unsigned Below(unsigned n) { return Next() % n; }
  // With no bytes left this is true for any percent above 0, since Below gives 0. The odds are
  // approximate: Chance(80) holds for 216 of the 256 byte values, about 84%.
  bool Chance(unsigned percent) { return Below(100) < percent; }
  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(N)];
  }
  // A few raw bytes, NULs, backslashes and bytes above 0x7F included.
  std::string Raw(unsigned maxLength) {
    std::string text;
    // The first byte sets the length and the text ends early when the input does, so no run of
    // made-up zeros is appended.
    for (unsigned n = Below(maxLength + 1); n > 0 && !Empty(); --n)
      text += static_cast<char>(Next());
    return text;
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_at = 0;
};

const char* const kPorts[] = {"COM1", "COM5", "COM7", "COM10", "COM1 ", "com5", "LPT1", "", "COM"};
const char* const kBuses[] = {"FTDIBUS", "USB", "ACPI", "ftdibus", "XYZV", "PCI"};
const char* const kIds[] = {"VID_0403+PID_6001+",
                            "VID_0403&PID_6010\\",
                            "vid_0403&pid_6001&",
                            "VID_0000+PID_6001+",
                            "VID_04",
                            "VID_0x403+PID_-1+",
                            "VEN_8086&DEV_1",
                            "VID_ 403 + PID_6001 +",
                            "VID_FFFFFFFFF+PID_1+",
                            "PNP0501\\"};
const char* const kSerials[] = {"FT3XK9QAA",     "FT3XK9QA", "5&2F0E5C0C&0&2", "ABCDEFGHIJKL",
                                "ABCDEFGHIJKLM", "",         "A\\0000",        "FT9ZZ1QB"};
const char* const kValueNames[] = {"PortName",     "DeviceDesc",          "Driver",     "Mfg",
                                   "FriendlyName", "LocationInformation", "HardwareID", "Service",
                                   "portname",     "OldPortName",         "PortName2"};
// kRegSz fills three of the eight places, so 96 of the 256 byte values pick plain strings and the
// rest spread over the other types.
const std::uint32_t kTypes[] = {qvl::reg::kRegSz,       qvl::reg::kRegSz,     qvl::reg::kRegSz,
                                qvl::reg::kRegExpandSz, qvl::reg::kRegBinary, qvl::reg::kRegMultiSz,
                                qvl::reg::kRegDword,    qvl::reg::kRegNone};

// Turns text into value data with a varying end. "COM1" becomes 5 bytes for ending 0, 4 for ending
// 1, 6 for ending 2, and 5 plus up to 4 raw bytes for ending 3.
std::vector<std::uint8_t> Data(Bytes& in, const std::string& text) {
  std::vector<std::uint8_t> data(text.begin(), text.end());
  const unsigned ending = in.Below(4);  // with NUL, without, twice, with junk after
  if (ending != 1) data.push_back(0);
  if (ending == 2) data.push_back(0);
  if (ending == 3) {
    const std::string junk = in.Raw(4);
    data.insert(data.end(), junk.begin(), junk.end());
  }
  return data;
}

// Mostly a pool entry, sometimes with raw bytes added, sometimes raw bytes alone. With the input
// used up, the first Chance is true and Raw returns an empty string.
std::string Text(Bytes& in, const char* const* pool, std::size_t poolSize) {
  if (in.Chance(15)) return in.Raw(12);
  std::string text = pool[in.Below(static_cast<unsigned>(poolSize))];
  if (in.Chance(10)) text += in.Raw(3);
  return text;
}

void Build(Bytes& in, qvl::reg::MemoryRegistry& r) {
  const std::string serialComm = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
  const std::string enumPath = "SYSTEM\\CurrentControlSet\\Enum\\";
  // Ends in three zeros because one digit is appended below, giving 0000 to 0003. The Driver
  // values written under the device keys use the same form, so they can name a class key that
  // exists or one that was not created.
  const std::string classPath = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e978}\\000";
  for (unsigned i = 0, n = in.Below(8); i < n; ++i) {
    const std::string port = Text(in, kPorts, std::size(kPorts));
    r.PutValue(Root::LocalMachine, serialComm,
               in.Chance(80) ? "\\Device\\P" + std::to_string(i) : in.Raw(6), in.Pick(kTypes),
               Data(in, port));
  }
  // The Empty check stops further devices from being built out of nothing but zeros.
  for (unsigned d = 0, n = in.Below(10); d < n && !in.Empty(); ++d) {
    std::string path = enumPath + in.Pick(kBuses) + "\\";
    if (in.Chance(10)) path += in.Raw(8) + "\\";
    // An id that ends in a backslash puts the serial one key deeper: "PNP0501\\" and "FT9ZZ1QB"
    // make two levels, while "VID_0403+PID_6001+" and "FT3XK9QAA" make one name.
    path += Text(in, kIds, std::size(kIds)) + Text(in, kSerials, std::size(kSerials));
    if (in.Chance(70)) path += "\\000" + std::to_string(in.Below(3));
    qvl::reg::RegNode* node = r.CreateKey(Root::LocalMachine, path);
    for (unsigned v = 0, values = in.Below(7); v < values; ++v) {
      // Chosen anew for each value, so one device can have PortName in its own key, in Device
      // Parameters, in both or in neither.
      const std::string holder = in.Chance(30) ? path + "\\Device Parameters" : path;
      const std::string name = Text(in, kValueNames, std::size(kValueNames));
      std::string text;
      if (name == "Driver" && in.Chance(70))
        text = "{4d36e978}\\000" + std::to_string(in.Below(4));
      else if (in.Chance(50))
        text = Text(in, kPorts, std::size(kPorts));
      else
        text = in.Raw(10) + (in.Chance(50) ? ";" + in.Raw(5) : "");
      r.PutValue(Root::LocalMachine, holder, name, in.Pick(kTypes), Data(in, text));
    }
    if (in.Chance(8)) node->denyRead = true;
    // CreateKey adds the subkey if no value did, so an unreadable Device Parameters can also be an
    // empty one.
    if (in.Chance(5))
      r.CreateKey(Root::LocalMachine, path + "\\Device Parameters")->denyRead = true;
  }
  for (unsigned i = 0, n = in.Below(5); i < n; ++i) {
    const std::string key = classPath + std::to_string(i);
    for (const char* name : {"ProviderName", "DriverVersion", "DriverDate"})
      if (in.Chance(70))
        r.PutValue(Root::LocalMachine, key, name, in.Pick(kTypes), Data(in, in.Raw(6)));
    if (in.Chance(10)) r.CreateKey(Root::LocalMachine, key)->denyRead = true;
  }
}

int g_capture = -1;  // an in-memory file that stands in for standard output

// The scanner's dump goes to standard output; catch it.
std::string ScanWithDump(qvl::reg::Registry& registry,
                         std::vector<qvl::discovery::SerialPortInfo>& list, std::size_t* count) {
  // Text still buffered from before must reach the real output now, or it would land at the start
  // of the captured dump.
  std::fflush(stdout);
  const int saved = dup(1);
  // Both steps are needed: truncating drops the previous dump but leaves the file offset where it
  // was, and the dump must start at 0.
  if (ftruncate(g_capture, 0) != 0 || lseek(g_capture, 0, SEEK_SET) != 0) std::abort();
  dup2(g_capture, 1);
  qvl::discovery::SerialPortScanner scanner(registry);
  scanner.SetDebug(true);
  *count = scanner.ScanPorts(list);
  // Must come before descriptor 1 is restored, or the buffered end of the dump would go to the
  // real output.
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  // After dup2 descriptor 1 and g_capture share one file offset, so the current position is the
  // number of bytes the scan wrote. Reading with pread below leaves that offset alone.
  std::string dump(static_cast<std::size_t>(lseek(g_capture, 0, SEEK_CUR)), '\0');
  if (pread(g_capture, dump.data(), dump.size(), 0) != static_cast<ssize_t>(dump.size()))
    std::abort();
  return dump;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A device folder where COM1 and COM5 exist (free) and nothing else does
  // (in use), the same for both scans.
  static char folder[] = "/tmp/qvl-fuzz-devXXXXXX";
  // mkdtemp writes the chosen name over the X's, which is why folder is a writable array.
  if (!mkdtemp(folder)) return 0;
  for (const char* port : {"COM1", "COM5"}) {
    const int fd = open((std::string(folder) + "/" + port).c_str(), O_CREAT | O_WRONLY, 0600);
    if (fd >= 0) close(fd);
  }
  // Set before the first input runs, so both scans look for devices in the same folder.
  setenv("QVL_DEVICE_DIR", folder, 1);
  g_capture = memfd_create("scan-dump", 0);
  if (g_capture < 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  qvl::reg::MemoryRegistry registry;
  Build(in, registry);

  std::string literalDump;
  std::vector<qvl::discovery::SerialPortInfo> literal;
  // Both scans read the one registry built above, so a difference in results comes from the scans
  // and not from the input.
  const std::size_t literalCount =
      qvl::test::LiteralScan(registry, &literalDump).ScanPorts(literal);
  std::vector<qvl::discovery::SerialPortInfo> list;
  std::size_t count = 0;
  const std::string dump = ScanWithDump(registry, list, &count);

  // The vectors are compared element by element, so the same records in another order also count
  // as a difference.
  if (count != literalCount || list != literal) {
    std::fprintf(stderr, "records differ: %zu vs %zu from the step-by-step scan\n", count,
                 literalCount);
    std::abort();
  }
  if (dump != literalDump) {
    std::fprintf(stderr, "dump differs:\n%s\n--- step-by-step:\n%s\n", dump.c_str(),
                 literalDump.c_str());
    std::abort();
  }
  // Checked after both scans, when the scanner inside ScanWithDump is already destroyed, so a key
  // left open by either one is caught here.
  if (registry.OpenKeyCount() != 0) std::abort();
  return 0;
}
