#include "discovery/port_selector.h"

#include <wx/menu.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

#include <string>
#include <vector>

#include "discovery/converter_filter.h"
#include "discovery/port_selector_native.h"
#include "discovery/serial_port_scan.h"

namespace {

wxPortSelector::MenuHook& Hook() {
  static wxPortSelector::MenuHook hook;
  return hook;
}

const wxString kInUse = qvl::discovery::kInUseMark;

// Default tokenizer mode: an empty part between two separators is kept, an
// empty last part is dropped ("COM5*FTDI*" gives COM5 and FTDI).
wxArrayString SplitEntry(const wxString& text) {
  wxArrayString parts;
  wxStringTokenizer tokens(text, "*");
  while (tokens.HasMoreTokens()) parts.Add(tokens.GetNextToken());
  return parts;
}

wxString WithoutInUseMark(wxString text) {
  text.Replace(kInUse, wxEmptyString, true);
  return text;
}

}  // namespace

wxBEGIN_EVENT_TABLE(wxPortSelector, wxChoice)
  EVT_CHAR(wxPortSelector::OnKeyIgnored)
  EVT_KEY_DOWN(wxPortSelector::OnKeyDown)
  EVT_LEFT_DOWN(wxPortSelector::OnPortClick)
  EVT_LEFT_DCLICK(wxPortSelector::OnPortClick)
wxEND_EVENT_TABLE()

wxPortSelector::wxPortSelector(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxChoice(parent, id, pos, size, 0, nullptr, 0, wxDefaultValidator, "choice") {
  RouteNativeInput(*this);
  ResetToPlaceholder();
}

wxPortSelector::~wxPortSelector() = default;

void wxPortSelector::SetMenuHook(MenuHook hook) { Hook() = std::move(hook); }

wxString wxPortSelector::Placeholder() const { return _("Select a connected device"); }

void wxPortSelector::ResetToPlaceholder() {
  Clear();
  Append(Placeholder());
  SetSelection(0);
}

wxArrayString wxPortSelector::BuildItemList() {
  // The scan opens every port and reads the registry; the window waits.
  wxBusyCursor busy;
  std::vector<qvl::discovery::SerialPortInfo> ports;
  {
    qvl::discovery::SerialPortScanner scanner;
    scanner.SetDebug(false);
    scanner.ScanPorts(ports);
  }
  wxArrayString items;
  for (const std::string& entry : qvl::discovery::ConverterEntries(ports))
    items.Add(wxString::FromUTF8(entry));
  return items;
}

void wxPortSelector::RefreshItems() {
  const wxArrayString items = BuildItemList();
  Clear();
  if (!items.empty()) Append(items);
  SetSelection(wxNOT_FOUND);
}

void wxPortSelector::NotifySelection() {
  wxCommandEvent event(wxEVT_CHOICE, GetId());
  const wxString text = GetStringSelection();
  event.SetInt(GetSelection());
  event.SetString(text);
  event.SetExtraLong(text != Placeholder() ? 1 : 0);
  // Queued: the frame reads the converter's table after the click (and
  // the menu loop) has finished.
  if (wxWindow* parent = GetParent()) parent->GetEventHandler()->AddPendingEvent(event);
}

wxString wxPortSelector::MakeItemText(const wxString& port, const wxString& manufacturer,
                                      const wxString& serialNumber) {
  return wxString::FromUTF8(qvl::discovery::MakeItemText(
      port.utf8_string(), manufacturer.utf8_string(), serialNumber.utf8_string()));
}

wxString wxPortSelector::FindItemContaining(const wxString& text) {
  if (text.empty()) return wxEmptyString;
  for (const wxString& item : BuildItemList())
    if (item.Contains(text)) return item;
  return wxEmptyString;
}

wxString wxPortSelector::GetSelectedPort() const {
  const wxString text = GetStringSelection();
  if (text == Placeholder()) return wxEmptyString;
  return text.BeforeFirst('*');
}

bool wxPortSelector::ParseSelection(wxString& port, wxString& manufacturer,
                                    wxString& serialNumber) const {
  const wxString text = GetStringSelection();
  if (GetSelection() == wxNOT_FOUND || text == Placeholder()) return false;
  const wxArrayString parts = SplitEntry(text);
  if (parts.size() > 0) port = parts[0];
  if (parts.size() > 1) manufacturer = parts[1];
  if (parts.size() > 2) serialNumber = WithoutInUseMark(parts[2]);
  return !parts.empty();
}

bool wxPortSelector::SelectDevice(const wxString& text) {
  wxArrayString parts = SplitEntry(text);
  if (parts.size() == 2) parts.Add(wxEmptyString);
  if (parts.size() == 3) {
    RefreshItems();
    const wxString found = FindItemContaining(parts[1] + "*" + parts[2]);
    if (!found.empty()) {
      Clear();
      Append(found);
      SetSelection(0);
      return true;
    }
  }
  ResetToPlaceholder();
  return false;
}

void wxPortSelector::KeepSelectionOnly() {
  const wxString text = WithoutInUseMark(GetStringSelection());
  Clear();
  Append(text);
  SetSelection(0);
}

bool wxPortSelector::IsMenuKey(int keyCode, int modifiers) {
  switch (keyCode) {
    case WXK_F4:
    case WXK_SPACE:
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      return modifiers == wxMOD_NONE;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
      return modifiers == wxMOD_ALT;
    default:
      return false;
  }
}

void wxPortSelector::OnKeyIgnored(wxKeyEvent& event) {
  // Consumed: the keyboard must not open the choice's own list or move the
  // selection. Tab stays with the window's focus navigation.
  if (event.GetKeyCode() == WXK_TAB) event.Skip();
}

void wxPortSelector::OnKeyDown(wxKeyEvent& event) {
  if (IsMenuKey(event.GetKeyCode(), event.GetModifiers()))
    ShowPortMenu();
  else
    OnKeyIgnored(event);
}

void wxPortSelector::OnPortClick(wxMouseEvent& WXUNUSED(event)) {
  // Consumed, so the choice's own list never opens.
  ShowPortMenu();
}

void wxPortSelector::ShowPortMenu() {
  const wxString remembered = GetStringSelection();
  RefreshItems();

  wxMenu menu;
  const int count = static_cast<int>(GetCount());
  for (int i = 0; i < count; ++i) {
    menu.Append(i, GetString(i), wxEmptyString, wxITEM_NORMAL);
    menu.Enable(i, !GetString(i).Contains(kInUse));
  }
  // Ids 0..n-1 mean something only while this menu is open.
  if (count > 0) Bind(wxEVT_MENU, &wxPortSelector::OnPortMenu, this, 0, count - 1);
  if (Hook())
    Hook()(*this, menu);
  else
    PopupMenu(&menu, 0, 0);
  if (count > 0) Unbind(wxEVT_MENU, &wxPortSelector::OnPortMenu, this, 0, count - 1);

  if (GetStringSelection().empty()) {  // dismissed
    const int again = remembered.empty() ? wxNOT_FOUND : FindString(remembered, true);
    if (again != wxNOT_FOUND) {
      SetSelection(again);
    } else {
      ResetToPlaceholder();
      NotifySelection();
    }
  }
}

void wxPortSelector::OnPortMenu(wxCommandEvent& event) {
  if (GetSelection() == event.GetId()) return;
  SetSelection(event.GetId());
  NotifySelection();
}
