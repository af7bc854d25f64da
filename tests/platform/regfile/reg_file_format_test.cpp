/*
 * Checks that .reg text becomes the right registry tree and that a tree becomes the right text.
 * ParseRegFile fills a MemoryRegistry from a file's raw bytes, and FormatRegFile turns such a tree
 * into UTF-16LE bytes with a byte-order mark. The reading tests encode one text in several ways
 * and expect the same tree, because the tree holds strings as narrow UTF-8 with their NULs
 * whatever the file used. Refusals are judged by the start of the error, "file:line: ", and the
 * wording after it is mostly left free. The writing tests compare with literal text and read the
 * result back, so they rely on the parser being right.
 */
#include "platform/regfile/reg_file_format.h"

#include <gtest/gtest.h>

#include "tree_equal.h"
#include "utf16_text.h"

namespace qvl::regfile {

using namespace reg;
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::Utf16File;

// Keeps NULs inside the string but adds none, so callers append the final '\0' themselves where
// the stored data has one.
Bytes Narrow(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Gives an empty string when n is zero or less.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Does not look at what precedes a line feed, so it is meant for text with bare LF: a CRLF already
// there becomes CR CR LF.
std::string WithCrlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The search goes on behind the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty, or the loop would never end. Text without a match comes back
// unchanged and without notice.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Null when the key or the value is missing. The tests below dereference the result at once, so
// use it only after a successful parse. The pointer leads into the tree and must not outlive it.
const RegValue* Value(const MemoryRegistry& tree, const std::string& key, const std::string& name) {
  const RegNode* node = tree.FindKey(Root::LocalMachine, key);
  return node ? node->FindValue(name) : nullptr;
}

// Every piece of syntax once; deletions apply in file order.
const char kSample[] =
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "; a comment\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Demo]\n"
    "\"Text\"=\"C:\\\\dir \\\"quoted\\\" \xC3\xBC\"\n"
    "@=\"default\"\n"
    "\"Count\"=dword:0000001e\n"
    "\"Blob\"=hex:01,02,\\\n"
    "  03,ff\n"
    "\"Empty\"=hex:\n"
    "\"Path\"=hex(2):25,00,41,00,fc,00,00,00\n"
    "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
    "\"Big\"=hex(b):01,00,00,00,00,00,00,80\n"
    "\"Gone\"=\"soon\"\n"
    "\"Gone\"=-\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Demo\\Old]\n"
    "\"x\"=dword:1\n"
    "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Demo\\Old]\n"
    "\"ignored\"=\"after a deleted key\"\n"
    "[HKLM\\SOFTWARE\\demo\\New]\n";

TEST(RegFileParse, ReadsEverySyntaxInEveryEncoding) {
  const std::string utf8 = kSample;
  // The ANSI row needs its own bytes, because the missing mark changes what they mean. The two
  // UTF-8 bytes of the u-umlaut become the single byte FC, and the string data in hex form loses
  // the zero high bytes: 25,00,41,00,fc,00,00,00 turns into 25,41,fc,00. All three rows must then
  // give the same tree.
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"UTF-16LE, BOM, CRLF (as the registry editor writes)", Utf16File(WithCrlf(utf8))},
      {"UTF-8 with BOM, CRLF", "\xEF\xBB\xBF" + WithCrlf(utf8)},
      // Without a byte-order mark Windows reads ANSI: the same text in
      // Windows-1252 ("\xFC" is u-umlaut).
      // hex(2) and hex(7) data is then ANSI too, whichever the header.
      {"ANSI, LF", Replace(Replace(Replace(utf8, "\xC3\xBC\"", "\xFC\""), "25,00,41,00,fc,00,00,00",
                                   "25,41,fc,00"),
                           "61,00,00,00,62,00,00,00,00,00", "61,00,62,00,00")},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    MemoryRegistry tree;
    std::string error;
    ASSERT_TRUE(ParseRegFile(f.bytes, "sample.reg", tree, &error)) << error;
    const RegNode* demo = tree.FindKey(Root::LocalMachine, "SOFTWARE\\Demo");
    ASSERT_NE(demo, nullptr);
    // Text, the default value, Count, Blob, Empty, Path, Multi and Big, at index 0 to 7 below. A
    // stop here also keeps those indexes in range.
    ASSERT_EQ(demo->Values().size(), 8u);  // in file order, "Gone" removed
    EXPECT_EQ(demo->Values()[0].name, "Text");
    EXPECT_EQ(demo->Values()[0].type, kRegSz);
    EXPECT_EQ(demo->Values()[0].data, Narrow(std::string("C:\\dir \"quoted\" \xC3\xBC") + '\0'));
    EXPECT_EQ(demo->Values()[1].name, "");
    // dword:0000001e is stored as four bytes, lowest first.
    EXPECT_EQ(demo->Values()[2].data, (Bytes{0x1e, 0, 0, 0}));
    EXPECT_EQ(demo->Values()[3].type, kRegBinary);
    // The bytes before and after the continued line form one value.
    EXPECT_EQ(demo->Values()[3].data, (Bytes{1, 2, 3, 0xff}));
    EXPECT_EQ(demo->Values()[4].data, Bytes{});
    // UTF-16LE in a 5.00 file, narrow UTF-8 with its NULs in the tree.
    EXPECT_EQ(demo->Values()[5].type, kRegExpandSz);
    EXPECT_EQ(demo->Values()[5].data, Narrow(std::string("%A\xC3\xBC") + '\0'));
    EXPECT_EQ(demo->Values()[6].type, kRegMultiSz);
    // The length 5 is given because the literal holds NULs, at which the plain constructor would
    // stop. Ten bytes of UTF-16 become five: "a", NUL, "b", NUL and the NUL that ends the list.
    EXPECT_EQ(demo->Values()[6].data, Narrow(std::string("a\0b\0\0", 5)));
    EXPECT_EQ(demo->Values()[7].type, kRegQword);
    // Only the string types are converted; hex(b) data is taken byte for byte.
    EXPECT_EQ(demo->Values()[7].data, (Bytes{1, 0, 0, 0, 0, 0, 0, 0x80}));
    // The value line after the deletion must neither fail the file nor bring the key back.
    EXPECT_EQ(demo->FindChild("Old"), nullptr);
    // Names match without regard to case; the stored case is the first seen.
    ASSERT_NE(demo->FindChild("NEW"), nullptr);
    // The last key line says "demo" and starts with HKLM; it still finds this key under the same
    // root and does not rename it.
    EXPECT_EQ(demo->name, "Demo");
  }
}

