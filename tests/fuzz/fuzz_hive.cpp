// Any bytes as a registry hive through the whole open-and-list path: open
// it, list the ports and the converters the device tree knows, walk every
// key and value below HKLM\SYSTEM, read each converter's table. An error or
// an answer, never a crash, a hang or unbounded memory. The seeds are
// SYSTEM hives made by tests/support/hive_builder.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "alias/alias_store.h"
#include "discovery/registry_reader.h"
#include "discovery/serial_port_scan.h"
#include "platform/hive/hive_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // libhivex opens a file by name: a file in memory, named through /proc.
  const int fd = ::memfd_create("fuzz-hive", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (::write(fd, data, size) != static_cast<ssize_t>(size)) {
    ::close(fd);
    return 0;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  {
    qvl::hive::HiveRegistry hive(path);
    std::string error;
    if (hive.Load(&error)) {
      std::vector<qvl::discovery::SerialPortInfo> ports, known;
      qvl::discovery::SerialPortScanner scanner(hive);
      scanner.ScanPorts(ports);
      scanner.ScanKnownConverters(ports, known);
      std::size_t values = 0;
      qvl::discovery::WalkRegistryValues(
          hive, "HKLM\\SYSTEM",
          [&](const std::string&, const qvl::discovery::RegValueView&) { ++values; });
      for (const auto& port : known) {
        qvl::AliasTable table{};
        qvl::LoadTable(hive, qvl::ConverterId{port.serialNumber}, table);
      }
    }
  }
  ::close(fd);
  return 0;
}
