#include "app/qvl_app.h"

#include <wx/cmdline.h>
#include <wx/msgdlg.h>

#include <clocale>
#include <string>

#include "app/main_frame.h"
#include "demo/program_registry.h"
#include "platform/process/last_resort.h"
#include "release_info.h"

namespace {

const wxCmdLineEntryDesc kCommandLine[] = {
    {wxCMD_LINE_SWITCH, "h", "help", "displays help", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, "s", "serno", "use FTDI converter with serial number",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

}  // namespace

bool qvlApp::OnInit() {
  SetVendorName(QVL_VENDOR);
  SetAppName("qvl");

  wxCmdLineParser parser(argc, argv);
  parser.SetLogo("qvl [options]");
  parser.SetDesc(kCommandLine);
  // A malformed command line is reported by the parser; start-up goes on
  // with what it accepted.
  parser.Parse(true);
  if (parser.Found("h")) {
    parser.Usage();
    return false;
  }
  wxString serialNumber;
  parser.Found("s", &serialNumber);

  // Numbers are shown and typed with "." whatever the user's region uses.
  std::setlocale(LC_ALL, "C");

  std::string error;
  if (!qvl::demo::OpenProgramRegistry(&error)) {
    wxMessageBox(wxString::FromUTF8(error.c_str()), "Registry error", wxOK | wxICON_ERROR, nullptr);
    return false;
  }

  auto* frame = new qvlFrame(QVL_WINDOW_TITLE, serialNumber);
  frame->Show();
  SetTopWindow(frame);
  return true;
}

void qvlApp::OnUnhandledException() { qvl::process::ExitOnUncaughtException("qvl"); }
