// Save, Undo, Restore and Exit of the main window.
#include <wx/msgdlg.h>

#include "alias/alias_store.h"
#include "alias/carried_edit.h"
#include "app/frame_views.h"
#include "app/main_frame.h"
#include "app/window_ids.h"
#include "platform/registry/system_registry.h"

namespace {

qvlFrame::ElevatedStarter& Starter() {
  static qvlFrame::ElevatedStarter starter{qvl::process::CanStartElevated(),
                                           qvl::process::StartElevated};
  return starter;
}

// Without a converter (no -s, none chosen yet) there is nothing to write
// to; saying so beats claiming a save that never happened.
void ShowNothingStored() {
  wxMessageBox(
      "No converter is selected, so nothing was stored.\nPlease select a connected device first.",
      "No device selected", wxOK | wxICON_INFORMATION, nullptr);
}

// What the registry wants said once after a write: the copy of a Windows
// installation's hive kept before its first change.
void ShowRegistryNotice() {
  const std::string notice = qvl::registry::TakeSystemRegistryNotice();
  if (!notice.empty())
    wxMessageBox(wxString::FromUTF8(notice), "Copy of the hive kept", wxOK | wxICON_INFORMATION,
                 nullptr);
}

}  // namespace

void qvlFrame::SetElevatedStarter(ElevatedStarter starter) { Starter() = std::move(starter); }

void qvlFrame::ReportStoreFailure(const qvl::StoreOutcome& outcome, const qvl::AliasTable& table) {
  // Rights help only where the registry refused the access: a hive Windows
  // did not close, a lock held by another writer, a full disk, a value
  // removed meanwhile are said as what they are.
  if (outcome.status != qvl::StoreStatus::AccessRefused) {
    const std::string reason = qvl::DescribeStoreOutcome(outcome);
    wxMessageBox("Cannot store data for device S/N\n" + m_serialNumber + "\n\n" +
                     wxString::FromUTF8(reason.data(), reason.size()) + ".",
                 "Not stored", wxOK | wxICON_ERROR, nullptr);
    return;
  }
  const wxString text =
      "Cannot store data for device S/N\n" + m_serialNumber + "\nPlease run program as admin!";
  // ...and only where the system can ask for them.
  if (!Starter().available) {
    wxMessageBox(text, "Access error", wxOK | wxICON_ERROR, nullptr);
    return;
  }
  wxMessageDialog box(nullptr, text, "Access error", wxYES_NO | wxNO_DEFAULT | wxICON_ERROR);
  box.SetYesNoLabels("Restart as administrator", "OK");
  if (box.ShowModal() != wxID_YES) return;
  // The new window shows this converter with `table` unsaved, and saves
  // only over the table this one read.
  const qvl::CarriedEdit carried{m_serialNumber.utf8_string(), table, m_storedTable};
  std::string error;
  switch (Starter().start("--resume " + qvl::EncodeCarriedEdit(carried), &error)) {
    case qvl::process::ElevatedStart::Started: Close(true); return;
    case qvl::process::ElevatedStart::Declined:
      return;  // the user said no: the window stays as it was
    default: wxMessageBox(wxString::FromUTF8(error), "Access error", wxOK | wxICON_ERROR, nullptr);
  }
}

bool qvlFrame::AskOverwriteChangedTable(const qvl::AliasTable& stored, qvl::AliasTable& expected) {
  wxMessageDialog ask(nullptr,
                      "The alias table of converter S/N " + m_serialNumber +
                          " was changed by another program after it was read here.\n\n"
                          "Overwrite: store the table shown here over that change.\n"
                          "Reload: show the stored table; your edits are lost.",
                      "Alias table changed meanwhile", wxYES_NO | wxCANCEL | wxICON_WARNING);
  ask.SetYesNoCancelLabels("Overwrite", "Reload", wxID_CANCEL);
  switch (ask.ShowModal()) {
    case wxID_YES: expected = stored; return true;
    case wxID_NO:
      ShowLoadedTable(stored);
      UpdateCommandState(CS_LOADED);
      return false;
    default: return false;
  }
}

void qvlFrame::OnSave(wxCommandEvent& WXUNUSED(event)) {
  qvl::AliasTable table{};
  if (qvlAliasCtrl* grid = FindAliasGrid()) grid->GetData(table.data());
  if (m_serialNumber.empty()) {
    ShowNothingStored();
    return;
  }
  // Written only over the table this window last saw stored; each change
  // another program made meanwhile is put to the user, never lost silently.
  qvl::AliasTable expected = m_storedTable;
  for (;;) {
    qvl::AliasTable stored{};
    const qvl::StoreOutcome outcome =
        qvl::SaveTable(m_serialNumber.utf8_string(), table, &expected, &stored);
    if (outcome.ok()) break;
    if (outcome.status != qvl::StoreStatus::Changed) {
      ReportStoreFailure(outcome, table);
      return;
    }
    if (!AskOverwriteChangedTable(stored, expected)) return;
  }
  m_storedTable = table;
  m_markDifferences = false;
  wxMessageBox("Your changes were applied successfully!\n\n" + qvl::ReplugReminder("\n"),
               "Baudrate alias saved", wxOK | wxICON_INFORMATION, nullptr);
  ShowRegistryNotice();
  UpdateCommandState(CS_SAVED);
}

void qvlFrame::OnUndo(wxCommandEvent& WXUNUSED(event)) { ShowEdited(m_loadedTable); }

// An older 2-byte table as the 4-byte one of the same divisors, shown as
// an edit: nothing is stored until Save.
void qvlFrame::OnConvert(wxCommandEvent& WXUNUSED(event)) {
  qvl::AliasTable table{};
  if (qvlAliasCtrl* grid = FindAliasGrid()) grid->GetData(table.data());
  if (qvl::LayoutOf(table) != qvl::TableLayout::TwoByte) return;
  ShowEdited(qvl::ConvertedToFourByte(table));
  UpdateCommandState(CS_EDITED);
}

void qvlFrame::OnRestore(wxCommandEvent& WXUNUSED(event)) {
  const qvl::AliasTable factory = qvl::FactoryAliasTable();
  const bool stored = !m_serialNumber.empty();
  // Restore means the factory table whatever is stored now: no comparison.
  if (stored) {
    const qvl::StoreOutcome outcome = qvl::SaveTable(m_serialNumber.utf8_string(), factory);
    if (!outcome.ok()) {
      ReportStoreFailure(outcome, factory);
      return;
    }
  }
  if (stored && m_commandState == CS_DAMAGED) {
    // The converter's table is now the factory one, read back as it were.
    ShowLoadedTable(factory);
    UpdateCommandState(CS_LOADED);
  } else {
    ShowTable(factory);
    if (stored) m_storedTable = factory;
  }
  if (!stored) {
    ShowNothingStored();
    return;
  }
  wxMessageBox(
      "Undo all changes was successful!\nAll aliases are restored with the\noriginal values!",
      "Restore original baud rate aliases", wxOK | wxICON_INFORMATION, nullptr);
  ShowRegistryNotice();
}

void qvlFrame::OnExitCommand(wxCommandEvent& WXUNUSED(event)) { Close(false); }
