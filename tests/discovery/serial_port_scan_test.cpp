#include "discovery/serial_port_scan.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/discovery/device_folder.h"
#include "tests/discovery/fixture_registry.h"
#include "tests/discovery/literal_scan.h"
#include "tests/discovery/scan_fixtures.h"

namespace qvl::discovery {

void PrintTo(const SerialPortInfo& p, std::ostream* os) {
  *os << "{" << p.portName << " | " << p.serialNumber << " | " << p.deviceDesc << " | "
      << p.driverProvider << " | " << p.manufacturer << " | " << p.vendorId << " | " << p.productId
      << " | " << p.driverVersion << " | " << p.driverDate << " | " << (p.inUse ? "used" : "free")
      << "}";
}

namespace {

using reg::MemoryRegistry;
using reg::Root;
using testing::DeviceFolder;
using testing::FixtureRegistry;
using testing::LiteralScan;

// Runs a scan and returns what it wrote to standard output.
std::string ScanCapturingOutput(bool debug, std::vector<SerialPortInfo>& list, std::size_t* count) {
  SerialPortScanner scanner;
  scanner.SetDebug(debug);
  ::testing::internal::CaptureStdout();
  *count = scanner.ScanPorts(list);
  return ::testing::internal::GetCapturedStdout();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// ---- the fixture ----

TEST(SerialPortScan, DescribesEachPortOfTheFixture) {
  FixtureRegistry fixture(testing::BuildScanFixture);
  DeviceFolder devices;
  devices.AddPort("COM1");
  devices.AddPort("COM5");  // COM7 has no device file: in use

  std::vector<SerialPortInfo> list(1);  // the scan appends
  std::size_t count = 0;
  EXPECT_EQ(ScanCapturingOutput(false, list, &count), "");
  EXPECT_EQ(count, 3u);
  const std::vector<SerialPortInfo> expected = {
      {},
      // A built-in port: no VID part, so no serial number and no ids.
      {"COM1", "", "Communications Port", "Microsoft", "(Standard port types)", "", "",
       "10.0.19041.1", "6-21-2006", false},
      {"COM5", "FT3XK9QA", "USB Serial Port", "FTDI", "FTDI", "403", "6001", "2.12.36.4",
       "7-5-2021", false},
      // DeviceDesc ends in ';' and the driver's class key is missing.
      {"COM7", "FT9ZZ1QB", "", "", "FTDI", "403", "6001", "", "", true},
  };
  EXPECT_EQ(list, expected);
}

TEST(SerialPortScan, DumpsWhatItReadsLineByLine) {
  FixtureRegistry fixture(testing::BuildScanFixture);
  DeviceFolder devices;
  std::vector<SerialPortInfo> list;
  std::size_t count = 0;
  const std::string dump = ScanCapturingOutput(true, list, &count);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(dump, ReadFile(QVL_SOURCE_DIR "/tests/discovery/data/scan_fixture_dump.txt"));

  std::string literalDump;
  std::vector<SerialPortInfo> literalList;
  LiteralScan(&literalDump).ScanPorts(literalList);
  EXPECT_EQ(dump, literalDump);
  EXPECT_EQ(list, literalList);
}

TEST(SerialPortScan, APortNameFindsTheFirstKeyWhosePortNameContainsIt) {
  FixtureRegistry fixture(testing::BuildOverlapFixture);
  DeviceFolder devices;
  std::vector<SerialPortInfo> list;
  SerialPortScanner scanner;
  ASSERT_EQ(scanner.ScanPorts(list), 2u);
  // COM1's search meets COM10's device first and takes it.
  EXPECT_EQ(list[0].portName, "COM1");
  EXPECT_EQ(list[0].serialNumber, "AAAAAAAA");
  EXPECT_EQ(list[1].portName, "COM10");
  EXPECT_EQ(list[1].serialNumber, "AAAAAAAA");
}

TEST(SerialPortScan, FindsNothingWithoutAPortList) {
  for (auto build : {+[](MemoryRegistry&) {},
                     +[](MemoryRegistry& r) { r.CreateKey(Root::LocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM"); },
                     +[](MemoryRegistry& r) {
                       r.PutString(Root::LocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM", "x", "LPT1");
                       r.PutString(Root::LocalMachine, "SYSTEM\\CurrentControlSet\\Enum\\X\\Y", "PortName", "LPT1");
                     }}) {
    FixtureRegistry fixture(build);
    std::vector<SerialPortInfo> list;
    std::size_t count = 1;
    EXPECT_EQ(ScanCapturingOutput(true, list, &count), "");
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(list.empty());
  }
}

// A device unplugged between finding its key and reading it: the second
// open of its key fails.
class VanishingRegistry : public MemoryRegistry {
 public:
  long OpenKey(Root root, const std::string& subkey, reg::Access access,
               reg::KeyHandle* out) override {
    if (subkey == vanishing && ++opens > 1) return reg::kFileNotFound;
    return MemoryRegistry::OpenKey(root, subkey, access, out);
  }
  std::string vanishing;
  int opens = 0;
};

TEST(SerialPortScan, LeavesOutAPortWhoseDeviceKeyCannotBeOpened) {
  for (const char* port : {"COM1", "COM5"}) {
    VanishingRegistry registry;
    testing::BuildScanFixture(registry);
    registry.vanishing = std::string("SYSTEM\\CurrentControlSet\\Enum\\") +
                         (port == std::string("COM1") ? "ACPI\\PNP0501\\1"
                                                      : "FTDIBUS\\VID_0403+PID_6001+FT3XK9QAA\\0000");
    registry.DeleteValue(Root::LocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM", "\\Device\\VCP1");
    registry.DeleteValue(Root::LocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM", "\\Device\\VCP2");
    registry.DeleteValue(Root::LocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM",
                         port == std::string("COM1") ? "\\Device\\VCP0" : "\\Device\\Serial0");
    reg::SetActiveRegistry(&registry);
    DeviceFolder devices;
    std::vector<SerialPortInfo> list;
    std::size_t count = 1;
    const std::string dump = ScanCapturingOutput(true, list, &count);
    reg::SetActiveRegistry(nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(registry.OpenKeyCount(), 0u);
    const std::string head = "DEBUG> =================================================\n"
                             "DEBUG> SERIAL COM PORT = " + std::string(port) + "\n"
                             "DEBUG> RegPath = HKLM\\SYSTEM\\CurrentControlSet\\Enum\\";
    if (port == std::string("COM1"))
      EXPECT_EQ(dump, head + "ACPI\\PNP0501\\1\n");
    else
      EXPECT_EQ(dump, head + "FTDIBUS\\VID_0403+PID_6001+FT3XK9QAA\\0000\n"
                             "DEBUG> VendorId = 403\n"
                             "DEBUG> ProductId = 6001\n"
                             "DEBUG> SerialNumber = FT3XK9QA\n");
  }
}

// ---- against the plain step-by-step scan, on generated registries ----

// A deterministic generator (std::mt19937 is specified exactly; the
// standard distributions are not, so they are avoided).
class Dice {
 public:
  explicit Dice(unsigned seed) : m_engine(seed) {}
  unsigned Below(unsigned n) { return static_cast<unsigned>(m_engine() % n); }
  bool Chance(unsigned percent) { return Below(100) < percent; }
  template <class T, std::size_t N>
  const T& Pick(const T (&items)[N]) { return items[Below(N)]; }

 private:
  std::mt19937 m_engine;
};

const char* const kPortNames[] = {"COM1", "COM10", "COM100", "COM2", "COM12", "COM3", "COM5"};

std::string RandomSerial(Dice& dice, std::vector<std::string>& used) {
  if (!used.empty() && dice.Chance(15)) return used[dice.Below(used.size())];  // shared
  if (dice.Chance(10)) return "";
  static const char kChars[] = "ABCDEFGHJKQVXZ0123456789";  // V too: the pattern must cope
  const unsigned length = dice.Chance(70) ? 9 : dice.Below(16);
  std::string serial;
  for (unsigned i = 0; i < length; ++i) serial += kChars[dice.Below(sizeof kChars - 1)];
  used.push_back(serial);
  return serial;
}

void BuildRandomRegistry(MemoryRegistry& r, unsigned seed, std::vector<std::string>* devices) {
  Dice dice(seed);
  const std::string serialComm = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
  const unsigned listed = 1 + dice.Below(8);
  for (unsigned i = 0; i < listed; ++i) {
    const char* extra[] = {"LPT1", "CNCA0", "xCOM1y"};
    const std::string text = dice.Chance(85) ? dice.Pick(kPortNames) : dice.Pick(extra);
    r.PutString(Root::LocalMachine, serialComm, "\\Device\\P" + std::to_string(i), text);
  }

  const std::string enumPath = "SYSTEM\\CurrentControlSet\\Enum\\";
  const char* buses[] = {"ACPI", "FTDIBUS", "USB", "PCI", "XYZV", "ftdibus"};
  std::vector<std::string> serials;
  const unsigned deviceCount = 10 + dice.Below(40);
  for (unsigned d = 0; d < deviceCount; ++d) {
    const std::string bus = dice.Pick(buses);
    const std::string serial = RandomSerial(dice, serials);
    std::string key;
    if (bus == "ACPI")
      key = "ACPI\\PNP0501\\" + std::to_string(dice.Below(4));
    else if (bus == "PCI")
      key = "PCI\\VEN_8086&DEV_1234\\3&2B&0&F" + std::to_string(d);
    else if (bus == "USB")
      key = "USB\\VID_0403&PID_600" + std::to_string(dice.Below(3)) + "\\" + serial;
    else
      key = bus + "\\VID_0403+PID_6001+" + serial + "\\000" + std::to_string(dice.Below(2));
    const std::string path = enumPath + key;
    reg::RegNode* node = r.CreateKey(Root::LocalMachine, path);
    const std::string portName = dice.Pick(kPortNames);

    if (dice.Chance(70)) r.PutString(Root::LocalMachine, path, "DeviceDesc",
                                     dice.Chance(50) ? "@x.inf,%d%;Port " + portName : "Plain desc");
    if (dice.Chance(80)) r.PutString(Root::LocalMachine, path, "Driver",
                                     "{4d36e978}\\000" + std::to_string(dice.Below(5)));
    if (dice.Chance(50)) r.PutString(Root::LocalMachine, path, "FriendlyName", "Port (" + portName + ")");
    if (dice.Chance(50)) {
      const std::string hw = "FTDIBUS\\COMPORT&VID_0403" + std::string(1, '\0') + "second" + '\0' + '\0';
      r.PutValue(Root::LocalMachine, path, "HardwareID", reg::kRegMultiSz, {hw.begin(), hw.end()});
    }
    if (dice.Chance(40)) r.PutString(Root::LocalMachine, path, "LocationInformation", "loc " + std::to_string(d));
    if (dice.Chance(70)) r.PutString(Root::LocalMachine, path, "Mfg", dice.Chance(50) ? "a;b;FTDI" : "FTDI;");
    if (dice.Chance(50)) r.PutString(Root::LocalMachine, path, "Service", "FTSER2K");
    if (dice.Chance(65)) {
      const bool inParams = dice.Chance(75);
      const std::string holder = inParams ? path + "\\Device Parameters" : path;
      if (dice.Chance(90))
        r.PutString(Root::LocalMachine, holder, dice.Chance(90) ? "PortName" : "OldPortName", portName);
      else  // a binary PortName: its raw bytes are its text
        r.PutValue(Root::LocalMachine, holder, "PortName", reg::kRegBinary, {portName.begin(), portName.end()});
      if (inParams && dice.Chance(8)) r.FindKey(Root::LocalMachine, holder)->denyRead = true;
    }
    if (dice.Chance(8)) node->denyRead = true;
  }

  const std::string classPath = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e978}\\000";
  for (int i = 0; i < 4; ++i) {
    const std::string key = classPath + std::to_string(i);
    if (dice.Chance(70)) r.PutString(Root::LocalMachine, key, "DriverDate", "1-" + std::to_string(i));
    if (dice.Chance(70)) r.PutString(Root::LocalMachine, key, "DriverVersion", "2." + std::to_string(i));
    if (dice.Chance(70)) r.PutString(Root::LocalMachine, key, "ProviderName", "Maker" + std::to_string(i));
    if (dice.Chance(15)) r.CreateKey(Root::LocalMachine, key)->denyRead = true;
  }
  for (const char* name : kPortNames)
    if (dice.Chance(50)) devices->push_back(name);
}

TEST(SerialPortScan, GivesTheResultsOfTheStepByStepScan) {
  int described = 0, inUse = 0, withoutSerial = 0;
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    MemoryRegistry registry;
    std::vector<std::string> deviceNames;
    BuildRandomRegistry(registry, seed, &deviceNames);
    reg::SetActiveRegistry(&registry);
    DeviceFolder devices;
    for (const auto& name : deviceNames) devices.AddPort(name);

    std::string literalDump;
    std::vector<SerialPortInfo> literal;
    const std::size_t literalCount = LiteralScan(&literalDump).ScanPorts(literal);
    for (bool debug : {false, true}) {
      std::vector<SerialPortInfo> list;
      std::size_t count = 0;
      const std::string dump = ScanCapturingOutput(debug, list, &count);
      EXPECT_EQ(count, literalCount);
      EXPECT_EQ(list, literal);
      EXPECT_EQ(dump, debug ? literalDump : "");
    }
    EXPECT_EQ(registry.OpenKeyCount(), 0u);
    reg::SetActiveRegistry(nullptr);
    for (const auto& p : literal) {
      ++described;
      inUse += p.inUse;
      withoutSerial += p.serialNumber.empty();
    }
  }
  // The generated trees must reach the cases they are for.
  EXPECT_GT(described, 60);
  EXPECT_GT(inUse, 10);
  EXPECT_GT(withoutSerial, 5);
}

}  // namespace
}  // namespace qvl::discovery
