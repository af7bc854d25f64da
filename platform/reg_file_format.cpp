#include "platform/reg_file_format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/reg_text.h"

namespace qvl::reg {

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

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

std::string_view TrimLeft(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

std::string_view TrimRight(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\r')) --n;
  return s.substr(0, n);
}

bool IsUnicodeStringType(std::uint32_t type) {
  return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz;
}

// ---- the parser ----

class Parser {
 public:
  Parser(std::string_view text, const std::string& fileName, MemoryRegistry* tree,
         std::size_t memoryBudget, RegFileListener* listener)
      : m_text(text),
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

 private:
  // Numbers the failure by the line being read.
  bool Fail(const std::string& what) {
    m_error = m_fileName + ":" + std::to_string(m_line) + ": " + what;
    return false;
  }

  bool NextLine(std::string_view* line) {
    if (m_pos >= m_text.size()) return false;
    std::size_t end = m_text.find('\n', m_pos);
    // A last line without its line end is what a writer cut short leaves;
    // read as it is it could be a shorter value that parses.
    m_open = end == std::string_view::npos;
    if (m_open) end = m_text.size();
    *line = m_text.substr(m_pos, end - m_pos);
    // Blanks after the last line end are harmless; a CR there is the first
    // half of a line end.
    m_cut = m_open && !TrimLeft(*line).empty();
    if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
    m_pos = end + 1;
    ++m_line;
    return true;
  }

  bool CutShort() { return Fail("the file ends in the middle of a line (incomplete file?)"); }

  bool ParseAll() {
    std::string_view line;
    bool haveHeader = false;
    while (!haveHeader) {
      if (!NextLine(&line)) {
        m_line = m_line ? m_line : 1;
        return Fail("unexpected end of file: no registry editor header");
      }
      line = TrimRight(TrimLeft(line));
      if (line.empty()) continue;
      if (line == kHeader5) {
        m_unicode = true;
      } else if (line == kHeader4) {
        m_unicode = false;
      } else {
        return Fail("unknown header (expected \"" + std::string(kHeader5) + "\" or \"" +
                    kHeader4 + "\")");
      }
      if (m_cut) return CutShort();
      haveHeader = true;
    }
    while (NextLine(&line)) {
      if (m_cut) return CutShort();
      line = TrimLeft(line);
      if (line.empty() || line[0] == ';') continue;
      if (line[0] == '[') {
        if (!KeyLine(TrimRight(line))) return false;
      } else if (line[0] == '"' || line[0] == '@') {
        if (!ValueLine(line)) return false;
      } else {
        return Fail("unexpected text (not a key, value or comment line)");
      }
    }
    return true;
  }

  bool Spend(std::size_t bytes) {
    m_cost += bytes;
    if (m_cost <= m_budget) return true;
    return Fail("its keys and values would take more than " + std::to_string(kTreeBytesPerFileByte) +
                " times the file's size in memory; refusing to load it");
  }

  bool KeyLine(std::string_view line) {
    if (line.size() < 2 || line.back() != ']')
      return Fail("key line without closing bracket");
    std::string_view path = line.substr(1, line.size() - 2);
    const bool deletion = !path.empty() && path[0] == '-';
    if (deletion) path.remove_prefix(1);
    const std::size_t slash = path.find('\\');
    const std::string rootName(path.substr(0, slash));
    Root root;
    if (!FindRootNameIgnoringCase(rootName, &root)) return Fail("unknown root key \"" + rootName + "\"");
    const std::string_view subkey =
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
    if (deletion) {
      if (m_tree && !subkey.empty()) m_tree->DeleteKey(root, std::string(subkey));
      m_key = nullptr;
      m_inKey = false;
      m_afterDeletion = true;
      return true;
    }
    // CreateKey, counting the keys it adds.
    m_inKey = true;
    m_afterDeletion = false;
    m_key = nullptr;
    if (!m_tree) return true;  // only followed, not built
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
  // quote. Knows the registry editor's escapes \\ and \" and Wine's \n, \r
  // and \0; any other backslash stays as it is.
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
        case '\\': *out += '\\'; break;
        case '"': *out += '"'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case '0': *out += '\0'; break;
        default:
          *out += '\\';
          *out += next;
      }
      p = stop + 2;
    }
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
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || line[i] != '=') return Fail("value line without '='");
    ++i;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::string_view rest = line.substr(i);

