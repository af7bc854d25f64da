// qvl-setserial: sets the serial driver's custom divisor for 38400 bit/s on
// a USB serial converter with setserial, and writes the matching udev rule.
#include <wx/app.h>

#include "platform/process/last_resort.h"
#include "setserial/setserial_frame.h"

class qvlSetSerialApp : public wxApp {
 public:
  bool OnInit() override {
    SetAppName("qvl-setserial");
    auto* frame = new qvlSetSerialFrame();
    frame->Show();
    return true;
  }
  void OnUnhandledException() override { qvl::process::ExitOnUncaughtException("qvl-setserial"); }
};

wxIMPLEMENT_APP(qvlSetSerialApp);
