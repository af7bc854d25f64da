// Shows a udev rule read-only (selectable, so it can be copied) and saves it
// to a file the user names.
#pragma once

#include <wx/dialog.h>

class wxTextCtrl;

class qvlUdevRuleDialog : public wxDialog {
 public:
  // `note` explains line 8 (whose serial number the rule matches); it may be
  // empty.
  qvlUdevRuleDialog(wxWindow* parent, const wxString& rule, const wxString& note);

 private:
  void OnCopy(wxCommandEvent& event);
  void OnSaveAs(wxCommandEvent& event);

  wxString m_rule;
  wxTextCtrl* m_text = nullptr;
};
