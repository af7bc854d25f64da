/*
 * Builds the window and turns its buttons into setserial runs or a udev rule. The handlers for
 * Apply, Reset and the rule resolve the chooser's text against m_devices, the list of the last
 * refresh, to get a path and, for the rule, a serial number; the divisor comes from the panel.
 * Apply and Reset wait for setserial and then report the outcome in a message box, while the rule
 * button opens a dialog with the rule.
 */
#include "setserial/setserial_frame.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "setserial/setserial_command.h"
#include "setserial/setserial_ctrl.h"
#include "setserial/setserial_outcome.h"
#include "setserial/udev_rule.h"
#include "setserial/udev_rule_dialog.h"

namespace {

// The qvl functions use std::string and wx uses wxString; both directions go through UTF-8, so a
// description put into the chooser compares equal when ChosenListed reads it back.
wxString FromStd(const std::string& text) { return wxString::FromUTF8(text); }

std::string ToStd(const wxString& text) { return text.ToStdString(wxConvUTF8); }

}  // namespace

qvlSetSerialFrame::qvlSetSerialFrame(const std::string& sysfsRoot)
    : wxFrame(nullptr, wxID_ANY, "qvl setserial - custom divisor for 38400 bit/s"),
      m_sysfsRoot(sysfsRoot) {
  // wx windows belong to their parent, and sizers to the window or sizer they are given to, so
  // nothing made with new here is deleted by hand.
  auto* root = new wxPanel(this);
  auto* box = new wxBoxSizer(wxVERTICAL);

  auto* deviceBox = new wxStaticBoxSizer(wxVERTICAL, root, "Serial device");
  auto* deviceRow = new wxBoxSizer(wxHORIZONTAL);
  m_device = new wxComboBox(deviceBox->GetStaticBox(), wxID_ANY, wxEmptyString, wxDefaultPosition,
                            wxSize(360, -1));
  auto* refresh = new wxButton(deviceBox->GetStaticBox(), wxID_REFRESH, "Refresh");
  deviceRow->Add(m_device, 1, wxRIGHT | wxALIGN_CENTER_VERTICAL, 5);
  deviceRow->Add(refresh, 0, wxALIGN_CENTER_VERTICAL);
  deviceBox->Add(deviceRow, 0, wxALL | wxEXPAND, 5);
  deviceBox->Add(new wxStaticText(deviceBox->GetStaticBox(), wxID_ANY,
                                  "Pick a USB serial converter or type a device path."),
                 0, wxLEFT | wxRIGHT | wxBOTTOM, 5);
  box->Add(deviceBox, 0, wxALL | wxEXPAND, 10);

  m_panel = new qvlSetSerialCtrl(root, wxID_ANY);
  box->Add(m_panel, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* apply = new wxButton(root, wxID_APPLY, "Apply");
  auto* reset = new wxButton(root, wxID_ANY, "Reset");
  auto* rule = new wxButton(root, wxID_ANY, "udev rule...");
  apply->SetToolTip("Run setserial: the device's 38400 bit/s get the divisor above");
  reset->SetToolTip("Run setserial with spd_normal: 38400 bit/s means 38400 again");
  rule->SetToolTip("Show the udev rule that applies the divisor each time the converter is attached");
  buttons->Add(apply, 0, wxRIGHT, 5);
  buttons->Add(reset, 0, wxRIGHT, 5);
  buttons->AddStretchSpacer();
  buttons->Add(rule, 0);
  box->Add(buttons, 0, wxALL | wxEXPAND, 10);

  root->SetSizer(box);
  auto* frameBox = new wxBoxSizer(wxVERTICAL);
  frameBox->Add(root, 1, wxEXPAND);
  SetSizerAndFit(frameBox);

  apply->Bind(wxEVT_BUTTON, &qvlSetSerialFrame::OnApply, this);
  reset->Bind(wxEVT_BUTTON, &qvlSetSerialFrame::OnReset, this);
  rule->Bind(wxEVT_BUTTON, &qvlSetSerialFrame::OnUdevRule, this);
  refresh->Bind(wxEVT_BUTTON, &qvlSetSerialFrame::OnRefresh, this);

  // Fills m_device, so it has to run after the chooser is made.
  RefreshDevices();
  apply->SetDefault();
}

void qvlSetSerialFrame::RefreshDevices() {
  // Taken before Clear empties the box and put back below; the first device is preselected only
  // when the box held no text.
  const wxString typed = m_device->GetValue();
  m_devices = qvl::ListUsbSerialDevices(m_sysfsRoot);
  m_device->Clear();
  for (const qvl::UsbSerialDevice& d : m_devices) m_device->Append(FromStd(qvl::DescribeUsbSerialDevice(d)));
  m_device->SetHint(m_devices.empty() ? "No USB serial converter found: type a device path"
                                       : "Type a device path");
  if (!typed.empty()) {
    m_device->SetValue(typed);
  } else if (!m_devices.empty()) {
    m_device->SetSelection(0);
  }
}

const qvl::UsbSerialDevice* qvlSetSerialFrame::ChosenListed() const {
  // Trim changes the string it is called on: Trim(true) cuts blanks at the right end, Trim(false)
  // at the left.
  const std::string text = ToStd(wxString(m_device->GetValue()).Trim(true).Trim(false));
  for (const qvl::UsbSerialDevice& d : m_devices) {
    // Either form counts, so typing the bare path of a listed converter finds its serial number
    // too. The returned pointer leads into m_devices and is no longer valid after the next
    // RefreshDevices.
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
  wxMessageBox(text, "qvl setserial", wxOK | (failed ? wxICON_ERROR : wxICON_INFORMATION), this);
}

std::string qvlSetSerialFrame::DeviceToChange() {
  const std::string device = ChosenDevice();
  if (device.empty()) Tell("Choose a serial device or type its path first.", true);
  return device;
}

void qvlSetSerialFrame::OnApply(wxCommandEvent&) {
  const std::string device = DeviceToChange();
  if (device.empty()) return;
  // setserial is waited for in this call, so the window does not respond meanwhile; the busy
  // cursor shows that and ends with its scope.
  wxBusyCursor busy;
  std::string output;
  const int status = qvl::RunSetSerial(device, m_panel->GetDivisor(), &output);
  // A status of -1 covers both a missing and an unstartable setserial; the path, looked up again
  // here, lets the message tell them apart.
  Tell(FromStd(qvl::DescribeApplyOutcome(status, device, m_panel->GetDivisor(),
                                         qvl::FindSetSerialPath("setserial"), output)),
       status != 0);
}

void qvlSetSerialFrame::OnReset(wxCommandEvent&) {
  const std::string device = DeviceToChange();
  if (device.empty()) return;
  wxBusyCursor busy;
  std::string output;
  // Needs no divisor from the panel: the reset arguments hold a fixed 0.
  const int status = qvl::ResetSerial(device, &output);
  Tell(FromStd(qvl::DescribeResetOutcome(status, device, qvl::FindSetSerialPath("setserial"), output)),
       status != 0);
}

void qvlSetSerialFrame::OnUdevRule(wxCommandEvent&) {
  const std::string serial = ChosenSerial();
  const wxString rule = m_panel->GetUdevRule(FromStd(serial), m_panel->GetDivisor());
  if (rule.empty()) {
    Tell("\"Create udev rule\" must be ticked in the panel to get the udev rule.", false);
    return;
  }
  const std::string device = ChosenDevice();
  wxString note;
  // An empty serial number fails this test as well, which is why the next branch asks for a
  // non-empty one before it blames the characters.
  if (qvl::IsSafeUdevSerial(serial)) {
    note = FromStd("The rule matches the converter with serial number " + serial + " (" + device + ").");
  } else if (!serial.empty()) {
    note = FromStd("The serial number of " + device +
                   " holds characters that cannot safely go into a udev rule, so the rule "
                   "keeps the fixed serial number " + qvl::kUdevRuleFixedSerial +
                   ". Change that line by hand to match your converter.");
  } else {
    note = FromStd(std::string("No serial number is known for the chosen device, so the rule "
                               "matches the fixed serial number ") +
                   qvl::kUdevRuleFixedSerial + ". Change that line to your converter's serial number.");
  }
  // The dialog can live on the stack because ShowModal returns only once it is closed.
  qvlUdevRuleDialog dialog(this, rule, note);
  dialog.ShowModal();
}

void qvlSetSerialFrame::OnRefresh(wxCommandEvent&) { RefreshDevices(); }
