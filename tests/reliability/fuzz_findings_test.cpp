// Inputs the fuzz targets turned up, kept as unit cases with the outcome
// the rules give, so a later change that trips over them fails here first.
#include <gtest/gtest.h>

#include <string>

#include "discovery/hardware_id.h"
#include "platform/regfile/reg_file_format.h"
#include "platform/regfile/reg_file_patch.h"
#include "tests/platform/regfile/tree_equal.h"
#include "tests/platform/regfile/utf16_text.h"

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
// them; glued to the blanks the section's first line no longer loaded. The
// blanks' line now gets its line end first.
TEST(FuzzFindings, ASectionAddedToAFileEndingInABlankUnfinishedLineLoads) {
  const std::string file = "Windows Registry Editor Version 5.00\r\n\t ";
  const qvl::regfile::RegFilePatch patch = qvl::regfile::PatchRegFileValue(
      file, "finding.reg", reg::Root::ClassesRoot, "", {"v", reg::kRegBinary, {1, 2}});
  ASSERT_EQ(patch.status, qvl::regfile::PatchStatus::Ok) << patch.error;
  reg::MemoryRegistry loaded;
  std::string error;
  ASSERT_TRUE(qvl::regfile::ParseRegFile(patch.bytes, "patched.reg", loaded, &error)) << error;
  ASSERT_NE(loaded.RootNode(reg::Root::ClassesRoot).FindValue("v"), nullptr);
  EXPECT_EQ(patch.bytes.rfind(file + "\r\n", 0), 0u);
}

// A file whose last hex list ends in ",\" (its continuation never came;
// Windows keeps the bytes read) took a new section after it: read as the
// list's next line, the section line dropped that value and put the new
// value into the wrong key (Wine's reg import does the same). The save now
// takes the "\" out, so the list ends where it ended, whatever the encoding
// and whatever comes before the "\" on its line.
TEST(FuzzFindings, LinesAddedAfterAListLeftContinuedAtTheEndLoadAsWritten) {
  using test::Utf16;
  // U+1F600, a character UTF-16 holds as two units.
  const std::string pair("\x3D\xD8\x00\xDE", 4);
  const struct {
    const char* what;
    std::string file;
    const char* key;    // below HKEY_LOCAL_MACHINE
    const char* value;  // set to 01 02
  } cases[] = {
      {"new section for a key made by a deeper one",
       "REGEDIT4\n\n[HKLM\\A\\B]\n\"x\"=hex(2):25,\\;c\n", "A", "ConfigData"},
      {"new value in the same key, comments and blanks after the list",
       "REGEDIT4\n\n[HKLM\\K]\n\"a\"=hex:01,\\ ; \\ c\n; more\n  \n", "K", "b"},
      {"the list's own value replaced", "REGEDIT4\n\n[HKLM\\K]\n\"a\"=hex:01,\\\n", "K", "a"},
      {"a value before the list replaced", "REGEDIT4\n\n[HKLM\\K]\n\"b\"=hex:05\n\"a\"=hex:01,\\\n",
       "K", "b"},
      {"ANSI name with a backslash and an accent before the list",
       "REGEDIT4\r\n\r\n[HKLM\\A\\B]\r\n\"\\\\n\xE9 \\\\ ;\"=hex:01,02,03,\\\r\n", "A", "v"},
      {"UTF-8 with its mark", "\xEF\xBB\xBFREGEDIT4\n\n[HKLM\\A\\B]\n\"n\xC3\xA9\"=hex:01,\\\n",
       "A", "v"},
      {"UTF-16 with a character of two units before the list",
       "\xFF\xFE" +
           Utf16("Windows Registry Editor Version 5.00\r\n\r\n[HKLM\\A\\B]\r\n\"n\xC3\xA9") + pair +
           Utf16("\\\\ ;\"=hex:01,\\\r\n"),
       "A", "v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reg::MemoryRegistry before;
    std::string error;
    ASSERT_TRUE(regfile::ParseRegFile(c.file, "finding.reg", before, &error)) << error;
    const reg::RegValue value{c.value, reg::kRegBinary, {1, 2}};
    const regfile::RegFilePatch patch =
        regfile::PatchRegFileValue(c.file, "finding.reg", reg::Root::LocalMachine, c.key, value);
    ASSERT_EQ(patch.status, regfile::PatchStatus::Ok) << patch.error;
    reg::MemoryRegistry after;
    if (!regfile::ParseRegFile(patch.bytes, "patched.reg", after, &error)) {
      ADD_FAILURE() << "the saved file does not load: " << error;
      continue;
    }
    before.PutValue(reg::Root::LocalMachine, c.key, value.name, value.type, value.data);
    EXPECT_EQ(test::TreeDifference(after, before), "");
    // Nothing changed outside the part the patch names.
    EXPECT_EQ(patch.bytes.substr(0, patch.offset), c.file.substr(0, patch.offset));
    EXPECT_EQ(patch.bytes.substr(patch.offset + patch.inserted),
              c.file.substr(patch.offset + patch.removed));
  }
}

}  // namespace
}  // namespace qvl
