// The serial port scan: which serial ports the registry lists right now,
// and for each its device's serial number, description, maker, driver and
// whether another program holds it open. Reads only; keeps nothing between
// scans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/reg/registry.h"

namespace qvl::discovery {

// One scanned port. A field whose source is missing is empty.
struct SerialPortInfo {
  std::string portName;        // as listed under HARDWARE\DEVICEMAP\SERIALCOMM
  std::string serialNumber;    // from the device key path; empty without a VID part
  std::string deviceDesc;      // DeviceDesc after its last ';'
  std::string driverProvider;  // ProviderName of the driver's class key
  std::string manufacturer;    // Mfg after its last ';'
  std::string vendorId;        // lowercase hex without leading zeros (403)
  std::string productId;       // likewise (6001)
  std::string driverVersion;
  std::string driverDate;
  bool inUse = false;  // could not be opened at scan time
  // The key holding the port's PortName value (the device key's "Device
  // Parameters" on Windows): the key whose ConfigData the port's driver reads.
  std::string portNameKey;
  // In the serial port map now; false for a converter only the device tree
  // knows (unplugged, or a Windows installation that is not running).
  bool connected = true;
  // Its device key's name differs from another's below FTDIBUS only in
  // letter case (possible in a damaged or hand-made hive only): read under
  // its own name, but Windows could take either for the other.
  bool keyInTwoCases = false;
  // Below FTDIBUS: the port's channel, the letter after the serial number
  // in its instance name (A for a one-channel chip); 0 elsewhere.
  char channel = 0;
  // The USB device's revision (bcdDevice), from the HardwareID of its node
  // Enum\USB\VID_0403&PID_<product>\<serial> ("...&REV_0700"); it tells
  // chips of one product id apart. Nothing when that node is missing.
  std::optional<std::uint16_t> revision;

  bool operator==(const SerialPortInfo& other) const;
  bool operator!=(const SerialPortInfo& other) const { return !(*this == other); }
};

// Scans the registry it is given. Create, scan once, drop.
class SerialPortScanner {
 public:
  explicit SerialPortScanner(reg::Registry& registry) : m_registry(registry) {}

  // Diagnostic dump of everything the scan reads, to standard output, each
  // line prefixed "DEBUG> ". Off unless switched on.
  void SetDebug(bool on);

  // Appends one record per described port, in the order of the port list,
  // and returns how many it appended. Never fails: what cannot be read
  // shortens the result.
  std::size_t ScanPorts(std::vector<SerialPortInfo>& list);

  // Appends the FTDI converters the device tree knows (every key below
  // Enum\FTDIBUS whose Device Parameters hold a PortName, in the registry's
  // order) that are not among `connected` (a ScanPorts result), marked not
  // connected and not in use, and returns how many it appended. Windows
  // keeps the keys of every converter it has seen; offline (a SYSTEM hive)
  // the serial port map is absent and these are all there is.
  std::size_t ScanKnownConverters(const std::vector<SerialPortInfo>& connected,
                                  std::vector<SerialPortInfo>& list);

 private:
  struct DeviceTree;

  std::size_t ListSerialPorts(std::vector<std::string>& names) const;
  DeviceTree WalkDeviceTree(const std::vector<std::string>& names) const;
  bool DescribePort(const DeviceTree& tree, const std::string& portName,
                    const std::string& deviceKeyPath, SerialPortInfo& record,
                    bool probe = true) const;
  bool FindProductName(const DeviceTree& tree, const std::string& serialNumber,
                       std::string& productName) const;
  bool ReadDriverInfo(const std::string& driverKey, std::string& provider, std::string& version,
                      std::string& date) const;
  static std::string AfterLastSemicolon(const std::string& text);
  void DebugLine(const std::string& text) const;

  reg::Registry& m_registry;
  bool m_debug = false;
};

}  // namespace qvl::discovery
