#include <windows.h>
#include <wx/toplevel.h>

#include "app/focus_mark.h"

// Windows hides focus rectangles until the keyboard is used (the window's
// UI state); clearing that flag shows them now, in every child.
void ShowFocusMark(wxTopLevelWindow& window) {
  if (HWND hwnd = static_cast<HWND>(window.GetHandle()))
    ::SendMessage(hwnd, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
}

bool FocusMarkShown(wxTopLevelWindow& window) {
  HWND hwnd = static_cast<HWND>(window.GetHandle());
  return hwnd && (::SendMessage(hwnd, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) == 0;
}
