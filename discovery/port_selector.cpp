#include "discovery/port_selector.h"

#include <wx/menu.h>
#include <wx/utils.h>

#include <string>
#include <vector>

#include "discovery/converter_filter.h"
#include "discovery/native_input.h"
#include "discovery/serial_port_scan.h"
#include "platform/registry/system_registry.h"

namespace {

wxPortSelector::MenuHook& Hook() {
  static wxPortSelector::MenuHook hook;
  return hook;
}

const wxString kInUse = qvl::discovery::kInUseMark;

wxString FromUtf8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

// Port, manufacturer, serial number: the serial is all after the second
// "*", whatever it holds.
qvl::discovery::ItemParts SplitEntry(const wxString& text) {
  return qvl::discovery::SplitItemText(text.utf8_string());
}

// Only at the end: a serial number may hold the mark's text itself.
wxString WithoutInUseMark(const wxString& text) {
  return text.EndsWith(kInUse) ? text.Left(text.length() - kInUse.length()) : text;
}

}  // namespace

wxBEGIN_EVENT_TABLE(wxPortSelector, wxChoice) EVT_CHAR(wxPortSelector::OnKeyIgnored)
    EVT_KEY_DOWN(wxPortSelector::OnKeyDown) EVT_LEFT_DOWN(wxPortSelector::OnPortClick)
        EVT_LEFT_DCLICK(wxPortSelector::OnPortClick) wxEND_EVENT_TABLE()

            wxPortSelector::wxPortSelector(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                           const wxSize& size)
    : wxChoice(parent, id, pos, size, 0, nullptr, 0, wxDefaultValidator, "choice") {
  RouteNativeInput(*this);
  ResetToPlaceholder();
}

wxPortSelector::~wxPortSelector() = default;

void wxPortSelector::SetMenuHook(MenuHook hook) { Hook() = std::move(hook); }

wxString wxPortSelector::Placeholder() const {
  // A Windows installation that is not running has no device connected:
  // its converters are those it knows.
  if (qvl::registry::DescribeSystemRegistry().hive) return _("Offline: select a converter");
  return _("Select a connected device");
}

void wxPortSelector::ResetToPlaceholder() {
  m_choosable.clear();
  m_connected.clear();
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
    const std::vector<qvl::discovery::SerialPortInfo> connected = ports;
    scanner.ScanKnownConverters(connected, ports);
  }
  wxArrayString items;
  m_choosable.clear();
  m_connected.clear();
  for (const qvl::discovery::ConverterEntry& entry : qvl::discovery::OfferedConverters(ports)) {
    items.Add(FromUtf8(entry.text));
    m_choosable.push_back(entry.choosable);
    m_connected.push_back(entry.connected);
  }
  return items;
}

bool wxPortSelector::IsChoosable(unsigned index) const {
  return index < m_choosable.size() && m_choosable[index];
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
  return FromUtf8(qvl::discovery::MakeItemText(port.utf8_string(), manufacturer.utf8_string(),
                                               serialNumber.utf8_string()));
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
  const qvl::discovery::ItemParts parts = SplitEntry(WithoutInUseMark(text));
  port = FromUtf8(parts.port);
  manufacturer = FromUtf8(parts.manufacturer);
  serialNumber = FromUtf8(parts.serialNumber);
  return true;
}

bool wxPortSelector::SelectDevice(const wxString& text) {
  if (text.Contains("*")) {
    const qvl::discovery::ItemParts parts = SplitEntry(text);
    const wxString wanted = FromUtf8(parts.manufacturer + "*" + parts.serialNumber);
    RefreshItems();
    for (unsigned i = 0; i < GetCount(); ++i) {
      if (!GetString(i).Contains(wanted)) continue;
      const wxString found = GetString(i);
      const bool choosable = IsChoosable(i);
      const bool connected = i >= m_connected.size() || m_connected[i];
      Clear();
      Append(found);
      SetSelection(0);
      m_choosable.assign(1, choosable);
      m_connected.assign(1, connected);
      return true;
    }
  }
  ResetToPlaceholder();
  return false;
}

void wxPortSelector::KeepSelectionOnly() {
  const wxString text = WithoutInUseMark(GetStringSelection());
  const int at = GetSelection();
  const bool connected =
      at < 0 || static_cast<unsigned>(at) >= m_connected.size() || m_connected[at];
  m_connected.assign(1, connected);
  Clear();
  Append(text);
  SetSelection(0);
  // Without its in-use mark it counts as free; a converter the program
  // cannot address stays so.
  m_choosable.assign(1, !text.Contains(qvl::discovery::kNotEditableMark));
}

bool wxPortSelector::IsMenuKey(int keyCode, int modifiers) {
  switch (keyCode) {
    case WXK_F4:
    case WXK_SPACE:
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: return modifiers == wxMOD_NONE;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN: return modifiers == wxMOD_ALT;
    default: return false;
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
    // Below a separator: the converters that are not plugged in (a table
    // set for one now is what its driver reads when it arrives).
    const bool connected = i >= static_cast<int>(m_connected.size()) || m_connected[i];
    if (!connected && i > 0 && m_connected[i - 1]) menu.AppendSeparator();
    const wxString label =
        connected ? GetString(i) : GetString(i) + qvl::discovery::kNotConnectedMark;
    menu.Append(i, label, wxEmptyString, wxITEM_NORMAL);
    menu.Enable(i, IsChoosable(static_cast<unsigned>(i)));
  }
  // A click that opens nothing would look broken: say why there is no entry.
  if (count == 0) {
    menu.Append(0, _("No FTDI converter found"));  // disabled: it leads nowhere
    menu.Enable(0, false);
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
    if (again != wxNOT_FOUND && IsChoosable(static_cast<unsigned>(again))) {
      SetSelection(again);
    } else {
      // The chosen converter is gone or may no longer be chosen: the
      // window must let go of it too.
      ResetToPlaceholder();
      NotifySelection();
    }
  }
}

void wxPortSelector::OnPortMenu(wxCommandEvent& event) {
  if (!IsChoosable(static_cast<unsigned>(event.GetId()))) return;
  if (GetSelection() == event.GetId()) return;
  SetSelection(event.GetId());
  NotifySelection();
}
