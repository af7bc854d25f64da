#include "discovery/serial_port_scan.h"

#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "discovery/hardware_id.h"
#include "discovery/port_in_use.h"
#include "discovery/registry_reader.h"
#include "discovery/usb_node.h"
#include "platform/reg/well_known_keys.h"
#include "platform/text/ascii_case.h"

namespace qvl::discovery {

namespace {

// The reader addresses keys with their root.
const std::string kSerialCommPath = std::string("HKLM\\") + reg::kSerialCommKey;
const std::string kDeviceTreePath = std::string("HKLM\\") + reg::kDeviceTreeKey;
const std::string kClassRootPath = std::string("HKLM\\") + reg::kDriverClassKey + "\\";

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Windows compares port names, and value names, without regard to letter
// case ("com5" is COM5). Equal, not contained: COM1 must never take COM10's
// device, and an OldPortName is no PortName.
bool SameText(std::string_view a, std::string_view b) { return text::EqualIgnoringAsciiCase(a, b); }

}  // namespace

bool SerialPortInfo::operator==(const SerialPortInfo& o) const {
  return portName == o.portName && serialNumber == o.serialNumber && deviceDesc == o.deviceDesc &&
         driverProvider == o.driverProvider && manufacturer == o.manufacturer &&
         vendorId == o.vendorId && productId == o.productId && driverVersion == o.driverVersion &&
         driverDate == o.driverDate && inUse == o.inUse && portNameKey == o.portNameKey &&
         connected == o.connected && keyInTwoCases == o.keyInTwoCases && channel == o.channel &&
         revision == o.revision;
}

// What one walk of the device tree tells about all listed ports at once.
// The answers are those of one search per question: the first value in
// depth-first order that a search with the same filters would return.
struct SerialPortScanner::DeviceTree {
  // Per listed port: the key holding the first PortName value, in walk
  // order, whose text is the port's name.
  std::vector<std::string> portNameKeys;
  std::vector<bool> portNameFound;
  // Every LocationInformation value in walk order, for the product name of
  // the dump; collected only while the dump is on.
  std::vector<std::pair<std::string, std::string>> locations;
};

void SerialPortScanner::SetDebug(bool on) { m_debug = on; }

std::size_t SerialPortScanner::ScanPorts(std::vector<SerialPortInfo>& list) {
  std::vector<std::string> names;
  if (ListSerialPorts(names) == 0) return 0;
  const DeviceTree tree = WalkDeviceTree(names);

  std::size_t count = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    DebugLine(std::string(49, '='));
    DebugLine("SERIAL COM PORT = " + names[i]);
    if (!tree.portNameFound[i]) continue;  // no driver wrote a PortName for it
    // PortName sits in the device key or below it (Device Parameters): the
    // device key is its holder's parent.
    const std::string& holder = tree.portNameKeys[i];
    const std::string deviceKey = holder.substr(0, holder.rfind('\\'));
    SerialPortInfo record;
    record.portNameKey = holder;
    if (DescribePort(tree, names[i], deviceKey, record)) {
      list.push_back(std::move(record));
      ++count;
    }
  }
  return count;
}

std::size_t SerialPortScanner::ListSerialPorts(std::vector<std::string>& names) const {
  // The port names are the value texts; the value names are driver-internal
  // device names and play no part.
  std::vector<RegValueEntry> entries;
  RegValueSearch search{kSerialCommPath, "", "", "COM"};
  search.Run(m_registry, entries);
  for (const RegValueEntry& entry : entries) names.push_back(entry.text);
  return entries.size();
}

SerialPortScanner::DeviceTree SerialPortScanner::WalkDeviceTree(
    const std::vector<std::string>& names) const {
  DeviceTree tree;
  tree.portNameKeys.resize(names.size());
  tree.portNameFound.assign(names.size(), false);
  std::vector<std::size_t> open(names.size());  // ports still without a key
  for (std::size_t i = 0; i < names.size(); ++i) open[i] = i;

  auto visit = [&](const std::string& keyPath, const RegValueView& value) {
    if (!open.empty() && SameText(value.name, "PortName")) {
      for (auto it = open.begin(); it != open.end();) {
        if (SameText(value.text, names[*it])) {
          tree.portNameKeys[*it] = keyPath;
          tree.portNameFound[*it] = true;
          it = open.erase(it);  // later matches lose: the walk order decides
        } else {
          ++it;
        }
      }
    }
    if (m_debug && Contains(value.name, "LocationInformation"))
      tree.locations.emplace_back(keyPath, value.text);
  };
  WalkRegistryValues(m_registry, kDeviceTreePath, visit);
  return tree;
}

