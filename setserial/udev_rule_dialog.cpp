/*
 * Lays out a modal window around one finished udev rule and offers to copy it or write it to a
 * file. The constructor keeps the rule in m_rule, and both handlers work from that member, not
 * from the text control. Copying puts the text on the clipboard as it is, while saving goes
 * through SaveUdevRule, which adds a final line feed.
 */
#include "setserial/udev_rule_dialog.h"

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "setserial/udev_rule.h"

qvlUdevRuleDialog::qvlUdevRuleDialog(wxWindow* parent, const wxString& rule, const wxString& note)
    : wxDialog(parent, wxID_ANY, "udev rule", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_rule(rule) {
  auto* box = new wxBoxSizer(wxVERTICAL);

  // Without wxTE_DONTWRAP a long rule line could show as two, though udev reads it as one.
  m_text = new wxTextCtrl(this, wxID_ANY, rule, wxDefaultPosition, wxDefaultSize,
                          wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
  m_text->SetFont(wxFont(wxFontInfo().Family(wxFONTFAMILY_TELETYPE)));
  // Room for the longest line and all eleven lines without scrolling.
  const wxSize chars = m_text->GetTextExtent("RUN+=\"/bin/setserial /dev/%k spd_cust divisor 40000\"  ");
  // With text 17 pixels high this gives 17 * 11 + 24 = 211 pixels. Both static texts below wrap at
  // this width, so it has to be set before them.
  m_text->SetMinSize(wxSize(chars.x + 40, chars.y * 11 + 24));
  box->Add(m_text, 1, wxALL | wxEXPAND, 10);

  if (!note.empty()) {
    auto* noteText = new wxStaticText(this, wxID_ANY, note);
    noteText->Wrap(m_text->GetMinSize().x);
    box->Add(noteText, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
  }
  auto* install = new wxStaticText(
      this, wxID_ANY,
      wxString::Format("Save it as %s in /etc/udev/rules.d (as root), then reload the rules "
                       "as its fourth line says.",
                       qvl::kUdevRuleFileName));
  install->Wrap(m_text->GetMinSize().x);
  box->Add(install, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* copy = new wxButton(this, wxID_COPY, "Copy");
  auto* save = new wxButton(this, wxID_SAVEAS, "Save as...");
  auto* close = new wxButton(this, wxID_CLOSE, "Close");
  buttons->Add(copy, 0, wxRIGHT, 5);
  buttons->Add(save, 0, wxRIGHT, 5);
  buttons->AddStretchSpacer();
  buttons->Add(close, 0);
  box->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);

  copy->Bind(wxEVT_BUTTON, &qvlUdevRuleDialog::OnCopy, this);
  save->Bind(wxEVT_BUTTON, &qvlUdevRuleDialog::OnSaveAs, this);
  close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CLOSE); });
  // Escape then acts as the Close button; the dialog has no wxID_CANCEL button for it to fall back
  // on.
  SetEscapeId(wxID_CLOSE);

  SetSizerAndFit(box);
  // Centring needs the final size, so it follows the fit.
  CentreOnParent();
}

void qvlUdevRuleDialog::OnCopy(wxCommandEvent&) {
  if (wxTheClipboard->Open()) {
    // The clipboard takes ownership of the data object, so it is not deleted here.
    wxTheClipboard->SetData(new wxTextDataObject(m_rule));
    wxTheClipboard->Flush();  // keep the text after we exit
    wxTheClipboard->Close();
  }
}

void qvlUdevRuleDialog::OnSaveAs(wxCommandEvent&) {
  wxFileDialog dialog(this, "Save udev rule", wxGetHomeDir(), qvl::kUdevRuleFileName,
                      "udev rules (*.rules)|*.rules|All files|*",
                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (dialog.ShowModal() != wxID_OK) return;
  const wxString path = dialog.GetPath();
  // The path is converted as file names are, the rule's text as UTF-8.
  if (qvl::SaveUdevRule(path.ToStdString(wxConvFile), m_rule.ToStdString(wxConvUTF8))) {
    wxMessageBox(wxString::Format("The rule is saved in %s.", path), "udev rule",
                 wxOK | wxICON_INFORMATION, this);
  } else {
    wxMessageBox(wxString::Format("Could not write %s.", path), "udev rule", wxOK | wxICON_ERROR,
                 this);
  }
}
