#include "setserial_window/setserial_frame.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>

#include "setserial/device_clock.h"
#include "setserial/setserial_command.h"
#include "setserial/setserial_outcome.h"
#include "setserial/udev_rule.h"
#include "setserial/udev_rule_note.h"
#include "setserial_window/setserial_ctrl.h"
#include "setserial_window/udev_rule_dialog.h"
#include "views/icons.h"
#include "views/labelled_button.h"
#include "views/user_language.h"

namespace {

wxString FromStd(const std::string& text) { return wxString::FromUTF8(text); }

std::string ToStd(const wxString& text) { return text.ToStdString(wxConvUTF8); }

const char* const kNoDeviceHint = wxTRANSLATE("No USB serial converter found: type a device path");
const char* const kTypeHint = wxTRANSLATE("Type a device path");
const char* const kPickHelp = wxTRANSLATE("Pick a USB serial converter or type a device path.");
// Beside the hint, not repeating it: the hint is hidden while the chooser
// has the focus.
const char* const kNoDeviceHelp =
    wxTRANSLATE("Plug in a converter and press Refresh, or type a device path.");
// A typical entry: device path, product and serial number. Longer ones are
// shown up to twice this width; the tooltip always holds the whole text.
const char* const kTypicalEntry = "/dev/ttyUSB10 - FT232R USB UART - AG0KXD3E";
const char* const kApplyTip =
    wxTRANSLATE("Run setserial: the device's 38400 bit/s get the divisor above");

}  // namespace

