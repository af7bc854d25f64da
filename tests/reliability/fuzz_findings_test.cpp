// Inputs the fuzz targets turned up, kept as unit cases with the outcome
// the rules give, so a later change that trips over them fails here first.
#include <gtest/gtest.h>

#include <string>

#include "discovery/hardware_id.h"
#include "platform/regfile/reg_file_format.h"
#include "platform/regfile/reg_file_patch.h"
#include "tests/platform/regfile/tree_equal.h"

namespace qvl {
namespace {

// The id numbers are read as a stream reads hex: one 0x prefix, a sign,
// blanks before the number but not before the serial, overflow failing.
TEST(FuzzFindings, HardwareIdNumbersReadAsAStreamReadsThem) {
  const struct {
    const char* path;
    const char* vendor;
    const char* product;
    const char* serial;
  } cases[] = {
      // A second 0x ends the number (0) at the x; every later read fails.
      {"HKLM\\X\\VID_0x0x403+PID_6001+FT3XK9QAA", "", "", ""},
      {"HKLM\\X\\VID_0X0xV\\MID_0Mx040", "", "", "0Mx040"},
      {"HKLM\\X\\VID_0x0403+PID_0X6001+FT3XK9QAA\\0", "403", "6001", "FT3XK9QA"},
      {"HKLM\\X\\VID_-1+PID_6001+FT3XK9QAA", "ffffffff", "6001", "FT3XK9QA"},
      // After the "+" everything up to the backslash is the instance name,
      // its blank included; only its last character, the port letter, goes.
      {"HKLM\\X\\VID_ 0403 + PID_6001 + FT3XK9QAA\\0", "403", "6001", " FT3XK9QA"},
      {"HKLM\\X\\VID_FFFFFFFFF+PID_6001+FT3XK9QAA", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string vendor, product, serial;
    discovery::ParseHardwareId(c.path, vendor, product, serial);
    EXPECT_EQ(vendor, c.vendor);
    EXPECT_EQ(product, c.product);
    EXPECT_EQ(serial, c.serial);
  }
}

// A value name with a line break (the reader's \n escape) was saved with a
// raw line break, and the saved file no longer loaded: every later read and
// save of the registry failed.
TEST(FuzzFindings, ValueNamesWithLineBreaksSaveAndLoadBack) {
  const std::string file =
      "REGEDIT4\n\n[HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM]\n"
      "\"\\\\Device\\dows\\n os\\rCP0\"=\"COM5\"\n\"a\\\\nb\"=dword:00000001\n";
  reg::MemoryRegistry first;
  std::string error;
  ASSERT_TRUE(qvl::regfile::ParseRegFile(file, "finding.reg", first, &error)) << error;
  const reg::RegNode* key =
      first.FindKey(reg::Root::LocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM");
  ASSERT_NE(key, nullptr);
  ASSERT_EQ(key->Values().size(), 2u);
  // "\d" is no escape Windows knows: it keeps the d and drops the backslash.
  EXPECT_EQ(key->Values()[0].name, "\\Devicedows\n os\rCP0");
  EXPECT_EQ(key->Values()[1].name, "a\\nb");  // an escaped backslash, then n

  reg::MemoryRegistry second;
  ASSERT_TRUE(
      qvl::regfile::ParseRegFile(qvl::regfile::FormatRegFile(first), "saved.reg", second, &error))
      << error;
  EXPECT_EQ(test::TreeDifference(first, second), "");
}

// A file ending in blanks without a line end took a new section after
// them; glued to the blanks the section's first line no longer loaded. (The
// fuzzer's file ended in a lone CR, which is now a file cut short.)
TEST(FuzzFindings, ASectionAddedToAFileEndingInABlankUnfinishedLineLoads) {
  const std::string file = "Windows Registry Editor Version 5.00\r\n\t ";
  const qvl::regfile::RegFilePatch patch = qvl::regfile::PatchRegFileValue(
      file, "finding.reg", reg::Root::ClassesRoot, "", {"v", reg::kRegBinary, {1, 2}});
  ASSERT_EQ(patch.status, qvl::regfile::PatchStatus::Ok) << patch.error;
  reg::MemoryRegistry loaded;
  std::string error;
  ASSERT_TRUE(qvl::regfile::ParseRegFile(patch.bytes, "patched.reg", loaded, &error)) << error;
  ASSERT_NE(loaded.RootNode(reg::Root::ClassesRoot).FindValue("v"), nullptr);
  EXPECT_EQ(patch.bytes.substr(patch.bytes.size() - 2), "\t ");
}

}  // namespace
}  // namespace qvl
