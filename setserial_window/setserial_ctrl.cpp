/*
 * Keeps a rate, a clock divisor, the resulting rate and its deviation in step on one panel. A spin
 * in either field reaches Update, which works out the rest from the clock in m_clock, stores the
 * choice and then calls the host's callback. SetClock takes the same path after changing the
 * ranges. The controls are looked up by id each time instead of being kept as members, apart from
 * the note, whose text changes with the clock.
 */
#include "setserial_window/setserial_ctrl.h"
#include "views/user_language.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "setserial/custom_divisor.h"
#include "setserial/udev_rule.h"

// These ids are given out during static initialization, so static objects in other source files
// must not count on them being set yet.
const long ID_ALIAS_RATE = wxNewId();
const long ID_DIVISOR = wxNewId();
const long ID_RESULT_RATE = wxNewId();
const long ID_DEVIATION = wxNewId();
const long ID_UDEV_RULE = wxNewId();

// One handler takes the spin events of both fields, and OnSpinUpdate tells them apart by id.
wxBEGIN_EVENT_TABLE(qvlSetSerialCtrl, wxPanel)
  EVT_SPINCTRL(wxID_ANY, qvlSetSerialCtrl::OnSpinUpdate)
wxEND_EVENT_TABLE()

namespace {
// Gives nullptr when no window has the id or the window is of another class, so callers check
// before use.
template <typename T>
T* FindControl(long id) {
  return wxDynamicCast(wxWindow::FindWindowById(id), T);
}

// Format fills in the base and turns "%%" into "%", so a translation has to keep both the "%s" and
// the "%%".
wxString NoteText(std::int32_t base) {
  return wxString::Format(_("Please note!\n"
                            "The new bitrate (alias) is calculated as:\n"
                            "New bitrate = %s / Divisor\n"
                            "The resulting new bitrate mustn't differ more than 3%%\n"
                            "from your required rate!"),
                          wxString::FromUTF8(qvl::FormatCustomInteger(base))) +
         "\n\n";
}

}  // namespace

