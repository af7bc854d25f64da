// The port scan done the plain way, step by step: one registry search per
// question, two walks of the whole device tree for every port. Slow, but
// obviously right; the real scanner must give the same records and the
// same dump. Header-only so that the benchmark can time it too.
#pragma once

#include <string>
#include <vector>

#include "discovery/hardware_id.h"
#include "discovery/port_in_use.h"
#include "discovery/registry_reader.h"
#include "discovery/serial_port_scan.h"
#include "platform/reg/registry.h"
#include "platform/text/ascii_case.h"

namespace qvl::test {

class LiteralScan {
 public:
  // Scans `registry`. With `dump` the diagnostic lines are appended to it,
  // "DEBUG> " included.
  explicit LiteralScan(reg::Registry& registry, std::string* dump = nullptr)
      : m_registry(registry), m_dump(dump) {}

  std::size_t ScanPorts(std::vector<discovery::SerialPortInfo>& list) {
    std::vector<discovery::RegValueEntry> ports;
    discovery::RegValueSearch{"HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM", "", "", "COM"}.Run(
        m_registry, ports);
    std::size_t count = 0;
    for (const auto& port : ports) {
      const std::string& name = port.text;
      Line("=================================================");
      Line("SERIAL COM PORT = " + name);
      // Every PortName value of the device tree (the name exactly that,
      // letter case aside); the first that names this port, letter case
      // aside, is in its device key or just below it.
      std::vector<discovery::RegValueEntry> portNames;
      discovery::RegValueSearch{kEnum, "", "", ""}.Run(m_registry, portNames);
      const discovery::RegValueEntry* found = nullptr;
      for (const auto& entry : portNames)
        if (text::EqualIgnoringAsciiCase(entry.name, "PortName") &&
            text::EqualIgnoringAsciiCase(entry.text, name)) {
          found = &entry;
          break;
        }
      if (!found) continue;
      const std::string& holder = found->keyPath;
      discovery::SerialPortInfo record;
      record.portNameKey = holder;
      if (DescribePort(name, holder.substr(0, holder.rfind('\\')), record)) {
        list.push_back(record);
        ++count;
      }
    }
    return count;
  }

 private:
  bool DescribePort(const std::string& portName, const std::string& path,
                    discovery::SerialPortInfo& record) {
    Line("RegPath = " + path);
    std::string vendor, product, serial;
    if (discovery::MatchesHardwareIdPattern(path)) {
      discovery::ParseHardwareId(path, vendor, product, serial);
      Line("VendorId = " + vendor);
      Line("ProductId = " + product);
      Line("SerialNumber = " + serial);
    }
    discovery::RegKeyReader device(m_registry);
    if (!device.Open(path)) return false;
    std::string productName;
    std::vector<discovery::RegValueEntry> locations;
    discovery::RegValueSearch{kEnum, serial, "LocationInformation", ""}.Run(m_registry, locations);
    productName = locations.empty() ? "?" : locations.front().text;
    const std::string deviceDesc = device.ReadString("DeviceDesc");
    const std::string friendlyName = device.ReadString("FriendlyName");
    const std::string driver = device.ReadString("Driver");
    Line("Driver = " + driver);
    Line("FriendlyName = " + friendlyName);
    Line("DeviceDesc = " + deviceDesc);
    Line("HardwareID = " + device.ReadString("HardwareID"));
    Line("LocationInformation = " + device.ReadString("LocationInformation"));
    Line("ProductName = " + productName);
    Line("Mfg = " + device.ReadString("Mfg"));
    Line("Service = " + device.ReadString("Service"));
    std::string provider, version, date;
    discovery::RegKeyReader driverClass(m_registry);
    if (driverClass.Open(kClass + device.ReadString("Driver"))) {
      provider = driverClass.ReadString("ProviderName");
      version = driverClass.ReadString("DriverVersion");
      date = driverClass.ReadString("DriverDate");
    }
    Line("DriverName = " + provider);
    Line("DriverDate = " + date);
    Line("DriverVersion = " + version);
    const bool inUse = discovery::IsPortInUse(portName);
    record.portName = portName;
    record.serialNumber = serial;
    record.deviceDesc = AfterLastSemicolon(deviceDesc);
    record.driverProvider = provider;
    record.manufacturer = AfterLastSemicolon(device.ReadString("Mfg"));
    record.vendorId = vendor;
    record.productId = product;
    record.driverVersion = version;
    record.driverDate = date;
    record.inUse = inUse;
    // An FTDIBUS instance: its channel letter ends the instance name, and
    // the USB node of its serial number says which chip it is.
    record.channel = discovery::FtdiBusChannel(path);
    if (record.channel && !vendor.empty() && !product.empty() &&
        reg::IsAddressableKeyName(serial)) {
      discovery::RegKeyReader usb(m_registry);
      if (usb.Open(std::string(kEnum) + "\\USB\\VID_" + discovery::DisplayUsbId(vendor) + "&PID_" +
                   discovery::DisplayUsbId(product) + "\\" + serial))
        record.revision = discovery::HardwareIdRevision(usb.ReadString("HardwareID"));
    }
    return true;
  }

  static std::string AfterLastSemicolon(const std::string& text) {
    const auto at = text.rfind(';');
    return at == std::string::npos ? text : text.substr(at + 1);
  }

  void Line(const std::string& text) {
    if (m_dump) *m_dump += "DEBUG> " + text + "\n";
  }

  static constexpr const char* kEnum = "HKLM\\SYSTEM\\CurrentControlSet\\Enum";
  static constexpr const char* kClass = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Class\\";
  reg::Registry& m_registry;
  std::string* m_dump;
};

}  // namespace qvl::test