    if (!m_inKey && !m_afterDeletion) return Fail("value line outside any key");

    std::uint32_t type;
    std::vector<std::uint8_t> data;
    if (!rest.empty() && rest[0] == '-') {
      if (!TrimRight(rest.substr(1)).empty()) return Fail("text after value deletion");
      if (m_listener) m_listener->OnValueLine(firstLine, m_line, name, true, m_inKey);
      if (m_key) m_key->RemoveValue(name);
      return true;
    }
    if (!rest.empty() && rest[0] == '"') {
      std::string text;
      std::size_t j = 0;
      if (!QuotedText(rest, &j, &text)) return false;
      if (!TrimRight(rest.substr(j)).empty()) return Fail("text after the closing quote");
      type = kRegSz;
      data.assign(text.begin(), text.end());
      data.push_back(0);
    } else if (StartsWithNoCase(rest, "dword:")) {
      const std::string_view digits = TrimRight(rest.substr(6));
      if (digits.empty() || digits.size() > 8) return Fail("bad dword value");
      std::uint32_t value = 0;
      for (char c : digits) {
        const int d = HexDigit(c);
        if (d < 0) return Fail("bad dword value");
        value = (value << 4) | static_cast<std::uint32_t>(d);
      }
      type = kRegDword;
      data = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
              static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    } else if (StartsWithNoCase(rest, "hex")) {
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
      if (IsUnicodeStringType(type)) {
        if (m_unicode) {
          if (!WidenedToNarrow(&data)) return false;
        } else {
          const std::string narrow = Ansi1252ToUtf8(
              std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
          data.assign(narrow.begin(), narrow.end());
        }
      }
    } else {
      return Fail("unknown value type");
    }
    if (m_listener) m_listener->OnValueLine(firstLine, m_line, name, false, m_inKey);
    if (!m_key) return true;  // values of a deleted key are ignored, as regedit does
    if (RegValue* v = m_key->FindValue(name)) {
      if (!Spend(RegNode::ValueCost(0, data.size()))) return false;
      v->type = type;
      v->data = std::move(data);
    } else {
      if (!Spend(RegNode::ValueCost(name.size(), data.size()))) return false;
      m_key->AddValue(RegValue{std::move(name), type, std::move(data)});
    }
    return true;
  }

  // Comma-separated bytes, continued on the next line after a trailing
  // backslash.
  bool HexBytes(std::string_view text, std::vector<std::uint8_t>* out) {
    while (true) {
      text = TrimRight(text);
      std::size_t i = 0;
      bool continued = false;
      while (true) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i >= text.size()) break;
        if (text[i] == '\\') {
          if (i + 1 != text.size()) return Fail("bad hex data");
          continued = true;
          break;
        }
        const int hi = HexDigit(text[i]);
        if (hi < 0) return Fail("bad hex data");
        int value = hi;
        ++i;
        if (i < text.size() && HexDigit(text[i]) >= 0) value = value * 16 + HexDigit(text[i++]);
        out->push_back(static_cast<std::uint8_t>(value));
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i >= text.size()) break;
        if (text[i] == ',') {
          ++i;
        } else if (text[i] != '\\') {
          return Fail("bad hex data");
        }
      }
      if (!continued) return true;
      std::string_view next;
      if (!NextLine(&next)) return Fail("unexpected end of file in continued hex data");
      // Even blanks: the indent of the continuation that was being written.
      if (m_open) return CutShort();
      text = TrimLeft(next);
    }
  }

  bool WidenedToNarrow(std::vector<std::uint8_t>* data) {
    if (data->size() % 2 != 0) return Fail("odd length of UTF-16 string data");
    std::string narrow;
    const std::size_t units = data->size() / 2;
    if (Utf16ToUtf8(data->data(), units, narrow) != units)
      return Fail("invalid UTF-16 in string data");
    data->assign(narrow.begin(), narrow.end());
    return true;
  }

  std::string_view m_text;
  const std::string& m_fileName;
  MemoryRegistry* m_tree;  // null: the lines are only followed
  const std::size_t m_budget;
  RegFileListener* m_listener;
  std::size_t m_cost = 0;
  std::size_t m_pos = 0;
  std::size_t m_line = 0;
  bool m_open = false;  // the line read last has no line end
  bool m_cut = false;   // ... and is more than blanks
  bool m_unicode = true;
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

