// Save, Undo, Restore and Exit of the main window.
#include <wx/msgdlg.h>

#include "alias/alias_store.h"
#include "alias/carried_edit.h"
#include "app/frame_views.h"
#include "app/main_frame.h"
#include "app/window_ids.h"

namespace {

qvlFrame::ElevatedStarter& Starter() {
  static qvlFrame::ElevatedStarter starter{qvl::process::CanStartElevated(),
                                           qvl::process::StartElevated};
  return starter;
}

// Without a converter (no -s, none chosen yet) there is nothing to write
// to; saying so beats claiming a save that never happened.
void ShowNothingStored() {
  wxMessageBox(_("No converter is selected, so nothing was stored.\nPlease select a connected "
                 "device first."),
               _("No device selected"), wxOK | wxICON_INFORMATION, nullptr);
}

}  // namespace

void qvlFrame::SetElevatedStarter(ElevatedStarter starter) { Starter() = std::move(starter); }

wxString qvlFrame::RegistryNotice() {
  // What a Windows installation's hive keeps after each write: its copies.
  const std::string notice = m_registry.TakeNotice();
  return notice.empty() ? wxString() : "\n\n" + wxString::FromUTF8(notice);
}

void qvlFrame::ReportStoreFailure(const qvl::StoreOutcome& outcome) {
  // Rights help only where the registry refused the access: a hive Windows
  // did not close, a lock held by another writer, a full disk, a value
  // removed meanwhile are said as what they are.
  if (outcome.status != qvl::StoreStatus::AccessRefused) {
    const std::string reason = qvl::DescribeStoreOutcome(outcome);
    wxMessageBox(wxString::Format(_("Cannot store data for device S/N\n%s\n\n%s."), ConverterText(),
                                  wxString::FromUTF8(reason.data(), reason.size())),
                 _("Not stored"), wxOK | wxICON_ERROR, nullptr);
    return;
  }
  const wxString text = wxString::Format(
      _("Cannot store data for device S/N\n%s\nPlease run program as admin!"), ConverterText());
  // ...and only where the system can ask for them.
  if (!Starter().available) {
    wxMessageBox(text, _("Access error"), wxOK | wxICON_ERROR, nullptr);
    return;
  }
  wxMessageDialog box(nullptr, text, _("Access error"), wxYES_NO | wxNO_DEFAULT | wxICON_ERROR);
  box.SetYesNoLabels(_("Restart as administrator"), _("OK"));
  if (box.ShowModal() != wxID_YES) return;
  // The new window shows this converter with the table shown here,
  // unsaved, and saves only over the table this one read.
  std::string error;
  switch (Starter().start("--resume " + qvl::EncodeCarriedEdit(m_session.Carry()), &error)) {
    case qvl::process::ElevatedStart::Started: Close(true); return;
    case qvl::process::ElevatedStart::Declined:
      return;  // the user said no: the window stays as it was
    default:
      wxMessageBox(wxString::FromUTF8(error), _("Access error"), wxOK | wxICON_ERROR, nullptr);
  }
}

void qvlFrame::OnSave(wxCommandEvent& WXUNUSED(event)) {
  // Written only over the table this window last saw stored; each change
  // another program made meanwhile is put to the user, never lost silently.
  const auto ask = [this](const qvl::AliasTable&) {
    wxMessageDialog box(
        nullptr,
        wxString::Format(_("The alias table of converter S/N %s was changed by another program "
                           "after it was read here.\n\n"
                           "Overwrite: store the table shown here over that change.\n"
                           "Reload: show the stored table; your edits are lost."),
                         ConverterText()),
        _("Alias table changed meanwhile"), wxYES_NO | wxCANCEL | wxICON_WARNING);
    box.SetYesNoCancelLabels(_("Overwrite"), _("Reload"), wxID_CANCEL);
    switch (box.ShowModal()) {
      case wxID_YES: return qvl::TableSession::ChangedAnswer::Overwrite;
      case wxID_NO: return qvl::TableSession::ChangedAnswer::Reload;
      default: return qvl::TableSession::ChangedAnswer::Cancel;
    }
  };
  const qvl::TableSession::CommandResult done = m_session.Save(ask);
  switch (done.result) {
    case qvl::TableSession::Result::NothingChosen: ShowNothingStored(); return;
    case qvl::TableSession::Result::Failed: ReportStoreFailure(done.outcome); return;
    case qvl::TableSession::Result::Reloaded: ShowSession(); return;
    case qvl::TableSession::Result::Cancelled: return;
    case qvl::TableSession::Result::Stored: break;
  }
  wxMessageBox(_("Your changes were applied successfully!") + "\n\n" +
                   wxString::FromUTF8(qvl::ReplugReminder("\n")) + RegistryNotice(),
               _("Baudrate alias saved"), wxOK | wxICON_INFORMATION, nullptr);
  ShowSession();
}

void qvlFrame::OnUndo(wxCommandEvent& WXUNUSED(event)) {
  m_session.Undo();
  ShowSession();
}

// An older 2-byte table as the 4-byte one of the same divisors, shown as
// an edit: nothing is stored until Save.
void qvlFrame::OnConvert(wxCommandEvent& WXUNUSED(event)) {
  if (m_session.Convert()) ShowSession();
}

void qvlFrame::OnRestore(wxCommandEvent& WXUNUSED(event)) {
  const qvl::TableSession::CommandResult done = m_session.Restore();
  if (done.result == qvl::TableSession::Result::Failed) {
    ReportStoreFailure(done.outcome);
    return;
  }
  ShowSession();
  if (done.result == qvl::TableSession::Result::NothingChosen) {
    ShowNothingStored();
    return;
  }
  wxMessageBox(
      _("Undo all changes was successful!\nAll aliases are restored with the\noriginal values!") +
          RegistryNotice(),
      _("Restore original baud rate aliases"), wxOK | wxICON_INFORMATION, nullptr);
}

void qvlFrame::OnExitCommand(wxCommandEvent& WXUNUSED(event)) { Close(false); }
