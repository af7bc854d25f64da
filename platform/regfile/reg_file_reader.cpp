#include "platform/regfile/reg_file_format.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/regfile/reg_file_private.h"
#include "platform/text/encodings.h"

namespace qvl::regfile {

using text::Ansi1252ToUtf8;
using text::Utf16ToUtf8;

// The registry seam's names are this file's vocabulary.
using namespace reg;

namespace {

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
    if (!WithinKeyLimits(subkey)) return false;
    if (m_listener) m_listener->OnKeyLine(m_line, root, subkey, deletion);
    std::string aliased;
    if (Aliased(root, subkey, &aliased)) subkey = aliased;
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
    return EnterKey(root, subkey);
  }

  // Windows' own limits; they also keep a hostile file from building a
  // tree too deep to walk or free.
  bool WithinKeyLimits(std::string_view subkey) {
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
    return true;
  }

  // The subkey under the name the tree keeps it by, where the alias names
  // its start (any letter case); false where it does not.
  bool Aliased(Root root, std::string_view subkey, std::string* aliased) const {
    if (!m_alias || root != Root::LocalMachine) return false;
    const std::size_t n = m_alias->from.size();
    if (subkey.size() < n || !SameName(subkey.substr(0, n), m_alias->from)) return false;
    if (subkey.size() != n && subkey[n] != '\\') return false;
    *aliased = m_alias->to + std::string(subkey.substr(n));
    return true;
  }

  // The key made where it is missing (as CreateKey would), the keys it
  // adds counted; the key the next values go to.
  bool EnterKey(Root root, std::string_view subkey) {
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

  // "name"=data or @=data: the name, then the data of one of the forms
  // below, then the value stored in (or deleted from) the key read last.
  bool ValueLine(std::string_view line) {
    const std::size_t firstLine = m_line;
    std::string name;
    std::string_view rest;
    if (!NameAndRest(line, &name, &rest)) return false;
    if (!m_inKey && !m_afterDeletion) return Fail("value line outside any key");
    if (!rest.empty() && rest[0] == '-') return DeleteValue(rest, firstLine, name);
    std::uint32_t type = kRegBinary;
    std::vector<std::uint8_t> data;
    if (!ValueData(rest, &type, &data)) return false;
    if (m_listener) m_listener->OnValueLine(firstLine, m_line, name, false, m_inKey);
    if (!m_key) return true;  // values of a deleted key are ignored, as regedit does
    return StoreValue(std::move(name), type, std::move(data));
  }

  // The value's name ("" for @) and what follows its "=", blanks around
  // the "=" passed over.
  bool NameAndRest(std::string_view line, std::string* name, std::string_view* rest) {
    std::size_t i = 0;
    if (line[0] == '@') {
      i = 1;
    } else if (!QuotedText(line, &i, name)) {
      return false;
    }
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size() || line[i] != '=') return Fail("value line without '='");
    ++i;
    while (i < line.size() && IsBlank(line[i])) ++i;
    *rest = line.substr(i);
    return true;
  }