TEST(RegFileParse, Regedit4IsAnsiWindows1252) {
  MemoryRegistry tree;
  std::string error;
  // Filled by the parser with the form the file was in, so that a caller can tell which encoding
  // was read.
  RegFileForm form;
  // Quoted strings and string data in hex form alike; 0x81 is one of the
  // five bytes the code page leaves undefined.
  ASSERT_TRUE(
      ParseRegFile("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\X]\r\n"
                   "\"Path\"=hex(2):25,41,e9,00\r\n\"S\"=\"s\xE9rie \x80\x81\"\r\n",
                   "old.reg", tree, &error, nullptr, &form))
      << error;
  EXPECT_EQ(form.encoding, RegTextEncoding::Ansi);
  // String data in hex form has one byte a character here: 25,41,e9,00 is "%A", e-acute and the
  // NUL.
  EXPECT_FALSE(form.unicodeHex);
  EXPECT_EQ(Value(tree, "X", "Path")->data, Narrow(std::string("%A\xC3\xA9") + '\0'));
  // E9 becomes C3 A9 and 80, the euro sign, becomes E2 82 AC. The undefined 81 is not refused but
  // taken as U+0081, which is C2 81.
  EXPECT_EQ(Value(tree, "X", "S")->data,
            Narrow(std::string("s\xC3\xA9rie \xE2\x82\xAC\xC2\x81") + '\0'));
}

