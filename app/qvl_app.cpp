#include "app/qvl_app.h"

#include <wx/cmdline.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/msgout.h>
#include <wx/utils.h>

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
#include "views/user_language.h"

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
    {wxCMD_LINE_OPTION, nullptr, "language",
     "the windows' language: en, de or fr (default: the system's, or $QVL_LANGUAGE)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "resume", "the converter and unsaved table to carry over",
     wxCMD_LINE_VAL_STRING, wxCMD_LINE_HIDDEN},
    // For checks of the layout at each screen scale: writes what the
    // window cut off once it is laid out.
    {wxCMD_LINE_OPTION, nullptr, "layout-report", "where to write the window's layout",
     wxCMD_LINE_VAL_STRING, wxCMD_LINE_HIDDEN},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

// What the command line asks for; the process ends (with the usage) on one
// that does not parse.
struct Arguments {
  wxString serial;        // -s
  wxString registryFile;  // --registry
  wxString resume;        // --resume
  wxString layoutReport;  // --layout-report
  wxString language;      // --language, else $QVL_LANGUAGE
};

Arguments ReadArguments(int argc, wxChar** argv) {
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
  Arguments arguments;
  if (serials > 1 || (parser.Found("s", &arguments.serial) && arguments.serial.empty())) {
    wxMessageOutput::Get()->Printf("qvl: -s names one converter by its serial number\n");
    parser.Usage();
    std::exit(kUsageExitStatus);
  }
  // The window hands its unsaved table to itself with --resume when it
  // starts again as administrator; only there can one come. Taken from
  // anywhere else it could make Save store bytes the grid shows as
  // unchanged.
  if (parser.Found("resume", &arguments.resume) && !qvl::process::CanStartElevated()) {
    wxMessageOutput::Get()->Printf(
        "qvl: --resume is given only by qvl itself, when it starts again as administrator on "
        "Windows\n");
    std::exit(kUsageExitStatus);
  }
  parser.Found("registry", &arguments.registryFile);
  parser.Found("layout-report", &arguments.layoutReport);
  if (!parser.Found("language", &arguments.language)) wxGetEnv("QVL_LANGUAGE", &arguments.language);
  return arguments;
}

// The window's title, naming the registry when it is not this PC's own: a
// Windows installation's hive is offline; the demo registry holds no
// converter of this machine.
wxString WindowTitle(const qvl::registry::RegistryDescription& registry) {
  wxString title = QVL_WINDOW_TITLE;
  if (registry.kind == qvl::registry::RegistryKind::Hive)
    title +=
        wxString::FromUTF8(" \u2014 ") + wxString::Format(_("%s (Windows installation, offline)"),
                                                          wxString::FromUTF8(registry.path));
  if (registry.kind == qvl::registry::RegistryKind::Demo)
    title += wxString::FromUTF8(" \u2014 ") + _("demo registry");
  return title;
}

}  // namespace

bool qvlApp::OnInit() {
  SetVendorName(QVL_VENDOR);
  SetAppName("qvl");
  const Arguments arguments = ReadArguments(argc, argv);
  // Numbers are typed with "." whatever the user's region uses; shown
  // figures follow the language (LocalFigure), stored data never does.
  std::setlocale(LC_ALL, "C");
  SetUpTranslations(arguments.language);
  if (!OpenTheRegistry(arguments.registryFile)) return false;

  // A converter named with -s must have a table to show.
  std::optional<qvl::ConverterPort> namedPort;
  if (!arguments.serial.empty()) {
    namedPort = FindNamedConverter(m_registry->Registry(), arguments.serial);
    // Nothing to show without the converter's table: leave at once.
    if (!namedPort) std::exit(0);
  }

  auto* frame = new qvlFrame(WindowTitle(m_registry->Description()), *m_registry, namedPort);
  frame->Show();
  SetTopWindow(frame);
  if (!arguments.layoutReport.empty()) {
    frame->CallAfter([frame, path = arguments.layoutReport.utf8_string()] {
      if (!WriteLayoutReport(*frame, path))
        wxLogError("The layout report could not be written to %s.", wxString::FromUTF8(path));
    });
  }
  // Only the elevated restart on Windows makes a --resume; elsewhere one is
  // refused above, before anything is shown.
  if (!arguments.resume.empty())
    if (const auto carried = qvl::DecodeCarriedEdit(arguments.resume.utf8_string()))
      frame->ResumeCarriedEdit(*carried);
  return true;
}

bool qvlApp::OpenTheRegistry(const wxString& file) {
  std::string error;
  m_registry =
      qvl::registry::OpenRegistry({file.utf8_string(), qvl::demo::CreateDemoRegistryFile}, &error);
  if (!m_registry) {
    wxMessageBox(wxString::FromUTF8(error.c_str()), _("Registry error"), wxOK | wxICON_ERROR,
                 nullptr);
    return false;
  }
  const std::string& warning = m_registry->Description().warning;
  if (!warning.empty())
    wxMessageBox(wxString::FromUTF8(warning) + "\n\n" + _("The tables can be read, but not saved."),
                 _("Windows not shut down fully"), wxOK | wxICON_WARNING, nullptr);
  return true;
}

void qvlApp::OnUnhandledException() { qvl::process::ExitOnUncaughtException("qvl"); }
