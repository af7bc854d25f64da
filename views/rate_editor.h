// The grid's number editor for rates, with two repairs: typing straight
// into a cell starts the number with the typed digit, and text that is not
// a whole number is refused instead of becoming the lowest rate. What is
// typed is read once, by the program's one rate reader, in the chip's
// range; the grid takes the rate read from here.
#pragma once

#include <wx/grid.h>

#include <optional>

#include "alias/alias_table.h"

class qvlRateEditor : public wxGridCellNumberEditor {
 public:
  explicit qvlRateEditor(const qvl::SlotCoding& coding)
      : wxGridCellNumberEditor(qvl::kLowestAliasRate, qvl::HighestRate(coding)),
        m_coding(coding),
        m_minRate(qvl::kLowestAliasRate),
        m_maxRate(qvl::HighestRate(coding)) {}

  void Create(wxWindow* parent, wxWindowID id, wxEvtHandler* evtHandler) override;
  void BeginEdit(int row, int col, wxGrid* grid) override;
  void StartingKey(wxKeyEvent& event) override;
  bool EndEdit(int row, int col, const wxGrid* grid, const wxString& oldval,
               wxString* newval) override;
  wxGridCellEditor* Clone() const override { return new qvlRateEditor(*this); }
  // The rate the last finished edit read (brought into the range), once.
  std::optional<int> TakeRate();

 private:
  qvl::SlotCoding m_coding;
  std::optional<int> m_rate;
  int m_minRate;
  int m_maxRate;
};
