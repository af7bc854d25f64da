// Registry files as "reg export" writes them on Windows: UTF-16LE with its
// byte-order mark and CR LF, REG_MULTI_SZ and REG_EXPAND_SZ values as
// hex(7): and hex(2): lists of UTF-16LE bytes wrapped at 80 columns. The
// lines below are what Windows' (and Wine's) export wrote for a converter's
// keys; the same file saved again by Notepad (UTF-8, with or without a
// mark) holds the same lines in 8-bit text.
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/qvlctl_fixture.h"
#include "tests/platform/regfile/utf16_text.h"

namespace {

using namespace qvl::test::cli;

// An FT2232H (0403:6010, USB revision 0700) with its two channels, as
// exported: the USB device's HardwareID (the revision) and each FTDIBUS
// port's, both hex(7); a driver path as hex(2).
const std::string kExport =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0403&PID_6010\\FT4HQ2Z7]\r\n"
    "\"HardwareID\"=hex(7):55,00,53,00,42,00,5c,00,56,00,49,00,44,00,5f,00,30,00,34,\\\r\n"
    "  00,30,00,33,00,26,00,50,00,49,00,44,00,5f,00,36,00,30,00,31,00,30,00,26,00,\\\r\n"
    "  52,00,45,00,56,00,5f,00,30,00,37,00,30,00,30,00,00,00,55,00,53,00,42,00,5c,\\\r\n"
    "  00,56,00,49,00,44,00,5f,00,30,00,34,00,30,00,33,00,26,00,50,00,49,00,44,00,\\\r\n"
    "  5f,00,36,00,30,00,31,00,30,00,00,00,00,00\r\n"
    "\"Mfg\"=\"@oem22.inf,%ftdi%;FTDI\"\r\n"
    "\"Service\"=\"FTDIBUS\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6010+"
    "FT4HQ2Z7A\\0000]\r\n"
    "\"HardwareID\"=hex(7):46,00,54,00,44,00,49,00,42,00,55,00,53,00,5c,00,43,00,4f,\\\r\n"
    "  00,4d,00,50,00,4f,00,52,00,54,00,26,00,56,00,49,00,44,00,5f,00,30,00,34,00,\\\r\n"
    "  30,00,33,00,26,00,50,00,49,00,44,00,5f,00,36,00,30,00,31,00,30,00,00,00,00,\\\r\n"
    "  00\r\n"
    "\"Mfg\"=\"@oem23.inf,%ftdi%;FTDI\"\r\n"
    "\"DeviceDesc\"=\"@oem23.inf,%vid_0403&pid_6010.devicedesc%;USB Serial Port\"\r\n"
    "\"ImagePath\"=hex(2):5c,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,\\\r\n"
    "  74,00,5c,00,78,00,00,00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6010+"
    "FT4HQ2Z7A\\0000\\Device Parameters]\r\n"
    "\"PortName\"=\"COM8\"\r\n"
    "\"ConfigData\"=hex:11,00,3f,3f,10,27,00,00,88,13,00,00,c4,09,00,00,e2,04,00,00,\\\r\n"
    "  71,02,00,00,38,41,00,00,9c,80,00,00,4e,c0,00,00,34,00,00,00,1a,00,00,00,0d,\\\r\n"
    "  00,00,00,06,40,00,00,03,80,00,00,00,00,00,00,d0,80,00,00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6010+"
    "FT4HQ2Z7B\\0000]\r\n"
    "\"Mfg\"=\"@oem23.inf,%ftdi%;FTDI\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6010+"
    "FT4HQ2Z7B\\0000\\Device Parameters]\r\n"
    "\"PortName\"=\"COM9\"\r\n"
    "\"ConfigData\"=hex:11,00,3f,3f,10,27,00,00,88,13,00,00,c4,09,00,00,e2,04,00,00,\\\r\n"
    "  71,02,00,00,38,41,00,00,9c,80,00,00,4e,c0,00,00,34,00,00,00,1a,00,00,00,0d,\\\r\n"
    "  00,00,00,06,40,00,00,03,80,00,00,00,00,00,00,d0,80,00,00\r\n"
    "\r\n";

class RegExportTest : public QvlctlTest {};

// Whatever encoding the export was saved in, its hex(7) and hex(2) strings
// are read as the text Windows' registry API returns: the USB revision
// tells the chip, a multi-string's parts are split at their NULs, and a
// save changes the table's lines and no byte of those strings.
TEST_F(RegExportTest, StringsInHexFormAreReadAsTextAndKeptByteForByte) {
  const struct {
    const char* form;
    std::string bytes;
    bool utf16;
  } forms[] = {
      {"UTF-16LE, as exported", "\xFF\xFE" + qvl::test::Utf16(kExport), true},
      {"UTF-8, as Notepad saves it", kExport, false},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + kExport, false},
  };
  for (const auto& f : forms) {
    SCOPED_TRACE(f.form);
    WriteFile(m_registry, f.bytes);
    const json ports = QvlctlJson({"ports", "--known", "--json"});
    ASSERT_EQ(ports["ports"].size(), 2u) << ports.dump();
    for (const json& port : ports["ports"]) {
      EXPECT_EQ(port["chip"], "FT2232H") << port.dump();
      EXPECT_EQ(port["editable"], true) << port.dump();
    }
    const Outcome query = Qvlctl(
        {"query", "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0403&PID_6010\\FT4HQ2Z7"});
    EXPECT_TRUE(Contains(query.out,
                         "REG_MULTI_SZ    USB\\VID_0403&PID_6010&REV_0700\\0USB\\VID_"
                         "0403&PID_6010\n"))
        << query.out;
    const Outcome path = Qvlctl(
        {"query",
         "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6010+FT4HQ2Z7A\\0000"});
    EXPECT_TRUE(Contains(path.out, "ImagePath    REG_EXPAND_SZ    \\SystemRoot\\x\n")) << path.out;

    // A hi-speed rate on channel B: only B's table lines change.
    const Outcome set = Qvlctl({"set", "FT4HQ2Z7:B", "9600=6000000"});
    ASSERT_EQ(set.status, 0) << set.err;
    const std::string saved = ReadFile(m_registry);
    // Channel B's table is the file's last value.
    const std::string line = "\"ConfigData\"";
    const std::size_t cut = f.bytes.rfind(f.utf16 ? qvl::test::Utf16(line) : line);
    ASSERT_NE(cut, std::string::npos);
    EXPECT_EQ(saved.substr(0, cut), f.bytes.substr(0, cut)) << "every byte before B's table";
    const json shown = QvlctlJson({"show", "--json", "FT4HQ2Z7:B"});
    EXPECT_EQ(shown["rows"][6]["rate"], 6000000) << shown.dump();
  }
}

}  // namespace
