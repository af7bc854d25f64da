#include "views/port_selector.h"

#include "alias/alias_store.h"

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include <cstdio>
#include <string>
#include <vector>

#include "demo/demo_registry.h"
#include "gui_test.h"
#include "platform/reg/memory_registry.h"
#include "tests/support/device_folder.h"

namespace {

namespace reg = qvl::reg;

const char* const kPlaceholder = "Select a connected device";
const char* const kCom5 = "COM5*FTDI*FT5X2KQ9";
const char* const kCom7Used = "COM7*FTDI*FTB3M8ZD (USED)";
const std::string kSerialComm = "HARDWARE\\DEVICEMAP\\SERIALCOMM";

// An event as the parent got it: the choice's index and text and the port
// of the entry it carries ("" for the placeholder).
struct Notified {
  int index;
  std::string text;
  std::string port;
  bool operator==(const Notified& o) const {
    return index == o.index && text == o.text && port == o.port;
  }
};
std::ostream& operator<<(std::ostream& out, const Notified& n) {
  return out << "{" << n.index << ", \"" << n.text << "\", \"" << n.port << "\"}";
}

struct MenuEntry {
  std::string label;
  bool enabled;
  bool operator==(const MenuEntry& o) const { return label == o.label && enabled == o.enabled; }
};
std::ostream& operator<<(std::ostream& out, const MenuEntry& e) {
  return out << "{\"" << e.label << "\", " << e.enabled << "}";
}

// The demo registry (COM1 built-in, converters on COM5 and COM7) with only
// COM5's device file present, so COM7 counts as held by another program.
class PortSelectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvl::demo::BuildDemoRegistry(m_registry);
    m_com5File = m_devices.AddPort("COM5");
    m_devices.AddPort("COM1");
    m_parent = new wxFrame(nullptr, wxID_ANY, "host");
    m_parent->Bind(qvlEVT_PORT_CHOSEN, [this](qvlPortChosenEvent& e) {
      m_events.push_back({e.GetInt(), e.GetString().ToStdString(),
                          e.Chosen() ? e.Chosen()->scanned.portName : ""});
    });
    m_selector = new wxPortSelector(m_parent, wxID_ANY, wxDefaultPosition, wxSize(240, 32));
    m_selector->Attach(m_registry, false);
    m_parent->Show();
  }
  void TearDown() override {
    wxPortSelector::SetMenuHook({});
    m_parent->Destroy();
    wxTheApp->ProcessIdle();
  }

  // The next menus are answered by `pick`: an entry index to choose, -1 to
  // dismiss. `m_offered` gets each menu as offered.
  void SetMenuAnswer(int pick) {
    wxPortSelector::SetMenuHook([this, pick](wxPortSelector& selector, wxMenu& menu) {
      ++m_menusShown;
      m_offered.clear();
      int entries = 0;
      for (wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator()) {
          m_offered.push_back({"---", false});
          continue;
        }
        EXPECT_EQ(item->GetKind(), wxITEM_NORMAL);
        EXPECT_EQ(item->GetHelp(), "");
        EXPECT_EQ(item->GetId(), entries++);
        m_offered.push_back({item->GetItemLabel().ToStdString(), item->IsEnabled()});
      }
      // A disabled item never reaches the selector: the menu does not send it.
      if (pick >= 0 && pick < entries && menu.IsEnabled(pick)) {
        wxCommandEvent command(wxEVT_MENU, pick);
        command.SetEventObject(&menu);
        selector.ProcessWindowEvent(command);
      }
    });
  }

  // A click whose menu is answered by `pick`. Returns the menu as offered.
  std::vector<MenuEntry> Click(int pick, wxEventType type = wxEVT_LEFT_DOWN) {
    SetMenuAnswer(pick);
    wxMouseEvent press(type);
    press.SetEventObject(m_selector);
    m_selector->ProcessWindowEvent(press);
    return m_offered;
  }

  // A key press as the toolkit hands it to the selector; true when the
  // selector consumed it.
  bool PressKey(int key, int modifiers) {
    bool consumed = true;
    for (wxEventType type : {wxEVT_KEY_DOWN, wxEVT_CHAR}) {
      wxKeyEvent event(type);
      event.m_keyCode = key;
      event.SetControlDown(modifiers & wxMOD_CONTROL);
      event.SetAltDown(modifiers & wxMOD_ALT);
      event.SetShiftDown(modifiers & wxMOD_SHIFT);
      event.SetEventObject(m_selector);
      consumed = m_selector->ProcessWindowEvent(event) && consumed;
    }
    return consumed;
  }

  // The selector in a shown window with the keyboard focus, the pointer
  // over the window (which, without a window manager, gets the keys).
  void FocusOnScreen() {
    m_parent->SetClientSize(300, 60);
    m_selector->SetSize(0, 0, 240, 32);
    m_parent->Raise();
    m_selector->SetFocus();
    wxUIActionSimulator mouse;
    mouse.MouseMove(m_parent->ClientToScreen(wxPoint(280, 50)));
    qvl::test::RunEventLoopFor(300);
  }

  // The events queued so far, delivered now.
  std::vector<Notified> Deliver() {
    wxTheApp->ProcessPendingEvents();
    std::vector<Notified> events;
    events.swap(m_events);
    return events;
  }

  std::vector<std::string> Items() const {
    std::vector<std::string> items;
    for (const wxString& s : m_selector->GetStrings()) items.push_back(s.ToStdString());
    return items;
  }
  std::string Shown() const { return m_selector->GetStringSelection().ToStdString(); }

  reg::MemoryRegistry m_registry;
  qvl::test::DeviceFolder m_devices;
  std::string m_com5File;
  wxFrame* m_parent = nullptr;
  wxPortSelector* m_selector = nullptr;
  std::vector<Notified> m_events;
  std::vector<MenuEntry> m_offered;
  int m_menusShown = 0;
};

