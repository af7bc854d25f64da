// The setserial panel: choose a new rate or a clock divisor for the port's
// 38400 bit/s setting; the panel always shows the other one, the rate that
// results and its deviation, red above 3 %. It also holds the user's choice
// of a udev rule. It runs nothing itself: the host does that.
#pragma once

#include <wx/colour.h>
#include <wx/panel.h>
#include <wx/spinctrl.h>

#include <cstdint>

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

  // The udev rule for `divisor` when "Create udev rule" is ticked, else an
  // empty string. A serial number made only of letters, digits, '-', '_'
  // and '.' replaces the rule's fixed one; any other is left out.
  wxString GetUdevRule(const wxString& serial, std::int32_t divisor) const;

  void OnSpinUpdate(wxSpinEvent& event);

 private:
  std::int32_t m_divisor = 625;
  wxColour m_textColour;

  wxDECLARE_EVENT_TABLE();
};
