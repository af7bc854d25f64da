// The main window: toolbar with the commands and the port selector, the
// alias grid above the hex view, and a status line naming the converter.
// A view of its table session (alias/table_session.h), which holds the
// chosen converter, its tables and the commands' logic: the window turns
// the user's actions into the session's calls and shows the result.
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>

#include <functional>
#include <optional>
#include <string>

#include "alias/converter_port.h"
#include "alias/table_session.h"
#include "platform/process/elevated_start.h"
#include "platform/registry/open_registry.h"

namespace qvl {
struct CarriedEdit;
namespace discovery {
struct ConverterEntry;
}
}  // namespace qvl

class wxToolBar;
class wxMenuBar;
class wxControl;
class qvlAliasChangedEvent;
class qvlPortChosenEvent;

class qvlFrame : public wxFrame {
 public:
  // Works on `registry` (which outlives the window). `named`: the
  // converter -s named, its table readable (the application checked): the
  // target of Save and Restore until one is chosen.
  qvlFrame(const wxString& title, qvl::registry::OpenedRegistry& registry,
           const std::optional<qvl::ConverterPort>& named = std::nullopt);
  ~qvlFrame() override;

  void ShowAboutBox();
  // No About box a moment after the window opens.
  void CancelGreeting() { m_timer.Stop(); }

  // After a restart with administrator rights: chooses the carried
  // converter and shows the carried table, unsaved. False, with a box
  // saying why, when that converter cannot be chosen now.
  bool ResumeCarriedEdit(const qvl::CarriedEdit& carried);

  // What the window shows and may do.
  const qvl::TableSession& Session() const { return m_session; }

  // How the window starts itself again elevated; tests put a stand-in here.
  struct ElevatedStarter {
    bool available = false;
    std::function<qvl::process::ElevatedStart(const std::string& arguments, std::string* error)>
        start;
  };
  static void SetElevatedStarter(ElevatedStarter starter);

 private:
  // Event handlers (bound in the event table).
  void OnClose(wxCloseEvent& event);
  void OnAliasChanged(qvlAliasChangedEvent& event);
  void OnAbout(wxCommandEvent& event);
  void OnExitCommand(wxCommandEvent& event);
  void OnOnlineHelp(wxCommandEvent& event);
  void OnRestore(wxCommandEvent& event);
  void OnConvert(wxCommandEvent& event);
  void OnUndo(wxCommandEvent& event);
  void OnSave(wxCommandEvent& event);
  void OnPortSelected(qvlPortChosenEvent& event);
  void OnTimer(wxTimerEvent& event);
  void OnNavigationKey(wxNavigationKeyEvent& event);

  wxMenuBar* CreateMenuBar();
  void CreateCommandToolBar();
  void AddCommandTools(wxToolBar* toolBar);
  wxControl* CreatePortSelector(wxToolBar* toolBar);
  // The converter picked in the selector: its table read and shown, or why
  // it cannot be.
  void Choose(const qvl::discovery::ConverterEntry& entry);
  // The status line names the converter: port, maker, name, chip.
  void ShowConverter(const qvl::discovery::ConverterEntry* entry);
  // Both views and the commands as the session has them now.
  void ShowSession();
  // No converter any more: nothing of the last one stays in view, in Undo,
  // in the status line or behind Save.
  void ForgetConverter();
  // A Save or Restore of `table` that failed: "Access error" where the
  // registry refused the access (on Windows with a way to start again as
  // administrator carrying the edit over), else the store's own reason.
  void ReportStoreFailure(const qvl::StoreOutcome& outcome);
  // Opens the user guide (`url`: it or a place in it) in the browser; when
  // none starts, a box gives the guide's path instead.
  void OpenGuide(const wxString& url);
  // The converter as the boxes name it: its serial (":CHANNEL" on a
  // multi-channel chip).
  wxString ConverterText() const;
  // What the registry says after a write (the copies of a hive it keeps),
  // to add to the box that reports it; empty when nothing.
  wxString RegistryNotice();

  qvl::registry::OpenedRegistry& m_registry;
  qvl::TableSession m_session;
  wxTimer m_timer;  // one-shot: the About box greets the user once

  wxDECLARE_EVENT_TABLE();
};
