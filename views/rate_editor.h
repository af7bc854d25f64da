// The grid's number editor for rates, with two repairs: typing straight
// into a cell starts the number with the typed digit, and text that is not
// a whole number is refused instead of becoming the lowest rate. What is
// typed is read once, by the program's one rate reader, in the chip's
// range; the grid takes the rate read from here.
#pragma once

#include <wx/grid.h>

#include <optional>

#include "alias/alias_table.h"
#include "alias/typed_rate.h"

class qvlRateEditor : public wxGridCellNumberEditor {
 public:
  explicit qvlRateEditor(const qvl::SlotCoding& coding)
      : wxGridCellNumberEditor(qvl::RatesOf(coding).lowest, qvl::RatesOf(coding).highest),
        m_coding(coding),
        m_range(qvl::RatesOf(coding)) {}

  void Create(wxWindow* parent, wxWindowID id, wxEvtHandler* evtHandler) override;
  void BeginEdit(int row, int col, wxGrid* grid) override;
  void StartingKey(wxKeyEvent& event) override;
  bool EndEdit(int row, int col, const wxGrid* grid, const wxString& oldval,
               wxString* newval) override;
  wxGridCellEditor* Clone() const override { return new qvlRateEditor(*this); }
  // The rate the last finished edit read (brought into the range), once.
  std::optional<qvl::TypedRate> TakeRate();

 private:
  qvl::SlotCoding m_coding;
  qvl::RateRange m_range;
  std::optional<qvl::TypedRate> m_rate;
};
