// The toolbar control with which the user picks a converter. It looks like
// a drop-down choice but never opens the choice's own list: a click runs a
// new port scan and offers the FTDI converters found as a pop-up menu, with
// those in use greyed out. A pick is announced to the parent as a queued
// choice event whose text is "port*manufacturer*serial" and whose extra
// long value is 1 (0 for the placeholder entry).
#pragma once

#include <wx/choice.h>

#include <functional>
#include <vector>

class wxMenu;

class wxPortSelector : public wxChoice {
 public:
  wxPortSelector(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);
  ~wxPortSelector() override;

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
  // Queues the choice event for the current selection to the parent.
  void NotifySelection();

  static wxString MakeItemText(const wxString& port, const wxString& manufacturer,
                               const wxString& serialNumber);
  // The first entry of a new scan containing `text`; empty when none (or
  // for an empty text, without scanning).
  wxString FindItemContaining(const wxString& text);
  // The selected port name; empty for the placeholder or no selection.
  wxString GetSelectedPort() const;
  // The parts of the selected entry (the in-use mark removed from the
  // serial number); false for the placeholder or no selection.
  bool ParseSelection(wxString& port, wxString& manufacturer, wxString& serialNumber) const;
  // Selects the converter "port*manufacturer*serial" (or "port*manufacturer")
  // as the only entry when a new scan finds it; else the placeholder. Sends
  // nothing.
  bool SelectDevice(const wxString& text);
  // The selected entry, without its in-use mark, as the only entry.
  void KeepSelectionOnly();

  // F4, Alt+Down (the keys that open a drop-down on Windows and GTK),
  // Space and Return, without other modifiers.
  static bool IsMenuKey(int keyCode, int modifiers);

  // The pop-up is modal and owned by the toolkit's menu loop. A test sets
  // this to stand in for it: it gets the menu as built and may deliver a
  // menu command to the selector (or not, for a dismissed menu). Empty in
  // the program.
  using MenuHook = std::function<void(wxPortSelector& selector, wxMenu& menu)>;
  static void SetMenuHook(MenuHook hook);

 protected:
  void OnKeyIgnored(wxKeyEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnPortClick(wxMouseEvent& event);
  void OnPortMenu(wxCommandEvent& event);

 private:
  wxString Placeholder() const;
  // Per entry of the last scan: may it be chosen; is it plugged in.
  std::vector<bool> m_choosable;
  std::vector<bool> m_connected;
  // A new scan offered as the pop-up menu; a dismissed menu restores the
  // previous choice or falls back to the placeholder.
  void ShowPortMenu();

  wxDECLARE_EVENT_TABLE();
};
