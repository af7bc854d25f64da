// The host window of the setserial panel: device chooser, buttons, rule
// view and layout.
#include "setserial_window/setserial_frame.h"

#include "platform/ports/port_clock.h"
#include "setserial/custom_divisor.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/combobox.h>
#include <wx/spinctrl.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "gui_test.h"
#include "setserial/setserial_command.h"
#include "setserial/setserial_outcome.h"
#include "setserial/udev_rule.h"
#include "setserial/udev_rule_note.h"
#include "setserial_window/setserial_ctrl.h"
#include "setserial_window/udev_rule_dialog.h"
#include "tests/setserial/fake_sysfs.h"
#include "tests/setserial_window/user_spin.h"

namespace {

namespace fs = std::filesystem;
using qvl::test::ExpectDialog;
using qvl::test::ExpectMessageBox;
using qvl::test::StaticTexts;
using qvl::test::WithModals;

const wxString kRuleLabel = wxString::FromUTF8("udev rule\xe2\x80\xa6");

void Click(wxWindow* button) {
  ASSERT_NE(button, nullptr);
  wxCommandEvent click(wxEVT_BUTTON, button->GetId());
  click.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(click);
}

// Ticks or clears the box as a click does: the native GTK toggle changes and
// raises its own signal, which the toolkit turns into the check box event
// (wxCheckBox::SetValue raises nothing).
void UserTicks(wxCheckBox* box, bool ticked) {
  using SetActiveFn = void (*)(void*, int);
  static const auto setActive =
      reinterpret_cast<SetActiveFn>(dlsym(RTLD_DEFAULT, "gtk_toggle_button_set_active"));
  ASSERT_NE(box, nullptr);
  ASSERT_NE(setActive, nullptr) << "these tests drive the GTK check button";
  setActive(box->GetHandle(), ticked ? 1 : 0);
  ASSERT_EQ(box->IsChecked(), ticked);
}

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// A window on a sysfs tree with an FTDI converter (ttyUSB1, listed first)
// and a CH340 (ttyUSB0).
class SetSerialWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!empty_) {
      sys_.UsbSerialTty(sys_.UsbDevice("1-1", "1a86", "7523", "A1B2C3", "", "USB Serial"),
                        "ttyUSB0");
      sys_.UsbSerialTty(
          sys_.UsbDevice("1-2", "0403", "6001", "AG0KXD3E", "FTDI", "FT232R USB UART"), "ttyUSB1");
    }
    frame_ = new qvlSetSerialFrame(sys_.Root());
    frame_->Show();
    qvl::test::RunEventLoopFor(50);
  }
  void TearDown() override { frame_->Destroy(); }

  template <typename T>
  T* Find(long id) {
    return wxDynamicCast(wxWindow::FindWindowById(id, frame_), T);
  }
  wxComboBox* Chooser() {
    return wxDynamicCast(wxWindow::FindWindowByName(wxComboBoxNameStr, frame_), wxComboBox);
  }
  wxButton* Button(const wxString& label) {
    return wxDynamicCast(wxWindow::FindWindowByLabel(label, frame_), wxButton);
  }

  bool empty_ = false;
  qvl::test::FakeSysfs sys_{"frame"};
  qvlSetSerialFrame* frame_ = nullptr;
};

class SetSerialWindowWithoutConverter : public SetSerialWindow {
 protected:
  void SetUp() override {
    empty_ = true;
    SetSerialWindow::SetUp();
  }
};

// The host maps what the chooser shows back to a device path and the serial
// number that goes into the rule; a typed path has no known serial.
TEST_F(SetSerialWindow, ChooserYieldsDevicePathAndSerial) {
  wxComboBox* chooser = Chooser();
  ASSERT_NE(chooser, nullptr);
  ASSERT_EQ(chooser->GetCount(), 2u);
  EXPECT_EQ(chooser->GetString(0), "/dev/ttyUSB1 - FT232R USB UART - AG0KXD3E");
  EXPECT_EQ(frame_->ChosenDevice(), "/dev/ttyUSB1");  // FTDI first and preselected
  EXPECT_EQ(frame_->ChosenSerial(), "AG0KXD3E");
  // The chooser may be narrower than an entry: its tooltip holds it whole.
  ASSERT_NE(chooser->GetToolTip(), nullptr);
  EXPECT_EQ(chooser->GetToolTipText(), chooser->GetString(0));

  chooser->SetValue("/dev/ttyUSB0");
  EXPECT_EQ(frame_->ChosenDevice(), "/dev/ttyUSB0");
  EXPECT_EQ(frame_->ChosenSerial(), "A1B2C3");
  EXPECT_EQ(chooser->GetToolTipText(), "/dev/ttyUSB0");

  chooser->SetValue("  /dev/my port ");
  EXPECT_EQ(frame_->ChosenDevice(), "/dev/my port");
  EXPECT_EQ(frame_->ChosenSerial(), "");
}