// An 8-bit file without byte-order mark whose first text is the REGEDIT4
// header is ANSI.
bool StartsWithRegedit4(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' ||
                              bytes[i] == '\n'))
    ++i;
  return bytes.compare(i, std::strlen(kHeader4), kHeader4) == 0;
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

  // The value's line(s) without the final line end. False when a REGEDIT4
  // file cannot hold its string data.
  bool Value(const RegValue& v) {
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
  // might, and is written with the escapes Wine's importer knows rather
  // than break the line.
  void Quoted(std::string_view text) {
    m_out += '"';
    for (char c : text) {
      switch (c) {
        case '\\': m_out += "\\\\"; break;
        case '"': m_out += "\\\""; break;
        case '\n': m_out += "\\n"; break;
        case '\r': m_out += "\\r"; break;
        case '\0': m_out += "\\0"; break;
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
                      std::string* error, RegFileListener* listener, RegFileForm* form) {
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
  } else if (StartsWithRegedit4(text)) {
    decoded = Ansi1252ToUtf8(text);
    text = decoded;
    found.encoding = RegTextEncoding::Ansi;
  } else {
    found.encoding = RegTextEncoding::Utf8;
  }
  // Only a tree built costs memory worth bounding.
  const std::size_t allowed = kTreeBytesPerFileByte * bytes.size() + kMemoryAllowance;
  const std::size_t budget =
      !tree ? SIZE_MAX : allowed > decoded.size() ? allowed - decoded.size() : 0;
  Parser parser(text, fileName, tree, budget, listener);
  const bool ok = parser.Run(error);
  found.unicodeHex = parser.UnicodeHex();
  if (form) *form = found;
  return ok;
}

}  // namespace

bool ParseRegFile(const std::string& bytes, const std::string& fileName, MemoryRegistry& tree,
                  std::string* error, RegFileListener* listener, RegFileForm* form) {
  return ParseRegFileInto(bytes, fileName, &tree, error, listener, form);
}

bool FollowRegFile(const std::string& bytes, const std::string& fileName, RegFileListener& listener,
                   std::string* error, RegFileForm* form) {
  return ParseRegFileInto(bytes, fileName, nullptr, error, &listener, form);
}

std::string FormatRegFile(const MemoryRegistry& tree, const std::vector<std::string>& deletedKeys) {
  std::string text;
  text += kHeader5;
  text += "\r\n\r\n";
  for (const auto& path : deletedKeys) {
    text += "[-" + path + "]\r\n\r\n";
  }
  Writer writer(text, true, "\r\n");
  const auto values = [&](const RegNode& node) {
    for (const auto& v : node.Values()) {
      writer.Value(v);  // never fails for UTF-16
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
    case RegTextEncoding::Utf16Le:
      *bytes = Utf8ToUtf16(text);
      return true;
    case RegTextEncoding::Ansi:
      return Utf8ToAnsi1252(text, bytes);
    case RegTextEncoding::Utf8:
    case RegTextEncoding::Utf8Bom:
      break;
  }
  *bytes = text;
  return true;
}

}  // namespace qvl::reg
