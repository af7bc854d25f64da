#include "platform/text/translation.h"

#include <gtest/gtest.h>

namespace {

using qvl::text::Fill;

// Placeholders are filled in order; a percent sign is written "%%"; too
// few values leave the rest of the pattern as it is.
TEST(Fill, FillsPlaceholdersInOrder) {
  const struct {
    const char* pattern;
    std::initializer_list<std::string> values;
    const char* filled;
  } cases[] = {
      {"product ID %s", {"6001"}, "product ID 6001"},
      {"%s on %s: %s.", {"FT1", "COM5", "gone"}, "FT1 on COM5: gone."},
      {"more than 3%%", {}, "more than 3%"},
      {"%s is %s", {"a"}, "a is %s"},
      {"100%", {}, "100%"},
      {"%d stays", {"x"}, "%d stays"},
  };
  for (const auto& c : cases) EXPECT_EQ(Fill(c.pattern, c.values), c.filled) << c.pattern;
}

// Without a translator the words stay English (qvlctl); with one, the
// translator's; and it can be taken away again.
TEST(Tr, AsksTheTranslatorWhileOneIsSet) {
  EXPECT_EQ(qvl::text::Tr("unknown error"), "unknown error");
  qvl::text::SetTranslator([](const char* english) { return "<" + std::string(english) + ">"; });
  EXPECT_EQ(qvl::text::Tr("unknown error"), "<unknown error>");
  qvl::text::SetTranslator(nullptr);
  EXPECT_EQ(qvl::text::Tr("unknown error"), "unknown error");
}

}  // namespace
