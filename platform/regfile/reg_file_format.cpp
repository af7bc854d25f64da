#include "platform/regfile/reg_file_format.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/text/encodings.h"

namespace qvl::regfile {

using text::Ansi1252ToUtf8;
using text::Utf16ToUtf8;
using text::Utf8ToAnsi1252;
using text::Utf8ToUtf16;

// The registry seam's names are this file's vocabulary.
using namespace reg;

namespace {

constexpr char kHeader5[] = "Windows Registry Editor Version 5.00";
constexpr char kHeader4[] = "REGEDIT4";
constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxKeyDepth = 512;

// What loading and saving a file may cost in memory: 16 times its size
// plus 4 MiB. Of that, the tree may take 12 times the size plus 4 MiB, less
// the text decoded from the file; the rest is for the file's bytes, held
// while loading, and at a save for the bytes read again and the patched
// copy. Real exports need about twice their size; a file of a million
// one-letter keys would need a hundred times its own.
constexpr std::size_t kTreeBytesPerFileByte = 12;
constexpr std::size_t kMemoryAllowance = 4u << 20;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view TrimLeft(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Characters in UTF-8 text: the bytes that start one.
std::size_t CodePoints(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

bool IsUnicodeStringType(std::uint32_t type) {
  return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz;
}

// ---- the parser ----
//
// The lines are read as Windows' import reads them (Wine's reg.exe is the
// reference the tests check against): every form it reads is read to the
// same bytes, and every line it skips or drops makes the whole file fail,
// naming the line, because qvl writes the file back and a store that
// silently reads less than is there would lose it.

class Parser {
 public:
  // `unicodeHex`: the file is UTF-16, whose hex(1), hex(2) and hex(7) data
  // Windows reads as UTF-16; in an 8-bit file it reads them as ANSI bytes,
  // whichever the header.
  Parser(std::string_view text, const std::string& fileName, MemoryRegistry* tree,
         std::size_t memoryBudget, RegFileListener* listener, bool unicodeHex,
         const KeyAlias* alias)
      : m_alias(alias),
        m_unicode(unicodeHex),
        m_text(text),
        m_fileName(fileName),
        m_tree(tree),
        m_budget(memoryBudget),
        m_listener(listener) {}

  bool Run(std::string* error) {
    const bool ok = ParseAll();
    if (!ok && error) *error = m_error;
    return ok;
  }

  bool UnicodeHex() const { return m_unicode; }
  // Where a continuation was still open at the end of the file.
  std::size_t OpenContinuationLine() const { return m_openContinuationLine; }
  std::size_t OpenContinuationColumn() const { return m_openContinuationColumn; }

 private:
  // Numbers the failure by the line being read.
  bool Fail(const std::string& what) {
    m_error = m_fileName + ":" + std::to_string(m_line) + ": " + what;
    return false;
  }

  // The next line without its line end. Windows ends a line at CR LF, LF or
  // a CR alone, and stops reading at a NUL; a NUL would make its lines
  // differ from ours, so it fails the file.
  bool NextLine(std::string_view* line) {
    if (m_pos >= m_text.size()) return false;
    m_lineStart = m_pos;
    std::size_t end = m_text.find_first_of("\r\n", m_pos);
    // A last line without its line end: hand-written and pasted files end
    // so, and Windows reads it. What a writer cut short leaves is told
    // apart where it matters (CutValue).
    m_open = end == std::string_view::npos;
    if (m_open) end = m_text.size();
    *line = m_text.substr(m_pos, end - m_pos);
    m_pos =
        end + (end + 1 < m_text.size() && m_text[end] == '\r' && m_text[end + 1] == '\n' ? 2 : 1);
    ++m_line;
    m_nul = line->find('\0') != std::string_view::npos;
    return true;
  }

  bool CutShort() { return Fail("the file ends in the middle of a value (incomplete file?)"); }

  // What makes a line unreadable whatever it holds.
  bool LineFault() {
    if (m_nul) return Fail("a NUL character in the text (Windows stops reading there)");
    return true;
  }

  bool ParseAll() {
    std::string_view line;
    // Windows takes the header on the first line, after blanks if any, and
    // nothing after it.
    if (!NextLine(&line)) {
      m_line = 1;
      return Fail("unexpected end of file: no registry editor header");
    }
    line = TrimLeft(line);
    if (line != kHeader5 && line != kHeader4) {
      return Fail("unknown header (expected \"" + std::string(kHeader5) + "\" or \"" + kHeader4 +
                  "\" alone on the first line)");
    }
    m_version5 = line == kHeader5;
    while (NextLine(&line)) {
      if (!LineFault()) return false;
      line = TrimLeft(line);
      if (line.empty() || line[0] == ';') continue;
      if (line[0] == '[') {
        if (!KeyLine(line)) return false;
      } else if (line[0] == '"' || line[0] == '@') {
        if (!ValueLine(line)) return false;
      } else {
        return Fail("unexpected text (not a key, value or comment line; Windows skips it)");
      }
    }
    return true;
  }

  bool Spend(std::size_t bytes) {
    m_cost += bytes;
    if (m_cost <= m_budget) return true;
    return Fail("its keys and values would take more than " +
                std::to_string(kTreeBytesPerFileByte) +
                " times the file's size in memory (counted as they are read); refusing to load it");
  }

  // "[path]": the key name ends at the line's last "]", and Windows ignores
  // what follows it.
  bool KeyLine(std::string_view line) {
    const std::size_t close = line.rfind(']');
    if (close == std::string_view::npos)
      return Fail(
          "key line without closing bracket (Windows skips it and its values go elsewhere)");
    std::string_view path = line.substr(1, close - 1);
    const bool deletion = !path.empty() && path[0] == '-';
    if (deletion) path.remove_prefix(1);
    const std::size_t slash = path.find('\\');
    const std::string rootName(path.substr(0, slash));
    Root root;
    if (!FindRootNameIgnoringCase(rootName, &root))
      return Fail("unknown root key \"" + rootName + "\" (Windows skips the key and its values)");
    std::string_view subkey =
        slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    // Windows' own limits; they also keep a hostile file from building a
    // tree too deep to walk or free.
    std::size_t depth = 0, component = 0;
    for (char c : subkey) {
      if (c == '\\') {
        if (component) ++depth;
        component = 0;
      } else if (++component > kMaxKeyNameLength) {
        return Fail("key name longer than 255 characters");
      }
    }
    if (component) ++depth;
    if (depth > kMaxKeyDepth) return Fail("key path deeper than 512 levels");
    if (m_listener) m_listener->OnKeyLine(m_line, root, subkey, deletion);
    std::string aliased;
    if (m_alias && root == Root::LocalMachine && subkey.size() >= m_alias->from.size() &&
        SameName(subkey.substr(0, m_alias->from.size()), m_alias->from) &&
        (subkey.size() == m_alias->from.size() || subkey[m_alias->from.size()] == '\\')) {
      aliased = m_alias->to + std::string(subkey.substr(m_alias->from.size()));
      subkey = aliased;
    }
    if (deletion) {
      if (m_tree && !subkey.empty()) m_tree->DeleteKey(root, std::string(subkey));
      m_key = nullptr;
      m_inKey = false;
      m_afterDeletion = true;
      return true;
    }
    m_inKey = true;
    m_afterDeletion = false;
    m_key = nullptr;
    if (!m_tree) return true;  // only followed, not built
    // CreateKey, counting the keys it adds.
    RegNode* node = &m_tree->RootNode(root);
    std::size_t start = 0;
    while (start <= subkey.size()) {
      std::size_t end = subkey.find('\\', start);
      if (end == std::string_view::npos) end = subkey.size();
      if (end > start) {
        const std::string part(subkey.substr(start, end - start));
        RegNode* child = node->FindChild(part);
        if (!child) {
          child = node->AddChild(part);
          if (!Spend(RegNode::KeyCost(part.size()))) return false;
        }
        node = child;
      }
      start = end + 1;
    }
    m_key = node;
    return true;
  }

  // A quoted text starting at line[*i] == '"'; leaves *i after the closing
  // quote. The escapes Windows knows are \\, \", \n and \r; before any
  // other character the backslash is dropped, and \0 makes Windows skip
  // the line.
  bool QuotedText(std::string_view line, std::size_t* i, std::string* out) {
    std::size_t p = *i + 1;
    while (true) {
      const std::size_t stop = line.find_first_of("\\\"", p);
      if (stop == std::string_view::npos) return Fail("string without closing quote");
      out->append(line.data() + p, stop - p);
      if (line[stop] == '"') {
        *i = stop + 1;
        return true;
      }
      if (stop + 1 >= line.size()) return Fail("string without closing quote");
      const char next = line[stop + 1];
      switch (next) {
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case '0': return Fail("the escape \\0 in a string (Windows skips the line)");
        default: *out += next;  // \\, \" and any other: the character itself
      }
      p = stop + 2;
    }
  }

  // Blanks, then the end of the line or a comment: what may follow a value.
  static bool OnlyCommentLeft(std::string_view rest) {
    rest = TrimLeft(rest);
    return rest.empty() || rest[0] == ';';
  }

  bool ValueLine(std::string_view line) {
    const std::size_t firstLine = m_line;
    std::string name;
    std::size_t i = 0;
    if (line[0] == '@') {
      i = 1;
    } else if (!QuotedText(line, &i, &name)) {
      return false;
    }
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size() || line[i] != '=') return Fail("value line without '='");
    ++i;
    while (i < line.size() && IsBlank(line[i])) ++i;
    const std::string_view rest = line.substr(i);

    if (!m_inKey && !m_afterDeletion) return Fail("value line outside any key");

    std::uint32_t type;
    std::vector<std::uint8_t> data;
    if (!rest.empty() && rest[0] == '-') {
      if (!OnlyCommentLeft(rest.substr(1)))
        return Fail("text after value deletion (Windows skips the line)");
      if (m_listener) m_listener->OnValueLine(firstLine, m_line, name, true, m_inKey);
      if (m_key) {
        if (const RegValue* v = m_key->FindValue(name))
          m_cost -= std::min(m_cost, RegNode::ValueCost(v->name.size(), v->data.size()));
        m_key->RemoveValue(name);
      }
      return true;
    }
    if (!rest.empty() && rest[0] == '"') {
      std::string text;
      std::size_t j = 0;
      if (!QuotedText(rest, &j, &text)) return false;
      if (!OnlyCommentLeft(rest.substr(j)))
        return Fail("text after the closing quote (Windows skips the line)");
      type = kRegSz;
      data.assign(text.begin(), text.end());
      data.push_back(0);
    } else if (rest.compare(0, 6, "dword:") == 0) {
      // Blanks after the colon and after the digits, and a comment, are
      // Windows' too; "DWORD:" is not.
      std::string_view digits = TrimLeft(rest.substr(6));
      const std::size_t end = digits.find_first_not_of("0123456789abcdefABCDEF");
      const std::string_view after =
          end == std::string_view::npos ? std::string_view() : digits.substr(end);
      digits = digits.substr(0, end == std::string_view::npos ? digits.size() : end);
      if (digits.empty() || digits.size() > 8 || !OnlyCommentLeft(after))
        return Fail("bad dword value (Windows skips the line)");
      std::uint32_t value = 0;
      for (char c : digits) value = (value << 4) | static_cast<std::uint32_t>(HexDigit(c));
      type = kRegDword;
      data = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
              static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    } else if (rest.compare(0, 3, "hex") == 0) {
      std::size_t j = 3;
      type = kRegBinary;
      if (j < rest.size() && rest[j] == '(') {
        const std::size_t close = rest.find(')', j);
        if (close == std::string_view::npos || close == j + 1 || close - j - 1 > 8)
          return Fail("bad hex(type) value");
        type = 0;
        for (std::size_t k = j + 1; k < close; ++k) {
          const int d = HexDigit(rest[k]);
          if (d < 0) return Fail("bad hex(type) value");
          type = (type << 4) | static_cast<std::uint32_t>(d);
        }
        j = close + 1;
      }
      if (j >= rest.size() || rest[j] != ':') return Fail("bad hex value: ':' missing");
      if (!HexBytes(rest.substr(j + 1), &data)) return false;
      if (IsUnicodeStringType(type) && !StringData(&data)) return false;
    } else {
      return Fail("unknown value type (Windows skips the line)");
    }
    if (m_listener) m_listener->OnValueLine(firstLine, m_line, name, false, m_inKey);
    if (!m_key) return true;  // values of a deleted key are ignored, as regedit does
    if (RegValue* v = m_key->FindValue(name)) {
      // The value's old data is freed: the live tree is what counts.
      m_cost -= std::min(m_cost, RegNode::ValueCost(0, v->data.size()));
      if (!Spend(RegNode::ValueCost(0, data.size()))) return false;
      v->type = type;
      v->data = std::move(data);
    } else {
      if (!Spend(RegNode::ValueCost(name.size(), data.size()))) return false;
      m_key->AddValue(RegValue{std::move(name), type, std::move(data)});
    }
    return true;
  }

  // Comma-separated bytes of one or two hex digits, blanks allowed before
  // each byte and at the end, continued on the next line after ",\". On a
  // continuation Windows passes over blank and comment lines and ends the
  // value at the end of the file; any other break in the list (a byte split
  // by the "\", no comma before it, a blank before a comma, a comma opening
  // the next line) makes it drop the value.
  bool HexBytes(std::string_view text, std::vector<std::uint8_t>* out) {
    const auto dropped = [this](const char* what) {
      return Fail(std::string("bad hex data: ") + what + " (Windows drops the value)");
    };
    bool afterComma = true;  // at the start, as after a comma: a byte or the end may come
    // Where the last "\" is; its column is only worked out when the file
    // ends after it.
    std::size_t continuedLine = 0, continuedLineStart = 0, continuedAt = 0;
    while (true) {
      std::size_t i = 0;
      bool continued = false;
      bool byteOnLine = false;
      while (true) {
        while (i < text.size() && IsBlank(text[i])) ++i;
        if (i >= text.size() || text[i] == ';') break;  // the value ends here
        if (text[i] == '\\') {
          // The file's last line, without its line end, asking for more:
          // cut short after the "\".
          if (m_open) return CutShort();
          if (!byteOnLine) return dropped("a \\ with no byte before it on its line");
          if (!afterComma) return dropped("no comma before the line's \\");
          if (!OnlyCommentLeft(text.substr(i + 1))) return dropped("text after the line's \\");
          continued = true;
          continuedLine = m_line;
          continuedLineStart = m_lineStart;
          continuedAt = static_cast<std::size_t>(text.data() + i - m_text.data());
          break;
        }
        if (text[i] == ',') return dropped("a comma where a byte should be");
        if (!afterComma) return dropped("a blank before a comma");
        std::size_t digits = 0;
        while (i + digits < text.size() && HexDigit(text[i + digits]) >= 0) ++digits;
        if (digits == 0 || digits > 2) return dropped("not a byte of one or two hex digits");
        // The file's last line, without its line end, ending in one digit:
        // a byte cut in half, which Windows would store as another byte.
        if (m_open && digits == 1 && i + 1 == text.size()) return CutShort();
        int value = HexDigit(text[i]);
        if (digits == 2) value = value * 16 + HexDigit(text[i + 1]);
        out->push_back(static_cast<std::uint8_t>(value));
        byteOnLine = true;
        i += digits;
        afterComma = i < text.size() && text[i] == ',';
        if (afterComma) ++i;
      }
      // The last line, without its line end, ending after a comma: the
      // list goes on in what was cut off.
      if (m_open && afterComma && byteOnLine) return CutShort();
      if (!continued) return true;
      // The continuation: the next line that is neither blank nor a comment.
      while (true) {
        std::string_view next;
        if (!NextLine(&next)) {
          // Windows keeps what was read.
          m_openContinuationLine = continuedLine;
          m_openContinuationColumn =
              CodePoints(m_text.substr(continuedLineStart, continuedAt - continuedLineStart));
          return true;
        }
        // Even blanks: the indent of a continuation being written when the
        // file was cut short; Windows would keep a shorter value.
        if (m_open && TrimLeft(next).empty() && !next.empty()) return CutShort();
        if (!LineFault()) return false;
        next = TrimLeft(next);
        if (next.empty() || next[0] == ';') continue;
        text = next;
        break;
      }
    }
  }

  // hex(1), hex(2) and hex(7) data: UTF-16LE in a 5.00 file, ANSI in a
  // REGEDIT4 file; Windows adds the terminating NUL where it is missing.
  // The tree holds the narrow UTF-8 text.
  //
  // A 5.00 file saved again as 8-bit text (Notepad saves UTF-8 without a
  // mark) still holds the UTF-16LE data "reg export" wrote: such data
  // (an even number of bytes, ending in a UTF-16 NUL, valid UTF-16) is read
  // as that text, as a multi-string's parts split at its NULs; Windows'
  // own import would take its bytes for ANSI characters. Other string
  // data in an 8-bit file is ANSI, as Windows reads it.
  bool StringData(std::vector<std::uint8_t>* data) {
    if (!m_unicode && m_version5 && data->size() >= 2 && data->size() % 2 == 0 &&
        (*data)[data->size() - 2] == 0 && data->back() == 0) {
      std::string narrow;
      const std::size_t units = data->size() / 2;
      if (Utf16ToUtf8(data->data(), units, narrow) == units) {
        data->assign(narrow.begin(), narrow.end());
        return true;
      }
    }
    if (m_unicode) {
      if (data->size() % 2 != 0) return Fail("odd length of UTF-16 string data");
      const std::size_t n = data->size();
      if (n >= 2 && ((*data)[n - 2] != 0 || (*data)[n - 1] != 0)) data->insert(data->end(), {0, 0});
      std::string narrow;
      const std::size_t units = data->size() / 2;
      if (Utf16ToUtf8(data->data(), units, narrow) != units)
        return Fail("invalid UTF-16 in string data");
      data->assign(narrow.begin(), narrow.end());
      return true;
    }
    if (!data->empty() && data->back() != 0) data->push_back(0);
    const std::string narrow =
        Ansi1252ToUtf8(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    data->assign(narrow.begin(), narrow.end());
    return true;
  }

  const KeyAlias* m_alias;
  bool m_unicode;
  bool m_version5 = false;  // the header is 5.00
  std::string_view m_text;
  const std::string& m_fileName;
  MemoryRegistry* m_tree;  // null: the lines are only followed
  const std::size_t m_budget;
  RegFileListener* m_listener;
  std::size_t m_cost = 0;
  std::size_t m_pos = 0;
  std::size_t m_line = 0;
  std::size_t m_lineStart = 0;  // where the line read last starts in m_text
  std::size_t m_openContinuationLine = 0;
  std::size_t m_openContinuationColumn = 0;
  bool m_open = false;  // the line read last has no line end
  bool m_nul = false;   // the line read last holds a NUL
  RegNode* m_key = nullptr;
  bool m_inKey = false;  // after a key line that is no deletion
  bool m_afterDeletion = false;
  std::string m_error;
};

// The line of a UTF-16LE byte offset, for errors found before parsing.
std::size_t Utf16LineOfOffset(std::string_view wide, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t i = 0; i + 1 < wide.size() && i < offset; i += 2)
    if (wide[i] == '\n' && wide[i + 1] == 0) ++line;
  return line;
}

// UTF-16 the reader does not take: big-endian (with or without a byte-order
// mark) or little-endian without one, told by where the zero bytes of the
// header's ASCII characters are. Null for anything else.
const char* Utf16Kind(std::string_view bytes) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) return "UTF-16 big-endian text";
  if (bytes.size() < 8) return nullptr;
  bool evenZero = true, oddZero = true;
  for (std::size_t i = 0; i < 8; i += 2) {
    evenZero = evenZero && at(i) == 0 && at(i + 1) != 0;
    oddZero = oddZero && at(i) != 0 && at(i + 1) == 0;
  }
  if (oddZero) return "UTF-16 text without a byte-order mark";
  if (evenZero) return "UTF-16 big-endian text without a byte-order mark";
  return nullptr;
}

// ---- the writer ----

}  // namespace

