// The alias grid: one row per slot of the alias table, the rate cell of
// each standard rate editable. The grid keeps its own copy of the table;
// its cells only display that copy.
#pragma once

#include <wx/grid.h>

#include <cstdint>

#include "alias/alias_table.h"

class qvlAliasCtrl : public wxGrid {
 public:
  qvlAliasCtrl(wxWindow* parent, wxWindowID id);
  ~qvlAliasCtrl() override;

  // Shows the table; from then on the rate cells take edits.
  void SetData(const std::uint8_t* table);  // 64 bytes
  void GetData(std::uint8_t* table) const;  // 64 bytes
  // Back to no table: empty cells, a zero table, no edits taken.
  void ClearData();
  bool HasData() const { return m_hasData; }
  void ShowTable(const qvl::AliasTable& table);
  void FitLastColumn();
  void NotifyChanged();

  static constexpr int kMinLastColumnWidth = 80;
  // Room on each side of a column label, in pixels at 96 DPI.
  static constexpr int kLabelMargin = 4;

 private:
  void OnSize(wxSizeEvent& event);
  void OnColSize(wxGridSizeEvent& event);
  void OnCellChange(wxGridEvent& event);

  // Zero while no table is shown.
  qvl::AliasTable m_table{};
  // An edit needs a table to edit: without one, a typed rate would be
  // saved inside a table of zeros over the converter's own.
  bool m_hasData = false;

  wxDECLARE_EVENT_TABLE();
};
