// qvl-setserial: sets the serial driver's custom divisor for 38400 bit/s on
// a USB serial converter with setserial, and writes the matching udev rule.
#include <wx/app.h>
#include <wx/cmdline.h>

#include <cstdlib>

#include "platform/process/last_resort.h"
#include "setserial_window/setserial_frame.h"

namespace {
constexpr int kUsageExitStatus = 2;
}

class qvlSetSerialApp : public wxApp {
 public:
  bool OnInit() override {
    SetAppName("qvl-setserial");
    // The toolkit's own options (--help) only; anything else is refused
    // with the usage, and nothing starts.
    if (!wxApp::OnInit()) std::exit(m_help ? 0 : kUsageExitStatus);
    auto* frame = new qvlSetSerialFrame();
    frame->Show();
    return true;
  }
  bool OnCmdLineHelp(wxCmdLineParser& parser) override {
    m_help = true;
    return wxApp::OnCmdLineHelp(parser);
  }
  void OnUnhandledException() override { qvl::process::ExitOnUncaughtException("qvl-setserial"); }

 private:
  bool m_help = false;
};

wxIMPLEMENT_APP(qvlSetSerialApp);