bool IsWritableRegValue(const RegValue& value) {
  // Windows skips a name with \0 in it, and adds a NUL to string data that
  // has none at its end: such values would come back changed.
  if (value.name.find('\0') != std::string::npos) return false;
  if (IsUnicodeStringType(value.type) && !value.data.empty() && value.data.back() != 0)
    return false;
  return true;
}

namespace {

class Writer {
 public:
  Writer(std::string& out, bool unicodeHex, const char* eol)
      : m_out(out), m_unicodeHex(unicodeHex), m_eol(eol) {}

  void Key(const std::string& path) {
    m_out += '[';
    m_out += path;
    m_out += ']';
    m_out += m_eol;
  }

  // The value's line(s) without the final line end. False when Windows
  // would not read them back the same (IsWritableRegValue) or a REGEDIT4
  // file cannot hold its text.
  bool Value(const RegValue& v) {
    if (!IsWritableRegValue(v)) return false;
    const std::size_t lineStart = m_out.size();
    if (v.name.empty()) {
      m_out += '@';
    } else {
      Quoted(v.name);
    }
    m_out += '=';
    if (v.type == kRegSz && IsPlainText(v.data)) {
      Quoted(std::string_view(reinterpret_cast<const char*>(v.data.data()), v.data.size() - 1));
    } else if (v.type == kRegDword && v.data.size() == 4) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "dword:%08x",
                    static_cast<unsigned>(v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) |
                                          (static_cast<std::uint32_t>(v.data[3]) << 24)));
      m_out += buf;
    } else {
      if (v.type == kRegBinary) {
        m_out += "hex:";
      } else {
        char buf[24];
        std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(v.type));
        m_out += buf;
      }
      const std::string_view narrow(reinterpret_cast<const char*>(v.data.data()), v.data.size());
      if (IsUnicodeStringType(v.type)) {
        std::string encoded;
        if (m_unicodeHex) {
          encoded = Utf8ToUtf16(narrow);
        } else if (!Utf8ToAnsi1252(narrow, &encoded)) {
          return false;
        }
        HexList(reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size(), lineStart);
      } else {
        HexList(v.data.data(), v.data.size(), lineStart);
      }
    }
    return true;
  }

  void EndLine() { m_out += m_eol; }

 private:
  // A REG_SZ that a quoted string gives back exactly: one terminating NUL
  // and no NUL or line break inside.
  static bool IsPlainText(const std::vector<std::uint8_t>& data) {
    if (data.empty() || data.back() != 0) return false;
    for (std::size_t i = 0; i + 1 < data.size(); ++i)
      if (data[i] == 0 || data[i] == '\n' || data[i] == '\r') return false;
    return true;
  }

  // Quoted data never holds a line break or NUL (IsPlainText); a name
  // might hold a line break, written with the escapes Windows' import knows
  // rather than break the line (a NUL it cannot hold at all).
  void Quoted(std::string_view text) {
    m_out += '"';
    for (char c : text) {
      switch (c) {
        case '\\': m_out += "\\\\"; break;
        case '"': m_out += "\\\""; break;
        case '\n': m_out += "\\n"; break;
        case '\r': m_out += "\\r"; break;
        default: m_out += c;
      }
    }
    m_out += '"';
  }

  // Wrapped as the registry editor wraps it: lines of at most about 80
  // columns, ",\" at the end, two blanks of indent on the next.
  void HexList(const std::uint8_t* bytes, std::size_t size, std::size_t lineStart) {
    static const char kDigits[] = "0123456789abcdef";
    std::size_t column = m_out.size() - lineStart;
    for (std::size_t i = 0; i < size; ++i) {
      m_out += kDigits[bytes[i] >> 4];
      m_out += kDigits[bytes[i] & 15];
      column += 2;
      if (i + 1 < size) {
        m_out += ',';
        ++column;
        if (column >= 76) {
          m_out += '\\';
          m_out += m_eol;
          m_out += "  ";
          column = 2;
        }
      }
    }
  }

  std::string& m_out;
  bool m_unicodeHex;
  const char* m_eol;
};

}  // namespace

