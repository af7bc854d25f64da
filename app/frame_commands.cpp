// Save, Undo, Restore and Exit of the main window.
#include <wx/msgdlg.h>

#include "alias/alias_store.h"
#include "app/main_frame.h"
#include "app/frame_views.h"
#include "app/window_ids.h"

namespace {

void ShowAccessError(const wxString& serialNumber) {
  wxMessageBox("Cannot store data for device S/N\n" + serialNumber + "\nPlease run program as admin!",
               "Access error", wxOK | wxICON_ERROR, nullptr);
}

// Without a converter (no -s, none chosen yet) there is nothing to write
// to; saying so beats claiming a save that never happened.
void ShowNothingStored() {
  wxMessageBox("No converter is selected, so nothing was stored.\nPlease select a connected device first.",
               "No device selected", wxOK | wxICON_INFORMATION, nullptr);
}

bool StoreTable(const wxString& serialNumber, const qvl::AliasTable& table) {
  const std::vector<std::uint8_t> buffer(table.begin(), table.end());
  return qvl::WriteAliasTable(serialNumber.utf8_string(), buffer);
}

}  // namespace

void qvlFrame::OnSave(wxCommandEvent& WXUNUSED(event)) {
  qvl::AliasTable table{};
  if (qvlAliasCtrl* grid = FindAliasGrid()) grid->GetData(table.data());
  if (m_serialNumber.empty()) {
    ShowNothingStored();
    return;
  }
  if (!StoreTable(m_serialNumber, table)) {
    ShowAccessError(m_serialNumber);
    return;
  }
  wxMessageBox("Your changes were applied successfully!\n\n" + qvl::ReplugReminder("\n"),
               "Baudrate alias saved", wxOK | wxICON_INFORMATION, nullptr);
  UpdateCommandState(CS_SAVED);
}

void qvlFrame::OnUndo(wxCommandEvent& WXUNUSED(event)) {
  if (qvlHexData* hex = FindHexView()) hex->SetAliasData(m_loadedTable.data());
  if (qvlAliasCtrl* grid = FindAliasGrid()) grid->SetData(m_loadedTable.data());
}

void qvlFrame::OnRestore(wxCommandEvent& WXUNUSED(event)) {
  const qvl::AliasTable factory = qvl::FactoryAliasTable();
  const bool stored = !m_serialNumber.empty();
  if (stored && !StoreTable(m_serialNumber, factory)) {
    ShowAccessError(m_serialNumber);
    return;
  }
  if (stored && m_commandState == CS_DAMAGED) {
    // The converter's table is now the factory one, read back as it were.
    ShowLoadedTable(factory);
    UpdateCommandState(CS_LOADED);
  } else {
    if (qvlHexData* hex = FindHexView()) hex->SetAliasData(factory.data());
    if (qvlAliasCtrl* grid = FindAliasGrid()) grid->SetData(factory.data());
  }
  if (!stored) {
    ShowNothingStored();
    return;
  }
  wxMessageBox("Undo all changes was successful!\nAll aliases are restored with the\noriginal values!",
               "Restore original baud rate aliases", wxOK | wxICON_INFORMATION, nullptr);
}

void qvlFrame::OnExitCommand(wxCommandEvent& WXUNUSED(event)) { Close(false); }
