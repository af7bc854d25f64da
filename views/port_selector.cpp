#include "views/port_selector.h"

#include <wx/menu.h>
#include <wx/utils.h>

#include <algorithm>
#include <string>
#include <vector>

#include "discovery/converter_filter.h"
#include "discovery/serial_port_scan.h"
#include "views/native_input.h"

namespace {

wxPortSelector::MenuHook& Hook() {
  static wxPortSelector::MenuHook hook;
  return hook;
}

wxString FromUtf8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

}  // namespace

wxDEFINE_EVENT(qvlEVT_PORT_CHOSEN, qvlPortChosenEvent);

qvlPortChosenEvent::qvlPortChosenEvent(wxEventType type, int id,
                                       std::optional<qvl::discovery::ConverterEntry> chosen)
    : wxCommandEvent(type, id), m_chosen(std::move(chosen)) {}

wxBEGIN_EVENT_TABLE(wxPortSelector, wxChoice)
  EVT_CHAR(wxPortSelector::OnKeyIgnored)
  EVT_KEY_DOWN(wxPortSelector::OnKeyDown)
  EVT_LEFT_DOWN(wxPortSelector::OnPortClick)
  EVT_LEFT_DCLICK(wxPortSelector::OnPortClick)
wxEND_EVENT_TABLE()

wxPortSelector::wxPortSelector(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                               const wxSize& size)
    : wxChoice(parent, id, pos, size, 0, nullptr, 0, wxDefaultValidator, "choice") {
  RouteNativeInput(*this);
  ResetToPlaceholder();
}

wxPortSelector::~wxPortSelector() = default;

void wxPortSelector::SetMenuHook(MenuHook hook) { Hook() = std::move(hook); }

void wxPortSelector::Attach(qvl::reg::Registry& registry, bool offline) {
  m_registry = &registry;
  m_offline = offline;
  ResetToPlaceholder();
}

wxSize wxPortSelector::FittingSize(const wxSize& minimum) const {
  int text = 0;
  for (const wxString& shown : {wxString(kTypicalEntry), Placeholder()})
    text = std::max(text, GetTextExtent(shown).x);
  // The toolkit's frame, padding and drop-down button around the text.
  const int width = GetSizeFromTextSize(text).x;
  return wxSize(std::max(minimum.x, width), minimum.y);
}

wxString wxPortSelector::Placeholder() const {
  // A Windows installation that is not running has no device connected:
  // its converters are those it knows.
  if (m_offline) return _("Offline: select a converter");
  return _("Select a connected device");
}

void wxPortSelector::ResetToPlaceholder() {
  m_entries.clear();
  m_chosen.reset();
  Clear();
  Append(Placeholder());
  SetSelection(0);
}

wxArrayString wxPortSelector::BuildItemList() {
  // The scan opens every port and reads the registry; the window waits.
  wxBusyCursor busy;
  std::vector<qvl::discovery::SerialPortInfo> ports;
  if (m_registry) {
    qvl::discovery::SerialPortScanner scanner(*m_registry);
    scanner.SetDebug(false);
    scanner.ScanPorts(ports);
    const std::vector<qvl::discovery::SerialPortInfo> connected = ports;
    scanner.ScanKnownConverters(connected, ports);
  }
  wxArrayString items;
  m_entries = qvl::discovery::OfferedConverters(ports);
  for (const qvl::discovery::ConverterEntry& entry : m_entries) items.Add(FromUtf8(entry.text));
  return items;
}

bool wxPortSelector::IsChoosable(unsigned index) const {
  return index < m_entries.size() && m_entries[index].choosable;
}

void wxPortSelector::RefreshItems() {
  const wxArrayString items = BuildItemList();
  Clear();
  if (!items.empty()) Append(items);
  SetSelection(wxNOT_FOUND);
}

void wxPortSelector::NotifySelection() {
  qvlPortChosenEvent event(qvlEVT_PORT_CHOSEN, GetId(), m_chosen);
  event.SetEventObject(this);
  event.SetInt(GetSelection());
  event.SetString(GetStringSelection());
  // Queued: the frame reads the converter's table after the click (and
  // the menu loop) has finished; the event, not the selector, says which
  // converter, should another scan have come in between.
  if (wxWindow* parent = GetParent()) parent->GetEventHandler()->AddPendingEvent(event);
}

void wxPortSelector::Choose(const qvl::discovery::ConverterEntry& entry) {
  m_entries.assign(1, entry);
  m_chosen = entry;
  Clear();
  Append(FromUtf8(entry.text));
  SetSelection(0);
  NotifySelection();
}

std::optional<qvl::discovery::ConverterEntry> wxPortSelector::SelectConverter(
    const qvl::ConverterId& id) {
  RefreshItems();
  for (const qvl::discovery::ConverterEntry& entry : m_entries) {
    if (!entry.choosable || !entry.port || entry.port->id != id) continue;
    const qvl::discovery::ConverterEntry found = entry;
    m_entries.assign(1, found);
    m_chosen = found;
    Clear();
    Append(FromUtf8(found.text));
    SetSelection(0);
    return found;
  }
  ResetToPlaceholder();
  return std::nullopt;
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
  // The converter chosen before, by what it is, not by its text.
  const std::optional<qvl::discovery::ConverterEntry> remembered = m_chosen;
  RefreshItems();

  wxMenu menu;
  const int count = static_cast<int>(GetCount());
  for (int i = 0; i < count; ++i) {
    // Below a separator: the converters that are not plugged in (a table
    // set for one now is what its driver reads when it arrives).
    const bool connected = m_entries[i].connected;
    if (!connected && i > 0 && m_entries[i - 1].connected) menu.AppendSeparator();
    const wxString label = connected
                               ? GetString(i)
                               : GetString(i) + wxGetTranslation(qvl::discovery::kNotConnectedMark);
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

  if (GetSelection() == wxNOT_FOUND) {  // dismissed
    int again = wxNOT_FOUND;
    for (int i = 0; remembered && remembered->port && i < count; ++i)
      if (m_entries[i].port && m_entries[i].port->id == remembered->port->id &&
          IsChoosable(static_cast<unsigned>(i)))
        again = i;
    if (again != wxNOT_FOUND) {
      SetSelection(again);
      m_chosen = m_entries[again];
    } else {
      // The chosen converter is gone or may no longer be chosen: the
      // window must let go of it too.
      ResetToPlaceholder();
      NotifySelection();
    }
  }
}

void wxPortSelector::OnPortMenu(wxCommandEvent& event) {
  const int at = event.GetId();
  if (!IsChoosable(static_cast<unsigned>(at))) return;
  if (GetSelection() == at) return;
  SetSelection(at);
  m_chosen = m_entries[at];
  NotifySelection();
}