TEST_F(PortSelectorTest, StartsWithThePlaceholderAndSendsNothing) {
  EXPECT_EQ(Items(), std::vector<std::string>{kPlaceholder});
  EXPECT_EQ(m_selector->GetSelection(), 0);
  EXPECT_EQ(m_selector->GetName(), "choice");
  EXPECT_TRUE(Deliver().empty());
  EXPECT_FALSE(m_selector->Chosen());
}

TEST_F(PortSelectorTest, ClickOffersTheConvertersWithTheOneInUseDisabled) {
  const auto offered = Click(0);
  EXPECT_EQ(offered, (std::vector<MenuEntry>{{kCom5, true}, {kCom7Used, false}}));
  EXPECT_EQ(Shown(), kCom5);
  // Queued, not sent at once: the frame reads the table after the click.
  EXPECT_TRUE(m_events.empty());
  EXPECT_EQ(Deliver(), (std::vector<Notified>{{0, kCom5, "COM5"}}));
  // The pick is the scan's own entry, not its text read back.
  ASSERT_TRUE(m_selector->Chosen());
  EXPECT_EQ(m_selector->Chosen()->scanned.portName, "COM5");
  ASSERT_TRUE(m_selector->Chosen()->port);
  EXPECT_EQ(m_selector->Chosen()->port->id, (qvl::ConverterId{"FT5X2KQ9", 'A', 0x6001}));

  // The handler of the menu's ids is gone once the menu has closed.
  wxCommandEvent stray(wxEVT_MENU, 1);
  m_selector->ProcessWindowEvent(stray);
  EXPECT_EQ(Shown(), kCom5);
  EXPECT_TRUE(Deliver().empty());
}

TEST_F(PortSelectorTest, TheConverterInUseCannotBeChosen) {
  Click(1);
  EXPECT_EQ(Items(), std::vector<std::string>{kPlaceholder});
  EXPECT_EQ(Deliver(), (std::vector<Notified>{{0, kPlaceholder, ""}}));
}

// Converters the device tree knows but the port map does not list (not
// plugged in) follow a separator, marked in the menu; choosing one sends
// its plain entry, so the window reads and saves its table for when it is
// plugged in.
TEST_F(PortSelectorTest, ConvertersNotPluggedInFollowASeparator) {
  const std::string params = qvl::AliasSubkeyPath(qvl::ConverterId{"FTKNOWN1"});
  m_registry.PutString(reg::Root::LocalMachine, params, "PortName", "COM9");
  m_registry.PutString(reg::Root::LocalMachine,
                       qvl::AliasDeviceSubkeyPath(qvl::ConverterId{"FTKNOWN1"}), "Mfg", "FTDI");
  EXPECT_EQ(Click(2), (std::vector<MenuEntry>{{kCom5, true},
                                              {kCom7Used, false},
                                              {"---", false},
                                              {"COM9*FTDI*FTKNOWN1 (not connected)", true}}));
  EXPECT_EQ(Deliver(), (std::vector<Notified>{{2, "COM9*FTDI*FTKNOWN1", "COM9"}}));
}

