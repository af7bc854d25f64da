// The toolbar control with which the user picks a converter. It looks like
// a drop-down choice but never opens the choice's own list: a click runs a
// new port scan and offers the FTDI converters found as a pop-up menu, with
// those in use greyed out. A pick is announced to the parent as a queued
// qvlEVT_PORT_CHOSEN that carries the scan's own entry (nothing for the
// placeholder). The entries' "port*manufacturer*serial" texts are for the
// eye only.
#pragma once

#include <wx/choice.h>

#include <functional>
#include <optional>
#include <vector>

#include "discovery/converter_filter.h"
#include "platform/reg/registry.h"

class wxMenu;

// A converter picked, or the placeholder: the entry as the scan found it,
// the choice's index and text as a choice event has them.
class qvlPortChosenEvent : public wxCommandEvent {
 public:
  qvlPortChosenEvent(wxEventType type, int id,
                     std::optional<qvl::discovery::ConverterEntry> chosen);
  // Nothing for the placeholder.
  const std::optional<qvl::discovery::ConverterEntry>& Chosen() const { return m_chosen; }
  wxEvent* Clone() const override { return new qvlPortChosenEvent(*this); }

 private:
  std::optional<qvl::discovery::ConverterEntry> m_chosen;
};

wxDECLARE_EVENT(qvlEVT_PORT_CHOSEN, qvlPortChosenEvent);

typedef void (wxEvtHandler::*qvlPortChosenEventFunction)(qvlPortChosenEvent&);
#define EVT_PORT_CHOSEN(id, func) \
  wx__DECLARE_EVT1(qvlEVT_PORT_CHOSEN, id, wxEVENT_HANDLER_CAST(qvlPortChosenEventFunction, func))

class wxPortSelector : public wxChoice {
 public:
  wxPortSelector(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);
  ~wxPortSelector() override;

  // The registry each scan reads (it outlives the selector); `offline`: a
  // Windows installation that is not running, whose converters are all
  // unplugged. Until then a scan finds nothing.
  void Attach(qvl::reg::Registry& registry, bool offline);

  // Only the placeholder, selected. Sends nothing.
  void ResetToPlaceholder();
  // The entry texts of one new scan, in scan order: the converters plugged
  // in, then those only the device tree knows (offline, all of them).
  wxArrayString BuildItemList();
  // Whether entry `index` of the last scan may be chosen: a free converter
  // whose table the program can address.
  bool IsChoosable(unsigned index) const;
  // The entries of a new scan; afterwards nothing is selected.
  void RefreshItems();
  // Queues the event of the current pick to the parent.
  void NotifySelection();

  // The entry picked last; nothing after the placeholder.
  const std::optional<qvl::discovery::ConverterEntry>& Chosen() const { return m_chosen; }
  // Picks `entry` as the only entry and announces it, as a pick in the
  // menu does.
  void Choose(const qvl::discovery::ConverterEntry& entry);
  // Selects converter `id` as the only entry when a new scan offers it to
  // be chosen, and returns its entry; else the placeholder and nothing.
  // Sends nothing.
  std::optional<qvl::discovery::ConverterEntry> SelectConverter(const qvl::ConverterId& id);

  // F4, Alt+Down (the keys that open a drop-down on Windows and GTK),
  // Space and Return, without other modifiers.
  static bool IsMenuKey(int keyCode, int modifiers);

  // The pop-up is modal and owned by the toolkit's menu loop. A test sets
  // this to stand in for it: it gets the menu as built and may deliver a
  // menu command to the selector (or not, for a dismissed menu). Empty in
  // the program.
  using MenuHook = std::function<void(wxPortSelector& selector, wxMenu& menu)>;
  static void SetMenuHook(MenuHook hook);

 public:
  // An entry as long as most: port, maker and an 8-character serial.
  static constexpr const char* kTypicalEntry = "COM99*FTDI*WWWWWWWW";
  // At least `minimum`, and wide enough to show the placeholder and a
  // typical entry whole in this font and language.
  wxSize FittingSize(const wxSize& minimum) const;

 protected:
  void OnKeyIgnored(wxKeyEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnPortClick(wxMouseEvent& event);
  void OnPortMenu(wxCommandEvent& event);

 private:
  wxString Placeholder() const;
  qvl::reg::Registry* m_registry = nullptr;
  bool m_offline = false;
  // The entries of the last scan, in the order of the choice's items.
  std::vector<qvl::discovery::ConverterEntry> m_entries;
  std::optional<qvl::discovery::ConverterEntry> m_chosen;
  // A new scan offered as the pop-up menu; a dismissed menu restores the
  // previous choice or falls back to the placeholder.
  void ShowPortMenu();

  wxDECLARE_EVENT_TABLE();
};
