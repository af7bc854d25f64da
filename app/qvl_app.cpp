#include "app/qvl_app.h"

#include <wx/cmdline.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/msgout.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "alias/carried_edit.h"
#include "app/layout_check.h"
#include "app/main_frame.h"
#include "demo/program_registry.h"
#include "platform/process/elevated_start.h"
#include "platform/process/last_resort.h"
#include "platform/registry/system_registry.h"
#include "release_info.h"

namespace {

// As qvlctl's: the command line was wrong and nothing was done.
constexpr int kUsageExitStatus = 2;

const wxCmdLineEntryDesc kCommandLine[] = {
    {wxCMD_LINE_SWITCH, "h", "help", "displays help", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, "s", "serno", "use FTDI converter with serial number",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "registry",
     "the registry to work on where Windows is absent: a .reg file or a Windows installation's "
     "SYSTEM hive",
     wxCMD_LINE_VAL_STRING, qvl::demo::TakesRegistryFile() ? 0 : wxCMD_LINE_HIDDEN},
    // Given by the window to itself when it restarts as administrator.
    {wxCMD_LINE_OPTION, nullptr, "resume", "the converter and unsaved table to carry over",
     wxCMD_LINE_VAL_STRING, wxCMD_LINE_HIDDEN},
    // For checks of the layout at each screen scale: writes what the
    // window cut off once it is laid out.
    {wxCMD_LINE_OPTION, nullptr, "layout-report", "where to write the window's layout",
     wxCMD_LINE_VAL_STRING, wxCMD_LINE_HIDDEN},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

}  // namespace

bool qvlApp::OnInit() {
  SetVendorName(QVL_VENDOR);
  SetAppName("qvl");

  wxCmdLineParser parser(argc, argv);
  parser.SetLogo("qvl [options]");
  parser.SetDesc(kCommandLine);
  // A command line that does not parse starts nothing: the parser has
  // said what is wrong and shown the usage. Starting on what it accepted
  // would let "--registy FILE" open the default registry, and the user edit
  // another file than the one named.
  const int parsed = parser.Parse(true);
  if (parser.Found("h")) {
    parser.Usage();
    std::exit(0);  // asked for, and given: no failure
  }
  if (parsed != 0) std::exit(kUsageExitStatus);
  // One converter, named: "-s ''" and "-s A -s B" name none (or two).
  int serials = 0;
  for (const wxCmdLineArg& arg : parser.GetArguments())
    if (arg.GetKind() == wxCMD_LINE_OPTION && arg.GetShortName() == "s") ++serials;
  wxString named;
  if (serials > 1 || (parser.Found("s", &named) && named.empty())) {
    wxMessageOutput::Get()->Printf("qvl: -s names one converter by its serial number\n");
    parser.Usage();
    std::exit(kUsageExitStatus);
  }
  // The window hands its unsaved table to itself with --resume when it
  // starts again as administrator; only there can one come. Taken from
  // anywhere else it could make Save store bytes the grid shows as
  // unchanged.
  wxString resume;
  if (parser.Found("resume", &resume) && !qvl::process::CanStartElevated()) {
    wxMessageOutput::Get()->Printf(
        "qvl: --resume is given only by qvl itself, when it starts again as administrator on "
        "Windows\n");
    std::exit(kUsageExitStatus);
  }
  wxString serialNumber;
  parser.Found("s", &serialNumber);

  // Numbers are shown and typed with "." whatever the user's region uses.
  std::setlocale(LC_ALL, "C");

  wxString registryFile;
  parser.Found("registry", &registryFile);
  std::string error;
  if (!qvl::demo::OpenProgramRegistry(&error, registryFile.utf8_string())) {
    wxMessageBox(wxString::FromUTF8(error.c_str()), "Registry error", wxOK | wxICON_ERROR, nullptr);
    return false;
  }
  // Which registry the window works on, when it is not this PC's own: a
  // Windows installation's hive is offline.
  const qvl::registry::SystemRegistryInfo registry = qvl::registry::DescribeSystemRegistry();
  wxString title = QVL_WINDOW_TITLE;
  if (registry.hive)
    title += wxString::FromUTF8(" \u2014 " + registry.file + " (Windows installation, offline)");
  if (!registry.warning.empty())
    wxMessageBox(
        wxString::FromUTF8(registry.warning + "\n\nThe tables can be read, but not saved."),
        "Windows not shut down fully", wxOK | wxICON_WARNING, nullptr);

  auto* frame = new qvlFrame(title, serialNumber);
  frame->Show();
  SetTopWindow(frame);
  wxString report;
  if (parser.Found("layout-report", &report)) {
    frame->CallAfter([frame, path = report.utf8_string()] {
      if (!WriteLayoutReport(*frame, path))
        wxLogError("The layout report could not be written to %s.", wxString::FromUTF8(path));
    });
  }
  // Only the elevated restart on Windows makes a --resume; elsewhere one is
  // refused above, before anything is shown.
  if (!resume.empty())
    if (const auto carried = qvl::DecodeCarriedEdit(resume.utf8_string()))
      frame->ResumeCarriedEdit(*carried);
  return true;
}

void qvlApp::OnUnhandledException() { qvl::process::ExitOnUncaughtException("qvl"); }
