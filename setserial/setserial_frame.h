// The window of qvl-setserial: a device chooser, the setserial panel, and
// the buttons that run setserial or show the udev rule.
#pragma once

#include <wx/frame.h>

#include <string>
#include <vector>

#include "setserial/usb_serial_devices.h"

class qvlSetSerialCtrl;
class wxComboBox;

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
  void OnRefresh(wxCommandEvent& event);

  // The listed device the chooser shows, or nullptr for a typed path.
  const qvl::UsbSerialDevice* ChosenListed() const;
  void Tell(const wxString& text, bool failed);
  // The chosen device; empty, after telling the user, when none is chosen.
  std::string DeviceToChange();

  std::string m_sysfsRoot;
  std::vector<qvl::UsbSerialDevice> m_devices;
  wxComboBox* m_device = nullptr;
  qvlSetSerialCtrl* m_panel = nullptr;
};
