/*
 * Converts between UTF-16LE, Windows-1252 and UTF-8 held in byte strings. The decoders work out
 * code points and append them through PutUtf8(); the encoders read code points with
 * Utf8SequenceLength(), whose 0 marks a stray byte. Utf8ToUtf16() escapes such a byte as a lone
 * low surrogate and Utf16ToUtf8() turns it back, so the two must agree on the range, while
 * Utf8ToAnsi1252() gives up on it.
 */
#include "platform/text/encodings.h"

namespace qvl::text {

namespace {

// The lead byte's high bits give the sequence length and later bytes carry six bits each: U+00E9
// becomes C3 A9. Callers must not pass surrogates, which would come out as invalid UTF-8.
void PutUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Length of the valid UTF-8 sequence at s[i], or 0 when the byte there does
// not start one (overlong forms and surrogates are not valid).
std::size_t Utf8SequenceLength(const unsigned char* s, std::size_t n, std::size_t i,
                               std::uint32_t* cp) {
  const unsigned char c = s[i];
  if (c < 0x80) {
    *cp = c;
    return 1;
  }
  std::size_t len;
  std::uint32_t value, min;
  if ((c & 0xE0) == 0xC0) {
    len = 2, value = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, value = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, value = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > n) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((s[i + k] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (s[i + k] & 0x3F);
  }
  // The minimum catches overlong forms: C0 80 decodes to 0, below 0x80, and is refused. cp is
  // written only on success.
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *cp = value;
  return len;
}

void PutUtf16(std::string& out, std::uint32_t unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>(unit >> 8);
}

// Windows-1252 bytes 0x80..0x9F; the rest is Latin-1.
constexpr std::uint16_t kAnsiHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

std::size_t Utf16ToUtf8(const unsigned char* p, std::size_t units, std::string& out) {
  out.reserve(out.size() + units);
  std::size_t i = 0;
  while (i < units) {
    // Runs of ASCII, the bulk of every export, are copied in one go.
    std::size_t run = i;
    while (run < units && p[2 * run + 1] == 0 && p[2 * run] < 0x80) ++run;
    if (run > i) {
      const std::size_t base = out.size();
      out.resize(base + (run - i));
      char* dst = &out[base];
      for (; i < run; ++i) *dst++ = static_cast<char>(p[2 * i]);
      if (i >= units) break;
    }
    const std::uint32_t u = p[2 * i] | (p[2 * i + 1] << 8);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const std::uint32_t lo = p[2 * i + 2] | (p[2 * i + 3] << 8);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        PutUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        i += 2;
        continue;
      }
    }
    // Tested after pairs, so a low surrogate that completes a pair is not taken for an escaped
    // byte.
    if (u >= 0xDC80 && u <= 0xDCFF) {
      out += static_cast<char>(u & 0xFF);
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      // out keeps what was decoded before the bad unit.
      return i;
    } else {
      PutUtf8(out, u);
    }
    ++i;
  }
  return units;
}

std::string Utf8ToUtf16(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    std::uint32_t cp;
    const std::size_t len = Utf8SequenceLength(s, n, i, &cp);
    if (len == 0) {
      // Bytes below 0x80 have length 1, so s[i] is 0x80 or more here and the unit lands in
      // U+DC80..U+DCFF: FF becomes DCFF.
      PutUtf16(out, 0xDC00 | s[i]);
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      PutUtf16(out, 0xD800 + ((cp - 0x10000) >> 10));
      PutUtf16(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      PutUtf16(out, cp);
    }
    i += len;
  }
  return out;
}

std::string Ansi1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80)
      out += ch;
    else
      PutUtf8(out, c < 0xA0 ? kAnsiHigh[c - 0x80] : c);
  }
  return out;
}

// out is cleared first, so text must not view it; after false it holds the part converted so far.
bool Utf8ToAnsi1252(std::string_view text, std::string* out) {
  out->clear();
  out->reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    std::uint32_t cp;
    const std::size_t len = Utf8SequenceLength(s, text.size(), i, &cp);
    if (len == 0) return false;
    i += len;
    // Here code point and byte are the same number. U+0080..U+009F must go through the table,
    // where a byte may stand for another character.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      *out += static_cast<char>(cp);
      continue;
    }
    int found = -1;
    for (int k = 0; k < 32 && found < 0; ++k)
      if (kAnsiHigh[k] == cp) found = k;
    if (found < 0) return false;
    *out += static_cast<char>(0x80 + found);
  }
  return true;
}

}  // namespace qvl::text
