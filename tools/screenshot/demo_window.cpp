// Opens the main window on an in-memory registry with the demo converter
// on COM7 (57600 aliased to 45000) already chosen, for screenshots of the
// program. Not part of the program.
#include <wx/wx.h>

#include "alias/alias_store.h"
#include "app/main_frame.h"
#include "app/window_ids.h"
#include "platform/memory_registry.h"

namespace {

class DemoFrame : public qvlFrame {
 public:
  DemoFrame() : qvlFrame("KORVANE Quenvil for FTDI Chips", "") { m_timer.Stop(); }
};

class DemoApp : public wxApp {
 public:
  bool OnInit() override {
    std::setlocale(LC_ALL, "C");
    qvl::AliasTable table = qvl::FactoryAliasTable();
    qvl::SetSlot(table, 9, 0x14042);  // 57600 -> 45000
    m_registry.PutValue(qvl::reg::Root::LocalMachine, qvl::AliasKeyPath("FT3XK9QB").substr(5), "ConfigData",
                        qvl::reg::kRegBinary, std::vector<std::uint8_t>(table.begin(), table.end()));
    qvl::reg::SetActiveRegistry(&m_registry);
    auto* frame = new DemoFrame;
    frame->Show();
    wxCommandEvent choice(wxEVT_CHOICE, ID_PORT_SELECTOR);
    choice.SetString("COM7*FTDI*FT3XK9QB");
    choice.SetExtraLong(1);
    frame->GetEventHandler()->AddPendingEvent(choice);
    return true;
  }

 private:
  qvl::reg::MemoryRegistry m_registry;
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(DemoApp);

int main(int argc, char** argv) { return wxEntry(argc, argv); }
