// The main window: toolbar with the commands and the port selector, the
// alias grid above the hex view, and a status line naming the converter.
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "alias/alias_table.h"
#include "platform/process/elevated_start.h"

namespace qvl {
struct CarriedEdit;
struct StoreOutcome;
}  // namespace qvl

class wxToolBar;
class wxMenuBar;
class wxControl;

// Which commands are enabled: Save and Restore in CS_LOADED, CS_EDITED and
// CS_SAVED (never on a registry that must not be written), Undo only in
// CS_EDITED; converting to a 4-byte table while an older 2-byte one is
// shown. CS_DAMAGED is a chosen converter whose
// table could not be read although its key exists: only Restore, which
// writes a whole new table, makes sense there.
enum CommandState { CS_NONE = 0, CS_LOADED = 1, CS_EDITED = 2, CS_SAVED = 3, CS_DAMAGED = 4 };

class qvlFrame : public wxFrame {
 public:
  // With a non-empty serial number that has no stored table this reports
  // "Device not found" and ends the process (exit status 0).
  qvlFrame(const wxString& title, const wxString& serialNumber);
  ~qvlFrame() override;

  void UpdateCommandState(CommandState state);
  void ShowAboutBox();

  // After a restart with administrator rights: chooses the carried
  // converter and shows the carried table, unsaved. False, with a box
  // saying why, when that converter cannot be chosen now.
  bool ResumeCarriedEdit(const qvl::CarriedEdit& carried);

  // How the window starts itself again elevated; tests put a stand-in here.
  struct ElevatedStarter {
    bool available = false;
    std::function<qvl::process::ElevatedStart(const std::string& arguments, std::string* error)>
        start;
  };
  static void SetElevatedStarter(ElevatedStarter starter);

 protected:
  // Event handlers (bound in the event table).
  void OnClose(wxCloseEvent& event);
  void OnAliasChanged(wxCommandEvent& event);
  void OnAbout(wxCommandEvent& event);
  void OnExitCommand(wxCommandEvent& event);
  void OnOnlineHelp(wxCommandEvent& event);
  void OnRestore(wxCommandEvent& event);
  void OnConvert(wxCommandEvent& event);
  void OnUndo(wxCommandEvent& event);
  void OnSave(wxCommandEvent& event);
  void OnPortSelected(wxCommandEvent& event);
  void OnTimer(wxTimerEvent& event);
  void OnNavigationKey(wxNavigationKeyEvent& event);

  wxMenuBar* CreateMenuBar();
  void CreateCommandToolBar();
  void AddCommandTools(wxToolBar* toolBar);
  wxControl* CreatePortSelector(wxToolBar* toolBar);
  // Shows `table` in both views as the converter's table as read.
  void ShowLoadedTable(const qvl::AliasTable& table);
  // Shows `table` in both views without making it the table as read.
  void ShowTable(const qvl::AliasTable& table);
  // No converter any more: nothing of the last one stays in view, in Undo,
  // in the status line or behind Save.
  void ForgetConverter();
  // Save's answer when the stored table changed since it was read: the
  // user overwrites it (true, `expected` becomes what is stored now) or
  // reloads it, losing the edits, or cancels (false).
  bool AskOverwriteChangedTable(const qvl::AliasTable& stored, qvl::AliasTable& expected);
  // A Save or Restore of `table` that failed: "Access error" where the
  // registry refused the access (on Windows with a way to start again as
  // administrator carrying `table` over), else the store's own reason.
  void ReportStoreFailure(const qvl::StoreOutcome& outcome, const qvl::AliasTable& table);
  // Shows `table` in both views; while a carried edit is shown, every byte
  // that differs from the stored table is marked too.
  void ShowEdited(const qvl::AliasTable& table);
  // Opens the user guide (`url`: it or a place in it) in the browser; when
  // none starts, a box gives the guide's path instead.
  void OpenGuide(const wxString& url);

  // Receives every ReadAliasTable result; one buffer reused for all reads.
  std::vector<std::uint8_t> m_configBuffer;
  // The table as read when the current converter was chosen (Undo's
  // source); zero while the current converter has none.
  qvl::AliasTable m_loadedTable{};
  // What the converter holds as far as this window knows: the table as
  // read, then as last saved or restored. Save writes only while the
  // converter still holds it, so another program's change is never lost
  // unasked.
  qvl::AliasTable m_storedTable{};
  wxString m_serialNumber;         // target of Save and Restore
  bool m_converterChosen = false;  // through the selector, not only by -s
  CommandState m_commandState = CS_NONE;
  // Why nothing may be written (a hive Windows did not close cleanly);
  // empty when writing is allowed. Save and Restore stay disabled.
  std::string m_readOnlyReason;
  // A carried edit is shown: bytes that differ from the stored table are
  // marked, whatever the grid shows of them.
  bool m_markDifferences = false;
  wxTimer m_timer;  // one-shot: the About box greets the user once

  wxDECLARE_EVENT_TABLE();
};
