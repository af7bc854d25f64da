// Windows draws the choice as a native combo box, and two things keep the
// scan menu from working there. The combo box acts on the button press
// itself (it opens its own list and takes the mouse). And a menu opened on
// the press appears under the cursor while the button is still down, so the
// release lands on the first entry and picks it at once.
//
// So the control's window procedure is subclassed: a press only takes the
// focus and the mouse, and a click (press and release inside the control)
// reaches the selector's event table on the release, when no button is down
// that the menu could take as a choice. Keys reach the table too, as on GTK,
// instead of the combo box's own handling (F4 and Alt+Down would open its
// list, arrows and the wheel change its selection): there the keys that
// open a drop-down open the scan menu.
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <windowsx.h>

#include <wx/toplevel.h>

#include "views/native_input.h"
#include "views/port_selector.h"

namespace {

constexpr UINT_PTR kSubclassId = 1;

void DeliverClick(wxPortSelector& selector, LPARAM position) {
  wxMouseEvent event(wxEVT_LEFT_DOWN);
  event.SetEventObject(&selector);
  event.SetId(selector.GetId());
  event.SetPosition(wxPoint(GET_X_LPARAM(position), GET_Y_LPARAM(position)));
  event.SetLeftDown(true);
  selector.HandleWindowEvent(event);
}

bool ReleaseInside(HWND hwnd, LPARAM position) {
  RECT client;
  ::GetClientRect(hwnd, &client);
  const POINT point{GET_X_LPARAM(position), GET_Y_LPARAM(position)};
  return ::PtInRect(&client, point) != FALSE;
}

// A frame is no navigation container on Windows, and the toolbar around the
// selector is none either: Tab is handed to the window, whose own order
// (selector, grid, hex view) takes the focus on.
void MoveFocusOn(wxPortSelector& selector) {
  wxWindow* top = wxGetTopLevelParent(&selector);
  if (!top) return;
  wxNavigationKeyEvent event;
  event.SetDirection(::GetKeyState(VK_SHIFT) >= 0);
  event.SetFromTab(true);
  event.SetCurrentFocus(&selector);
  event.SetEventObject(&selector);
  top->HandleWindowEvent(event);
}

// The character of a key is queued before the key reaches the control: it
// would land in the menu that Space or Return opens and close it at once.
void DropQueuedCharacters(HWND hwnd) {
  MSG queued;
  while (::PeekMessage(&queued, hwnd, WM_CHAR, WM_CHAR, PM_REMOVE)) {
  }
}

// Every plain key but Tab (which moves the focus on) goes to the selector;
// of the Alt keys only Alt+Down and Alt+Up, which open the combo box's list:
// the others stay with the window (menu mnemonics, Alt+F4).
bool RoutedKey(UINT message, WPARAM key) {
  if (key == VK_TAB) return false;
  return message == WM_KEYDOWN || key == VK_DOWN || key == VK_UP;
}

LRESULT CALLBACK SelectorProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              UINT_PTR /*id*/, DWORD_PTR data) {
  auto& selector = *reinterpret_cast<wxPortSelector*>(data);
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      ::SetFocus(hwnd);
      ::SetCapture(hwnd);
      return 0;
    case WM_LBUTTONUP:
      if (::GetCapture() != hwnd) return 0;
      ::ReleaseCapture();
      if (ReleaseInside(hwnd, lParam)) DeliverClick(selector, lParam);
      return 0;
    case WM_MOUSEWHEEL: return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (message == WM_KEYDOWN && wParam == VK_TAB) {
        DropQueuedCharacters(hwnd);
        MoveFocusOn(selector);
        return 0;
      }
      if (!RoutedKey(message, wParam)) break;
      DropQueuedCharacters(hwnd);
      selector.HandleKeyDown(wParam, lParam);
      return 0;
    case WM_CHAR: return 0;
    case WM_NCDESTROY: ::RemoveWindowSubclass(hwnd, SelectorProc, kSubclassId); break;
    default: break;
  }
  return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace

void RouteNativeInput(wxPortSelector& selector) {
  if (HWND hwnd = static_cast<HWND>(selector.GetHandle()))
    ::SetWindowSubclass(hwnd, SelectorProc, kSubclassId, reinterpret_cast<DWORD_PTR>(&selector));
}
