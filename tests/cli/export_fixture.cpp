// One converter whose ConfigData is longer than a table and holds every
// byte value class (0x00, 0x7F, 0x80, 0xFF), so an export that drops,
// reorders or mangles a byte shows.
#include "tests/cli/export_fixture.h"

#include "alias/alias_store.h"
#include "support/test_registry.h"

namespace qvl::test {

std::vector<std::uint8_t> ExportedConfigData() {
  std::vector<std::uint8_t> bytes(72);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 37 + 0x7F);
  return bytes;
}

void BuildRegistryFixture(RegistryFixture& fixture) {
  fixture.tree.PutValue(reg::Root::LocalMachine, AliasSubkeyPath(qvl::ConverterId{kExportedSerial}),
                        "ConfigData", reg::kRegBinary, ExportedConfigData());
}

}  // namespace qvl::test
