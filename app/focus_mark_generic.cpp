#include "app/focus_mark.h"

// The toolkit shows the focus as the platform does.
void ShowFocusMark(wxTopLevelWindow&) {}

bool FocusMarkShown(wxTopLevelWindow&) { return true; }
