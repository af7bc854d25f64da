// qvl-setserial: sets the serial driver's custom divisor for 38400 bit/s on
// a USB serial converter with setserial, and writes the matching udev rule.
#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/utils.h>

#include <cstdlib>

#include "platform/process/last_resort.h"
#include "setserial_window/setserial_frame.h"
#include "views/user_language.h"

namespace {
constexpr int kUsageExitStatus = 2;
}

class qvlSetSerialApp : public wxApp {
 public:
  bool OnInit() override {
    SetAppName("qvl-setserial");
    // The toolkit's own options (--help) and --language; anything else is
    // refused with the usage, and nothing starts.
    if (!wxApp::OnInit()) std::exit(m_help ? 0 : kUsageExitStatus);
    if (m_language.empty()) wxGetEnv("QVL_LANGUAGE", &m_language);
    SetUpTranslations(m_language);
    auto* frame = new qvlSetSerialFrame();
    frame->Show();
    return true;
  }
  void OnInitCmdLine(wxCmdLineParser& parser) override {
    wxApp::OnInitCmdLine(parser);
    parser.AddOption(
        "", "language",
        "the window's language: en, de or fr (default: the system's, or $QVL_LANGUAGE)");
  }
  bool OnCmdLineParsed(wxCmdLineParser& parser) override {
    parser.Found("language", &m_language);
    return wxApp::OnCmdLineParsed(parser);
  }
  bool OnCmdLineHelp(wxCmdLineParser& parser) override {
    m_help = true;
    return wxApp::OnCmdLineHelp(parser);
  }
  void OnUnhandledException() override { qvl::process::ExitOnUncaughtException("qvl-setserial"); }

 private:
  bool m_help = false;
  wxString m_language;
};

wxIMPLEMENT_APP(qvlSetSerialApp);