TEST_F(SetSerialWindow, UdevRuleButtonIsEnabledExactlyWhileTicked) {
  wxButton* rule = Button(kRuleLabel);
  auto* tick = Find<wxCheckBox>(ID_UDEV_RULE);
  ASSERT_NE(rule, nullptr);
  ASSERT_NE(tick, nullptr);
  EXPECT_FALSE(tick->IsChecked());
  EXPECT_FALSE(rule->IsEnabled());

  UserTicks(tick, true);
  EXPECT_TRUE(rule->IsEnabled());
  WithModals([&] { Click(rule); }, ExpectDialog<qvlUdevRuleDialog>());

  UserTicks(tick, false);
  EXPECT_FALSE(rule->IsEnabled());
  UserTicks(tick, true);
  EXPECT_TRUE(rule->IsEnabled());
}

// The rule names vendor 0403 and product 6001: the note claims a match only
// for such a converter, and says plainly when the rule cannot match.
TEST_F(SetSerialWindow, RuleNoteSaysWhetherTheRuleMatchesTheChosenDevice) {
  UserTicks(Find<wxCheckBox>(ID_UDEV_RULE), true);
  struct Case {
    std::string chosen;
    std::string noteStart;
    std::string serialLine;
  };
  const Case cases[] = {
      {"/dev/ttyUSB1", "The rule matches the converter with serial number AG0KXD3E (/dev/ttyUSB1).",
       "AG0KXD3E"},
      {"/dev/ttyUSB0",
       "The rule does not match /dev/ttyUSB0: it matches only converters with "
       "vendor id 0403 and product id 6001, and /dev/ttyUSB0 has vendor id 1a86 "
       "and product id 7523.",
       "A1B2C3"},
      {"/dev/ttyS4", "Nothing is known about /dev/ttyS4", "AG0KXD3E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    Chooser()->SetValue(c.chosen);
    std::vector<std::string> texts;
    wxString shownRule;
    size_t icons = 0;
    WithModals([&] { Click(Button(kRuleLabel)); },
               ExpectDialog<qvlUdevRuleDialog>([&](qvlUdevRuleDialog* dialog) {
                 texts = StaticTexts(dialog);
                 icons = dialog->GetIcons().GetIconCount();
                 // The language's cast: wx's class info takes some static
                 // texts for text controls.
                 for (wxWindow* child : dialog->GetChildren())
                   if (auto* text = dynamic_cast<wxTextCtrl*>(child)) shownRule = text->GetValue();
               }));
    ASSERT_FALSE(texts.empty());
    std::string note = texts[0];
    std::replace(note.begin(), note.end(), '\n', ' ');  // wrapped to the rule's width
    EXPECT_EQ(note.rfind(c.noteStart, 0), 0u) << note;
    EXPECT_NE(shownRule.Find("ATTRS{serial}==\"" + c.serialLine + "\""), wxNOT_FOUND) << shownRule;
    EXPECT_EQ(icons, 7u);  // qvl's own icons, as the main window
  }
}

// setserial reads a device name starting with "-" as one of its options:
// the window refuses it and starts nothing, as qvlctl does.
TEST_F(SetSerialWindow, DeviceLookingLikeAnOptionIsRefused) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("qvl-standin-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path record = dir / "record";
  {
    std::ofstream script(dir / "setserial");
    script << "#!/bin/sh\nprintf '%s ' \"$@\" >> '" << record.string() << "'\n";
  }
  fs::permissions(dir / "setserial", fs::perms::owner_all);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);

  for (const char* typed : {"-G", "  -a /dev/ttyUSB0", "--"}) {
    SCOPED_TRACE(typed);
    Chooser()->SetValue(typed);
    const std::string device = frame_->ChosenDevice();
    const std::string text = "\"" + device +
                             "\" is not a device path: setserial would read it as "
                             "an option.\nType the device's path, e.g. /dev/ttyUSB0.";
    WithModals(
        [&] {
          Click(Find<wxButton>(wxID_APPLY));
          Click(Button("Reset"));
        },
        ExpectMessageBox("qvl setserial", text, wxICON_ERROR),
        ExpectMessageBox("qvl setserial", text, wxICON_ERROR));
  }
  EXPECT_FALSE(fs::exists(record)) << "setserial was started";

  // The stand-in is the one the window runs: a real path reaches it.
  Chooser()->SetValue("/dev/ttyUSB7");
  WithModals([&] { Click(Find<wxButton>(wxID_APPLY)); },
             ExpectMessageBox("qvl setserial",
                              qvl::DescribeApplyOutcome(0, "/dev/ttyUSB7", 625,
                                                        (dir / "setserial").string(), ""),
                              wxICON_INFORMATION));
  std::ifstream in(record);
  std::string args;
  std::getline(in, args);
  EXPECT_EQ(args, "/dev/ttyUSB7 spd_cust divisor 625 ");

  setenv("PATH", oldPath.c_str(), 1);
  fs::remove_all(dir);
}