qvlSetSerialFrame::qvlSetSerialFrame(const std::string& sysfsRoot)
    : wxFrame(nullptr, wxID_ANY, _("qvl setserial - custom divisor for 38400 bit/s")),
      m_sysfsRoot(sysfsRoot) {
  SetIcons(MakeFrameIcons());
  auto* root = new wxPanel(this);
  auto* box = new wxBoxSizer(wxVERTICAL);

  auto* deviceBox = new wxStaticBoxSizer(wxVERTICAL, root, _("Serial device"));
  wxWindow* deviceParent = deviceBox->GetStaticBox();
  auto* deviceRow = new wxBoxSizer(wxHORIZONTAL);
  m_device = new wxComboBox(deviceParent, wxID_ANY);
  auto* refresh = LabelledButton(deviceParent, wxID_REFRESH, _("Refresh"));
  refresh->SetToolTip(_("Look for USB serial converters again"));
  deviceRow->Add(m_device, 1, wxRIGHT | wxALIGN_CENTER_VERTICAL, 5);
  deviceRow->Add(refresh, 0, wxALIGN_CENTER_VERTICAL);
  deviceBox->Add(deviceRow, 0, wxALL | wxEXPAND, 5);
  m_deviceHelp = new wxStaticText(deviceParent, wxID_ANY, wxGetTranslation(kPickHelp));
  deviceBox->Add(m_deviceHelp, 0, wxLEFT | wxRIGHT | wxBOTTOM, 5);
  box->Add(deviceBox, 0, wxLEFT | wxRIGHT | wxTOP | wxEXPAND, 10);

  // The panel keeps its own size: wider fields would only move them away
  // from their labels. Extra width goes to the device chooser above.
  auto* panelBox = new wxStaticBoxSizer(wxVERTICAL, root, _("Custom divisor"));
  m_panel = new qvlSetSerialCtrl(panelBox->GetStaticBox(), wxID_ANY);
  panelBox->Add(m_panel, 0, wxALIGN_LEFT);
  box->Add(panelBox, 0, wxLEFT | wxRIGHT | wxTOP | wxEXPAND, 10);
  // Why Apply is off, while it is; empty otherwise.
  m_applyReason = new wxStaticText(root, wxID_ANY, wxEmptyString);
  m_applyReason->SetForegroundColour(wxColour(255, 0, 0));
  m_applyReason->Hide();
  box->Add(m_applyReason, 0, wxLEFT | wxRIGHT | wxTOP, 10);

  auto* apply = LabelledButton(root, wxID_APPLY, _("Apply"));
  m_apply = apply;
  auto* reset = new wxButton(root, wxID_ANY, _("Reset"));
  m_rule = new wxButton(root, wxID_ANY, TrUtf8("udev rule\u2026"));
  apply->SetToolTip(wxGetTranslation(kApplyTip));
  reset->SetToolTip(
      _("Run setserial with spd_normal and divisor 0: 38400 bit/s means 38400 again"));
  m_rule->SetToolTip(
      _("Show the udev rule that applies the divisor each time the converter is attached"));
  // The order of GTK, the only toolkit qvl-setserial is built with (it
  // exists where setserial does): the default action at the far right.
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(m_rule, 0, wxRIGHT, 5);
  buttons->Add(reset, 0, wxRIGHT, 5);
  buttons->Add(apply, 0);
  box->Add(buttons, 0, wxALL | wxEXPAND, 10);

  root->SetSizer(box);
  auto* frameBox = new wxBoxSizer(wxVERTICAL);
  frameBox->Add(root, 1, wxEXPAND);
  SetSizer(frameBox);

  apply->Bind(wxEVT_BUTTON, &qvlSetSerialFrame::OnApply, this);
  reset->Bind(wxEVT_BUTTON, &qvlSetSerialFrame::OnReset, this);
  m_rule->Bind(wxEVT_BUTTON, &qvlSetSerialFrame::OnUdevRule, this);
  refresh->Bind(wxEVT_BUTTON, &qvlSetSerialFrame::OnRefresh, this);
  m_device->Bind(wxEVT_TEXT, &qvlSetSerialFrame::OnDeviceText, this);
  m_device->Bind(wxEVT_COMBOBOX, &qvlSetSerialFrame::OnDeviceText, this);
  // The tick box's event rises through the panel to the window.
  Bind(wxEVT_CHECKBOX, &qvlSetSerialFrame::OnUdevTicked, this, ID_UDEV_RULE);
  // The toolkit knows the chooser's real frame and padding only once the
  // window is on screen; measured before, the hint would lose its last
  // letters.
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    if (event.IsShown()) {
      SizeChooser();
      FitToContent();
    }
    event.Skip();
  });

  auto* ticked = wxDynamicCast(FindWindowById(ID_UDEV_RULE, m_panel), wxCheckBox);
  m_rule->Enable(ticked && ticked->IsChecked());
  m_panel->SetOnChange([this] { ShowWhetherApplies(); });

  RefreshDevices();
  apply->SetDefault();
  // The rate is what the user changes next; focus on the chooser would also
  // hide its hint.
  if (wxWindow* rate = FindWindowById(ID_ALIAS_RATE, m_panel)) rate->SetFocus();
}

void qvlSetSerialFrame::RefreshDevices() {
  const wxString typed = m_device->GetValue();
  m_devices = qvl::ListUsbSerialDevices(m_sysfsRoot);
  m_device->Clear();
  for (const qvl::UsbSerialDevice& d : m_devices)
    m_device->Append(FromStd(qvl::DescribeUsbSerialDevice(d)));
  m_device->SetHint(wxGetTranslation(m_devices.empty() ? kNoDeviceHint : kTypeHint));
  m_deviceHelp->SetLabel(wxGetTranslation(m_devices.empty() ? kNoDeviceHelp : kPickHelp));
  if (!typed.empty()) {
    m_device->SetValue(typed);
  } else if (!m_devices.empty()) {
    m_device->SetSelection(0);
  }
  ShowClockOf(ChosenListed());
  m_device->SetToolTip(m_device->GetValue());
  SizeChooser();
  FitToContent();
}