TEST_F(PortSelectorTest, EveryClickScansAgainAndChoosingTheSameConverterNotifiesAgain) {
  Click(0, wxEVT_LEFT_DOWN);
  Click(0, wxEVT_LEFT_DCLICK);
  EXPECT_EQ(m_menusShown, 2);
  EXPECT_EQ(Deliver(), (std::vector<Notified>{{0, kCom5, "COM5"}, {0, kCom5, "COM5"}}));

  // COM7 is freed: the next click offers it, without a restart.
  m_devices.AddPort("COM7");
  EXPECT_EQ(Click(1), (std::vector<MenuEntry>{{kCom5, true}, {"COM7*FTDI*FTB3M8ZD", true}}));
  EXPECT_EQ(Deliver(), (std::vector<Notified>{{1, "COM7*FTDI*FTB3M8ZD", "COM7"}}));
}

TEST_F(PortSelectorTest, DismissingKeepsAStillListedChoiceAndSendsNothing) {
  Click(0);
  Deliver();
  Click(-1);
  EXPECT_EQ(Items(), (std::vector<std::string>{kCom5, kCom7Used}));
  EXPECT_EQ(Shown(), kCom5);
  EXPECT_TRUE(Deliver().empty());
}

// Dismissed while the placeholder is shown, or after the chosen converter
// changed its text or vanished: back to the placeholder, announced as such.
// An unplugged converter the device tree still knows stays chosen, below
// the separator: its table is the one its driver reads when it is back.
TEST_F(PortSelectorTest, DismissingWithoutTheRememberedEntryFallsBackToThePlaceholder) {
  const std::vector<Notified> placeholder{{0, kPlaceholder, ""}};
  Click(-1);
  EXPECT_EQ(Deliver(), placeholder) << "from the placeholder";

  Click(0);
  Deliver();
  std::remove(m_com5File.c_str());  // now held by another program
  EXPECT_EQ(Click(-1),
            (std::vector<MenuEntry>{{"COM5*FTDI*FT5X2KQ9 (USED)", false}, {kCom7Used, false}}));
  EXPECT_EQ(Items(), std::vector<std::string>{kPlaceholder});
  EXPECT_EQ(Deliver(), placeholder) << "became in use";

  m_devices.AddPort("COM5");
  Click(0);
  Deliver();
  m_registry.DeleteValue(reg::Root::LocalMachine, kSerialComm, "\\Device\\VCP0");  // unplugged
  EXPECT_EQ(Click(-1),
            (std::vector<MenuEntry>{
                {kCom7Used, false}, {"---", false}, {"COM5*FTDI*FT5X2KQ9 (not connected)", true}}));
  EXPECT_EQ(Shown(), kCom5);
  EXPECT_TRUE(Deliver().empty()) << "unplugged, still known";

  m_registry.DeleteKey(reg::Root::LocalMachine,
                       "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6001+FT5X2KQ9A");
  EXPECT_EQ(Click(-1), (std::vector<MenuEntry>{{kCom7Used, false}}));
  EXPECT_EQ(Deliver(), placeholder) << "gone from the device tree";
}

// No converter plugged in or known: the menu says so in one disabled entry
// instead of not opening at all.
TEST_F(PortSelectorTest, NoConverterGivesOneDisabledEntryAndThePlaceholder) {
  m_registry.DeleteKey(reg::Root::LocalMachine, kSerialComm);
  m_registry.DeleteKey(reg::Root::LocalMachine, "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS");
  EXPECT_EQ(Click(0), (std::vector<MenuEntry>{{"No FTDI converter found", false}}));
  EXPECT_EQ(Items(), std::vector<std::string>{kPlaceholder});
  EXPECT_EQ(Deliver(), (std::vector<Notified>{{0, kPlaceholder, ""}}));
}