qvlSetSerialCtrl::qvlSetSerialCtrl(wxWindow* parent, wxWindowID id)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER) {
  auto* intro = new wxStaticText(this, wxID_ANY,
                                 _("This program uses the internal setserial command to\n"
                                   "change the clock divisor for the 38400 bit rate."),
                                 wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
  auto* builtInLabel = new wxStaticText(this, wxID_ANY, _("Built-in bitrate to be replaced"));
  auto* builtInValue = new wxStaticText(this, wxID_ANY, "38400");
  auto* rateLabel = new wxStaticText(this, wxID_ANY, _("New bitrate (alias)"));
  // The constructor does not call Update, so the starting values here must agree with each other
  // and with the members' defaults: 24000000 / 625 = 38400, deviation 0.
  auto* rate = new wxSpinCtrl(this, ID_ALIAS_RATE, "38400", wxDefaultPosition, wxSize(100, -1),
                              wxSP_ARROW_KEYS, qvl::kMinCustomRate, qvl::kMaxCustomRate, 38400);
  auto* divisorLabel = new wxStaticText(this, wxID_ANY, _("New clock divisor"));
  auto* divisor =
      new wxSpinCtrl(this, ID_DIVISOR, "625", wxDefaultPosition, wxSize(100, -1), wxSP_ARROW_KEYS,
                     qvl::kMinCustomDivisor, qvl::kMaxCustomDivisor, 625);
  auto* resultLabel = new wxStaticText(this, wxID_ANY, _("Resulting bitrate"));
  auto* result = new wxTextCtrl(this, ID_RESULT_RATE, "38400", wxDefaultPosition, wxSize(80, -1),
                                wxTE_READONLY);
  auto* deviationLabel = new wxStaticText(this, wxID_ANY, _("Deviation (%)"));
  auto* deviation =
      new wxTextCtrl(this, ID_DEVIATION, "0", wxDefaultPosition, wxSize(80, -1), wxTE_READONLY);
  auto* udevLabel = new wxStaticText(this, wxID_ANY, _("Create udev rule"));
  auto* udev = new wxCheckBox(this, ID_UDEV_RULE, _("Yes"));
  auto* line = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
  // Kept in m_note because SetClock replaces the text when the base changes.
  auto* note = m_note = new wxStaticText(this, wxID_ANY, NoteText(m_clock.base));

  // Two columns filled row by row: each label must be added right before its field.
  auto* grid = new wxGridSizer(2, 0, 0);
  grid->Add(builtInLabel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  // The built-in rate starts where the text inside the fields below starts:
  // the toolkit's frame and padding of a field, which sit on both sides.
  grid->Add(builtInValue, 0, wxLEFT | wxALIGN_CENTER_VERTICAL,
            result->GetSizeFromTextSize(0).x / 2);
  grid->Add(rateLabel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  grid->Add(rate, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);
  grid->Add(divisorLabel, 0, wxALL | wxEXPAND | wxALIGN_CENTER_VERTICAL, 5);
  grid->Add(divisor, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);
  grid->Add(resultLabel, 0, wxALL | wxEXPAND | wxALIGN_CENTER_VERTICAL, 5);
  grid->Add(result, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);
  grid->Add(deviationLabel, 0, wxALL | wxEXPAND | wxALIGN_CENTER_VERTICAL, 5);
  grid->Add(deviation, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);
  grid->Add(udevLabel, 0, wxALL | wxEXPAND | wxALIGN_CENTER_VERTICAL, 5);
  grid->Add(udev, 0, wxALL | wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);

  // wxALIGN_CENTER_VERTICAL means nothing in a vertical box sizer and the
  // toolkit asserts on it beside wxEXPAND, so these four carry only
  // wxALL | wxEXPAND; the layout is the same.
  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(intro, 0, wxALL | wxEXPAND, 5);
  box->Add(grid, 0, wxALL | wxEXPAND, 5);
  box->Add(line, 0, wxALL | wxEXPAND, 5);
  box->Add(note, 0, wxALL | wxEXPAND, 5);

  SetSizer(box);
  box->Fit(this);
  box->SetSizeHints(this);

  // Update goes back to this colour when the deviation is no longer shown in red.
  m_textColour = GetForegroundColour();
}

// A spin event from any control but the rate field is handled as a change of the divisor.
void qvlSetSerialCtrl::OnSpinUpdate(wxSpinEvent& event) { Update(event.GetId() == ID_ALIAS_RATE); }

void qvlSetSerialCtrl::SetClock(const qvl::CustomClock& clock) {
  auto* rate = FindControl<wxSpinCtrl>(ID_ALIAS_RATE);
  auto* divisor = FindControl<wxSpinCtrl>(ID_DIVISOR);
  const qvl::CustomRange range = qvl::CustomRangeOf(clock);
  // Returning before m_clock is assigned leaves the old clock, ranges and note together as they
  // were.
  if (!rate || !divisor || range.minDivisor > range.maxDivisor) return;  // a clock of no use
  m_clock = clock;
  // Read before SetRange, which may itself move the value into the new range.
  const int wanted = rate->GetValue();
  rate->SetRange(range.minRate, range.maxRate);
  divisor->SetRange(range.minDivisor, range.maxDivisor);
  // A rate of 500000 under a new maximum of 250000 becomes 250000, and that is then the rate asked
  // for.
  rate->SetValue(std::clamp(wanted, range.minRate, range.maxRate));
  m_note->SetLabel(NoteText(clock.base));
  // Comes last because it needs the new clock and ranges. At 38400 bit/s a base of 24000000 takes
  // divisor 625, one of 48000000 takes 1250. It also tells the host, though no spin event is sent.
  Update(true);
}

void qvlSetSerialCtrl::Update(bool fromRate) {
  auto* rate = FindControl<wxSpinCtrl>(ID_ALIAS_RATE);
  auto* divisor = FindControl<wxSpinCtrl>(ID_DIVISOR);
  auto* result = FindControl<wxTextCtrl>(ID_RESULT_RATE);
  auto* deviation = FindControl<wxTextCtrl>(ID_DEVIATION);
  // With a control missing, the stored choice stays as it was and the host is not called.
  if (!rate || !divisor || !result || !deviation) return;

  // SetValue raises no spin event, so setting the other control here does
  // not start a second update that would overwrite the requested rate.
  qvl::CustomDivisorChoice choice;
  if (fromRate) {
    // The rate field keeps what the user asked for, even when no divisor gives it exactly; the
    // difference shows in the result and deviation fields.
    choice = qvl::ChooseCustomRate(rate->GetValue(), m_clock.base);
    divisor->SetValue(choice.divisor);
  } else {
    choice = qvl::ChooseCustomDivisor(divisor->GetValue(), m_clock.base);
    // Here the divisor is the user's choice, so the rate field takes the rate it gives and the
    // earlier request is lost.
    rate->SetValue(choice.resultingRate);
  }

  result->SetValue(qvl::FormatCustomInteger(choice.resultingRate));
  deviation->SetValue(
      LocalFigure(wxString::FromUTF8(qvl::FormatDeviationHundredths(choice.deviationHundredths))));
  // TooFar also decides in the window whether Apply is enabled, so red and a disabled Apply go
  // together.
  deviation->SetForegroundColour(choice.TooFar() ? wxColour(255, 0, 0) : m_textColour);
  deviation->Refresh();
  // Stored before the callback runs, because the host reads Choice() from inside it.
  m_divisor = choice.divisor;
  m_choice = choice;
  // The callback is optional, and calling an empty std::function would throw.
  if (m_onChange) m_onChange();
}

// Uses the divisor passed in, not m_divisor, so the caller decides which one the rule carries.
// FormatUdevRule checks the serial, so it is handed on unchecked.
wxString qvlSetSerialCtrl::GetUdevRule(const wxString& serial, std::int32_t divisor,
                                       std::uint16_t productId) const {
  auto* udev = FindControl<wxCheckBox>(ID_UDEV_RULE);
  // The window takes an empty string to mean that no rule is wanted and opens no dialog.
  if (!udev || !udev->IsChecked()) return wxString();
  return wxString::FromUTF8(
      qvl::FormatUdevRule(divisor, serial.ToStdString(wxConvUTF8), productId));
}
