#include "app/qvl_app.h"

#include <wx/cmdline.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/msgout.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#include "alias/carried_edit.h"
#include "app/layout_check.h"
#include "app/main_frame.h"
#include "app/named_converter.h"
#include "demo/demo_registry_file.h"
#include "platform/process/elevated_start.h"
#include "platform/process/last_resort.h"
#include "platform/registry/open_registry.h"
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
     wxCMD_LINE_VAL_STRING, qvl::registry::TakesRegistryFile() ? 0 : wxCMD_LINE_HIDDEN},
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

  // The registry, opened once here and handed to the window.
  wxString registryFile;
  parser.Found("registry", &registryFile);
  std::string error;
  m_registry = qvl::registry::OpenRegistry(
      {registryFile.utf8_string(), qvl::demo::CreateDemoRegistryFile}, &error);
  if (!m_registry) {
    wxMessageBox(wxString::FromUTF8(error.c_str()), "Registry error", wxOK | wxICON_ERROR, nullptr);
    return false;
  }
  // Which registry the window works on, when it is not this PC's own: a
  // Windows installation's hive is offline; the demo registry holds no
  // converter of this machine.
  const qvl::registry::RegistryDescription& registry = m_registry->Description();
  wxString title = QVL_WINDOW_TITLE;
  if (registry.kind == qvl::registry::RegistryKind::Hive)
    title += wxString::FromUTF8(" \u2014 " + registry.path + " (Windows installation, offline)");
  if (registry.kind == qvl::registry::RegistryKind::Demo)
    title += wxString::FromUTF8(" \u2014 demo registry");
  if (!registry.warning.empty())
    wxMessageBox(
        wxString::FromUTF8(registry.warning + "\n\nThe tables can be read, but not saved."),
        "Windows not shut down fully", wxOK | wxICON_WARNING, nullptr);

  // A converter named with -s must have a table to show.
  std::optional<qvl::ConverterPort> namedPort;
  if (!serialNumber.empty()) {
    namedPort = FindNamedConverter(m_registry->Registry(), serialNumber);
    // Nothing to show without the converter's table: leave at once.
    if (!namedPort) std::exit(0);
  }

  auto* frame = new qvlFrame(title, *m_registry, namedPort);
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