TEST(RegFileParse, BadInputNamesFileAndLine) {
  const std::string header = "Windows Registry Editor Version 5.00\r\n\r\n";
  std::string garbage(10 << 20, '\0');
  // Computed from the index instead of drawn at random, so each run sees the same bytes and a
  // failure can be repeated.
  for (std::size_t i = 0; i < garbage.size(); ++i)
    garbage[i] = static_cast<char>((i * 2654435761u) >> 13);
  const struct {
    const char* what;
    std::string bytes;
    int line;
  } cases[] = {
      {"empty file", "", 1},
      {"unknown header", "Windows Registry Editor Version 6.00\r\n", 1},
      {"truncated inside a string", header + "[HKLM\\A]\r\n\"v\"=\"abc", 4},
      {"truncated inside a key line", header + "[HKLM\\A", 3},
      // A writer cut short: what is there would parse as a shorter value or
      // a key without its values.
      {"cut inside hex data", header + "[HKLM\\A]\r\n\"v\"=hex:01,02,0", 4},
      {"cut inside a continued hex line", header + "[HKLM\\A]\r\n\"v\"=hex:01,\\\r\n  02,0", 5},
      {"cut in the indent of a continued hex line", header + "[HKLM\\A]\r\n\"v\"=hex:01,\\\r\n  ",
       5},
      {"cut after a comma", header + "[HKLM\\A]\r\n\"v\"=hex:01,02,", 4},
      {"cut after a backslash", header + "[HKLM\\A]\r\n\"v\"=hex:01,02,\\", 4},
      {"bad hex digit", header + "[HKLM\\A]\r\n\"v\"=hex:01,0g\r\n", 4},
      {"hex byte of three digits", header + "[HKLM\\A]\r\n\"v\"=hex:123\r\n", 4},
      {"bad hex on a continued line", header + "[HKLM\\A]\r\n\"v\"=hex:01,\\\r\n  zz\r\n", 5},
      {"bad hex(type)", header + "[HKLM\\A]\r\n\"v\"=hex(q):01\r\n", 4},
      {"bad dword", header + "[HKLM\\A]\r\n\"v\"=dword:123456789\r\n", 4},
      {"odd UTF-16 length of hex(2)", Utf16File(header + "[HKLM\\A]\r\n\"v\"=hex(2):41,00,42\r\n"),
       4},
      {"key line without closing bracket", header + "[HKLM\\A\r\n\"v\"=dword:1\r\n", 3},
      {"unknown root", header + "[HKEY_NOWHERE\\A]\r\n", 3},
      {"value line outside any key", header + "\"v\"=dword:1\r\n[HKLM\\A]\r\n", 3},
      {"unknown value type", header + "[HKLM\\A]\r\n\"v\"=float:1.5\r\n", 4},
      {"text after the string", header + "[HKLM\\A]\r\n\"v\"=\"a\" b\r\n", 4},
      {"stray text", header + "[HKLM\\A]\r\nnonsense\r\n", 4},
      {"key name over 255 characters", header + "[HKLM\\" + std::string(256, 'k') + "]\r\n", 3},
      {"key deeper than 512 levels", header + "[HKLM" + Repeat("\\k", 513) + "]\r\n", 3},
      {"10 MB of garbage", garbage, 1},
      {"10 MB of garbage after a header", header + garbage, 3},
      {"odd length of a UTF-16 file", Utf16File(WithCrlf(header + "[HKLM\\A]\n")) + "x", 4},
      {"unpaired surrogate in a UTF-16 file",
       Utf16File(WithCrlf(header)) + std::string("\x00\xD8", 2), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryRegistry tree;
    std::string error;
    EXPECT_FALSE(ParseRegFile(c.bytes, "/tmp/bad.reg", tree, &error));
    EXPECT_EQ(error.rfind("/tmp/bad.reg:" + std::to_string(c.line) + ": ", 0), 0u) << error;
  }
}

// The forms Windows' import reads, read to the same bytes, and the lines
// it skips or whose value it drops, each refusing the file at that line.
// Wine's reg.exe decided every row (the Wine stage checks a larger set
// against it). Lines: 1 header, 2 blank, 3 the key, the body from 4.
struct ImportCase {
  const char* what;
  std::string body;              // "\n" becomes CRLF
  std::vector<RegValue> values;  // of HKLM\SOFTWARE\T, in file order
  // Zero means the file must be read; lines count from 1, so it cannot be mistaken for one. When
  // it is set, `values` is not looked at.
  int refusedAt = 0;             // or the line the file is refused at
};

// Adds the final NUL that the tree stores with a string, so an empty text gives one byte, not
// none.
RegValue Sz(const std::string& name, const std::string& text) {
  Bytes data(text.begin(), text.end());
  data.push_back(0);
  return {name, kRegSz, data};
}
// Takes the data as it is; for a string type the row must spell out the NUL.
RegValue Typed(const std::string& name, std::uint32_t type, Bytes data) {
  return {name, type, std::move(data)};
}
// Lowest byte first, as the tree stores it: 0xabcd gives cd, ab, 0, 0.
RegValue Dword(const std::string& name, std::uint32_t v) {
  return {name,
          kRegDword,
          {Bytes::value_type(v), Bytes::value_type(v >> 8), Bytes::value_type(v >> 16),
           Bytes::value_type(v >> 24)}};
}

const ImportCase kImportCases[] = {
    // regedit's own wrapping: ",\" and two blanks of indent.
    {"regedit's wrapping",
     "\"ConfigData\"=hex:11,00,3f,3f,10,27,00,00,88,13,00,00,c4,09,00,00,e2,04,00,00,71,\\\n"
     "  02,00,00\n",
     {Typed("ConfigData", kRegBinary, {0x11, 0, 0x3f, 0x3f, 0x10, 0x27, 0, 0, 0x88, 0x13, 0, 0,
                                       0xc4, 9, 0,    0,    0xe2, 4,    0, 0, 0x71, 2,    0, 0})}},
    {"comments after data",
     "\"a\"=dword:00000001 ;c\n\"b\"=\"x\";c\n\"c\"=hex:01,02;c\n\"d\"=hex:03 ; c\n",
     {Dword("a", 1), Sz("b", "x"), Typed("c", kRegBinary, {1, 2}), Typed("d", kRegBinary, {3})}},
    {"a comment after the continuation's backslash",
     "\"a\"=hex:01,02,\\ ;c\n  03,\\;c\n  04\n",
     {Typed("a", kRegBinary, {1, 2, 3, 4})}},
    {"comment and blank lines inside a continuation",
     "\"a\"=hex:01,02,\\\n; c\n   ; indented\n  03,04\n",
     {Typed("a", kRegBinary, {1, 2, 3, 4})}},
    {"a continuation on the file's last line",
     "\"a\"=hex:01,02,\\\n",
     {Typed("a", kRegBinary, {1, 2})}},
    {"a continuation, then blank lines to the end",
     "\"a\"=hex:01,02,\\\n\n  \n",
     {Typed("a", kRegBinary, {1, 2})}},
    {"blanks around dword digits",
     "\"a\"=dword: 00000001\n\"b\"=dword:\t2\n\"c\"=dword:3 \n\"d\"=dword:abcd\n",
     {Dword("a", 1), Dword("b", 2), Dword("c", 3), Dword("d", 0xabcd)}},
    {"blanks in hex lists",
     "\"a\"=hex: 01, 02\n\"b\"=hex:01,\t02 \n\"c\"=hex:01,02,\n\"d\"=hex:\n",
     {Typed("a", kRegBinary, {1, 2}), Typed("b", kRegBinary, {1, 2}),
      Typed("c", kRegBinary, {1, 2}), Typed("d", kRegBinary, {})}},
    {"string data without its NUL gets one",
     "\"a\"=hex(1):41,00,42,00\n\"b\"=hex(2):41,00\n\"c\"=hex(7):41,00,00,00\n\"d\"=hex(2):\n\"e\"="
     "hex(1):41,00,00,00\n",
     {Typed("a", kRegSz, {'A', 'B', 0}), Typed("b", kRegExpandSz, {'A', 0}),
      Typed("c", kRegMultiSz, {'A', 0}), Typed("d", kRegExpandSz, {}),
      Typed("e", kRegSz, {'A', 0})}},
    {"escapes: unknown ones lose the backslash",
     "\"Config\\Data\"=\"C:\\temp\\q\"\n\"n\"=\"a\\nb\\rc\\\\d\\\"e\"\n",
     {Sz("ConfigData", "C:tempq"), Sz("n", "a\nb\rc\\d\"e")}},
    {"blanks around '='",
     "\"a\" = \"x\"\n\"b\"\t=\t\"y\"\n  \"c\"=\"w\"\n@ = \"e\"\n",
     {Sz("a", "x"), Sz("b", "y"), Sz("c", "w"), Sz("", "e")}},
    {"deletions with comments and blanks",
     "\"a\"=\"x\"\n\"b\"=\"y\"\n\"a\"=-;c\n\"b\" = -\n\"z\"=\"end\"\n",
     {Sz("z", "end")}},
    {"what follows a key line's last ']' is ignored",
     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\T] ;c\n\"a\"=\"x\"\n[HKLM\\SOFTWARE\\T]\"b\"=\"y\"\n",
     {Sz("a", "x")}},

    {"a byte split across the continuation",
     "\"ConfigData\"=hex:11,00,3f,3f,10,27,00,00,88,13,00,00,c4,09,00,00,e2,04,00,00,7\\\n  1,02\n",
     {},
     4},
    {"no comma before the backslash", "\"a\"=hex:01,02\\\n  03,04\n", {}, 4},
    {"a line of only a backslash", "\"a\"=hex:01,02,\\\n\\\n  03,04\n", {}, 5},
    {"a blank line, then text where the continuation goes",
     "\"a\"=hex:01,02,\\\n\n\"b\"=\"next\"\n",
     {},
     6},
    {"a key line where the continuation goes", "\"a\"=hex:01,\\\n[HKLM\\SOFTWARE\\K]\n", {}, 5},
    {"a comma opening the continuation", "\"a\"=hex:01,02,\\\n  ,03\n", {}, 5},
    {"text after the continuation's backslash", "\"a\"=hex:01,\\ junk\n  02\n", {}, 4},
    {"a blank before a comma", "\"a\"=hex:01 ,02\n", {}, 4},
    {"a '#' line inside a continuation", "\"a\"=hex:01,\\\n# no comment\n  02\n", {}, 5},
    {"\\0 in string data", "\"a\"=\"x\\0y\"\n", {}, 4},
    {"\\0 in a value name", "\"a\\0b\"=\"x\"\n", {}, 4},
    {"text after the closing quote", "\"a\"=\"x\" junk\n", {}, 4},
    {"text after a deletion", "\"a\"=-junk\n", {}, 4},
    {"type names are lower case", "\"a\"=DWORD:00000001\n", {}, 4},
    {"HEX in capitals", "\"a\"=HEX:01\n", {}, 4},
    {"a blank inside dword digits", "\"a\"=dword:0000 0001\n", {}, 4},
    {"a string continued on the next line", "\"a\"=\"abc\\\ndef\"\n", {}, 4},
    {"a '#' line", "# not a comment for Windows\n", {}, 4},
    {"bytes of three digits (Windows reads 001 as 01)", "\"a\"=hex:001\n", {}, 4},
    {"a carriage return inside a line", "\"a\"=\"x\ry\"\n", {}, 4},
    {"a NUL in the text", std::string("\"a\"=\"x\0y\"\n", 10), {}, 4},
};

