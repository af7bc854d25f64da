#include <wx/spinctrl.h>

#include "views/spin_text.h"

// Here the control keeps the typed text until its value is asked for.
void NoteTextOnFocusLoss(wxSpinCtrl&) {}
void ForgetNotedText(wxSpinCtrl&) {}

wxString TextAsTyped(wxSpinCtrl& spin) { return spin.GetTextValue(); }
