/*
 * Checks how converter tables are read from and written to the ConfigData registry value, and
 * which serials and values are refused. Expected bytes come from a freshly built fixture
 * (FixtureValue) and written ones are looked up past the store (RawValue), so the store is not
 * judged by its own answers alone. The registry is either in memory or a real one, as under Wine;
 * counting open keys and denying writes work only in memory. Tests that write use different
 * serials, so one does not disturb what another writes.
 */
#include "alias/alias_store.h"

#include <gtest/gtest.h>

#include "platform/reg/registry.h"
#include "support/test_registry.h"

namespace qvl {
namespace {

using test::RegistryTest;

// The ConfigData the fixture holds for a serial (empty when it holds none).
std::vector<std::uint8_t> FixtureValue(const std::string& serial) {
  // Built anew on each call, so the result is the original value even after a test has written to
  // the registry.
  test::RegistryFixture fixture;
  test::BuildRegistryFixture(fixture);
  const std::string path = AliasSubkeyPath(qvl::ConverterId{serial});
  const reg::RegNode* node = fixture.tree.FindKey(reg::Root::LocalMachine, path);
  const reg::RegValue* value = node ? node->FindValue("ConfigData") : nullptr;
  // A missing key, a missing value and a stored empty value all come back as an empty vector; the
  // caller cannot tell them apart.
  return value ? value->data : std::vector<std::uint8_t>{};
}

// Reads ConfigData directly, bypassing the store.
bool RawValue(reg::Registry& registry, const std::string& serial, std::uint32_t* type,
              std::vector<std::uint8_t>* data) {
  reg::ScopedKey key(registry);
  if (registry.OpenKey(reg::Root::LocalMachine, AliasSubkeyPath(qvl::ConverterId{serial}),
                       reg::Access::Read, key.Out()) != reg::kSuccess)
    return false;
  std::uint32_t size = 0;
  // The first query passes no buffer and only learns the type and size; the second fills a buffer
  // of that size. A 34-byte value thus gives a vector of exactly 34 bytes, which lets the tests
  // check the stored length.
  if (registry.QueryValue(key.Get(), "ConfigData", type, nullptr, &size) != reg::kSuccess)
    return false;
  data->resize(size);
  return registry.QueryValue(key.Get(), "ConfigData", type, data->data(), &size) == reg::kSuccess;
}

std::vector<std::uint8_t> Table(std::uint8_t fill) { return std::vector<std::uint8_t>(64, fill); }

// The expected path is spelled out here, so a change in how the store builds it shows up.
TEST(AliasKeyPath, InsertsSerialVerbatimBeforeTheChannelLetter) {
  const std::string prefix = "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6001+";
  const std::string suffix = "A\\0000\\Device Parameters";
  EXPECT_EQ(AliasKeyPath(qvl::ConverterId{"FT5X2KQ9"}), prefix + "FT5X2KQ9" + suffix);
  EXPECT_EQ(AliasKeyPath(qvl::ConverterId{""}), prefix + suffix);
  EXPECT_EQ(AliasKeyPath(qvl::ConverterId{" ft5x "}),
            prefix + " ft5x " + suffix);  // no case change, no trim
}

class AliasStoreTest : public RegistryTest {
 protected:
  // Catches a key handle left open by the store. Without the in-memory registry there is no count
  // to ask for, and the check does nothing.
  void ExpectNoOpenKeys() {
    if (Memory()) {
      EXPECT_EQ(Memory()->OpenKeyCount(), 0u);
    }
  }
};

// The table's length is what its flags byte says: 64 bytes of 4-byte slots,
// or 34 of the older 2-byte fields.
TEST_F(AliasStoreTest, ReadsOnlyBinaryValuesHoldingAWholeTableAndSaysWhyNot) {
  using S = StoreStatus;
  // The pairs around each limit differ by one byte: flags 0x11 ask for 64 bytes, so 63 is too
  // short, and flags 0x01 ask for 34, so 33 is. The NUL case gives its length, 9, because a plain
  // literal would end at the NUL and become the valid serial FT5X2KQ9.
  const struct {
    std::string serial;
    StoreStatus status;
    const char* why;
  } cases[] = {
      {"FT5X2KQ9", S::Ok, "64 bytes"},
      {"LONG0001", S::Ok, "longer values are read whole"},
      {"", S::Ok, "an empty serial is the callers' business"},
      {"EMPTY001", S::TooShort, "an empty value would leave the caller's 64 bytes stale"},
      {"SHORT001", S::TooShort, "63 bytes: the last byte would be stale"},
      {"TWO00034", S::Ok, "an older 2-byte table"},
      {"TWO00033", S::TooShort, "a 2-byte table short of its last byte"},
      {"NONE0001", S::NotBinary, "REG_NONE, not a table"},
      {"DWORD001", S::NotBinary, "REG_DWORD, not a table"},
      {"NOVALUE1", S::ValueMissing, "key without ConfigData"},
      {"MISSING1", S::KeyNotFound, "no such converter"},
      {"AB\\CD", S::InvalidSerial, "a backslash would address another key (which exists here)"},
      {std::string("FT5X2KQ9\0", 9), S::InvalidSerial, "a NUL would cut the path short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<std::uint8_t> buffer(200, 0xEE);  // larger than any value: must shrink
    const StoreOutcome outcome = ReadConfigData(Registry(), qvl::ConverterId{c.serial}, buffer);
    EXPECT_EQ(outcome.status, c.status) << DescribeStoreOutcome(outcome);
    // Reads again into the buffer as the first call left it, and checks that ok() holds for status
    // Ok alone.
    EXPECT_EQ(qvl::ReadConfigData(Registry(), qvl::ConverterId{c.serial}, buffer).ok(),
              c.status == S::Ok);
    // What a failed read leaves in the buffer is not checked, only its status.
    if (c.status == S::Ok) {
      EXPECT_EQ(buffer, FixtureValue(c.serial));
    }
    ExpectNoOpenKeys();
  }
}

// The outcomes are filled in by hand, so no registry is involved. The first one leaves tableSize
// as constructed, and the text must then name 64 bytes.
TEST(DescribeStoreOutcome, NamesTheDamageInPlainWords) {
  StoreOutcome shortValue;
  shortValue.status = StoreStatus::TooShort;
  shortValue.valueType = reg::kRegBinary;
  shortValue.valueSize = 40;
  EXPECT_EQ(DescribeStoreOutcome(shortValue), "the ConfigData value holds 40 bytes instead of 64");
  shortValue.tableSize = 34;
  shortValue.valueSize = 33;
  EXPECT_EQ(DescribeStoreOutcome(shortValue), "the ConfigData value holds 33 bytes instead of 34");
  StoreOutcome text;
  text.status = StoreStatus::NotBinary;
  text.valueType = reg::kRegSz;
  EXPECT_EQ(DescribeStoreOutcome(text), "the ConfigData value is a text (REG_SZ), not binary data");
  // Damage means a value that is there but unusable, too short or of the wrong type; a key that
  // does not exist is not damage.
  EXPECT_TRUE(shortValue.valueDamaged());
  EXPECT_TRUE(text.valueDamaged());
  StoreOutcome missing;
  missing.status = StoreStatus::KeyNotFound;
  EXPECT_FALSE(missing.valueDamaged());
}

TEST_F(AliasStoreTest, WrittenTableReadsBackAsBinary) {
  std::vector<std::uint8_t> table = Table(0);
  // Bytes 1 to 63 run from 254 down to 192, all different, so a shifted or swapped byte would show
  // in the comparison.
  for (std::size_t i = 1; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(255 - i);
  table[0] = 0x11;  // a 4-byte table's flags byte
  AliasTable whole{};
  std::copy(table.begin(), table.end(), whole.begin());
  ASSERT_TRUE(SaveTable(Registry(), qvl::ConverterId{"WRITE001"}, whole).ok());
  ExpectNoOpenKeys();

  std::vector<std::uint8_t> back;
  ASSERT_TRUE(qvl::ReadConfigData(Registry(), qvl::ConverterId{"WRITE001"}, back).ok());
  EXPECT_EQ(back, table);
  std::uint32_t type = 0;
  std::vector<std::uint8_t> raw;
  // Looks at the type directly, so the check does not rest on the store's own reading of what it
  // wrote.
  ASSERT_TRUE(RawValue(Registry(), "WRITE001", &type, &raw));
  EXPECT_EQ(type, reg::kRegBinary);
}

// A 2-byte table is written in its own layout (34 bytes, what follows kept);
// one converted to 4-byte slots makes the value 64 bytes.
TEST_F(AliasStoreTest, ATwoByteTableIsWrittenInItsOwnLayout) {
  AliasTable table{};
  ASSERT_TRUE(LoadTable(Registry(), qvl::ConverterId{"TWO00034"}, table).ok());
  EXPECT_EQ(LayoutOf(table), TableLayout::TwoByte);
  // Slot 6 lies at 4 + (6 - 1) * 2 = 14, after the 4-byte header and five 2-byte fields. It is
  // stored low byte first, so 0x4138 must appear as 0x38 at 14 and 0x41 at 15.
  SetSlot(table, 6, 0x4138);
  ASSERT_TRUE(SaveTable(Registry(), qvl::ConverterId{"TWO00034"}, table).ok());
  std::uint32_t type = 0;
  std::vector<std::uint8_t> raw;
  ASSERT_TRUE(RawValue(Registry(), "TWO00034", &type, &raw));
  ASSERT_EQ(raw.size(), 34u);
  EXPECT_EQ(raw[14], 0x38);
  EXPECT_EQ(raw[15], 0x41);
  const AliasTable converted = ConvertedToFourByte(table);
  // The last argument is the table as it was saved before the conversion. The value has to grow
  // from 34 to 64 bytes here, while the save above had to keep it at 34.
  ASSERT_TRUE(SaveTable(Registry(), qvl::ConverterId{"TWO00034"}, converted, &table).ok());
  ASSERT_TRUE(RawValue(Registry(), "TWO00034", &type, &raw));
  ASSERT_EQ(raw.size(), 64u);
  EXPECT_TRUE(std::equal(converted.begin(), converted.end(), raw.begin()));
  ExpectNoOpenKeys();
}

// Both serials could reach a key that exists: the backslash one names a fixture key, and the
// other, cut at its NUL, becomes WRITE002. A missing check would therefore overwrite a value, not
// just fail to find one.
TEST_F(AliasStoreTest, RefusedWritesChangeNothing) {
  const struct {
    std::string serial;
    std::string keptSerial;  // whose value must stay as it was
    const char* why;
  } cases[] = {
      {"AB\\CD", "AB\\CD", "a backslash would address another key"},
      {std::string("WRITE002\0", 9), "WRITE002", "a NUL would cut the path short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // The factory table differs from the fixture's pattern, so a write that got through would
    // change the bytes compared below.
    EXPECT_FALSE(SaveTable(Registry(), qvl::ConverterId{c.serial}, FactoryAliasTable()).ok());
    std::uint32_t type = 0;
    std::vector<std::uint8_t> raw;
    ASSERT_TRUE(RawValue(Registry(), c.keptSerial, &type, &raw));
    EXPECT_EQ(raw, FixtureValue(c.keptSerial));
    ExpectNoOpenKeys();
  }
}

TEST_F(AliasStoreTest, WriteNeverCreatesTheKey) {
  EXPECT_EQ(SaveTable(Registry(), qvl::ConverterId{"MISSING2"}, FactoryAliasTable()).status,
            StoreStatus::KeyNotFound);
  // Opens the same path again, which would catch a save that creates the key and still reports
  // KeyNotFound.
  reg::ScopedKey key(Registry());
  EXPECT_NE(
      Registry().OpenKey(reg::Root::LocalMachine, AliasSubkeyPath(qvl::ConverterId{"MISSING2"}),
                         reg::Access::Read, key.Out()),
      reg::kSuccess);
  ExpectNoOpenKeys();
}

TEST_F(AliasStoreTest, WriteWithoutRightsFailsAndKeepsTheValue) {
  // Has to come first: Memory() is null when the registry is not the in-memory one, and the next
  // line dereferences it.
  QVL_IN_MEMORY_ONLY("Wine runs every program as administrator, so no write is refused there");
  Memory()->SetWriteDenied(true);
  EXPECT_EQ(SaveTable(Registry(), qvl::ConverterId{"WRITE003"}, FactoryAliasTable()).status,
            StoreStatus::AccessRefused);
  std::vector<std::uint8_t> back;
  // Writing is still denied at this point, so the read must succeed without asking for write
  // access.
  ASSERT_TRUE(qvl::ReadConfigData(Registry(), qvl::ConverterId{"WRITE003"}, back).ok());
  EXPECT_EQ(back, FixtureValue("WRITE003"));
  ExpectNoOpenKeys();
}

}  // namespace
}  // namespace qvl
