// Corner cases of keys and values for the seam's contract and for the .reg
// writer (the Wine stage imports this tree with Wine's own importer). Text
// stays ASCII: the A functions give non-ASCII text in the ANSI code page,
// which is not UTF-8 under Wine.
#include "support/test_registry.h"

namespace qvl::test {

namespace {
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
}  // namespace

extern const char kSeamKey[];
const char kSeamKey[] = "SOFTWARE\\qvl-seam";

void BuildRegistryFixture(RegistryFixture& fixture) {
  auto& tree = fixture.tree;
  const auto hklm = reg::Root::LocalMachine;
  fixture.replacedKeys.push_back(std::string("HKEY_LOCAL_MACHINE\\") + kSeamKey);
  const std::string key = kSeamKey;

  // Created out of alphabetical order on purpose.
  tree.PutString(hklm, key, "zeta", "last");
  tree.PutDword(hklm, key, "Alpha", 0x01020304);
  tree.PutValue(hklm, key, "mid", reg::kRegBinary, std::vector<std::uint8_t>(300, 0xA5));
  tree.PutString(hklm, key, "", "default");
  tree.PutString(hklm, key, "quote\"back\\slash", "a\"b\\c");
  tree.PutString(hklm, key, "EmptySz", "");
  tree.PutString(hklm, key, "Lines", "two\r\nlines");
  tree.PutValue(hklm, key, "Expand", reg::kRegExpandSz,
                Bytes(std::string("%SystemRoot%\\x\0", 16)));
  tree.PutValue(hklm, key, "Multi", reg::kRegMultiSz, Bytes(std::string("a\0bb\0\0", 6)));
  tree.PutValue(hklm, key, "Qword", reg::kRegQword, {1, 2, 3, 4, 5, 6, 7, 0x80});
  tree.PutValue(hklm, key, "Type1234", 0x1234, {9});
  tree.PutValue(hklm, key, "EmptyBin", reg::kRegBinary, {});
  tree.PutValue(hklm, key, "NoneType", reg::kRegNone, {0, 1, 2});

  for (const char* sub : {"beta", "Gamma", "alpha", "Delta"})
    tree.CreateKey(hklm, key + "\\" + sub);
  tree.PutString(hklm, key + "\\Gamma", "inner", "x");
  tree.PutValue(hklm, key + "\\Gamma", "LongerValueName", reg::kRegBinary,
                std::vector<std::uint8_t>(20));
  // A volatile key Wine fills from the host: cleared, not replaced.
  fixture.clearedKeys.push_back("HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM");
  tree.PutString(hklm, "HARDWARE\\DEVICEMAP\\SERIALCOMM", "\\Device\\VCP9", "COM9");

  std::string deep = key + "\\deep";
  for (int i = 0; i < 200; ++i) deep += "\\d";
  tree.PutDword(hklm, deep, "leaf", 200);
}

}  // namespace qvl::test