void qvlSetSerialFrame::SizeChooser() {
  int widest = 0;
  for (const char* text : {kNoDeviceHint, kTypeHint})
    widest = std::max(widest, m_device->GetTextExtent(wxGetTranslation(text)).x);
  widest = std::max(widest, m_device->GetTextExtent(kTypicalEntry).x);
  const int cap = 2 * m_device->GetTextExtent(kTypicalEntry).x;
  for (unsigned i = 0; i < m_device->GetCount(); ++i)
    widest = std::max(widest, std::min(cap, m_device->GetTextExtent(m_device->GetString(i)).x));
  // Room for the text as the toolkit draws it: frame, padding and button.
  m_device->SetMinSize(wxSize(m_device->GetSizeFromTextSize(widest).x, -1));
}

void qvlSetSerialFrame::FitToContent() {
  GetSizer()->Layout();
  const wxSize best = GetSizer()->GetMinSize();
  // The bounds of before may not hold the new content (the reason under
  // the panel comes and goes): they go first.
  SetMaxClientSize(wxDefaultSize);
  SetMinClientSize(best);
  SetMaxClientSize(wxSize(-1, best.y));
  const wxSize now = GetClientSize();
  SetClientSize(std::max(now.x, best.x), best.y);
  Layout();
}

const qvl::UsbSerialDevice* qvlSetSerialFrame::ChosenListed() const {
  const std::string text = ToStd(wxString(m_device->GetValue()).Trim(true).Trim(false));
  for (const qvl::UsbSerialDevice& d : m_devices) {
    if (text == qvl::DescribeUsbSerialDevice(d) || text == d.devicePath) return &d;
  }
  return nullptr;
}

std::string qvlSetSerialFrame::ChosenDevice() const {
  if (const qvl::UsbSerialDevice* d = ChosenListed()) return d->devicePath;
  return ToStd(wxString(m_device->GetValue()).Trim(true).Trim(false));
}

std::string qvlSetSerialFrame::ChosenSerial() const {
  const qvl::UsbSerialDevice* d = ChosenListed();
  return d ? d->serial : std::string();
}

void qvlSetSerialFrame::Tell(const wxString& text, bool failed) {
  wxMessageBox(text, _("qvl setserial"), wxOK | (failed ? wxICON_ERROR : wxICON_INFORMATION), this);
}

std::string qvlSetSerialFrame::DeviceToChange() {
  const std::string device = ChosenDevice();
  if (device.empty()) {
    Tell(_("Choose a serial device or type its path first."), true);
  } else if (!qvl::IsSetSerialDevice(device)) {
    Tell(FromStd(qvl::RefusedDeviceText(device)) + ".\n" +
             _("Type the device's path, e.g. /dev/ttyUSB0."),
         true);
    return std::string();
  }
  return device;
}

void qvlSetSerialFrame::ShowWhetherApplies() {
  // A rate more than 3 % off the one asked for is not applied: the panel
  // shows it red, and Apply says why it is off.
  const qvl::CustomDivisorChoice& choice = m_panel->Choice();
  const bool far = choice.TooFar();
  m_apply->Enable(!far);
  const wxString reason =
      far ? wxString::Format(
                _("Apply is off: %s bit/s is %s away from %s bit/s (more than 3%%)."),
                FromStd(qvl::FormatCustomInteger(choice.resultingRate)),
                LocalFigure(FromStd(qvl::FormatDeviationHundredths(choice.deviationHundredths))),
                FromStd(qvl::FormatCustomInteger(choice.requestedRate)))
          : wxString();
  if (m_applyReason->GetLabel() == reason) return;
  m_applyReason->SetLabel(reason);
  m_applyReason->Show(far);
  m_apply->SetToolTip(far ? reason : wxGetTranslation(kApplyTip));
  FitToContent();
}

