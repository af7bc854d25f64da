// The window of qvl-setserial: a device chooser, the setserial panel, and
// the buttons that run setserial or show the udev rule.
#pragma once

#include <wx/frame.h>

#include <string>
#include <vector>

#include "setserial/usb_serial_devices.h"

class qvlSetSerialCtrl;
class wxButton;
class wxComboBox;
class wxStaticText;

class qvlSetSerialFrame : public wxFrame {
 public:
  // `sysfsRoot` is where the device listing looks ("/sys" normally).
  explicit qvlSetSerialFrame(const std::string& sysfsRoot = "/sys");

  // The device path the user chose or typed (trimmed; may be empty) and the
  // serial number known for it (empty for a typed path we do not list).
  std::string ChosenDevice() const;
  std::string ChosenSerial() const;

  // Reads the device list again and offers it; keeps a typed path.
  void RefreshDevices();

 private:
  void OnApply(wxCommandEvent& event);
  void OnReset(wxCommandEvent& event);
  void OnUdevRule(wxCommandEvent& event);
  void OnUdevTicked(wxCommandEvent& event);
  void OnRefresh(wxCommandEvent& event);
  void OnDeviceText(wxCommandEvent& event);

  // The listed device the chooser shows, or nullptr for a typed path.
  const qvl::UsbSerialDevice* ChosenListed() const;
  void Tell(const wxString& text, bool failed);
  // The chosen device; empty, after telling the user, when none is chosen
  // or setserial would not take it as a device.
  std::string DeviceToChange();
  // True when the panel works with the device's clock; otherwise the panel
  // takes it, the user is told, and nothing is run.
  bool ClockAgrees(const std::string& device);
  // The panel takes the clock of a listed device.
  void ShowClockOf(const qvl::UsbSerialDevice* listed);
  // Apply on or off (with the reason) as the panel's rate allows.
  void ShowWhetherApplies();
  // Makes the chooser wide enough for its hint and the listed devices.
  void SizeChooser();
  // The window may grow in width only: nothing below gains from height.
  void FitToContent();

  std::string m_sysfsRoot;
  std::vector<qvl::UsbSerialDevice> m_devices;
  wxComboBox* m_device = nullptr;
  wxStaticText* m_deviceHelp = nullptr;
  qvlSetSerialCtrl* m_panel = nullptr;
  wxButton* m_rule = nullptr;
  wxButton* m_apply = nullptr;
  wxStaticText* m_applyReason = nullptr;
};