TEST(RegFileWindowsImport, ReadsWhatWindowsReadsAndRefusesWhatItDrops) {
  for (const ImportCase& c : kImportCases) {
    SCOPED_TRACE(c.what);
    const std::string text =
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\T]\n" + c.body;
    // In an 8-bit (ANSI) file Windows reads hex(1), hex(2) and hex(7) data
    // as ANSI bytes: those rows hold UTF-16 and are for the UTF-16 file.
    const bool utf16Only = c.body.find("hex(") != std::string::npos;
    std::vector<std::string> forms{Utf16File(WithCrlf(text))};
    // Plain hex data, dwords and ASCII strings mean the same in both forms, so these rows must
    // give the same result, down to the line of a refusal, without a byte-order mark.
    if (!utf16Only) forms.push_back(WithCrlf(text));
    for (const std::string& bytes : forms) {
      MemoryRegistry tree;
      std::string error;
      const bool read = ParseRegFile(bytes, "w.reg", tree, &error);
      if (c.refusedAt) {
        EXPECT_FALSE(read);
        EXPECT_EQ(error.rfind("w.reg:" + std::to_string(c.refusedAt) + ": ", 0), 0u) << error;
        // What a refused file may have put into the tree before the bad line is left open here.
        continue;
      }
      ASSERT_TRUE(read) << error;
      const RegNode* key = tree.FindKey(Root::LocalMachine, "SOFTWARE\\T");
      ASSERT_NE(key, nullptr);
      // Checked before the loop so that a surplus value fails the row and the index below stays in
      // range.
      ASSERT_EQ(key->Values().size(), c.values.size());
      for (std::size_t i = 0; i < c.values.size(); ++i) {
        EXPECT_EQ(key->Values()[i].name, c.values[i].name) << i;
        EXPECT_EQ(key->Values()[i].type, c.values[i].type) << c.values[i].name;
        EXPECT_EQ(key->Values()[i].data, c.values[i].data) << c.values[i].name;
      }
    }
  }
}

