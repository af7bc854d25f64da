// Opens the main window on an in-memory copy of the demo registry with the
// converter on COM7 (57600 aliased to 45000) chosen in the port selector,
// for screenshots of the program. Not part of the program.
#include <wx/utils.h>
#include <wx/wx.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/main_frame.h"
#include "app/window_ids.h"
#include "demo/demo_registry.h"
#include "platform/reg/memory_registry.h"
#include "platform/registry/open_registry.h"
#include "release_info.h"
#include "views/port_selector.h"
#include "views/user_language.h"

namespace {

class DemoFrame : public qvlFrame {
 public:
  explicit DemoFrame(qvl::registry::OpenedRegistry& registry)
      : qvlFrame(QVL_WINDOW_TITLE, registry) {
    CancelGreeting();
  }
};

class DemoApp : public wxApp {
 public:
  bool OnInit() override {
    std::setlocale(LC_ALL, "C");
    // The language as the programs choose it ($QVL_LANGUAGE, else LANG).
    wxString language;
    wxGetEnv("QVL_LANGUAGE", &language);
    SetUpTranslations(language);
    // Free device files for the demo ports, so no converter shows as in use.
    char dir[] = "/tmp/qvl-demo-dev-XXXXXX";
    if (mkdtemp(dir)) {
      m_devices = dir;
      for (const char* port : {"COM1", "COM5", "COM7"})
        std::ofstream(m_devices + "/" + port).put('\0');
      setenv("QVL_DEVICE_DIR", dir, 1);
    }
    qvl::demo::BuildDemoRegistry(m_registry);
    auto* frame = new DemoFrame(m_opened);
    frame->Show();
    // As a host would pick a converter: select it, then announce it.
    auto* selector =
        wxDynamicCast(wxWindow::FindWindowById(ID_PORT_SELECTOR, frame), wxPortSelector);
    if (selector && selector->SelectConverter(qvl::ConverterId{"FTB3M8ZD"}))
      selector->NotifySelection();
    // The scan is done; the window is ended by a signal, so tidy up now.
    for (const char* port : {"COM1", "COM5", "COM7"}) std::remove((m_devices + "/" + port).c_str());
    if (!m_devices.empty()) std::remove(m_devices.c_str());
    return true;
  }

 private:
  qvl::reg::MemoryRegistry m_registry;
  qvl::registry::BorrowedRegistry m_opened{m_registry};
  std::string m_devices;
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(DemoApp);

int main(int argc, char** argv) { return wxEntry(argc, argv); }
