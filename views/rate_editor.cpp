#include "views/rate_editor.h"

#include <wx/spinctrl.h>

#include "alias/typed_rate.h"
#include "views/spin_text.h"

void qvlRateEditor::Create(wxWindow* parent, wxWindowID id, wxEvtHandler* evtHandler) {
  wxGridCellNumberEditor::Create(parent, id, evtHandler);
  if (auto* spin = wxDynamicCast(m_control, wxSpinCtrl)) NoteTextOnFocusLoss(*spin);
}

void qvlRateEditor::BeginEdit(int row, int col, wxGrid* grid) {
  if (auto* spin = wxDynamicCast(m_control, wxSpinCtrl)) ForgetNotedText(*spin);
  wxGridCellNumberEditor::BeginEdit(row, col, grid);
}

// wx's own editor sets the spin control to the digit's value, which the
// control clamps to the range's minimum (300), and puts the caret after its
// first character: typing 45000 became 3500000 and then the maximum rate.
// While the first digits are typed the range starts at 0; EndEdit brings
// the finished number back into the range, as the editor always does.
void qvlRateEditor::StartingKey(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  auto* spin = wxDynamicCast(m_control, wxSpinCtrl);
  if (spin && key >= '0' && key <= '9') {
    spin->SetRange(0, m_range.highest);
    spin->SetValue(key - '0');
    spin->SetSelection(1, 1);
    return;
  }
  wxGridCellNumberEditor::StartingKey(event);
}

// The spin control reads an empty text (or letters, where they can be
// typed) as its minimum, so the typed text is judged first: a typo refused
// here leaves the cell as it was, and the grid reports no change.
bool qvlRateEditor::EndEdit(int row, int col, const wxGrid* grid, const wxString& oldval,
                            wxString* newval) {
  m_rate.reset();
  auto* spin = wxDynamicCast(m_control, wxSpinCtrl);
  if (!spin) return false;
  const qvl::TypedRate typed =
      qvl::ReadTypedRate(TextAsTyped(*spin).utf8_string(), qvl::RateSource::Cell, m_coding);
  spin->SetRange(m_range.lowest, m_range.highest);
  if (!typed.Storable()) return false;
  spin->SetValue(static_cast<int>(typed.requested));
  const bool changed = wxGridCellNumberEditor::EndEdit(row, col, grid, oldval, newval);
  if (changed) m_rate = typed;
  return changed;
}

std::optional<qvl::TypedRate> qvlRateEditor::TakeRate() {
  std::optional<qvl::TypedRate> rate;
  rate.swap(m_rate);
  return rate;
}