namespace {

bool ParseRegFileInto(const std::string& bytes, const std::string& fileName, MemoryRegistry* tree,
                      const KeyAlias* alias, std::string* error, RegFileListener* listener,
                      RegFileForm* form) {
  const auto* raw = reinterpret_cast<const unsigned char*>(bytes.data());
  RegFileForm found;
  std::string decoded;
  std::string_view text(bytes);
  if (bytes.size() >= 2 && raw[0] == 0xFF && raw[1] == 0xFE) {
    const std::size_t payload = bytes.size() - 2;
    const std::string_view wide(bytes.data() + 2, payload);
    if (payload % 2 != 0) {
      if (error)
        *error = fileName + ":" + std::to_string(Utf16LineOfOffset(wide, payload)) +
                 ": odd length of UTF-16 text (file truncated?)";
      return false;
    }
    const std::size_t units = payload / 2;
    const std::size_t bad = Utf16ToUtf8(raw + 2, units, decoded);
    if (bad != units) {
      if (error)
        *error = fileName + ":" + std::to_string(Utf16LineOfOffset(wide, bad * 2)) +
                 ": invalid UTF-16 text";
      return false;
    }
    text = decoded;
    found.encoding = RegTextEncoding::Utf16Le;
  } else if (const char* kind = Utf16Kind(bytes)) {
    // Read as 8-bit text it would be "unknown header"; say what it is.
    if (error)
      *error = fileName + ":1: the file looks like " + kind +
               "; save it as UTF-16LE with a byte-order mark (as regedit does) or as UTF-8";
    return false;
  } else if (text.size() >= 3 && raw[0] == 0xEF && raw[1] == 0xBB && raw[2] == 0xBF) {
    text.remove_prefix(3);
    found.encoding = RegTextEncoding::Utf8Bom;
  } else {
    // Without a byte-order mark Windows reads the file as ANSI, whichever
    // header it has; read as UTF-8, a text with "é" would differ from what
    // Windows imports.
    decoded = Ansi1252ToUtf8(text);
    text = decoded;
    found.encoding = RegTextEncoding::Ansi;
  }
  // Only a tree built costs memory worth bounding.
  const std::size_t allowed = kTreeBytesPerFileByte * bytes.size() + kMemoryAllowance;
  const std::size_t budget = !tree                      ? SIZE_MAX
                             : allowed > decoded.size() ? allowed - decoded.size()
                                                        : 0;
  // UTF-8 with a mark is no form Windows takes; its string data follows
  // the header as qvl has always read it.
  const bool unicodeHex =
      found.encoding == RegTextEncoding::Utf16Le ||
      (found.encoding == RegTextEncoding::Utf8Bom && TrimLeft(text).compare(0, 8, kHeader4) != 0);
  Parser parser(text, fileName, tree, budget, listener, unicodeHex, alias);
  const bool ok = parser.Run(error);
  found.unicodeHex = parser.UnicodeHex();
  found.openContinuationLine = parser.OpenContinuationLine();
  found.openContinuationColumn = parser.OpenContinuationColumn();
  if (form) *form = found;
  return ok;
}

}  // namespace

