// The encodings Windows stores and writes, to and from UTF-8.
#include "platform/text/encodings.h"

#include <gtest/gtest.h>

#include <string>

namespace qvl::text {
namespace {

std::string FromUtf16(const std::string& bytes, std::size_t* stop = nullptr) {
  std::string out;
  const std::size_t at =
      Utf16ToUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size() / 2, out);
  if (stop) *stop = at;
  return out;
}

TEST(Encodings, Utf16RoundTripsEveryPlaneAndStrayBytes) {
  const struct {
    std::string utf8;
    std::string utf16;
  } cases[] = {
      {"COM5", std::string("C\0O\0M\0"
                           "5\0",
                           8)},
      {"P\xC3\xA9riph", std::string("P\0\xE9\0r\0i\0p\0h\0", 12)},  // U+00E9
      {"\xE2\x82\xAC", std::string("\xAC\x20", 2)},                 // U+20AC
      {"\xF0\x9F\x94\x8C", std::string("\x3D\xD8\x0C\xDD", 4)},     // U+1F50C
      {std::string("a\0b", 3), std::string("a\0\0\0b\0", 6)},       // a NUL stays
      // A byte that is no UTF-8 travels as the lone surrogate U+DC00 + byte.
      {"\xFF", std::string("\xFF\xDC", 2)},
      {"A\xC3", std::string("A\0\xC3\xDC", 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    std::size_t stop = 0;
    EXPECT_EQ(FromUtf16(c.utf16, &stop), c.utf8);
    EXPECT_EQ(stop, c.utf16.size() / 2);
  }
}

TEST(Encodings, AnUnpairedSurrogateStopsTheDecodeWhereItIs) {
  for (const std::string& bad : {std::string("A\0\x00\xD8"
                                             "B\0",
                                             6),  // high alone
                                 std::string("A\0\x00\xDC"
                                             "B\0",
                                             6),                    // low outside the bytes
                                 std::string("A\0\x3D\xD8", 4)}) {  // high at the end
    std::size_t stop = 0;
    EXPECT_EQ(FromUtf16(bad, &stop), "A");
    EXPECT_EQ(stop, 1u);
  }
}

TEST(Encodings, Windows1252BothWays) {
  // The euro sign, curly quotes and the five bytes the code page leaves
  // undefined (mapped as Windows maps them).
  EXPECT_EQ(Ansi1252ToUtf8("\x80\x93\x94"), "\xE2\x82\xAC\xE2\x80\x9C\xE2\x80\x9D");
  EXPECT_EQ(Ansi1252ToUtf8("\x81\x8D\x8F\x90\x9D"), "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D");
  EXPECT_EQ(Ansi1252ToUtf8("P\xE9riph"), "P\xC3\xA9riph");
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string back;
  ASSERT_TRUE(Utf8ToAnsi1252(Ansi1252ToUtf8(all), &back));
  EXPECT_EQ(back, all) << "every byte comes back as it was";
  EXPECT_FALSE(Utf8ToAnsi1252("\xE2\x86\x92", &back)) << "U+2192 is not in the code page";
  EXPECT_FALSE(Utf8ToAnsi1252("\xFF", &back)) << "no UTF-8";
}

}  // namespace
}  // namespace qvl::text