// Hand-written and pasted files: blanks before the header, a CR alone as
// line end, line ends mixed, no line end after the last line. Read as
// Windows reads them (Wine decided each row), in UTF-16 and in ANSI.
TEST(RegFileWindowsImport, LineEndsAndBlanksAsHandWrittenFilesHaveThem) {
  // Key and header carry no line ends of their own; each row adds the ones it is about.
  const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\T]";
  const std::string header = "Windows Registry Editor Version 5.00";
  // A last line without a line end is read as long as what it holds is complete: "02,03" passes
  // here, while "01,02,0" is refused above as cut short. The last row names the key a second time,
  // which must keep the value it already has.
  const struct {
    const char* what;
    std::string text;
    std::vector<RegValue> values;
  } cases[] = {
      {"blanks before the header",
       " \t" + header + "\r\n\r\n" + key + "\r\n\"a\"=dword:1\r\n",
       {Dword("a", 1)}},
      {"CR alone",
       header + "\r\r" + key + "\r\"a\"=hex:01,\\\r  02\r\"b\"=\"x\"\r",
       {Typed("a", kRegBinary, {1, 2}), Sz("b", "x")}},
      {"mixed",
       header + "\r\n\r" + key + "\n\"a\"=dword:1\r\"b\"=\"x\"\r\r\n\"c\"=hex:03\n",
       {Dword("a", 1), Sz("b", "x"), Typed("c", kRegBinary, {3})}},
      {"no line end after a string",
       header + "\r\n\r\n" + key + "\r\n\"a\"=\"xy\"",
       {Sz("a", "xy")}},
      {"no line end after a dword",
       header + "\r\n" + key + "\r\n\"a\"=dword:0000001",
       {Dword("a", 1)}},
      {"no line end after hex",
       header + "\r\n" + key + "\r\n\"a\"=hex:01,\\\r\n  02,03",
       {Typed("a", kRegBinary, {1, 2, 3})}},
      {"no line end after a key line",
       header + "\r\n" + key + "\r\n\"a\"=dword:1\r\n" + key,
       {Dword("a", 1)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The text goes in as it stands, not through WithCrlf, which would change the line ends being
    // tested.
    for (const std::string& bytes : {c.text, Utf16File(c.text)}) {
      MemoryRegistry tree;
      std::string error;
      ASSERT_TRUE(ParseRegFile(bytes, "h.reg", tree, &error)) << error;
      const RegNode* node = tree.FindKey(Root::LocalMachine, "SOFTWARE\\T");
      ASSERT_NE(node, nullptr);
      ASSERT_EQ(node->Values().size(), c.values.size());
      for (std::size_t i = 0; i < c.values.size(); ++i) {
        EXPECT_EQ(node->Values()[i].name, c.values[i].name);
        EXPECT_EQ(node->Values()[i].data, c.values[i].data) << c.values[i].name;
      }
    }
  }
}

// The header alone on the first line, as Windows takes it; ANSI hex(2)
// data gets its NUL too.
TEST(RegFileWindowsImport, HeaderAndAnsiStringData) {
  // A blank after the header, an empty line before it, a comment before it and the wrong letter
  // case. Blanks in front of the header on its own line are accepted, as the test above shows.
  for (const char* bad : {"Windows Registry Editor Version 5.00 \r\n", "\r\nREGEDIT4\r\n",
                          "; c\r\nREGEDIT4\r\n", "windows registry editor version 5.00\r\n"}) {
    MemoryRegistry tree;
    std::string error;
    // A valid key line follows, so the header is the only reason to refuse.
    EXPECT_FALSE(ParseRegFile(std::string(bad) + "[HKLM\\A]\r\n", "h.reg", tree, &error)) << bad;
  }
  MemoryRegistry tree;
  std::string error;
  ASSERT_TRUE(
      ParseRegFile("REGEDIT4\r\n\r\n[HKLM\\SOFTWARE\\T]\r\n\"a\"=hex(2):41\r\n\"b\"=\"\xE9\"\r\n",
                   "a.reg", tree, &error))
      << error;
  // One byte, 41, is one character in an ANSI file, and the missing NUL is added.
  EXPECT_EQ(Value(tree, "SOFTWARE\\T", "a")->data, (Bytes{'A', 0}));
  EXPECT_EQ(Value(tree, "SOFTWARE\\T", "b")->data, (Bytes{0xC3, 0xA9, 0}));
  // A 5.00 file without a byte-order mark is ANSI too, hex(2) data included.
  MemoryRegistry ansi5;
  ASSERT_TRUE(
      ParseRegFile("Windows Registry Editor Version 5.00\r\n\r\n[HKLM\\SOFTWARE\\T]\r\n"
                   "\"a\"=hex(2):41,00,42\r\n\"b\"=\"\xC3\xA9\"\r\n",
                   "a5.reg", ansi5, &error))
      << error;
  // Read as ANSI, the three bytes are "A", a NUL and "B", and a final NUL is added because the
  // last one is not a NUL. As UTF-16 the odd length would have been refused.
  EXPECT_EQ(Value(ansi5, "SOFTWARE\\T", "a")->data, (Bytes{'A', 0, 'B', 0}));
  // C3 and A9 are two Windows-1252 characters, and each becomes two bytes of UTF-8: C3 83 and C2
  // A9.
  EXPECT_EQ(Value(ansi5, "SOFTWARE\\T", "b")->data, (Bytes{0xC3, 0x83, 0xC2, 0xA9, 0}))
      << "UTF-8 read as ANSI";
}

// Never written: what Windows would not read back the same.
TEST(RegFileFormat, WritesNothingWindowsWouldReadBackDifferently) {
  // A NUL inside a name, which the parser refuses as \0, and two strings without their final NUL,
  // to which reading would add one.
  for (const RegValue& v : {RegValue{std::string("a\0b", 3), kRegSz, {'x', 0}},
                            RegValue{"NoNul", kRegSz, {'a', 'b', 'c'}},
                            RegValue{"NoNul", kRegMultiSz, {'a', 0, 'b'}}}) {
    std::string lines;
    EXPECT_FALSE(FormatRegValueLines(v, true, "\r\n", &lines)) << v.name;
    MemoryRegistry tree;
    // The tree itself takes such values unchanged, so it is the writer that has to notice them.
    tree.PutValue(Root::LocalMachine, "SOFTWARE\\Q", v.name, v.type, v.data);
    // One such value makes the whole result empty. A file that merely left it out would look
    // complete and lose data without notice.
    EXPECT_EQ(FormatRegFile(tree), "");
  }
}

// UTF-16 the reader does not take is named as such, not "unknown header".
TEST(RegFileParse, Utf16WithoutAByteOrderMarkOrBigEndianIsNamed) {
  const std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKLM\\A]\r\n";
  // The mark is the two bytes FF FE.
  const std::string little = Utf16File(text).substr(2);  // without its mark
  std::string big;
  // Swaps the bytes of each pair, which turns little-endian text into big-endian.
  for (std::size_t i = 0; i + 1 < little.size(); i += 2)
    big += std::string{little[i + 1], little[i]};
  const struct {
    const char* what;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"little-endian without mark", little, "looks like UTF-16 text without a byte-order mark"},
      {"big-endian without mark", big,
       "looks like UTF-16 big-endian text without a byte-order mark"},
      {"big-endian with mark", "\xFE\xFF" + big, "looks like UTF-16 big-endian text"},
  };
  for (const auto& c : cases) {
    MemoryRegistry tree;
    std::string error;
    EXPECT_FALSE(ParseRegFile(c.bytes, "/tmp/u.reg", tree, &error)) << c.what;
    EXPECT_EQ(error.rfind("/tmp/u.reg:1: the file " + std::string(c.says), 0), 0u) << error;
  }
}

