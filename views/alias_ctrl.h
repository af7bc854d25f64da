// The alias grid: one row per slot of the alias table, the rate cell of
// each standard rate editable. A view: it shows the table it is given (in
// the coding of its chip) and reports a rate typed into a cell as
// qvlEVT_ALIAS_CHANGED with the slot and the rate as the cell's editor read
// it; whoever owns the table applies it and shows the result.
#pragma once

#include <wx/grid.h>

#include <cstdint>

#include "alias/alias_table.h"

class qvlAliasCtrl : public wxGrid {
 public:
  qvlAliasCtrl(wxWindow* parent, wxWindowID id);
  ~qvlAliasCtrl() override;

  // Shows the table, its slots as the chip runs them; from then on the rate
  // cells take edits, in the chip's range.
  void SetData(const std::uint8_t* table, const qvl::SlotCoding& coding = {});  // 64 bytes
  // Back to no table: empty cells, a zero table, no edits taken.
  void ClearData();
  bool HasData() const { return m_hasData; }
  void FitLastColumn();

  static constexpr int kMinLastColumnWidth = 80;
  // Room on each side of a column label, in pixels at 96 DPI.
  static constexpr int kLabelMargin = 4;

 private:
  void OnSize(wxSizeEvent& event);
  void OnColSize(wxGridSizeEvent& event);
  void OnCellChange(wxGridEvent& event);
  void ShowTable();

  // Zero while no table is shown.
  qvl::AliasTable m_table{};
  qvl::SlotCoding m_coding;
  // An edit needs a table to edit: without one, a typed rate would be
  // saved inside a table of zeros over the converter's own.
  bool m_hasData = false;

  wxDECLARE_EVENT_TABLE();
};