bool ParseRegFile(const std::string& bytes, const std::string& fileName, MemoryRegistry& tree,
                  std::string* error, RegFileListener* listener, RegFileForm* form,
                  const KeyAlias* alias) {
  return ParseRegFileInto(bytes, fileName, &tree, alias, error, listener, form);
}

bool FollowRegFile(const std::string& bytes, const std::string& fileName, RegFileListener& listener,
                   std::string* error, RegFileForm* form) {
  return ParseRegFileInto(bytes, fileName, nullptr, nullptr, error, &listener, form);
}

std::string FormatRegFile(const MemoryRegistry& tree, const std::vector<std::string>& deletedKeys) {
  std::string text;
  text += kHeader5;
  text += "\r\n\r\n";
  for (const auto& path : deletedKeys) {
    text += "[-" + path + "]\r\n\r\n";
  }
  Writer writer(text, true, "\r\n");
  bool writable = true;
  const auto values = [&](const RegNode& node) {
    for (const auto& v : node.Values()) {
      writable = writer.Value(v) && writable;
      writer.EndLine();
    }
    text += "\r\n";
  };
  for (int r = 0; r < 5; ++r) {
    const Root root = static_cast<Root>(r);
    const RegNode& rootNode = tree.RootNode(root);
    if (!rootNode.Values().empty()) {
      writer.Key(RootName(root));
      values(rootNode);
    }
    std::vector<std::pair<const RegNode*, std::string>> stack;
    for (auto it = rootNode.Children().rbegin(); it != rootNode.Children().rend(); ++it)
      stack.emplace_back(it->get(), std::string(RootName(root)) + "\\" + (*it)->name);
    // Depth first, pre-order, without recursion: a deep tree must not
    // exhaust the stack.
    while (!stack.empty()) {
      auto [node, path] = std::move(stack.back());
      stack.pop_back();
      writer.Key(path);
      values(*node);
      for (auto it = node->Children().rbegin(); it != node->Children().rend(); ++it)
        stack.emplace_back(it->get(), path + "\\" + (*it)->name);
    }
  }
  if (!writable) return {};
  std::string out = "\xFF\xFE";
  out += Utf8ToUtf16(text);
  return out;
}

bool FormatRegValueLines(const RegValue& value, bool unicodeHex, const std::string& eol,
                         std::string* text) {
  text->clear();
  return Writer(*text, unicodeHex, eol.c_str()).Value(value);
}

bool EncodeRegText(const std::string& text, RegTextEncoding encoding, std::string* bytes) {
  switch (encoding) {
    case RegTextEncoding::Utf16Le: *bytes = Utf8ToUtf16(text); return true;
    case RegTextEncoding::Ansi: return Utf8ToAnsi1252(text, bytes);
    case RegTextEncoding::Utf8:
    case RegTextEncoding::Utf8Bom: break;
  }
  *bytes = text;
  return true;
}

}  // namespace qvl::regfile
