/*
 * Drives the divisor panel as a user would and reads the results back from its controls. Each test
 * gets a fresh panel in a shown frame; UserSetsSpin changes one spin control, the panel updates
 * the other one and the text fields, and the helpers read them by id. The fixture also counts spin
 * events per control, which proves that an update made by the panel does not set off another.
 * Expected numbers come from the shared worked values or are written in the tests.
 */
#include "setserial_window/setserial_ctrl.h"

#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <map>
#include <string>

#include "setserial/udev_rule.h"
#include "tests/setserial/worked_values.h"
#include "tests/setserial_window/user_spin.h"

namespace {

template <typename T>
T* Find(long id) {
  // Without a parent the search covers all top-level windows, so the ids are unambiguous only
  // while a single panel exists; the fixture creates one per test and deletes it afterwards.
  T* window = wxDynamicCast(wxWindow::FindWindowById(id), T);
  EXPECT_NE(window, nullptr) << "no control with id " << id;
  return window;
}

void UserSetsSpin(long id, int value) { qvl::test::UserSetsSpin(Find<wxSpinCtrl>(id), value); }

class SetSerialPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "panel test");
    panel_ = new qvlSetSerialCtrl(frame_, wxID_ANY);
    frame_->Fit();
    frame_->Show();
    // Count every spin event each control raises, then let it go on to
    // the panel.
    for (long id : {ID_ALIAS_RATE, ID_DIVISOR}) {
      // The id is captured by value because the loop variable is gone by the time an event
      // arrives.
      Find<wxSpinCtrl>(id)->Bind(wxEVT_SPINCTRL, [this, id](wxSpinEvent& e) {
        ++events_[id];
        e.Skip();
      });
    }
  }
  // Deleting the frame also deletes its children, the panel among them, so panel_ must not be
  // deleted separately.
  void TearDown() override { delete frame_; }

  std::string Text(long id) { return Find<wxTextCtrl>(id)->GetValue().utf8_string(); }
  int Spin(long id) { return Find<wxSpinCtrl>(id)->GetValue(); }
  bool Red() {
    return Find<wxTextCtrl>(ID_DEVIATION)->GetForegroundColour() == wxColour(255, 0, 0);
  }
  wxColour DeviationColour() { return Find<wxTextCtrl>(ID_DEVIATION)->GetForegroundColour(); }

  wxFrame* frame_ = nullptr;
  qvlSetSerialCtrl* panel_ = nullptr;
  std::map<long, int> events_;
};

TEST_F(SetSerialPanel, StartsAt38400WithDivisor625) {
  EXPECT_EQ(Spin(ID_ALIAS_RATE), 38400);
  EXPECT_EQ(Spin(ID_DIVISOR), 625);
  EXPECT_EQ(Find<wxSpinCtrl>(ID_ALIAS_RATE)->GetMin(), 600);
  EXPECT_EQ(Find<wxSpinCtrl>(ID_ALIAS_RATE)->GetMax(), 1000000);
  // The divisor limits mirror the rate limits at a clock of 24000000: 24000000 / 1000000 = 24 and
  // 24000000 / 600 = 40000.
  EXPECT_EQ(Find<wxSpinCtrl>(ID_DIVISOR)->GetMin(), 24);
  EXPECT_EQ(Find<wxSpinCtrl>(ID_DIVISOR)->GetMax(), 40000);
  EXPECT_EQ(Text(ID_RESULT_RATE), "38400");
  EXPECT_EQ(Text(ID_DEVIATION), "0");
  EXPECT_FALSE(Find<wxCheckBox>(ID_UDEV_RULE)->IsChecked());
  EXPECT_EQ(panel_->GetDivisor(), 625);
}

TEST_F(SetSerialPanel, FirstUpdateReplacesTheBareZero) {
  // The panel already starts at 625, so the detour over 624 makes the second call a real change.
  UserSetsSpin(ID_DIVISOR, 624);
  UserSetsSpin(ID_DIVISOR, 625);
  EXPECT_EQ(Text(ID_DEVIATION), "0.00%");
  EXPECT_EQ(Spin(ID_ALIAS_RATE), 38400);
}

TEST_F(SetSerialPanel, ChosenRateFollowsTheWorkedValues) {
  // Taken before any update, so the loop can check that leaving red brings back the original
  // colour and not just some other one.
  const wxColour normal = DeviationColour();
  for (const qvl::test::RateCase& c : qvl::test::kRateCases) {
    SCOPED_TRACE(c.requested);
    UserSetsSpin(ID_ALIAS_RATE, c.requested);
    EXPECT_EQ(Spin(ID_ALIAS_RATE), c.requested);  // the requested rate stays as typed
    EXPECT_EQ(Spin(ID_DIVISOR), c.divisor);
    EXPECT_EQ(Text(ID_RESULT_RATE), std::to_string(c.resulting));
    EXPECT_EQ(Text(ID_DEVIATION), c.deviation);
    EXPECT_EQ(Red(), c.red);
    if (!c.red) {
      EXPECT_EQ(DeviationColour(), normal);
    }
    EXPECT_EQ(panel_->GetDivisor(), c.divisor);
  }
}

