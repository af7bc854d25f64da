/*
 * Builds a modal dialog around one rule text and hands that text out by clipboard or file. Copy
 * and Save as both take it from m_rule, not from the text control, so what leaves the dialog is
 * what the caller passed in. Copy reports through Confirm, which fills a label in the button row
 * and starts a one-shot timer; the timer's handler, bound in the constructor, blanks the label
 * again. Saving reports in message boxes instead. Closing goes through EndModal, so the dialog has
 * to be run with ShowModal.
 */
#include "setserial_window/udev_rule_dialog.h"

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>

#include "setserial/udev_rule.h"
#include "views/icons.h"
#include "views/labelled_button.h"
#include "views/user_language.h"

namespace {

// Long enough to be read, short enough not to linger after the next action.
constexpr int kConfirmationMs = 4000;

// wxTRANSLATE only marks these for the catalogue; the lookup is wxGetTranslation at the point of
// use, when the language is known. A message added here must also join the measuring loop in the
// constructor, or it may be cut with an ellipsis.
const char* const kCopied = wxTRANSLATE("The rule is on the clipboard.");
const char* const kClipboardBusy = wxTRANSLATE("The clipboard is busy: try Copy again.");
const char* const kNotCopied = wxTRANSLATE("The rule could not be put on the clipboard.");

}  // namespace

qvlUdevRuleDialog::qvlUdevRuleDialog(wxWindow* parent, const wxString& rule, const wxString& note)
    : wxDialog(parent, wxID_ANY, _("udev rule"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_rule(rule),
      m_confirmationTimer(this) {
  SetIcons(MakeFrameIcons());
  auto* box = new wxBoxSizer(wxVERTICAL);

  m_text = new wxTextCtrl(this, wxID_ANY, rule, wxDefaultPosition, wxDefaultSize,
                          wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
  // Set before the measuring below, because GetTextExtent uses the font the control has at that
  // moment.
  m_text->SetFont(wxFont(wxFontInfo().Family(wxFONTFAMILY_TELETYPE)));
  // Room for the longest line and all eleven lines without scrolling.
  const wxSize chars =
      m_text->GetTextExtent("RUN+=\"/bin/setserial /dev/%k spd_cust divisor 40000\"  ");
  m_text->SetMinSize(wxSize(chars.x + 40, chars.y * 11 + 24));
  box->Add(m_text, 1, wxALL | wxEXPAND, 10);

  if (!note.empty()) {
    auto* noteText = new wxStaticText(this, wxID_ANY, note);
    // Wrapped to the width of the rule, so a long note adds lines instead of widening the dialog.
    noteText->Wrap(m_text->GetMinSize().x);
    box->Add(noteText, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
  }
  auto* install = new wxStaticText(
      this, wxID_ANY,
      wxString::Format(_("Save it as %s in /etc/udev/rules.d (as root), then reload the rules "
                         "as its fourth line says."),
                       qvl::kUdevRuleFileName));
  install->Wrap(m_text->GetMinSize().x);
  box->Add(install, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* copy = LabelledButton(this, wxID_COPY, _("Copy"));
  auto* save = LabelledButton(this, wxID_SAVEAS, TrUtf8("Save as\u2026"));
  auto* close = LabelledButton(this, wxID_CLOSE, _("Close"));
  copy->SetToolTip(_("Put the rule on the clipboard"));
  // Empty until Copy says what it did; it takes the room between the
  // buttons, so the row does not move when it speaks.
  m_confirmation = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                    wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
  // The label does not resize itself, so it gets the width of its longest message in the current
  // language: texts of 180, 210 and 240 pixels give 240.
  int confirmationWidth = 0;
  for (const char* text : {kCopied, kClipboardBusy, kNotCopied})
    confirmationWidth =
        std::max(confirmationWidth, m_confirmation->GetTextExtent(wxGetTranslation(text)).x);
  m_confirmation->SetMinSize(wxSize(confirmationWidth, -1));
  buttons->Add(copy, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 5);
  buttons->Add(save, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 10);
  buttons->Add(m_confirmation, 1, wxRIGHT | wxALIGN_CENTER_VERTICAL, 10);
  buttons->Add(close, 0, wxALIGN_CENTER_VERTICAL);
  box->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);

  copy->Bind(wxEVT_BUTTON, &qvlUdevRuleDialog::OnCopy, this);
  save->Bind(wxEVT_BUTTON, &qvlUdevRuleDialog::OnSaveAs, this);
  close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CLOSE); });
  // The timer is owned by this dialog and is its only one, so the handler needs no check of the
  // timer's id.
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { m_confirmation->SetLabel(wxEmptyString); });
  // There is no Cancel button for Escape to press, so it is pointed at Close.
  SetEscapeId(wxID_CLOSE);

  // Comes after the minimum sizes and wrapping it computes from, and before centring, which needs
  // the final size.
  SetSizerAndFit(box);
  CentreOnParent();
}

void qvlUdevRuleDialog::Confirm(const wxString& text) {
  m_confirmation->SetLabel(text);
  // Starting a running timer restarts it: a second Copy after 3 seconds keeps its message until
  // second 7, not 4.
  m_confirmationTimer.StartOnce(kConfirmationMs);
}

void qvlUdevRuleDialog::OnCopy(wxCommandEvent&) {
  if (!wxTheClipboard->Open()) {
    Confirm(wxGetTranslation(kClipboardBusy));
    return;
  }
  // The clipboard owns the data object from here on, so it must not be deleted. The result is kept
  // instead of returning early, because the opened clipboard has to be closed on failure too.
  const bool copied = wxTheClipboard->SetData(new wxTextDataObject(m_rule));
  wxTheClipboard->Flush();  // keep the text after we exit
  wxTheClipboard->Close();
  Confirm(wxGetTranslation(copied ? kCopied : kNotCopied));
}

void qvlUdevRuleDialog::OnSaveAs(wxCommandEvent&) {
  wxFileDialog dialog(this, _("Save udev rule"), wxGetHomeDir(), qvl::kUdevRuleFileName,
                      _("udev rules (*.rules)|*.rules|All files|*"),
                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (dialog.ShowModal() != wxID_OK) return;
  const wxString path = dialog.GetPath();
  // The path is converted as a file name of the system, the rule as UTF-8 whatever the locale.
  if (qvl::SaveUdevRule(path.ToStdString(wxConvFile), m_rule.ToStdString(wxConvUTF8))) {
    wxMessageBox(wxString::Format(_("The rule is saved in %s."), path), _("udev rule"),
                 wxOK | wxICON_INFORMATION, this);
  } else {
    wxMessageBox(wxString::Format(_("Could not write %s."), path), _("udev rule"),
                 wxOK | wxICON_ERROR, this);
  }
}
