// Test helper: saves numbered alias tables of one converter through the
// store and the registry file named by QVL_REGISTRY, as fast as it can.
//   registry_writer SERIAL FIRST COUNT [SLOT]
// With SLOT it changes only that slot of the stored table, to the number,
// reading and writing under the lock (UpdateConfigData); else it writes
// whole numbered tables. Prints each number once its save returned, on its
// own line, unbuffered, so a parent that kills it knows the last save that
// completed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "alias/alias_store.h"
#include "demo/demo_registry_file.h"
#include "platform/registry/open_registry.h"
#include "tests/reliability/test_tables.h"
#include "tests/support/whole_value.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: registry_writer SERIAL FIRST COUNT [SLOT]\n");
    return 64;
  }
  const long slot = argc == 5 ? std::strtol(argv[4], nullptr, 10) : -1;
  const std::string serial = argv[1];
  const unsigned long first = std::strtoul(argv[2], nullptr, 10);
  const unsigned long count = std::strtoul(argv[3], nullptr, 10);
  std::string error;
  const auto opened = qvl::registry::OpenRegistry({{}, qvl::demo::CreateDemoRegistryFile}, &error);
  if (!opened) {
    std::fprintf(stderr, "registry_writer: %s\n", error.c_str());
    return 3;
  }
  qvl::reg::Registry& registry = opened->Registry();
  for (unsigned long k = first; k < first + count; ++k) {
    const bool saved = slot < 0
                           ? qvl::test::WriteWholeValue(registry, qvl::ConverterId{serial},
                                                        qvl::test::NumberedTable(serial, k))
                                 .ok()
                           : qvl::UpdateConfigData(registry, qvl::ConverterId{serial},
                                                   [&](std::vector<std::uint8_t>& table) {
                                                     for (int i = 0; i < 4; ++i)
                                                       table[4 * slot + i] =
                                                           static_cast<std::uint8_t>(k >> (8 * i));
                                                   })
                                 .ok();
    if (!saved) {
      std::fprintf(stderr, "registry_writer: save %lu of %s failed\n", k, serial.c_str());
      return 2;
    }
    const std::string line = std::to_string(k) + "\n";
    if (::write(1, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 4;
  }
  return 0;
}
