// Any path through MatchesHardwareIdPattern and ParseHardwareId, compared
// with a plain version of both written here from their rules: the pattern
// walked item by item, the stream reads done character by character. The
// reads follow the C++ formatted-input rules the parse is defined by
// (blanks skipped, a sign and a 0x prefix accepted before hex digits, an
// overflowing number failing the read, a failed read ending all the rest).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "discovery/hardware_id.h"

namespace {

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
unsigned HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
char Up(char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool ReferenceMatch(const std::string& path) {
  std::size_t start = 0;
  while (start < path.size() && Up(path[start]) != 'V') ++start;
  if (start == path.size()) return false;
  // Items: V I D _ h h h h . P I D _ h h h h . then .+ takes everything.
  const std::string items = "VID_hhhh.PID_hhhh.";
  for (std::size_t k = 0; k < items.size() && start + k < path.size(); ++k) {
    const char c = path[start + k];
    const char item = items[k];
    if (item == 'h' ? !IsHex(c) : item == '.' ? false : Up(c) != item) return false;
  }
  return true;
}

// A text read the way an input stream in the classic locale reads it.
class Reader {
 public:
  explicit Reader(const std::string& text) : m_text(text) {}
  bool Failed() const { return m_fail; }

  void Word(std::string& out) {
    if (!Begin()) return;
    out.clear();
    while (m_at < m_text.size() && out.size() < 4 && !IsBlank(m_text[m_at])) out += m_text[m_at++];
    if (m_at == m_text.size()) m_eof = true;
    if (out.empty()) m_fail = true;
  }

  void Hex(unsigned& out) {
    if (!Begin()) return;
    bool negative = false;
    if (Peek() == '+' || Peek() == '-') negative = m_text[m_at++] == '-';
    // One "0x" or "0X" may lead the digits; a leading 0 without the x is a
    // digit like any other.
    bool zero = false, prefixOnly = false;
    if (Peek() == '0') {
      ++m_at;
      zero = true;
      if (Up(Peek()) == 'X') {
        ++m_at;
        zero = false;
        prefixOnly = true;
      }
    }
    std::uint64_t value = 0;
    bool digits = false, overflow = false;
    while (m_at < m_text.size() && IsHex(m_text[m_at])) {
      value = value * 16 + HexValue(m_text[m_at++]);
      if (value > 0xFFFFFFFFu) overflow = true, value &= 0xFFFFFFFFu;
      digits = true;
    }
    if (m_at == m_text.size()) m_eof = true;
    if ((!digits && !zero) || (prefixOnly && !digits)) {
      out = 0;
      m_fail = true;
    } else if (overflow) {
      out = 0xFFFFFFFFu;
      m_fail = true;
    } else {
      out = negative ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    }
  }

  void Char(char& out) {
    if (!Begin()) return;
    out = m_text[m_at++];
  }

  void Line(std::string& out) {
    if (m_fail || m_eof) {
      m_fail = true;
      return;
    }
    out.clear();
    while (m_at < m_text.size() && m_text[m_at] != '\\') out += m_text[m_at++];
    if (m_at == m_text.size()) {
      m_eof = true;
      if (out.empty()) m_fail = true;
    } else {
      ++m_at;
    }
  }

 private:
  char Peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }
  // Skips blanks; false (and the stream failed) when nothing can be read.
  bool Begin() {
    if (m_fail || m_eof) {
      m_fail = true;
      return false;
    }
    while (m_at < m_text.size() && IsBlank(m_text[m_at])) ++m_at;
    if (m_at == m_text.size()) {
      m_eof = m_fail = true;
      return false;
    }
    return true;
  }

  const std::string& m_text;
  std::size_t m_at = 0;
  bool m_fail = false, m_eof = false;
};

std::string LowerHex(unsigned v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%x", v);
  return buffer;
}

void ReferenceParse(const std::string& path, std::string& vendorId, std::string& productId,
                    std::string& serial) {
  std::string upper = path;
  for (char& c : upper) c = Up(c);
  const auto at = upper.find("\\VID_");
  if (at == std::string::npos) return;
  const std::string rest = path.substr(at + 1);
  Reader in(rest);
  std::string prefix1, prefix2;
  unsigned vendor = 0, product = 0;
  char separator = 0;
  in.Word(prefix1);
  in.Hex(vendor);
  if (in.Failed()) vendor = 0;
  in.Char(separator);
  in.Word(prefix2);
  in.Hex(product);
  if (in.Failed()) product = 0;
  in.Char(separator);
  // The instance name after a "+" ends in the port letter, which is not
  // part of the serial number; after any other separator it is all serial.
  if (!in.Failed()) {
    in.Line(serial);
    if (separator == '+' && !serial.empty()) serial.pop_back();
  }
  for (char& c : prefix1) c = Up(c);
  for (char& c : prefix2) c = Up(c);
  if (prefix1 == "VID_" && vendor != 0 && prefix2 == "PID_" && product != 0) {
    vendorId = LowerHex(vendor);
    productId = LowerHex(product);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path(reinterpret_cast<const char*>(data), size);
  if (qvl::discovery::MatchesHardwareIdPattern(path) != ReferenceMatch(path)) std::abort();

  std::string vendor, product, serial;
  qvl::discovery::ParseHardwareId(path, vendor, product, serial);
  std::string refVendor, refProduct, refSerial;
  ReferenceParse(path, refVendor, refProduct, refSerial);
  if (vendor != refVendor || product != refProduct || serial != refSerial) {
    std::fprintf(stderr, "parse differs: [%s|%s|%s] vs reference [%s|%s|%s]\n", vendor.c_str(),
                 product.c_str(), serial.c_str(), refVendor.c_str(), refProduct.c_str(),
                 refSerial.c_str());
    std::abort();
  }
  // Shown ids are lowercase hex without leading zeros.
  for (const std::string* id : {&vendor, &product})
    for (std::size_t i = 0; i < id->size(); ++i)
      if (!IsHex((*id)[i]) || ((*id)[i] >= 'A' && (*id)[i] <= 'F') || (i == 0 && (*id)[i] == '0'))
        std::abort();
  return 0;
}
