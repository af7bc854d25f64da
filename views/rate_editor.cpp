#include "views/rate_editor.h"

#include <wx/spinctrl.h>

// wx's own editor sets the spin control to the digit's value, which the
// control clamps to the range's minimum (300), and puts the caret after its
// first character: typing 45000 became 3500000 and then the maximum rate.
// While the first digits are typed the range starts at 0; EndEdit brings
// the finished number back into the range, as the editor always does.
void qvlRateEditor::StartingKey(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  auto* spin = wxDynamicCast(m_control, wxSpinCtrl);
  if (spin && key >= '0' && key <= '9') {
    spin->SetRange(0, m_maxRate);
    spin->SetValue(key - '0');
    spin->SetSelection(1, 1);
    return;
  }
  wxGridCellNumberEditor::StartingKey(event);
}

bool qvlRateEditor::EndEdit(int row, int col, const wxGrid* grid, const wxString& oldval,
                            wxString* newval) {
  if (auto* spin = wxDynamicCast(m_control, wxSpinCtrl)) {
    spin->GetValue();  // takes the typed text into the control's value
    spin->SetRange(m_minRate, m_maxRate);
  }
  return wxGridCellNumberEditor::EndEdit(row, col, grid, oldval, newval);
}
