// Shows a udev rule read-only (selectable, so it can be copied) and saves it
// to a file the user names.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

class wxStaticText;
class wxTextCtrl;

class qvlUdevRuleDialog : public wxDialog {
 public:
  // `note` explains line 8 (whose serial number the rule matches); it may be
  // empty.
  qvlUdevRuleDialog(wxWindow* parent, const wxString& rule, const wxString& note);

 private:
  void OnCopy(wxCommandEvent& event);
  void OnSaveAs(wxCommandEvent& event);
  // Shows `text` beside the buttons for a few seconds.
  void Confirm(const wxString& text);

  wxString m_rule;
  wxTextCtrl* m_text = nullptr;
  wxStaticText* m_confirmation = nullptr;
  wxTimer m_confirmationTimer;
};