bool SerialPortScanner::DescribePort(const DeviceTree& tree, const std::string& portName,
                                     const std::string& deviceKeyPath, SerialPortInfo& record,
                                     bool probe) const {
  DebugLine("RegPath = " + deviceKeyPath);
  std::string vendorId, productId, serialNumber;
  if (MatchesHardwareIdPattern(deviceKeyPath)) {
    ParseHardwareId(deviceKeyPath, vendorId, productId, serialNumber);
    DebugLine("VendorId = " + vendorId);
    DebugLine("ProductId = " + productId);
    DebugLine("SerialNumber = " + serialNumber);
  }
  record.channel = FtdiBusChannel(deviceKeyPath);
  if (record.channel) record.revision = UsbRevision(m_registry, vendorId, productId, serialNumber);

  RegKeyReader device(m_registry);
  if (!device.Open(deviceKeyPath)) return false;

  const std::string deviceDesc = device.ReadString("DeviceDesc");
  const std::string mfg = device.ReadString("Mfg");
  const std::string driver = device.ReadString("Driver");
  if (m_debug) {
    // Values that only the dump shows.
    std::string productName;
    if (!FindProductName(tree, serialNumber, productName)) productName = "?";
    DebugLine("Driver = " + driver);
    DebugLine("FriendlyName = " + device.ReadString("FriendlyName"));
    DebugLine("DeviceDesc = " + deviceDesc);
    DebugLine("HardwareID = " + device.ReadString("HardwareID"));
    DebugLine("LocationInformation = " + device.ReadString("LocationInformation"));
    DebugLine("ProductName = " + productName);
    DebugLine("Mfg = " + mfg);
    DebugLine("Service = " + device.ReadString("Service"));
  }

  std::string provider, version, date;
  ReadDriverInfo(driver, provider, version, date);
  DebugLine("DriverName = " + provider);
  DebugLine("DriverDate = " + date);
  DebugLine("DriverVersion = " + version);

  record.portName = portName;
  record.serialNumber = serialNumber;
  record.deviceDesc = AfterLastSemicolon(deviceDesc);
  record.driverProvider = provider;
  record.manufacturer = AfterLastSemicolon(mfg);
  record.vendorId = vendorId;
  record.productId = productId;
  record.driverVersion = version;
  record.driverDate = date;
  record.inUse = probe && discovery::IsPortInUse(portName);
  return true;
}

std::size_t SerialPortScanner::ScanKnownConverters(const std::vector<SerialPortInfo>& connected,
                                                   std::vector<SerialPortInfo>& list) {
  const std::string ftdiBus = std::string("HKLM\\") + reg::kFtdiBusKey;
  const DeviceTree none;
  std::size_t count = 0;
  RegKeyReader bus(m_registry);
  if (!bus.Open(ftdiBus)) return 0;
  // Every key is looked at: one that no path can name (a hive's key whose
  // name cannot be read) is passed over, never the end of the list.
  std::vector<std::string> instances;
  std::unordered_map<std::string, std::size_t> alike;  // folded name -> keys of that name
  for (auto instance = bus.FirstSubkey(); instance; instance = bus.NextSubkey())
    if (reg::IsAddressableKeyName(*instance)) {
      ++alike[text::AsciiLower(*instance)];
      instances.push_back(std::move(*instance));
    }
  // The connected ports' keys, found without a search per instance.
  std::unordered_set<std::string> listedKeys;
  for (const SerialPortInfo& c : connected) listedKeys.insert(text::AsciiLower(c.portNameKey));
  for (const std::string& instance : instances) {
    RegKeyReader device(m_registry);
    if (!device.Open(ftdiBus + "\\" + instance)) continue;
    const bool twins = alike[text::AsciiLower(instance)] > 1;
    for (auto sub = device.FirstSubkey(); sub; sub = device.NextSubkey()) {
      if (!reg::IsAddressableKeyName(*sub)) continue;
      const std::string deviceKey = ftdiBus + "\\" + instance + "\\" + *sub;
      const std::string holder = deviceKey + "\\" + reg::kDeviceParametersKey;
      RegKeyReader parameters(m_registry);
      if (!parameters.Open(holder)) continue;
      const std::string portName = parameters.ReadString("PortName");
      if (portName.empty()) continue;
      if (listedKeys.count(text::AsciiLower(holder))) continue;
      SerialPortInfo record;
      record.portNameKey = holder;
      if (!DescribePort(none, portName, deviceKey, record, false)) continue;
      record.connected = false;
      record.keyInTwoCases = twins;
      list.push_back(std::move(record));
      ++count;
    }
  }
  return count;
}

bool SerialPortScanner::FindProductName(const DeviceTree& tree, const std::string& serialNumber,
                                        std::string& productName) const {
  // The first LocationInformation below a key whose path holds the serial
  // number; with no serial number that is the first one of the whole tree.
  for (const auto& [keyPath, text] : tree.locations) {
    if (Contains(keyPath, serialNumber)) {
      productName = text;
      return true;
    }
  }
  return false;
}

bool SerialPortScanner::ReadDriverInfo(const std::string& driverKey, std::string& provider,
                                       std::string& version, std::string& date) const {
  RegKeyReader driverClass(m_registry);
  if (!driverClass.Open(kClassRootPath + driverKey)) return false;
  provider = driverClass.ReadString("ProviderName");
  version = driverClass.ReadString("DriverVersion");
  date = driverClass.ReadString("DriverDate");
  return true;
}

std::string SerialPortScanner::AfterLastSemicolon(const std::string& text) {
  // INF-sourced values read "@oem12.inf,%ftdi%;FTDI": the part a person
  // reads is after the last ';'.
  const auto semicolon = text.rfind(';');
  return semicolon == std::string::npos ? text : text.substr(semicolon + 1);
}

void SerialPortScanner::DebugLine(const std::string& text) const {
  if (!m_debug) return;
  std::fputs("DEBUG> ", stdout);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace qvl::discovery
