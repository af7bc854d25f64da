// The grid's number editor for rates, with two repairs: typing straight
// into a cell starts the number with the typed digit, and text that is not
// a whole number is refused instead of becoming the lowest rate.
#pragma once

#include <wx/grid.h>

class qvlRateEditor : public wxGridCellNumberEditor {
 public:
  qvlRateEditor(int minRate, int maxRate)
      : wxGridCellNumberEditor(minRate, maxRate), m_minRate(minRate), m_maxRate(maxRate) {}

  void Create(wxWindow* parent, wxWindowID id, wxEvtHandler* evtHandler) override;
  void BeginEdit(int row, int col, wxGrid* grid) override;
  void StartingKey(wxKeyEvent& event) override;
  bool EndEdit(int row, int col, const wxGrid* grid, const wxString& oldval,
               wxString* newval) override;
  wxGridCellEditor* Clone() const override { return new qvlRateEditor(*this); }

 private:
  int m_minRate;
  int m_maxRate;
};
