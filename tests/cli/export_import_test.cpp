// In the Wine stage the fixture reaches the Windows registry as the .reg
// file "qvlctl export" wrote, imported with "reg import" (see
// CMakeLists.txt); the fixture check of the test support then compares it
// key by key, and this test reads it back through the store.
#include <vector>

#include "alias/alias_store.h"
#include "support/test_registry.h"
#include "tests/cli/export_fixture.h"

namespace qvl::test {

class ExportImportTest : public RegistryTest {};

TEST_F(ExportImportTest, ExportedValueReadsBackByteForByte) {
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(qvl::ReadConfigData(Registry(), qvl::ConverterId{kExportedSerial}, bytes).ok());
  EXPECT_EQ(bytes, ExportedConfigData());
}

}  // namespace qvl::test
