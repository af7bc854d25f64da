#include "platform/regfile/reg_file_format.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/regfile/reg_file_private.h"
#include "platform/text/encodings.h"

// The .reg writer: 5.00, UTF-16LE with a byte-order mark, CR LF, hex
// data wrapped as the registry editor wraps it.

namespace qvl::regfile {

using text::Utf8ToAnsi1252;
using text::Utf8ToUtf16;

// The registry seam's names are this file's vocabulary.
using namespace reg;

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
