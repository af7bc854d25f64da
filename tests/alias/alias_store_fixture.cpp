// Converters the store tests address, laid out as the FTDI driver lays them
// out: ...\FTDIBUS\VID_0403+PID_6001+<serial>A\0000\Device Parameters.
#include "alias/alias_table.h"
#include "support/test_registry.h"

namespace qvl::test {

namespace {

constexpr char kFtdibus[] = "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS";

std::string ParamsKey(const std::string& serial) {
  return std::string(kFtdibus) + "\\VID_0403+PID_6001+" + serial + "A\\0000\\Device Parameters";
}

// A pattern after a flags byte: 0x11 says 4-byte slots, 0x01 the older
// 2-byte fields.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed, std::uint8_t flags = 0x11) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  if (size) bytes[0] = flags;
  return bytes;
}

}  // namespace

void BuildRegistryFixture(RegistryFixture& fixture) {
  auto& tree = fixture.tree;
  const auto hklm = reg::Root::LocalMachine;
  fixture.replacedKeys.push_back("HKEY_LOCAL_MACHINE\\" + std::string(kFtdibus));

  tree.PutValue(hklm, ParamsKey("FT5X2KQ9"), "ConfigData", reg::kRegBinary, Pattern(64, 1));
  tree.PutString(hklm, ParamsKey("FT5X2KQ9"), "PortName", "COM5");
  tree.PutValue(hklm, ParamsKey("LONG0001"), "ConfigData", reg::kRegBinary, Pattern(80, 2));
  tree.PutValue(hklm, ParamsKey("EMPTY001"), "ConfigData", reg::kRegBinary, {});
  tree.PutValue(hklm, ParamsKey("SHORT001"), "ConfigData", reg::kRegBinary, Pattern(63, 3));
  tree.PutValue(hklm, ParamsKey("TWO00034"), "ConfigData", reg::kRegBinary, Pattern(34, 10, 0x01));
  tree.PutValue(hklm, ParamsKey("TWO00033"), "ConfigData", reg::kRegBinary, Pattern(33, 11, 0x01));
  tree.PutValue(hklm, ParamsKey("NONE0001"), "ConfigData", reg::kRegNone, Pattern(64, 4));
  tree.PutDword(hklm, ParamsKey("DWORD001"), "ConfigData", 0x12345678);
  tree.PutString(hklm, ParamsKey("NOVALUE1"), "PortName", "COM9");
  // An empty serial addresses "...PID_6001+A\0000\Device Parameters".
  tree.PutValue(hklm, ParamsKey(""), "ConfigData", reg::kRegBinary, Pattern(64, 5));
  // Reachable only through a serial with a backslash ("AB\CD").
  tree.PutValue(hklm, ParamsKey("AB\\CD"), "ConfigData", reg::kRegBinary, Pattern(64, 6));
  // Written by the tests; each test writes its own converter.
  for (const char* serial : {"WRITE001", "WRITE002", "WRITE003"})
    tree.PutValue(hklm, ParamsKey(serial), "ConfigData", reg::kRegBinary, Pattern(64, 9));
}

}  // namespace qvl::test