// The keys that open a drop-down open the scan menu, exactly as a click
// does; every other key is swallowed and changes nothing, except Tab,
// which is left to the window's focus navigation.
TEST_F(PortSelectorTest, OnlyTheDropDownKeysOpenTheMenu) {
  Click(0);
  Deliver();
  const struct {
    int key;
    int modifiers;
    bool opens;
  } keys[] = {
      {WXK_F4, wxMOD_NONE, true},         {WXK_DOWN, wxMOD_ALT, true},
      {WXK_NUMPAD_DOWN, wxMOD_ALT, true}, {WXK_SPACE, wxMOD_NONE, true},
      {WXK_RETURN, wxMOD_NONE, true},     {WXK_NUMPAD_ENTER, wxMOD_NONE, true},
      {WXK_DOWN, wxMOD_NONE, false},      {WXK_UP, wxMOD_NONE, false},
      {WXK_UP, wxMOD_ALT, false},         {WXK_F4, wxMOD_ALT, false},
      {WXK_F4, wxMOD_CONTROL, false},     {WXK_SPACE, wxMOD_SHIFT, false},
      {WXK_RETURN, wxMOD_CONTROL, false}, {WXK_ESCAPE, wxMOD_NONE, false},
      {'C', wxMOD_NONE, false},           {WXK_END, wxMOD_NONE, false},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(::testing::Message() << "key " << k.key << " modifiers " << k.modifiers);
    const int before = m_menusShown;
    // The menu is dismissed: COM5 stays chosen and nothing is sent.
    SetMenuAnswer(-1);
    EXPECT_TRUE(PressKey(k.key, k.modifiers)) << "consumed";
    EXPECT_EQ(m_menusShown - before, k.opens ? 1 : 0);
    EXPECT_EQ(Shown(), kCom5);
    EXPECT_TRUE(Deliver().empty());
  }
  EXPECT_FALSE(PressKey(WXK_TAB, wxMOD_NONE)) << "Tab is left to the focus navigation";
  EXPECT_FALSE(PressKey(WXK_TAB, wxMOD_SHIFT));

  // A key opens the same menu as a click, and a pick from it is announced
  // the same way.
  SetMenuAnswer(1);
  m_devices.AddPort("COM7");
  PressKey(WXK_F4, wxMOD_NONE);
  EXPECT_EQ(m_offered, (std::vector<MenuEntry>{{kCom5, true}, {"COM7*FTDI*FTB3M8ZD", true}}));
  EXPECT_EQ(Deliver(), (std::vector<Notified>{{1, "COM7*FTDI*FTB3M8ZD", "COM7"}}));
}

TEST_F(PortSelectorTest, HostOperations) {
  // A converter in use cannot be selected, nor one the scan does not offer.
  for (const qvl::ConverterId& id :
       {qvl::ConverterId{"FTB3M8ZD"}, qvl::ConverterId{"FT5X2KQ9", 'B', 0x6010},
        qvl::ConverterId{"NOSUCH"}}) {
    EXPECT_FALSE(m_selector->SelectConverter(id)) << qvl::ConverterName(id);
    EXPECT_EQ(Items(), std::vector<std::string>{kPlaceholder});
    EXPECT_FALSE(m_selector->Chosen());
  }

  // Found: the only entry, selected and chosen, nothing sent.
  m_devices.AddPort("COM7");
  const auto found = m_selector->SelectConverter(qvl::ConverterId{"FTB3M8ZD"});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->scanned.portName, "COM7");
  EXPECT_EQ(Items(), std::vector<std::string>{"COM7*FTDI*FTB3M8ZD"});
  EXPECT_EQ(m_selector->GetSelection(), 0);
  ASSERT_TRUE(m_selector->Chosen());
  EXPECT_EQ(m_selector->Chosen()->scanned.portName, "COM7");
  EXPECT_TRUE(Deliver().empty());

  // Choose: the entry given, announced like a pick in the menu.
  qvl::discovery::ConverterEntry entry = *found;
  entry.text = "COM9*FTDI*ELSEWHERE";
  m_selector->Choose(entry);
  EXPECT_EQ(Items(), std::vector<std::string>{"COM9*FTDI*ELSEWHERE"});
  EXPECT_EQ(Deliver(), (std::vector<Notified>{{0, "COM9*FTDI*ELSEWHERE", "COM7"}}))
      << "the entry itself travels, not its text";
}

