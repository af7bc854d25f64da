#include "discovery/hardware_id.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace qvl::discovery {
namespace {

const std::string kEnum = "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\";

struct HardwareIdCase {
  std::string path;
  bool matches;  // MatchesHardwareIdPattern
  const char* vendor;
  const char* product;
  const char* serial;  // ParseHardwareId alone, from empty outputs
};

void PrintTo(const HardwareIdCase& c, std::ostream* os) { *os << c.path; }

class HardwareIdTable : public ::testing::TestWithParam<HardwareIdCase> {};

TEST_P(HardwareIdTable, MatchesAndParses) {
  const HardwareIdCase& c = GetParam();
  EXPECT_EQ(MatchesHardwareIdPattern(c.path), c.matches);
  std::string vendor, product, serial;
  ParseHardwareId(c.path, vendor, product, serial);
  EXPECT_EQ(vendor, c.vendor);
  EXPECT_EQ(product, c.product);
  EXPECT_EQ(serial, c.serial);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, HardwareIdTable,
    ::testing::Values(
        // An FTDIBUS instance: the serial number plus a port letter, which is
        // dropped.
        HardwareIdCase{kEnum + "FTDIBUS\\VID_0403+PID_6001+FT3XK9QAA\\0000", true, "403", "6001",
                       "FT3XK9QA"},
        HardwareIdCase{kEnum + "FTDIBUS\\VID_0403+PID_6010+FT3XK9QAB\\0000", true, "403", "6010",
                       "FT3XK9QA"},
        // USB parent key: & between the ids, the serial after a backslash.
        HardwareIdCase{kEnum + "USB\\VID_0403&PID_6001\\FT3XK9QA", true, "403", "6001", "FT3XK9QA"},
        // 14 characters: another maker's instance id, kept whole.
        HardwareIdCase{kEnum + "USB\\VID_067B&PID_2303\\5&2F0E5C0C&0&2", true, "67b", "2303",
                       "5&2F0E5C0C&0&2"},
        // Serials of any length lose exactly the port letter: programmed
        // serials longer than eight characters keep every character (a cut
        // to eight named another converter's key).
        HardwareIdCase{kEnum + "FTDIBUS\\VID_0403+PID_6001+ABCDEFGH\\0000", true, "403", "6001",
                       "ABCDEFG"},
        HardwareIdCase{kEnum + "FTDIBUS\\VID_0403+PID_6001+ABCDEFGHI\\0000", true, "403", "6001",
                       "ABCDEFGH"},
        HardwareIdCase{kEnum + "FTDIBUS\\VID_0403+PID_6001+ABCDEFGHIA\\0000", true, "403", "6001",
                       "ABCDEFGHI"},
        HardwareIdCase{kEnum + "FTDIBUS\\VID_0403+PID_6001+ABCDEFGHIJKL\\0000", true, "403", "6001",
                       "ABCDEFGHIJK"},
        HardwareIdCase{kEnum + "FTDIBUS\\VID_0403+PID_6001+ABCDEFGHIJKLA\\0000", true, "403",
                       "6001", "ABCDEFGHIJKL"},
        HardwareIdCase{kEnum + "FTDIBUS\\VID_0403+PID_6001+ABCDEFGHIJKLMNOPB\\0000", true, "403",
                       "6001", "ABCDEFGHIJKLMNOP"},
        HardwareIdCase{kEnum + "FTDIBUS\\VID_0403+PID_6001+ABC\\0000", true, "403", "6001", "AB"},
        HardwareIdCase{kEnum + "FTDIBUS\\VID_0403+PID_6001+A\\0000", true, "403", "6001", ""},
        // After a backslash the name is the serial itself, whatever its length.
        HardwareIdCase{kEnum + "USB\\VID_0403&PID_6001\\ABCDEFGHIJKL", true, "403", "6001",
                       "ABCDEFGHIJKL"},
        HardwareIdCase{kEnum + "USB\\VID_0403&PID_6001\\ABCDEFGHI", true, "403", "6001",
                       "ABCDEFGHI"},
        // Lower-case prefixes: the pattern takes either case, the prefixes
        // are compared upper-cased. The ids come out in lower case.
        HardwareIdCase{kEnum + "USB\\vid_0403&pid_6001\\FT3XK9QA", true, "403", "6001", "FT3XK9QA"},
        HardwareIdCase{kEnum + "USB\\Vid_0A5C&Pid_21E8\\X", true, "a5c", "21e8", "X"},
        // No V at all: the pattern fails; no \VID_ either, nothing set.
        HardwareIdCase{kEnum + "ACPI\\PNP0501\\1", false, "", "", ""},
        // The attempt starts at the first V and is not retried later.
        HardwareIdCase{kEnum + "PCI\\VEN_8086&DEV_1234\\3&2B&0&F8", false, "", "", ""},
        HardwareIdCase{kEnum + "XYZV\\VID_0403+PID_6001+FT3XK9QAA\\0000", false, "403", "6001",
                       "FT3XK9QA"},
        // A zero id: the serial is still taken, the ids are not.
        HardwareIdCase{kEnum + "FTDIBUS\\VID_0000+PID_6001+FT3XK9QAA\\0000", true, "", "",
                       "FT3XK9QA"},
        HardwareIdCase{kEnum + "FTDIBUS\\VID_0403+PID_0000+FT3XK9QAA\\0000", true, "", "",
                       "FT3XK9QA"},
        // Ending inside the pattern passes; the stream reads 4, then runs dry.
        HardwareIdCase{kEnum + "FTDIBUS\\VID_04", true, "", "", ""},
        HardwareIdCase{"VID_0403+PID_600", true, "", "", ""},  // no backslash before VID_
        // Ending right after the second separator: the serial read takes
        // nothing but still replaces the output.
        HardwareIdCase{kEnum + "FTDIBUS\\VID_0403+PID_6001+", true, "403", "6001", ""},
        // The pattern's last item takes anything; its fixed part does not.
        HardwareIdCase{kEnum + "FTDIBUS\\VID_0403+PID_6001+XA\\anything V at all", true, "403",
                       "6001", "X"},
        HardwareIdCase{kEnum + "FTDIBUS\\VID_040G+PID_6001+X", false, "", "", ""},
        HardwareIdCase{kEnum + "FTDIBUS\\VIDX0403+PID_6001+X", false, "", "", ""},
        HardwareIdCase{kEnum + "FTDIBUS\\VID_0403+PID-6001+XA", false, "", "", "X"},
        HardwareIdCase{"", false, "", "", ""}));

// Each reading step of ParseHardwareId on its own; the pattern test is not
// involved here.
struct ParseCase {
  const char* what;
  std::string path;
  const char* vendor;
  const char* product;
  const char* serial;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.what << ": " << c.path; }

class ParseHardwareIdSteps : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseHardwareIdSteps, Reads) {
  const ParseCase& c = GetParam();
  std::string vendor, product, serial = "kept";
  ParseHardwareId(c.path, vendor, product, serial);
  EXPECT_EQ(vendor, c.vendor) << c.what;
  EXPECT_EQ(product, c.product) << c.what;
  EXPECT_EQ(serial, c.serial) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ParseHardwareIdSteps,
    ::testing::Values(
        // Blanks before the separator, the second word and the ids are skipped.
        ParseCase{"blanks skipped", "\\VID_0403 + PID_6001 +SERIAL12A\\x", "403", "6001",
                  "SERIAL12"},
        // A blank ends a word early: "PI" is the prefix, the hex read fails.
        ParseCase{"blank in a word", "\\VID_0403+PI Z_6001+S\\x", "", "", "kept"},
        // ...and the stream reads on from wherever the last read stopped: D
        // is a hex digit, so this reads PI, 0xD, '_' and a serial 6001+S.
        ParseCase{"blank then hex letter", "\\VID_0403+PI D_6001+S\\x", "", "", "6001+S"},
        // The first prefix is always VID_ (it was searched for); the word is
        // at most 4 characters, so the number follows at once. A hex read
        // stops at the first non-digit: 04, separator g, prefix "3+PI", 0xD.
        ParseCase{"hex stops at a non-digit", "\\VID_04g3+PID_6001+S", "", "", "6001+S"},
        ParseCase{"failed hex read", "\\VID_Z403+PID_6001+S", "", "", "kept"},
        ParseCase{"signed hex read", "\\VID_+403+PID_6001+SA", "403", "6001", "S"},
        ParseCase{"failed product read", "\\VID_0403+PID_zz+S", "", "", "kept"},
        // Hex digits beyond four are read on; the separator is whatever
        // character follows.
        ParseCase{"long hex", "\\VID_004030+PID_6001+SA", "4030", "6001", "S"},
        // Only a "+" marks an FTDIBUS instance name with its port letter.
        ParseCase{"any separator", "\\VID_0403xPID_6001ySA", "403", "6001", "SA"},
        ParseCase{"ampersand separator", "\\VID_0403&PID_6001&MI_00", "403", "6001", "MI_00"},
        ParseCase{"wrong second prefix", "\\VID_0403+QID_6001+SA", "", "", "S"},
        // The serial runs to the next backslash or to the end.
        ParseCase{"serial to the end", "\\VID_0403+PID_6001+FT3XK9QAA", "403", "6001", "FT3XK9QA"},
        ParseCase{"serial with blanks", "\\VID_0403+PID_6001+A BA\\C", "403", "6001", "A B"},
        // The first \VID_ counts, found in any letter case.
        ParseCase{"first of two", "\\vid_0001+pid_0002+AA\\VID_0403+PID_6001+B", "1", "2", "A"},
        ParseCase{"no backslash before VID_", "VID_0403+PID_6001+S", "", "", "kept"}));

}  // namespace
}  // namespace qvl::discovery

// Ids as labels and Device Manager show them; anything else as it came.
TEST(DisplayUsbId, FourUpperCaseDigits) {
  const struct {
    const char* id;
    const char* shown;
  } cases[] = {{"403", "0403"}, {"67b", "067B"},    {"6001", "6001"}, {"a", "000A"},
               {"", ""},        {"12345", "12345"}, {"xyz", "xyz"},   {"4 3", "4 3"}};
  for (const auto& c : cases) EXPECT_EQ(qvl::discovery::DisplayUsbId(c.id), c.shown) << c.id;
}
