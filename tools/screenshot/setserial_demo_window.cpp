// Opens the qvl-setserial window on a made-up sysfs tree, for screenshots
// of the program. Not part of the program.
//   setserial_demo_window          two converters, the FTDI one chosen
//   setserial_demo_window --none   no converter plugged in
//   setserial_demo_window --rule   "Create udev rule" ticked, rule view open,
//                                  the rule copied
#include <wx/utils.h>
#include <wx/wx.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "setserial_window/setserial_ctrl.h"
#include "setserial_window/setserial_frame.h"
#include "views/user_language.h"

namespace {

namespace fs = std::filesystem;

void Attr(const fs::path& dir, const char* name, const std::string& value) {
  std::ofstream(dir / name) << value << "\n";
}

// The layout the device listing reads: class/tty/<tty> leads to a port
// folder below a USB device folder that carries the ids.
void Converter(const fs::path& root, const std::string& port, const std::string& tty,
               const std::string& vendor, const std::string& product, const std::string& serial,
               const std::string& name) {
  const fs::path usb = root / "devices" / "pci0000:00" / "0000:00:14.0" / "usb1" / port;
  fs::create_directories(usb);
  Attr(usb, "idVendor", vendor);
  Attr(usb, "idProduct", product);
  Attr(usb, "serial", serial);
  Attr(usb, "product", name);
  const fs::path classDir = usb / (port + ":1.0") / tty / "tty" / tty;
  fs::create_directories(classDir);
  fs::create_directory_symlink("../..", classDir / "device");
  fs::create_directories(root / "class" / "tty");
  fs::create_directory_symlink(fs::relative(classDir, root / "class" / "tty"),
                               root / "class" / "tty" / tty);
}

void Click(wxWindow* button) {
  wxCommandEvent click(wxEVT_BUTTON, button->GetId());
  click.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(click);
}

class DemoApp : public wxApp {
 public:
  bool OnInit() override {
    std::setlocale(LC_ALL, "C");
    // The language as the programs choose it ($QVL_LANGUAGE, else LANG).
    wxString language;
    wxGetEnv("QVL_LANGUAGE", &language);
    SetUpTranslations(language);
    const std::string mode = argc > 1 ? std::string(argv[1].utf8_str()) : std::string();
    char dir[] = "/tmp/qvl-demo-sysfs-XXXXXX";
    if (!mkdtemp(dir)) return false;
    m_root = dir;
    fs::create_directories(m_root / "class" / "tty");
    if (mode != "--none") {
      Converter(m_root, "1-1", "ttyUSB0", "0403", "6001", "AG0KXD3E", "FT232R USB UART");
      Converter(m_root, "1-2", "ttyUSB1", "1a86", "7523", "", "USB Serial");
    }
    auto* frame = new qvlSetSerialFrame(m_root.string());
    frame->Show();
    if (mode == "--far") {
      // A rate the divisor misses by more than 3 %: Apply off, and why.
      auto* rate = wxDynamicCast(wxWindow::FindWindowById(ID_ALIAS_RATE, frame), wxSpinCtrl);
      if (!rate) return false;
      rate->SetValue(728084);
      wxSpinEvent changed(wxEVT_SPINCTRL, ID_ALIAS_RATE);
      changed.SetEventObject(rate);
      changed.SetPosition(728084);
      rate->GetEventHandler()->ProcessEvent(changed);
    }
    if (mode == "--rule") {
      auto* tick = wxDynamicCast(wxWindow::FindWindowById(ID_UDEV_RULE, frame), wxCheckBox);
      // The button as the window's language labels it.
      auto* rule = wxWindow::FindWindowByLabel(TrUtf8("udev rule\xe2\x80\xa6"), frame);
      if (!tick || !rule) return false;
      tick->SetValue(true);
      wxCommandEvent ticked(wxEVT_CHECKBOX, ID_UDEV_RULE);
      ticked.SetEventObject(tick);
      ticked.SetInt(1);
      tick->GetEventHandler()->ProcessEvent(ticked);
      // Once the window manager has placed the frame: the rule view is
      // modal and centres on it. Once it is open, Copy shows its
      // confirmation.
      m_timer.Bind(wxEVT_TIMER, [this, rule](wxTimerEvent&) {
        CallAfter([] {
          for (wxWindow* top : wxTopLevelWindows) {
            if (wxWindow* copy = wxWindow::FindWindowById(wxID_COPY, top)) Click(copy);
          }
        });
        Click(rule);
      });
      m_timer.StartOnce(700);
    }
    return true;
  }
  int OnExit() override {
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
    return wxApp::OnExit();
  }

 private:
  fs::path m_root;
  wxTimer m_timer;
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(DemoApp);

int main(int argc, char** argv) { return wxEntry(argc, argv); }
