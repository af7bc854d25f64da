// The text of a spin control as the user typed it. GTK's spin button turns
// its text into a number (an empty text into its minimum) as it loses the
// focus, before the toolkit reports the loss; the grid's rate editor must
// judge what was typed, not that number.
#pragma once

class wxSpinCtrl;
class wxString;

// Lets the control take any key as typed (GTK's numeric mode drops "." and
// "e"), and starts noting its text each time it loses the focus, before the
// control changes it. Once per control.
void NoteTextOnFocusLoss(wxSpinCtrl& spin);

// Drops what was noted, for a new edit.
void ForgetNotedText(wxSpinCtrl& spin);

// The text noted when the control last lost the focus, unless it has had
// the focus again or was told to forget since; otherwise the text it shows
// now.
wxString TextAsTyped(wxSpinCtrl& spin);
