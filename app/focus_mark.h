// Shows the keyboard focus mark in a window from the start. The toolkits
// draw it only after the first key press in the window; a window that
// starts with the focus on its first control should show where it is.
#pragma once

class wxTopLevelWindow;

void ShowFocusMark(wxTopLevelWindow& window);
// Whether the window draws the mark now.
bool FocusMarkShown(wxTopLevelWindow& window);
