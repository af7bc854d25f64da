/*
 * Pins the text of the udev rule byte for byte, the check on serial numbers that go into it, and
 * the saving to disk. Lines splits a formatted rule, and ExpectRule compares it with the
 * handwritten ExpectedRule, so a change to the template has to be repeated here by hand. Refused
 * serials are tested by comparing with the rule formatted without a serial.
 */
#include "setserial/udev_rule.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qvl {
namespace {

// Splits at line feeds and keeps empty pieces: "a\n" gives "a" and "", so a stray line feed at the
// end of a rule shows up as one line too many.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

// The rule as udev must read it, written out by hand rather than derived
// from the template.
std::vector<std::string> ExpectedRule(const std::string& divisor, const std::string& serial) {
  return {
      "# 99-korvane-corvix.rules",
      "#",
      "# Apply the new rules with:",
      "# sudo udevadm control --reload-rules && udevadm trigger",
      "SUBSYSTEM==\"tty\", \\",
      "ATTRS{idVendor}==\"0403\", \\",
      "ATTRS{idProduct}==\"6001\", \\",
      "ATTRS{serial}==\"" + serial + "\", \\",
      "MODE=\"0660\", GROUP=\"dialout\", \\",
      "SYMLINK+=\"corvix-%s{serial}\", \\",
      "RUN+=\"/bin/setserial /dev/%k spd_cust divisor " + divisor + "\"",
  };
}

void ExpectRule(const std::string& rule, const std::vector<std::string>& expected) {
  const std::vector<std::string> lines = Lines(rule);
  // Must stop the helper when the counts differ: the loop indexes both lists with one counter. It
  // also keeps an empty rule, which splits into one line, away from back() below.
  ASSERT_EQ(lines.size(), expected.size()) << rule;
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
  EXPECT_NE(rule.back(), '\n');  // no line feed after the last line
}

TEST(UdevRule, TemplateFormattedLineByLine) {
  for (const int divisor : {24, 625, 40000}) {
    SCOPED_TRACE(divisor);
    ExpectRule(FormatUdevRule(divisor), ExpectedRule(std::to_string(divisor), "AG0KXD3E"));
  }
}

TEST(UdevRule, PercentSignsAreUdevsOwnSubstitutionsOnly) {
  const std::string rule = FormatUdevRule(625);
  EXPECT_EQ(rule.find("%%"), std::string::npos);
  EXPECT_EQ(rule.find("%i"), std::string::npos);
  const auto count = [&](const std::string& s) {
    std::size_t n = 0;
    // Moves on by one character after each hit, so neighbouring signs as in "%%" count as two.
    for (std::size_t at = rule.find(s); at != std::string::npos; at = rule.find(s, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("%s{serial}"), 1u);
  EXPECT_EQ(count("%k"), 1u);
  // The two substitutions above account for both signs, so no other placeholder can be left in the
  // rule.
  EXPECT_EQ(count("%"), 2u);
}

TEST(UdevRule, SafeSerialReplacesOnlyLineEight) {
  for (const std::string serial : {"A1B2C3D4", "FT-232_R.1", "x"}) {
    SCOPED_TRACE(serial);
    ExpectRule(FormatUdevRule(40000, serial), ExpectedRule("40000", serial));
  }
}

// Anything that could end the quoted string, continue the line, add a key
// or become a udev substitution or glob keeps the fixed line instead.
TEST(UdevRule, UnsafeSerialNeverEntersTheRule) {
  const std::string refused[] = {
      "AB\"CD",
      "AB\\CD",
      "AB,CD",
      "AB\nRUN+=\"/bin/sh\"",
      "AB%kCD",
      "AB CD",
      "AB*",
      "AB?",
      "AB[0]",
      "AB\tCD",
      "\xc3\x84"
      "BC",
      "AB'CD",
  };
  for (const std::string& serial : refused) {
    SCOPED_TRACE(serial);
    EXPECT_FALSE(IsSafeUdevSerial(serial));
    // A refused serial raises no error: the result equals the rule without a serial argument,
    // which carries the fixed number.
    EXPECT_EQ(FormatUdevRule(24, serial), FormatUdevRule(24));
  }
  EXPECT_FALSE(IsSafeUdevSerial(""));
  EXPECT_EQ(FormatUdevRule(24, ""), FormatUdevRule(24));
}

TEST(UdevRule, SavedFileHoldsTheRuleAndAFinalLineFeed) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "qvl-udev-save";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / kUdevRuleFileName).string();
  const std::string rule = FormatUdevRule(625, "AG0KXD3E");

  ASSERT_TRUE(SaveUdevRule(path, rule));
  // Binary mode keeps line ends as they are on disk, so the comparison sees the exact bytes.
  std::ifstream in(path, std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(saved, rule + "\n");

  // Saving does not create a missing folder; it reports failure.
  EXPECT_FALSE(SaveUdevRule((dir / "no-such-dir" / "x.rules").string(), rule));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qvl
