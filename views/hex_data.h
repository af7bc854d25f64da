// Read-only hex dump of the alias table, the bytes of aliased slots in red.
#pragma once

#include <wx/textctrl.h>

#include <cstdint>

class qvlHexData : public wxTextCtrl {
 public:
  qvlHexData(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize);

  // Replaces the whole text by the dump of the 64-byte table.
  void SetAliasData(const std::uint8_t* table);
  long BytePosition(long byteIndex) const;
  void HighlightBytes(long first, long count);

 private:
  std::int32_t m_bytesPerLine;
};