// A divisor worked out for another clock would run another rate: Apply on
// a port whose driver reports another clock runs nothing, shows the divisor
// for the port's clock and leaves it to the user. Needs a serial port.
// A typed 16550 whose clock sysfs tells (uartclk 1843200: 115200) gets the
// divisor worked out again at Apply, and nothing is run yet; choosing a
// listed converter takes its chip's clock. Neither opens the port.
TEST_F(SetSerialWindow, ApplyOnAPortWithAnotherClockRunsNothingFirst) {
  sys_.SerialCoreTty("ttyS0", "1843200");
  const fs::path dir = fs::path(::testing::TempDir()) / ("qvl-clock-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path record = dir / "record";
  std::ofstream(dir / "setserial") << "#!/bin/sh\necho \"$@\" >> '" << record.string() << "'\n";
  fs::permissions(dir / "setserial", fs::perms::owner_all);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);

  Chooser()->SetValue("/dev/ttyS0");
  WithModals([&] { Click(Find<wxButton>(wxID_APPLY)); },
             ExpectMessageBox("qvl setserial",
                              "The clock of /dev/ttyS0 is 115200 (not 24000000), so the divisor "
                              "was worked out again: divisor 3 gives 38400 bit/s.\nNothing was "
                              "changed yet: check the values and press Apply again.",
                              wxICON_INFORMATION));
  EXPECT_FALSE(fs::exists(record)) << "setserial was started";
  setenv("PATH", oldPath.c_str(), 1);
  fs::remove_all(dir);
}

// A rate more than 3 % off is shown red and not applied: Apply is off and
// says why, until the rate is one the divisor reaches.
TEST_F(SetSerialWindow, ApplyIsOffWithTheReasonWhileTheRateIsFarOff) {
  wxButton* apply = Find<wxButton>(wxID_APPLY);
  auto* rate = wxDynamicCast(wxWindow::FindWindowById(ID_ALIAS_RATE, frame_), wxSpinCtrl);
  qvl::test::UserSetsSpin(rate, 728084);
  EXPECT_FALSE(apply->IsEnabled());
  EXPECT_TRUE(
      Contains(StaticTexts(frame_),
               "Apply is off: 750000 bit/s is 3.01% away from 728084 bit/s (more than 3%)."));
  qvl::test::UserSetsSpin(rate, 728085);
  EXPECT_TRUE(apply->IsEnabled());
  EXPECT_FALSE(
      Contains(StaticTexts(frame_),
               "Apply is off: 750000 bit/s is 3.00% away from 728085 bit/s (more than 3%)."));
}