  // "name"=-
  bool DeleteValue(std::string_view rest, std::size_t firstLine, const std::string& name) {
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

  // The data after "=": "text", dword:, hex: or hex(N):.
  bool ValueData(std::string_view rest, std::uint32_t* type, std::vector<std::uint8_t>* data) {
    if (!rest.empty() && rest[0] == '"') return TextData(rest, type, data);
    if (rest.compare(0, 6, "dword:") == 0) return DwordData(rest.substr(6), type, data);
    if (rest.compare(0, 3, "hex") == 0) return HexData(rest.substr(3), type, data);
    return Fail("unknown value type (Windows skips the line)");
  }

  bool TextData(std::string_view rest, std::uint32_t* type, std::vector<std::uint8_t>* data) {
    std::string text;
    std::size_t j = 0;
    if (!QuotedText(rest, &j, &text)) return false;
    if (!OnlyCommentLeft(rest.substr(j)))
      return Fail("text after the closing quote (Windows skips the line)");
    *type = kRegSz;
    data->assign(text.begin(), text.end());
    data->push_back(0);
    return true;
  }

  // Blanks after the colon and after the digits, and a comment, are
  // Windows' too; "DWORD:" is not.
  bool DwordData(std::string_view rest, std::uint32_t* type, std::vector<std::uint8_t>* data) {
    std::string_view digits = TrimLeft(rest);
    const std::size_t end = digits.find_first_not_of("0123456789abcdefABCDEF");
    const std::string_view after =
        end == std::string_view::npos ? std::string_view() : digits.substr(end);
    digits = digits.substr(0, end == std::string_view::npos ? digits.size() : end);
    if (digits.empty() || digits.size() > 8 || !OnlyCommentLeft(after))
      return Fail("bad dword value (Windows skips the line)");
    std::uint32_t value = 0;
    for (char c : digits) value = (value << 4) | static_cast<std::uint32_t>(HexDigit(c));
    *type = kRegDword;
    *data = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
             static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return true;
  }

  // After "hex": an optional "(type)" of up to 8 hex digits, ":" and the
  // bytes; the bytes of a text type are read as its text.
  bool HexData(std::string_view rest, std::uint32_t* type, std::vector<std::uint8_t>* data) {
    std::size_t j = 0;
    *type = kRegBinary;
    if (j < rest.size() && rest[j] == '(') {
      const std::size_t close = rest.find(')', j);
      if (close == std::string_view::npos || close == j + 1 || close - j - 1 > 8)
        return Fail("bad hex(type) value");
      *type = 0;
      for (std::size_t k = j + 1; k < close; ++k) {
        const int d = HexDigit(rest[k]);
        if (d < 0) return Fail("bad hex(type) value");
        *type = (*type << 4) | static_cast<std::uint32_t>(d);
      }
      j = close + 1;
    }
    if (j >= rest.size() || rest[j] != ':') return Fail("bad hex value: ':' missing");
    if (!HexBytes(rest.substr(j + 1), data)) return false;
    return !IsUnicodeStringType(*type) || StringData(data);
  }

  // The value into the key read last, its memory counted: a value of the
  // same name gives up its old data.
  bool StoreValue(std::string name, std::uint32_t type, std::vector<std::uint8_t> data) {
    if (RegValue* v = m_key->FindValue(name)) {
      m_cost -= std::min(m_cost, RegNode::ValueCost(0, v->data.size()));
      if (!Spend(RegNode::ValueCost(0, data.size()))) return false;
      v->type = type;
      v->data = std::move(data);
      return true;
    }
    if (!Spend(RegNode::ValueCost(name.size(), data.size()))) return false;
    m_key->AddValue(RegValue{std::move(name), type, std::move(data)});
    return true;
  }

  // Comma-separated bytes of one or two hex digits, blanks allowed before
  // each byte and at the end, continued on the next line after ",\". On a
  // continuation Windows passes over blank and comment lines and ends the
  // value at the end of the file; any other break in the list (a byte split
  // by the "\", no comma before it, a blank before a comma, a comma opening
  // the next line) makes it drop the value.
  bool HexBytes(std::string_view text, std::vector<std::uint8_t>* out) {
    HexList list;
    while (true) {
      if (!HexLine(text, out, &list)) return false;
      if (!list.continued) return true;
      bool fileEnded = false;
      if (!NextContinuation(list, &text, &fileEnded)) return false;
      if (fileEnded) return true;  // Windows keeps what was read
    }
  }

  // Where a hex list stands between its lines.
  struct HexList {
    bool afterComma = true;  // at the start, as after a comma: a byte or the end may come
    bool continued = false;  // the line read last ends in "\"
    // Where that "\" is; its column is only worked out when the file ends
    // after it.
    std::size_t line = 0, lineStart = 0, at = 0;
  };

  bool DroppedHex(const char* what) {
    return Fail(std::string("bad hex data: ") + what + " (Windows drops the value)");
  }

  // The bytes of one line of the list, up to its end, a comment or "\".
  bool HexLine(std::string_view text, std::vector<std::uint8_t>* out, HexList* list) {
    std::size_t i = 0;
    bool byteOnLine = false;
    list->continued = false;
    while (true) {
      while (i < text.size() && IsBlank(text[i])) ++i;
      if (i >= text.size() || text[i] == ';') break;  // the value ends here
      if (text[i] == '\\') {
        // The file's last line, without its line end, asking for more:
        // cut short after the "\".
        if (m_open) return CutShort();
        if (!byteOnLine) return DroppedHex("a \\ with no byte before it on its line");
        if (!list->afterComma) return DroppedHex("no comma before the line's \\");
        if (!OnlyCommentLeft(text.substr(i + 1))) return DroppedHex("text after the line's \\");
        list->continued = true;
        list->line = m_line;
        list->lineStart = m_lineStart;
        list->at = static_cast<std::size_t>(text.data() + i - m_text.data());
        return true;
      }
      if (text[i] == ',') return DroppedHex("a comma where a byte should be");
      if (!list->afterComma) return DroppedHex("a blank before a comma");
      std::size_t digits = 0;
      while (i + digits < text.size() && HexDigit(text[i + digits]) >= 0) ++digits;
      if (digits == 0 || digits > 2) return DroppedHex("not a byte of one or two hex digits");
      // The file's last line, without its line end, ending in one digit:
      // a byte cut in half, which Windows would store as another byte.
      if (m_open && digits == 1 && i + 1 == text.size()) return CutShort();
      int value = HexDigit(text[i]);
      if (digits == 2) value = value * 16 + HexDigit(text[i + 1]);
      out->push_back(static_cast<std::uint8_t>(value));
      byteOnLine = true;
      i += digits;
      list->afterComma = i < text.size() && text[i] == ',';
      if (list->afterComma) ++i;
    }
    // The last line, without its line end, ending after a comma: the list
    // goes on in what was cut off.
    if (m_open && list->afterComma && byteOnLine) return CutShort();
    return true;
  }

  // The continuation: the next line that is neither blank nor a comment,
  // unless the file ends first (noted as an open continuation).
  bool NextContinuation(const HexList& list, std::string_view* text, bool* fileEnded) {
    while (true) {
      std::string_view next;
      if (!NextLine(&next)) {
        m_openContinuationLine = list.line;
        m_openContinuationColumn =
            CodePoints(m_text.substr(list.lineStart, list.at - list.lineStart));
        *fileEnded = true;
        return true;
      }
      // Even blanks: the indent of a continuation being written when the
      // file was cut short; Windows would keep a shorter value.
      if (m_open && TrimLeft(next).empty() && !next.empty()) return CutShort();
      if (!LineFault()) return false;
      next = TrimLeft(next);
      if (next.empty() || next[0] == ';') continue;
      *text = next;
      return true;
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

}  // namespace qvl::regfile
