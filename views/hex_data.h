// Read-only hex dump of the alias table, the bytes of aliased slots in red.
#pragma once

#include <wx/textctrl.h>

#include <cstdint>

class qvlHexData : public wxTextCtrl {
 public:
  qvlHexData(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize);

  // Replaces the whole text by the dump of the table (its own bytes: 64, or
  // 34 of an older 2-byte table), aliased slots in red.
  void SetAliasData(const std::uint8_t* table);
  // Marks in red, too, every byte of the shown `table` that differs from
  // `stored` (both 64-byte arrays).
  void MarkDifferences(const std::uint8_t* table, const std::uint8_t* stored);
  long BytePosition(long byteIndex) const;
  void HighlightBytes(long first, long count);

 private:
  std::int32_t m_bytesPerLine;
};