// Buttons at the bottom right in GTK's order (the default action last);
// extra width goes to the device chooser, no extra height anywhere; the
// window never gets smaller than its content.
TEST_F(SetSerialWindow, LayoutHoldsWhenEnlargedOrShrunk) {
  wxButton* apply = Find<wxButton>(wxID_APPLY);
  wxButton* reset = Button("Reset");
  wxButton* rule = Button(kRuleLabel);
  ASSERT_TRUE(apply && reset && rule);
  wxWindow* root = apply->GetParent();
  auto* panel = wxDynamicCast(Find<wxWindow>(ID_DIVISOR)->GetParent(), qvlSetSerialCtrl);
  ASSERT_NE(panel, nullptr);

  auto margins = [&] {
    const wxRect a = apply->GetRect();
    return wxSize(root->GetClientSize().x - (a.x + a.width),
                  root->GetClientSize().y - (a.y + a.height));
  };
  const wxSize start = frame_->GetSize();
  const wxSize startMargins = margins();
  const int chooserWidth = Chooser()->GetSize().x;
  const wxSize panelSize = panel->GetSize();
  // Apply ends where the boxes above end, one border from the edges.
  wxWindow* deviceBox = Chooser()->GetParent();
  EXPECT_EQ(apply->GetRect().GetRight(), deviceBox->GetRect().GetRight());
  EXPECT_EQ(startMargins, wxSize(10, 10));
  EXPECT_LT(rule->GetPosition().x, reset->GetPosition().x);
  EXPECT_LT(reset->GetPosition().x, apply->GetPosition().x);
  EXPECT_EQ(rule->GetPosition().y, apply->GetPosition().y);
  EXPECT_EQ(reset->GetPosition().y, apply->GetPosition().y);

  frame_->SetSize(start.x + 300, start.y + 300);
  qvl::test::RunEventLoopFor(50);
  frame_->Layout();
  EXPECT_EQ(frame_->GetSize().x, start.x + 300);
  EXPECT_EQ(frame_->GetSize().y, start.y);
  EXPECT_EQ(margins(), startMargins);
  EXPECT_EQ(Chooser()->GetSize().x, chooserWidth + 300);
  EXPECT_EQ(panel->GetSize(), panelSize);

  frame_->SetSize(100, 100);
  qvl::test::RunEventLoopFor(50);
  frame_->Layout();
  EXPECT_GE(frame_->GetSize().x, start.x);
  EXPECT_EQ(frame_->GetSize().y, start.y);
  EXPECT_EQ(margins(), startMargins);
}

// The hint says what to do when nothing is plugged in; it must fit, also
// after Refresh.
TEST_F(SetSerialWindowWithoutConverter, HintFitsTheChooser) {
  wxComboBox* chooser = Chooser();
  ASSERT_NE(chooser, nullptr);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "at start" : "after Refresh");
    EXPECT_EQ(chooser->GetCount(), 0u);
    EXPECT_EQ(chooser->GetHint(), "No USB serial converter found: type a device path");
    const int needed = chooser->GetSizeFromTextSize(chooser->GetTextExtent(chooser->GetHint()).x).x;
    EXPECT_GE(chooser->GetSize().x, needed);
    Click(Find<wxButton>(wxID_REFRESH));
    qvl::test::RunEventLoopFor(50);
  }
  EXPECT_EQ(frame_->ChosenDevice(), "");
  WithModals([&] { Click(Find<wxButton>(wxID_APPLY)); },
             ExpectMessageBox("qvl setserial", "Choose a serial device or type its path first.",
                              wxICON_ERROR));
}

TEST_F(SetSerialWindow, FrameCarriesTheProgramIcons) {
  const wxIconBundle& icons = frame_->GetIcons();
  ASSERT_EQ(icons.GetIconCount(), 7u);
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    EXPECT_EQ(icons.GetIconOfExactSize(size).GetWidth(), size) << size;
}

// Copy puts the rule on the clipboard and says so beside the buttons; no box.
TEST_F(SetSerialWindow, CopySaysTheRuleIsOnTheClipboard) {
  const wxString rule = wxString::FromUTF8(qvl::FormatUdevRule(416, "AG0KXD3E"));
  auto* dialog = new qvlUdevRuleDialog(frame_, rule, "note");
  dialog->Show();
  qvl::test::RunEventLoopFor(50);
  EXPECT_FALSE(Contains(StaticTexts(dialog), "The rule is on the clipboard."));
  Click(wxWindow::FindWindowById(wxID_COPY, dialog));
  EXPECT_TRUE(Contains(StaticTexts(dialog), "The rule is on the clipboard."));

  wxTextDataObject data;
  ASSERT_TRUE(wxTheClipboard->Open());
  EXPECT_TRUE(wxTheClipboard->GetData(data));
  wxTheClipboard->Close();
  EXPECT_EQ(data.GetText(), rule);
  dialog->Destroy();
}

}  // namespace