// A real press on the display: the native widget must hand it to the
// selector's event table rather than open its own list.
TEST_F(PortSelectorTest, APressOnTheScreenOpensTheScanMenu) {
  m_parent->SetClientSize(300, 60);
  m_selector->SetSize(0, 0, 240, 32);
  m_parent->Raise();
  qvl::test::RunEventLoopFor(300);
  wxPortSelector::SetMenuHook([&](wxPortSelector& selector, wxMenu&) {
    ++m_menusShown;
    wxCommandEvent command(wxEVT_MENU, 0);
    selector.ProcessWindowEvent(command);
  });
  wxUIActionSimulator mouse;
  mouse.MouseMove(m_selector->ClientToScreen(wxPoint(100, 16)));
  qvl::test::RunEventLoopFor(100);
  mouse.MouseClick();
  qvl::test::RunEventLoopFor(500);
  EXPECT_EQ(m_menusShown, 1);
  EXPECT_EQ(Shown(), kCom5);
  EXPECT_EQ(Deliver(), (std::vector<Notified>{{0, kCom5, "COM5"}}));
}

// Real key presses on the display, with the focus on the selector: the
// native control must hand them over with their codes and modifiers.
TEST_F(PortSelectorTest, TheDropDownKeysOnTheScreenOpenTheScanMenu) {
  FocusOnScreen();
  SetMenuAnswer(0);
  wxUIActionSimulator keys;
  const struct {
    int key;
    int modifiers;
    int menus;  // shown so far
  } presses[] = {{WXK_DOWN, wxMOD_NONE, 0},  {'x', wxMOD_NONE, 0},
                 {WXK_F4, wxMOD_NONE, 1},    {WXK_DOWN, wxMOD_ALT, 2},
                 {WXK_SPACE, wxMOD_NONE, 3}, {WXK_RETURN, wxMOD_NONE, 4}};
  for (const auto& p : presses) {
    keys.Char(p.key, p.modifiers);
    qvl::test::RunEventLoopFor(200);
    EXPECT_EQ(m_menusShown, p.menus) << "key " << p.key << " modifiers " << p.modifiers;
  }
  EXPECT_EQ(Shown(), kCom5);
  EXPECT_EQ(Deliver(), (std::vector<Notified>(4, {0, kCom5, "COM5"})));
}

// The toolkit's own menu, opened by F4: the arrows and Return choose an
// entry, Escape dismisses it as a click elsewhere does. The keys inside
// the menu are pressed from a timer started when the menu opens, which runs
// in the menu's own loop; a later Escape closes a menu the keys missed.
TEST_F(PortSelectorTest, TheOpenedMenuTakesArrowsReturnAndEscape) {
  const std::string com7File = m_devices.AddPort("COM7");
  FocusOnScreen();
  const auto openAndPress = [&](std::vector<int> inMenu) {
    wxTimer keysTimer, watchdog;
    keysTimer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      wxUIActionSimulator keys;
      for (int key : inMenu) {
        keys.Char(key);
        wxMilliSleep(100);
      }
    });
    bool rescued = false;
    watchdog.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      rescued = true;
      wxUIActionSimulator().Char(WXK_ESCAPE);
    });
    int opened = 0, closed = 0;
    const auto onOpen = [&](wxMenuEvent& event) {
      ++opened;
      keysTimer.StartOnce(200);
      watchdog.StartOnce(5000);
      event.Skip();
    };
    const auto onClose = [&](wxMenuEvent& event) {
      ++closed;
      event.Skip();
    };
    m_selector->Bind(wxEVT_MENU_OPEN, onOpen);
    m_selector->Bind(wxEVT_MENU_CLOSE, onClose);
    wxUIActionSimulator().Char(WXK_F4);
    for (int waited = 0; waited < 10000 && closed == 0; waited += 50)
      qvl::test::RunEventLoopFor(50);
    qvl::test::RunEventLoopFor(200);
    m_selector->Unbind(wxEVT_MENU_OPEN, onOpen);
    m_selector->Unbind(wxEVT_MENU_CLOSE, onClose);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(rescued) << "the keys did not close the menu";
    EXPECT_EQ(wxWindow::FindFocus(), m_selector) << "the focus is back on the selector";
    return Deliver();
  };
  EXPECT_EQ(openAndPress({WXK_DOWN, WXK_DOWN, WXK_RETURN}),
            (std::vector<Notified>{{1, "COM7*FTDI*FTB3M8ZD", "COM7"}}));
  EXPECT_EQ(openAndPress({WXK_ESCAPE}), std::vector<Notified>{})
      << "COM7, still listed, stays chosen";
  EXPECT_EQ(Shown(), "COM7*FTDI*FTB3M8ZD");
  std::remove(com7File.c_str());  // COM7 taken by another program
  EXPECT_EQ(openAndPress({WXK_ESCAPE}), (std::vector<Notified>{{0, kPlaceholder, ""}}));
}

}  // namespace
