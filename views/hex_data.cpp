#include "views/hex_data.h"

#include <algorithm>

#include "alias/alias_table.h"
#include "alias/hex_dump.h"

namespace {
// The whole dump always fits (the window keeps its size), so no scroll bar:
// Windows would show a useless one beside every multi-line field.
constexpr long kStyle = wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH | wxTE_RICH2 | wxTE_NO_VSCROLL;
}  // namespace

qvlHexData::qvlHexData(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxTextCtrl(parent, id, wxEmptyString, pos, size, kStyle),
      m_bytesPerLine(qvl::kHexDumpBytesPerLine) {
  const wxFont font(GetFont().GetPointSize(), wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL,
                    wxFONTWEIGHT_NORMAL, false, wxEmptyString, wxFONTENCODING_DEFAULT);
  SetFont(font);
  int w = 0;
  int h = 0;
  GetTextExtent("0", &w, &h, nullptr, nullptr, &font);
  // Room for one dump line (59 characters) plus the control's frame, and
  // seven lines of height: the characters' size follows the screen's
  // scale, the frame is scaled from its size at 96 DPI.
  SetInitialSize(wxSize(60 * w + FromDIP(16), 7 * h));
}

void qvlHexData::SetAliasData(const std::uint8_t* table) {
  Clear();
  // The table's own bytes: 34 of an older 2-byte table.
  const std::size_t size = qvl::TableSize(qvl::LayoutOfFlags(table[0]));
  AppendText(wxString::FromAscii(qvl::FormatHexDump(table, size, m_bytesPerLine).c_str()));
  for (const long b : qvl::AliasedByteIndices(table)) HighlightBytes(b, 1);
}

void qvlHexData::MarkDifferences(const std::uint8_t* table, const std::uint8_t* stored) {
  const std::size_t size = qvl::TableSize(qvl::LayoutOfFlags(table[0]));
  for (std::size_t b = 0; b < size; ++b)
    if (table[b] != stored[b]) HighlightBytes(static_cast<long>(b), 1);
}

long qvlHexData::BytePosition(long byteIndex) const {
  return qvl::BytePosition(byteIndex, m_bytesPerLine);
}

void qvlHexData::HighlightBytes(long first, long count) {
  const wxTextAttr red(wxColour(255, 0, 0));
  for (long b = first; b < first + count; ++b) {
    const long pos = BytePosition(b);
    SetStyle(pos, pos + 2, red);
  }
}