TEST_F(SetSerialPanel, ChosenDivisorIsKeptAndSetsTheRate) {
  UserSetsSpin(ID_ALIAS_RATE, 728084);  // red first, so the divisor updates must clear it
  ASSERT_TRUE(Red());
  for (const qvl::test::DivisorCase& c : qvl::test::kDivisorCases) {
    SCOPED_TRACE(c.divisor);
    UserSetsSpin(ID_DIVISOR, c.divisor);
    EXPECT_EQ(Spin(ID_DIVISOR), c.divisor);
    EXPECT_EQ(Spin(ID_ALIAS_RATE), c.rate);
    EXPECT_EQ(Text(ID_RESULT_RATE), std::to_string(c.rate));
    // The rate control takes over the cut result, so nothing deviates: 24000000 / 26 = 923076.9
    // shows as 923076 in both places.
    EXPECT_EQ(Text(ID_DEVIATION), "0.00%");
    EXPECT_FALSE(Red());
    EXPECT_EQ(panel_->GetDivisor(), c.divisor);
  }
}

// A port with another clock (a hi-speed chip's 60 MHz, a UART's 115200):
// the ranges, the formula and the divisor follow it; the rate asked for
// stays where the range allows.
TEST_F(SetSerialPanel, ThePortsClockSetsRangesFormulaAndDivisor) {
  UserSetsSpin(ID_ALIAS_RATE, 45000);
  panel_->SetClock({60000000, 12000000});
  // The rate limits 600 and 1000000 now give 60000000 / 1000000 = 60 and 60000000 / 600 = 100000.
  EXPECT_EQ(Find<wxSpinCtrl>(ID_DIVISOR)->GetMin(), 60);
  EXPECT_EQ(Find<wxSpinCtrl>(ID_DIVISOR)->GetMax(), 100000);
  EXPECT_EQ(Spin(ID_ALIAS_RATE), 45000);
  // 60000000 / 45000 = 1333.3 is cut to 1333, and 60000000 / 1333 gives the 45011 expected below.
  EXPECT_EQ(Spin(ID_DIVISOR), 1333);
  EXPECT_EQ(panel_->GetDivisor(), 1333);
  EXPECT_EQ(Text(ID_RESULT_RATE), "45011");
  bool formula = false;
  for (wxWindow* child : panel_->GetChildren())
    if (auto* text = dynamic_cast<wxStaticText*>(child))
      formula = formula || text->GetLabel().Contains("New bitrate = 60000000 / Divisor");
  EXPECT_TRUE(formula);
  // The single event is the user's own change to 45000 at the start of the test.
  EXPECT_EQ(events_[ID_ALIAS_RATE], 1) << "SetClock raises no spin event";

  UserSetsSpin(ID_DIVISOR, 100000);
  EXPECT_EQ(Spin(ID_ALIAS_RATE), 600);

  panel_->SetClock({115200, 115200});
  EXPECT_EQ(Find<wxSpinCtrl>(ID_ALIAS_RATE)->GetMax(), 115200);
  // The rate was left at 600 by the divisor 100000, and 115200 / 600 = 192.
  EXPECT_EQ(Spin(ID_DIVISOR), 192);
  UserSetsSpin(ID_ALIAS_RATE, 115200);
  EXPECT_EQ(Spin(ID_DIVISOR), 1);
  EXPECT_EQ(Text(ID_RESULT_RATE), "115200");
}

// Had setting the divisor raised its own update, that update would recompute
// from 32 and show rate 750000 with 0.00 %.
TEST_F(SetSerialPanel, SettingTheOtherControlStartsNoSecondUpdate) {
  // Just above the rate that divisor 33 reaches: 33 * 727273 = 24000009 exceeds the clock, so the
  // quotient is cut to 32.
  UserSetsSpin(ID_ALIAS_RATE, 727273);
  EXPECT_EQ(Spin(ID_DIVISOR), 32);
  EXPECT_EQ(Spin(ID_ALIAS_RATE), 727273);
  EXPECT_EQ(Text(ID_DEVIATION), "3.12%");
  EXPECT_TRUE(Red());
  EXPECT_EQ(events_[ID_ALIAS_RATE], 1);
  EXPECT_EQ(events_[ID_DIVISOR], 0);

  UserSetsSpin(ID_DIVISOR, 26);
  // The panel has moved the rate to match divisor 26, yet its count still holds only the user's
  // first change.
  EXPECT_EQ(events_[ID_ALIAS_RATE], 1);
  EXPECT_EQ(events_[ID_DIVISOR], 1);
}

TEST_F(SetSerialPanel, UdevRuleOnlyWhenTicked) {
  for (int divisor : {24, 625, 40000}) EXPECT_EQ(panel_->GetUdevRule("AG0KXD3E", divisor), "");
  Find<wxCheckBox>(ID_UDEV_RULE)->SetValue(true);
  // An empty serial is not an error: the rule then carries the fixed number.
  EXPECT_EQ(panel_->GetUdevRule("", 625), qvl::FormatUdevRule(625));
  EXPECT_EQ(panel_->GetUdevRule("FT5ABC", 24), qvl::FormatUdevRule(24, "FT5ABC"));
  EXPECT_EQ(panel_->GetUdevRule("FT5\"ABC", 24), qvl::FormatUdevRule(24));
  // The literal is split because B and C are hex digits and would otherwise be read as part of the
  // \x84 escape. The letter outside ASCII makes the panel fall back to the fixed serial, like the
  // quote above.
  EXPECT_EQ(panel_->GetUdevRule(wxString::FromUTF8("\xc3\x84"
                                                   "BC"),
                                24),
            qvl::FormatUdevRule(24));
}

}  // namespace
