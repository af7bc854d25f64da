// The setserial panel: choose a new rate or a clock divisor for the port's
// 38400 bit/s setting; the panel always shows the other one, the rate that
// results and its deviation, red above 3 %. It also holds the user's choice
// of a udev rule. It runs nothing itself: the host does that.
#pragma once

#include <wx/colour.h>
#include <wx/panel.h>
#include <wx/spinctrl.h>

#include <cstdint>
#include <functional>

#include "setserial/custom_divisor.h"

class wxStaticText;

// Program-wide ids of the panel's controls; the panel finds its controls by
// them among all windows, so a program holds at most one panel.
extern const long ID_ALIAS_RATE;
extern const long ID_DIVISOR;
extern const long ID_RESULT_RATE;
extern const long ID_DEVIATION;
extern const long ID_UDEV_RULE;

class qvlSetSerialCtrl : public wxPanel {
 public:
  qvlSetSerialCtrl(wxWindow* parent, wxWindowID id);

  // The clock divisor last chosen, directly or through the rate.
  std::int32_t GetDivisor() const { return m_divisor; }
  // The whole choice: the rate asked for, the divisor, the rate it gives
  // and how far that is off (the initial 38400 until the first change).
  const qvl::CustomDivisorChoice& Choice() const { return m_choice; }
  // Called after every change of the values shown (a spin, a new clock).
  void SetOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

  // The port's clock (24000000 until told otherwise): the spin ranges, the
  // note's formula and the divisor follow it; the rate asked for stays
  // where the new range allows. Sends no spin event.
  void SetClock(const qvl::CustomClock& clock);
  const qvl::CustomClock& Clock() const { return m_clock; }

  // The udev rule for `divisor` when "Create udev rule" is ticked, else an
  // empty string. A serial number made only of letters, digits, '-', '_'
  // and '.' replaces the rule's fixed one; any other is left out.
  // The rule matches `productId` (the converter's, where one is known).
  wxString GetUdevRule(const wxString& serial, std::int32_t divisor,
                       std::uint16_t productId = qvl::chips::kDefaultProductId) const;

  void OnSpinUpdate(wxSpinEvent& event);

 private:
  // Works the other values out from the rate (`fromRate`) or the divisor
  // control and shows them.
  void Update(bool fromRate);

  std::int32_t m_divisor = 625;
  qvl::CustomDivisorChoice m_choice = qvl::ChooseCustomRate(qvl::kRedirectedRate);
  std::function<void()> m_onChange;
  qvl::CustomClock m_clock;
  wxColour m_textColour;
  wxStaticText* m_note = nullptr;

  wxDECLARE_EVENT_TABLE();
};