// A tree with every awkward corner the writer must carry through.
void BuildAwkwardTree(MemoryRegistry& tree) {
  const Root hklm = Root::LocalMachine;
  // A quote and a backslash in both the name and the data, so both have to be escaped.
  tree.PutString(hklm, "SOFTWARE\\Q", "quote\"back\\slash", "va\"l\\ue");
  tree.PutString(hklm, "SOFTWARE\\Q", "", "default first? no: creation order");
  tree.PutString(hklm, "SOFTWARE\\Q", "Zebra",
                 "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80");      // ü € astral
  tree.PutString(hklm, "SOFTWARE\\Q", "alpha", "two\nlines");  // must not be a quoted string
  // Names can hold line breaks too, and a name has no hex form to fall back on: it must be written
  // with \r and \n escapes.
  tree.PutString(hklm, "SOFTWARE\\Q", "name\r\nwith breaks", "x");
  // A string of no bytes at all, which is not the same as an empty string with its one NUL; the
  // two must stay apart when read back.
  tree.PutValue(hklm, "SOFTWARE\\Q", "EmptySz", kRegSz, {});
  // E9, FF and 80 do not form valid UTF-8, yet exactly these bytes must come back.
  tree.PutValue(hklm, "SOFTWARE\\Q", "Latin1", kRegExpandSz, Bytes{'a', 0xE9, 0xFF, 0x80, 0});
  tree.PutValue(hklm, "SOFTWARE\\Q", "Multi", kRegMultiSz,
                Narrow(std::string("x\0\xC3\xBC\0\0", 6)));
  tree.PutValue(hklm, "SOFTWARE\\Q", "Bin", kRegBinary, Bytes(300, 0xAB));
  tree.PutValue(hklm, "SOFTWARE\\Q", "EmptyBin", kRegBinary, {});
  // A dword of two bytes cannot be written as dword:, which reads back as four.
  tree.PutValue(hklm, "SOFTWARE\\Q", "ShortDword", kRegDword, Bytes{1, 2});
  tree.PutValue(hklm, "SOFTWARE\\Q", "Type1234", 0x1234, Bytes{9});
  tree.PutDword(hklm, "SOFTWARE\\Q", "Dword", 0xFFFFFFFF);
  // Without values the key exists only through its own key line, so the writer must not skip it.
  tree.CreateKey(hklm, "SOFTWARE\\Q\\Empty Key");
  tree.CreateKey(Root::CurrentUser, "Console\\b\\A");
  // The literal is split after \x9C because a hex escape takes in all hex digits that follow, and
  // the "be" of "ber" would become part of it.
  tree.PutString(Root::Users,
                 ".DEFAULT\\\xC3\x9C"
                 "ber",
                 "k", "v");
  // 201 levels, well within the 512 the parser accepts.
  std::string deep = "DEEP";
  for (int i = 0; i < 200; ++i) deep += "\\d";
  tree.PutDword(hklm, deep, "leaf", 7);
}

