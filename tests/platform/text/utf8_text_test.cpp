// UTF-8 checks for text from outside, and letter case as the registry
// compares names.
#include <gtest/gtest.h>

#include "platform/text/ascii_case.h"
#include "platform/text/utf8_text.h"

namespace qvl::text {
namespace {

TEST(Utf8Text, ValidTextAndItsReplacement) {
  const struct {
    std::string text;
    bool valid;
    std::string shown;
  } cases[] = {
      {"FT5X2KQ9", true, "FT5X2KQ9"},
      {"P\xC3\xA9riph", true, "P\xC3\xA9riph"},
      {"\xF0\x9F\x94\x8C", true, "\xF0\x9F\x94\x8C"},
      {"FT\xFF\xFE", false, "FT\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC3", false, "\xEF\xBF\xBD"},                                  // cut short
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong "/"
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsValidUtf8(c.text), c.valid);
    // Whatever goes in, the result must be valid UTF-8, and text that was valid already must come
    // back unchanged.
    const std::string shown = WithReplacementCharacters(c.text);
    EXPECT_TRUE(IsValidUtf8(shown));
    if (c.valid) {
      EXPECT_EQ(shown, c.text);
    } else {
      // Text before the first bad byte is kept, so the first U+FFFD must start at that byte's
      // offset: for FT followed by FF FE both sides give 2. The searched set holds the byte that
      // opens the bad part in each invalid row.
      EXPECT_EQ(shown.find("\xEF\xBF\xBD"), c.text.find_first_of("\xC0\xC3\xED\xFF")) << shown;
    }
  }
}

TEST(AsciiCase, OnlyAsciiLettersFoldAsTheRegistryFoldsNames) {
  EXPECT_TRUE(EqualIgnoringAsciiCase("Device Parameters", "DEVICE parameters"));
  EXPECT_TRUE(EqualIgnoringAsciiCase("vid_0403+pid_6001+FT5X2KQ9a", "VID_0403+PID_6001+ft5x2kq9A"));
  EXPECT_FALSE(EqualIgnoringAsciiCase("\xC3\xA9", "\xC3\x89")) << "no folding beyond ASCII";
  EXPECT_FALSE(EqualIgnoringAsciiCase("COM1", "COM10"));
  // Ordering goes character by character and not by port number: com1 sorts before COM2, yet COM2
  // sorts after com10 because 2 is greater than 1 at the fourth character.
  EXPECT_LT(CompareIgnoringAsciiCase("com1", "COM2"), 0);
  EXPECT_GT(CompareIgnoringAsciiCase("COM2", "com10"), 0);
  EXPECT_EQ(CompareIgnoringAsciiCase("Enum", "ENUM"), 0);
}

}  // namespace
}  // namespace qvl::text
