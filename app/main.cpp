// Temporary start-up: a plain frame until the main window lands.
#include <wx/wx.h>

class qvlApp : public wxApp {
 public:
  bool OnInit() override {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "KORVANE Quenvil for FTDI Chips");
    frame->Show();
    return true;
  }
};

wxIMPLEMENT_APP(qvlApp);