TEST(RegFileFormat, WhatIsWrittenReadsBackAsTheSameTree) {
  MemoryRegistry tree;
  BuildAwkwardTree(tree);
  const std::string file = FormatRegFile(tree);
  MemoryRegistry back;
  std::string error;
  ASSERT_TRUE(ParseRegFile(file, "round.reg", back, &error)) << error;
  // An empty string means no difference was found. Comparing the trees and not just the two files
  // matters: a loss in the writer would be the same in both.
  EXPECT_EQ(test::TreeDifference(tree, back), "");
  // And a second save is byte for byte the first.
  EXPECT_EQ(FormatRegFile(back), file);
}

TEST(RegFileFormat, WritesWhatTheRegistryEditorWrites) {
  MemoryRegistry tree;
  tree.PutString(Root::LocalMachine, "SOFTWARE\\Q", "s", "t");
  // The length 3 takes in the literal's own NUL, so the data is a complete string and the writer
  // accepts it.
  tree.PutValue(Root::LocalMachine, "SOFTWARE\\Q", "p", kRegExpandSz, Narrow(std::string("%A", 3)));
  tree.PutValue(Root::LocalMachine, "SOFTWARE\\Q", "b", kRegBinary, Bytes(100, 0x5A));
  // The second argument names keys to be replaced: each is written as a deletion ahead of the
  // tree, so that an import clears old content before it adds the new.
  const std::string file = FormatRegFile(tree, {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Q"});
  ASSERT_GE(file.size(), 2u);
  EXPECT_EQ(file.substr(0, 2), "\xFF\xFE");
  std::string text;
  // Starts behind the two-byte mark and keeps the low byte of each unit. The high byte is asserted
  // to be zero, so nothing is lost on the way to plain text.
  for (std::size_t i = 2; i + 1 < file.size(); i += 2) {
    ASSERT_EQ(file[i + 1], 0) << "only ASCII expected here";
    text += file[i];
  }
  // SOFTWARE has no values but gets a line of its own before its child. The string is escaped
  // text, the expandable one UTF-16 in hex with its NUL: 25,00,41,00,00,00.
  EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\r\n\r\n"
                       "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Q]\r\n\r\n"
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\r\n"
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Q]\r\n"
                       "\"s\"=\"t\"\r\n"
                       "\"p\"=hex(2):25,00,41,00,00,00\r\n"
                       "\"b\"=hex:5a,",
                       0),
            0u)
      << text;
  // Hex lines wrap below 80 columns with ",\" and a two-blank indent; every
  // line ends in CRLF.
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "line without CRLF";
    EXPECT_LE(end - start, 80u);
    // The first line feed from here must be the one of this CRLF, so a bare LF inside the line
    // fails.
    EXPECT_EQ(text.find('\n', start), end + 1);
    start = end + 2;
  }
  // A hundred bytes at three characters each come to about 300, so this value has to wrap and the
  // check cannot pass for want of a long line.
  EXPECT_NE(text.find("5a,\\\r\n  5a,"), std::string::npos);
}

}  // namespace
}  // namespace qvl::regfile