bool qvlSetSerialFrame::ClockAgrees(const std::string& device) {
  // Only a device whose clock neither its chip nor sysfs tells is asked
  // (which opens it once more than setserial does).
  const qvl::DeviceClock found =
      qvl::ClockOfDevice(device, ChosenListed(), qvl::ClockQuery::AskThePort, m_sysfsRoot);
  // A device whose driver cannot be asked keeps the panel's clock:
  // setserial will say what is wrong with it.
  const std::int32_t was = m_panel->Clock().base;
  if (found.source == qvl::ClockSource::Assumed || found.clock.base == was) return true;
  m_panel->SetClock(found.clock);
  Tell(
      wxString::Format(_("The clock of %s is %s (not %s), so the divisor was worked out again: "
                         "divisor %s gives %s bit/s.\nNothing was changed yet: check the values "
                         "and press Apply again."),
                       FromStd(device), FromStd(qvl::FormatCustomInteger(found.clock.base)),
                       FromStd(qvl::FormatCustomInteger(was)),
                       FromStd(qvl::FormatCustomInteger(m_panel->GetDivisor())),
                       FromStd(qvl::FormatCustomInteger(found.clock.base / m_panel->GetDivisor()))),
      false);
  return false;
}

void qvlSetSerialFrame::ShowClockOf(const qvl::UsbSerialDevice* listed) {
  if (!listed) return;
  // Choosing a device never opens it: the clock comes from its chip or sysfs.
  const qvl::DeviceClock found =
      qvl::ClockOfDevice(listed->devicePath, listed, qvl::ClockQuery::WithoutOpening, m_sysfsRoot);
  if (found.source == qvl::ClockSource::Assumed) return;
  if (found.clock.base != m_panel->Clock().base ||
      found.clock.fastestRate != m_panel->Clock().fastestRate)
    m_panel->SetClock(found.clock);
}

void qvlSetSerialFrame::OnApply(wxCommandEvent&) {
  if (m_panel->Choice().TooFar()) return;  // Apply is off; a key may still press it
  const std::string device = DeviceToChange();
  if (device.empty()) return;
  // A divisor worked out for another clock would give another rate.
  if (!ClockAgrees(device)) return;
  wxBusyCursor busy;
  std::string output;
  const int status = qvl::RunSetSerial(device, m_panel->GetDivisor(), &output);
  Tell(FromStd(qvl::DescribeApplyOutcome(status, device, m_panel->GetDivisor(),
                                         qvl::FindSetSerialPath("setserial"), output)),
       status != 0);
}

void qvlSetSerialFrame::OnReset(wxCommandEvent&) {
  const std::string device = DeviceToChange();
  if (device.empty()) return;
  wxBusyCursor busy;
  std::string output;
  const int status = qvl::ResetSerial(device, &output);
  Tell(FromStd(
           qvl::DescribeResetOutcome(status, device, qvl::FindSetSerialPath("setserial"), output)),
       status != 0);
}

void qvlSetSerialFrame::OnUdevRule(wxCommandEvent&) {
  const std::uint16_t product = qvl::UdevRuleProductFor(ChosenListed());
  const wxString rule =
      m_panel->GetUdevRule(FromStd(ChosenSerial()), m_panel->GetDivisor(), product);
  if (rule.empty()) return;  // the button is enabled only while the box is ticked
  const wxString note =
      FromStd(qvl::DescribeUdevRuleMatch(ChosenDevice(), ChosenListed(), product));
  qvlUdevRuleDialog dialog(this, rule, note);
  dialog.ShowModal();
}

void qvlSetSerialFrame::OnUdevTicked(wxCommandEvent& event) {
  m_rule->Enable(event.IsChecked());
  event.Skip();
}

void qvlSetSerialFrame::OnRefresh(wxCommandEvent&) { RefreshDevices(); }

void qvlSetSerialFrame::OnDeviceText(wxCommandEvent& event) {
  // The chooser may be narrower than a long entry: the tooltip shows it all.
  m_device->SetToolTip(m_device->GetValue());
  // A listed device picked: the panel works with its clock. A typed path
  // is asked only when it is applied.
  if (event.GetEventType() == wxEVT_COMBOBOX) ShowClockOf(ChosenListed());
  event.Skip();
}
