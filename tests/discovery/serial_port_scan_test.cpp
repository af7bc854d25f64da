#include "discovery/serial_port_scan.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "alias/alias_store.h"
#include "discovery/converter_filter.h"
#include "discovery/converter_lookup.h"
#include "support/test_registry.h"
#include "tests/discovery/literal_scan.h"
#include "tests/discovery/relocated_registry.h"
#include "tests/discovery/scan_fixtures.h"
#include "tests/support/device_folder.h"
#include "tests/support/scratch.h"

namespace qvl::discovery {

void PrintTo(const SerialPortInfo& p, std::ostream* os) {
  *os << "{" << p.portName << " | " << p.serialNumber << " | " << p.deviceDesc << " | "
      << p.driverProvider << " | " << p.manufacturer << " | " << p.vendorId << " | " << p.productId
      << " | " << p.driverVersion << " | " << p.driverDate << " | " << (p.inUse ? "used" : "free")
      << " | " << (p.channel ? std::string(1, p.channel) : "-") << " | "
      << (p.revision ? std::to_string(*p.revision) : "-") << "}";
}

namespace {

using reg::MemoryRegistry;
using reg::Root;
using test::DeviceFolder;
using test::LiteralScan;
using test::RelocatedRegistry;

// Runs a scan and returns what it wrote to standard output.
std::string ScanCapturingOutput(reg::Registry& registry, bool debug,
                                std::vector<SerialPortInfo>& list, std::size_t* count) {
  SerialPortScanner scanner(registry);
  scanner.SetDebug(debug);
  ::testing::internal::CaptureStdout();
  *count = scanner.ScanPorts(list);
  return ::testing::internal::GetCapturedStdout();
}

using test::ReadFile;

// ---- the fixture ----

// Under Wine COM1 and COM5 must open and COM7 must not: the stage links
// dosdevices com1 and com5 to regular files and makes no com7.
class SerialPortScanTest : public test::RegistryTest {
 protected:
  SerialPortScanTest() : RegistryTest(test::BuildScanFixture) {}
};

const std::string kEnumPath = "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\";

TEST_F(SerialPortScanTest, DescribesEachPortOfTheFixture) {
  DeviceFolder devices;
  devices.AddPort("COM1");
  devices.AddPort("COM5");  // COM7 has no device file: in use

  std::vector<SerialPortInfo> list(1);  // the scan appends
  std::size_t count = 0;
  EXPECT_EQ(ScanCapturingOutput(Registry(), false, list, &count), "");
  EXPECT_EQ(count, 3u);
  std::vector<SerialPortInfo> expected = {
      {},
      // A built-in port: no VID part, so no serial number and no ids.
      {"COM1", "", "Communications Port", "Microsoft", "(Standard port types)", "", "",
       "10.0.19041.1", "6-21-2006", false, kEnumPath + "ACPI\\PNP0501\\1\\Device Parameters"},
      {"COM5", "FT3XK9QA", "USB Serial Port", "FTDI", "FTDI", "403", "6001", "2.12.36.4",
       "7-5-2021", false,
       kEnumPath + "FTDIBUS\\VID_0403+PID_6001+FT3XK9QAA\\0000\\Device Parameters"},
      // DeviceDesc ends in ';' and the driver's class key is missing.
      {"COM7", "FT9ZZ1QB", "", "", "FTDI", "403", "6001", "", "", true,
       kEnumPath + "FTDIBUS\\VID_0403+PID_6001+FT9ZZ1QBA\\0000\\Device Parameters"},
  };
  // The converters' channel, from their instance names; no USB node tells
  // their chip.
  expected[2].channel = expected[3].channel = 'A';
  EXPECT_EQ(list, expected);
}

TEST_F(SerialPortScanTest, DumpsWhatItReadsLineByLine) {
  DeviceFolder devices;
  std::vector<SerialPortInfo> list;
  std::size_t count = 0;
  const std::string dump = ScanCapturingOutput(Registry(), true, list, &count);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(dump, ReadFile(QVL_SOURCE_DIR "/tests/discovery/data/scan_fixture_dump.txt"));

  std::string literalDump;
  std::vector<SerialPortInfo> literalList;
  LiteralScan(Registry(), &literalDump).ScanPorts(literalList);
  EXPECT_EQ(dump, literalDump);
  EXPECT_EQ(list, literalList);
}

// ---- small registries side by side, each seen as HKLM of its own ----

const std::string kCases = "SOFTWARE\\QvlScanCases";

void BuildScanCases(test::RegistryFixture& fixture) {
  auto& r = fixture.tree;
  fixture.replacedKeys.push_back("HKEY_LOCAL_MACHINE\\" + kCases);
  const std::string serialComm = "\\HARDWARE\\DEVICEMAP\\SERIALCOMM";
  const std::string enumKey = "\\SYSTEM\\CurrentControlSet\\Enum\\";

  // COM1 and COM10 listed. In walk order (names sorted, as Wine lists
  // them): COM10's device, an unlisted COM15's, COM1's written in lower
  // case as "com1", then a second device also claiming COM1. The serials
  // are longer than FTDI's eight characters.
  const std::string overlap = kCases + "\\Overlap";
  r.PutString(Root::LocalMachine, overlap + serialComm, "\\Device\\VCP0", "COM1");
  r.PutString(Root::LocalMachine, overlap + serialComm, "\\Device\\VCP1", "COM10");
  const std::string ftdibus = overlap + enumKey + "FTDIBUS\\VID_0403+PID_6001+";
  r.PutString(Root::LocalMachine, ftdibus + "AAAAAAAAAAA\\0000\\Device Parameters", "PortName",
              "COM10");
  // A value whose name merely contains PortName names no port.
  r.PutString(Root::LocalMachine, ftdibus + "AAAAAAAAAAA\\0000\\Device Parameters", "OldPortName",
              "COM1");
  r.PutString(Root::LocalMachine, ftdibus + "BBBBBBBBBBBBA\\0000\\Device Parameters", "PortName",
              "COM15");
  r.PutString(Root::LocalMachine, ftdibus + "CCCCCCCCCCCCA\\0000\\Device Parameters", "PortName",
              "com1");
  r.PutString(Root::LocalMachine, ftdibus + "DDDDDDDDA\\0000\\Device Parameters", "PortName",
              "COM1");

  // Converters the device tree knows: A is plugged in (COM5), B and an
  // FT2232's channel B are not; a key without a PortName is no port.
  const std::string known = kCases + "\\Known";
  r.PutString(Root::LocalMachine, known + serialComm, "\\Device\\VCP0", "COM5");
  const std::string bus = known + enumKey + "FTDIBUS\\";
  r.PutString(Root::LocalMachine, bus + "VID_0403+PID_6001+FTAAAAAAA\\0000\\Device Parameters",
              "PortName", "COM5");
  r.PutString(Root::LocalMachine, bus + "VID_0403+PID_6001+FTAAAAAAA\\0000", "Mfg", "FTDI");
  r.PutString(Root::LocalMachine, bus + "VID_0403+PID_6001+FTBBBBBBA\\0000\\Device Parameters",
              "PortName", "COM8");
  r.PutString(Root::LocalMachine, bus + "VID_0403+PID_6001+FTBBBBBBA\\0000", "Mfg", "FTDI");
  r.PutString(Root::LocalMachine, bus + "VID_0403+PID_6010+FTCCCCCCB\\0000\\Device Parameters",
              "PortName", "COM9");
  r.PutString(Root::LocalMachine, bus + "VID_0403+PID_6010+FTCCCCCCB\\0000", "Mfg", "FTDI");
  r.PutString(Root::LocalMachine, bus + "VID_0403+PID_6001+FTDDDDDDA\\0000\\Device Parameters",
              "Latency", "16");

  // One converter of each chip family: its channels' ports below FTDIBUS
  // and, but for the last, the USB device whose HardwareID names its
  // revision.
  const std::string chips = kCases + "\\Chips";
  const struct {
    const char* product;
    const char* revision;  // empty: no USB node
    const char* serial;
    int channels;
  } converters[] = {
      {"6015", "1000", "FTXAAAAA", 1}, {"6014", "0900", "FTHBBBBB", 1},
      {"6010", "0500", "FTDCCCCC", 2}, {"6010", "0700", "FTHDDDDD", 2},
      {"6011", "0800", "FTQEEEEE", 4}, {"6010", "", "FTUFFFFF", 2},
  };
  int com = 20;
  for (const auto& c : converters) {
    for (int channel = 0; channel < c.channels; ++channel) {
      const std::string port = "COM" + std::to_string(com++);
      const std::string dev = chips + enumKey + "FTDIBUS\\VID_0403+PID_" + c.product + "+" +
                              c.serial + static_cast<char>('A' + channel) + "\\0000";
      r.PutString(Root::LocalMachine, chips + serialComm, "\\Device\\VCP" + port, port);
      r.PutString(Root::LocalMachine, dev, "Mfg", "FTDI");
      r.PutString(Root::LocalMachine, dev + "\\Device Parameters", "PortName", port);
    }
    if (*c.revision) {
      const std::string id = std::string("USB\\VID_0403&PID_") + c.product + "&REV_" + c.revision;
      std::vector<std::uint8_t> multi(id.begin(), id.end());
      multi.insert(multi.end(), {0, 0});
      r.PutValue(Root::LocalMachine,
                 chips + enumKey + "USB\\VID_0403&PID_" + c.product + "\\" + c.serial, "HardwareID",
                 reg::kRegMultiSz, multi);
    }
  }

  // Without a port list: no SERIALCOMM key, an empty one, one without COM
  // ports (whose name a device does claim).
  r.CreateKey(Root::LocalMachine, kCases + "\\NoPortKey");
  r.CreateKey(Root::LocalMachine, kCases + "\\EmptyPortKey" + serialComm);
  r.PutString(Root::LocalMachine, kCases + "\\NoComPort" + serialComm, "x", "LPT1");
  r.PutString(Root::LocalMachine, kCases + "\\NoComPort" + enumKey + "X\\Y", "PortName", "LPT1");
}

class ScanCasesTest : public test::RegistryTest {
 protected:
  ScanCasesTest() : RegistryTest(BuildScanCases) {}
  // Makes the case below kCases the scan's registry until the test ends.
  void Use(const std::string& name) {
    m_view = std::make_unique<RelocatedRegistry>(Registry(), kCases + "\\" + name);
  }
  void TearDown() override { RegistryTest::TearDown(); }

 protected:
  std::unique_ptr<RelocatedRegistry> m_view;
};

// A port's device key is the first whose PortName is the port's name,
// letter case aside; a PortName that merely contains it (COM10, COM15 for
// COM1) never counts, nor does a value whose name merely contains PortName
// (OldPortName). Each serial number keeps every character but the port
// letter.
TEST_F(ScanCasesTest, APortNameFindsTheFirstKeyWhosePortNameIsExactlyIt) {
  Use("Overlap");
  DeviceFolder devices;
  std::vector<SerialPortInfo> list;
  SerialPortScanner scanner(*m_view);
  ASSERT_EQ(scanner.ScanPorts(list), 2u);
  EXPECT_EQ(list[0].portName, "COM1");
  EXPECT_EQ(list[0].serialNumber, "CCCCCCCCCCCC");
  EXPECT_EQ(list[0].portNameKey,
            "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6001+"
            "CCCCCCCCCCCCA\\0000\\Device Parameters");
  EXPECT_EQ(list[1].portName, "COM10");
  EXPECT_EQ(list[1].serialNumber, "AAAAAAAAAA");

  std::vector<SerialPortInfo> literal;
  LiteralScan(*m_view).ScanPorts(literal);
  EXPECT_EQ(list, literal);
}

// Below the plugged-in ports, the converters the device tree knows: every
// key below FTDIBUS with a PortName, in the registry's order, not the ones
// already listed, not in use, marked not connected.
TEST_F(ScanCasesTest, ConvertersTheTreeKnowsFollowThePluggedInOnes) {
  Use("Known");
  DeviceFolder devices;
  devices.AddPort("COM5");
  std::vector<SerialPortInfo> connected, known;
  SerialPortScanner scanner(*m_view);
  ASSERT_EQ(scanner.ScanPorts(connected), 1u);
  EXPECT_TRUE(connected[0].connected);
  ASSERT_EQ(scanner.ScanKnownConverters(connected, known), 2u);
  EXPECT_EQ(known[0].portName, "COM8");
  EXPECT_EQ(known[0].serialNumber, "FTBBBBBB");
  EXPECT_EQ(known[1].portName, "COM9");
  EXPECT_EQ(known[1].productId, "6010");
  for (const SerialPortInfo& k : known) {
    EXPECT_FALSE(k.connected) << k.portName;
    EXPECT_FALSE(k.inUse) << k.portName;
  }
}

// Every channel of every family is a port of its own with its channel and
// chip; each is editable, and a name finds exactly its key. A 6010 without
// its USB node cannot be told: editable with what every chip shares.
TEST_F(ScanCasesTest, EachChipFamilysChannelsAreConvertersOfTheirOwn) {
  Use("Chips");
  DeviceFolder devices;
  std::vector<SerialPortInfo> list;
  SerialPortScanner scanner(*m_view);
  ASSERT_EQ(scanner.ScanPorts(list), 12u);
  const struct {
    const char* name;
    const char* chip;
    chips::Speed speed;
  } expected[] = {
      {"FTXAAAAA", "FT-X", chips::Speed::Full},
      {"FTHBBBBB", "FT232H", chips::Speed::High},
      {"FTDCCCCC:A", "FT2232D", chips::Speed::Full},
      {"FTDCCCCC:B", "FT2232D", chips::Speed::Full},
      {"FTHDDDDD:A", "FT2232H", chips::Speed::High},
      {"FTHDDDDD:B", "FT2232H", chips::Speed::High},
      {"FTQEEEEE:A", "FT4232H", chips::Speed::High},
      {"FTQEEEEE:B", "FT4232H", chips::Speed::High},
      {"FTQEEEEE:C", "FT4232H", chips::Speed::High},
      {"FTQEEEEE:D", "FT4232H", chips::Speed::High},
      {"FTUFFFFF:A", "FT2232D or FT2232H", chips::Speed::Unknown},
      {"FTUFFFFF:B", "FT2232D or FT2232H", chips::Speed::Unknown},
  };
  std::map<std::string, const SerialPortInfo*> byName;
  for (const SerialPortInfo& port : list) {
    const std::optional<ConverterId> id = ConverterIdOf(port);
    ASSERT_TRUE(id) << port.portName;
    byName[ConverterName(*id)] = &port;
    EXPECT_EQ(NotEditableReason(port), "") << port.portName;
  }
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    ASSERT_EQ(byName.count(e.name), 1u);
    const SerialPortInfo& port = *byName[e.name];
    const std::optional<ConverterPort> scanned = PortOf(port);
    ASSERT_TRUE(scanned);
    EXPECT_EQ(scanned->Chip(), e.chip);
    EXPECT_EQ(scanned->Speed(), e.speed);
    // The name leads back to this port's own key, nobody else's.
    const Lookup found = LookUpConverter(*m_view, e.name);
    ASSERT_TRUE(found.match) << found.problem;
    EXPECT_EQ(AliasKeyPath(found.match->id), port.portNameKey);
    EXPECT_EQ(found.match->Speed(), e.speed);
    EXPECT_EQ(found.match->Chip(), e.chip) << "the lookup and the scan tell one chip";
  }
  // A multi-channel converter's serial alone names no one port.
  const Lookup bare = LookUpConverter(*m_view, "FTQEEEEE");
  EXPECT_FALSE(bare.match);
  EXPECT_EQ(bare.problem,
            "converter FTQEEEEE has several channels, each with a table of its own; name one: "
            "FTQEEEEE:A, FTQEEEEE:B, FTQEEEEE:C, FTQEEEEE:D");
  const Lookup fifth = LookUpConverter(*m_view, "FTHDDDDD:E");
  EXPECT_FALSE(fifth.match);
  EXPECT_EQ(fifth.problem,
            "converter FTHDDDDD has no channel E; its channels: FTHDDDDD:A, FTHDDDDD:B");
}

TEST_F(ScanCasesTest, FindsNothingWithoutAPortList) {
  for (const char* name : {"NoPortKey", "EmptyPortKey", "NoComPort"}) {
    Use(name);
    std::vector<SerialPortInfo> list;
    std::size_t count = 1;
    EXPECT_EQ(ScanCapturingOutput(*m_view, true, list, &count), "") << name;
    EXPECT_EQ(count, 0u) << name;
    EXPECT_TRUE(list.empty()) << name;
  }
}

// A device unplugged between finding its key and reading it: the second
// open of its key fails. Staged by a wrapper around an in-memory tree, so
// it runs on the in-memory registry only.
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
    test::BuildScanTree(registry);
    registry.vanishing =
        std::string("SYSTEM\\CurrentControlSet\\Enum\\") +
        (port == std::string("COM1") ? "ACPI\\PNP0501\\1"
                                     : "FTDIBUS\\VID_0403+PID_6001+FT3XK9QAA\\0000");
    registry.DeleteValue(Root::LocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM", "\\Device\\VCP1");
    registry.DeleteValue(Root::LocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM", "\\Device\\VCP2");
    registry.DeleteValue(Root::LocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM",
                         port == std::string("COM1") ? "\\Device\\VCP0" : "\\Device\\Serial0");
    DeviceFolder devices;
    std::vector<SerialPortInfo> list;
    std::size_t count = 1;
    const std::string dump = ScanCapturingOutput(registry, true, list, &count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(registry.OpenKeyCount(), 0u);
    const std::string head =
        "DEBUG> =================================================\n"
        "DEBUG> SERIAL COM PORT = " +
        std::string(port) +
        "\n"
        "DEBUG> RegPath = HKLM\\SYSTEM\\CurrentControlSet\\Enum\\";
    if (port == std::string("COM1"))
      EXPECT_EQ(dump, head + "ACPI\\PNP0501\\1\n");
    else
      EXPECT_EQ(dump, head +
                          "FTDIBUS\\VID_0403+PID_6001+FT3XK9QAA\\0000\n"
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
  const T& Pick(const T (&items)[N]) {
    return items[Below(N)];
  }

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

// Builds the registry of `seed` below HKLM\<base> (ending in a backslash;
// empty for HKLM itself) and names the ports whose device files open.
void BuildRandomRegistry(MemoryRegistry& r, unsigned seed, const std::string& base,
                         std::vector<std::string>* devices) {
  Dice dice(seed);
  const std::string serialComm = base + "HARDWARE\\DEVICEMAP\\SERIALCOMM";
  const unsigned listed = 1 + dice.Below(8);
  for (unsigned i = 0; i < listed; ++i) {
    const char* extra[] = {"LPT1", "CNCA0", "xCOM1y"};
    const std::string text = dice.Chance(85) ? dice.Pick(kPortNames) : dice.Pick(extra);
    r.PutString(Root::LocalMachine, serialComm, "\\Device\\P" + std::to_string(i), text);
  }

  const std::string enumPath = base + "SYSTEM\\CurrentControlSet\\Enum\\";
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

    if (dice.Chance(70))
      r.PutString(Root::LocalMachine, path, "DeviceDesc",
                  dice.Chance(50) ? "@x.inf,%d%;Port " + portName : "Plain desc");
    if (dice.Chance(80))
      r.PutString(Root::LocalMachine, path, "Driver",
                  "{4d36e978}\\000" + std::to_string(dice.Below(5)));
    if (dice.Chance(50))
      r.PutString(Root::LocalMachine, path, "FriendlyName", "Port (" + portName + ")");
    if (dice.Chance(50)) {
      const std::string hw =
          "FTDIBUS\\COMPORT&VID_0403" + std::string(1, '\0') + "second" + '\0' + '\0';
      r.PutValue(Root::LocalMachine, path, "HardwareID", reg::kRegMultiSz, {hw.begin(), hw.end()});
    }
    if (dice.Chance(40))
      r.PutString(Root::LocalMachine, path, "LocationInformation", "loc " + std::to_string(d));
    if (dice.Chance(70))
      r.PutString(Root::LocalMachine, path, "Mfg", dice.Chance(50) ? "a;b;FTDI" : "FTDI;");
    if (dice.Chance(50)) r.PutString(Root::LocalMachine, path, "Service", "FTSER2K");
    if (dice.Chance(65)) {
      const bool inParams = dice.Chance(75);
      const std::string holder = inParams ? path + "\\Device Parameters" : path;
      // Now and then in lower case, which still names the port.
      const std::string written = dice.Chance(15) ? "com" + portName.substr(3) : portName;
      if (dice.Chance(90))
        r.PutString(Root::LocalMachine, holder, dice.Chance(90) ? "PortName" : "OldPortName",
                    written);
      else  // a binary PortName: its raw bytes are its text
        r.PutValue(Root::LocalMachine, holder, "PortName", reg::kRegBinary,
                   {portName.begin(), portName.end()});
      if (inParams && dice.Chance(8)) r.FindKey(Root::LocalMachine, holder)->denyRead = true;
    }
    if (dice.Chance(8)) node->denyRead = true;
  }

  const std::string classPath = base + "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e978}\\000";
  for (int i = 0; i < 4; ++i) {
    const std::string key = classPath + std::to_string(i);
    if (dice.Chance(70))
      r.PutString(Root::LocalMachine, key, "DriverDate", "1-" + std::to_string(i));
    if (dice.Chance(70))
      r.PutString(Root::LocalMachine, key, "DriverVersion", "2." + std::to_string(i));
    if (dice.Chance(70))
      r.PutString(Root::LocalMachine, key, "ProviderName", "Maker" + std::to_string(i));
    if (dice.Chance(15)) r.CreateKey(Root::LocalMachine, key)->denyRead = true;
  }
  for (const char* name : kPortNames)
    if (dice.Chance(50)) devices->push_back(name);
}

// Every generated registry lives below its own key, so that one import
// into a real registry serves all seeds. A .reg import cannot make a key
// unreadable: there the generated unreadable keys read like the others,
// which still compares the two scans, on other trees.
const std::string kGenerated = "SOFTWARE\\QvlScanSeeds";
// Under Wine each registry call is a round trip to the Wine server, and the
// step-by-step scan makes thousands per seed: fewer seeds there.
const unsigned kSeeds = test::kOnSystemRegistry ? 12 : 60;

std::string SeedBase(unsigned seed) { return kGenerated + "\\" + std::to_string(seed); }

void BuildGeneratedRegistries(test::RegistryFixture& fixture) {
  fixture.replacedKeys.push_back("HKEY_LOCAL_MACHINE\\" + kGenerated);
  std::vector<std::string> devices;
  for (unsigned seed = 1; seed <= kSeeds; ++seed)
    BuildRandomRegistry(fixture.tree, seed, SeedBase(seed) + "\\", &devices);
}

class GeneratedScanTest : public test::RegistryTest {
 protected:
  GeneratedScanTest() : RegistryTest(BuildGeneratedRegistries) {}
};

TEST_F(GeneratedScanTest, GivesTheResultsOfTheStepByStepScan) {
  int described = 0, inUse = 0, withoutSerial = 0;
  for (unsigned seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RelocatedRegistry registry(Registry(), SeedBase(seed));
    // The seed's device files: generated again, into a scratch tree.
    std::vector<std::string> deviceNames;
    MemoryRegistry scratch;
    BuildRandomRegistry(scratch, seed, "", &deviceNames);
    DeviceFolder devices;
    for (const auto& name : deviceNames) devices.AddPort(name);

    std::string literalDump;
    std::vector<SerialPortInfo> literal;
    const std::size_t literalCount = LiteralScan(registry, &literalDump).ScanPorts(literal);
    for (bool debug : {false, true}) {
      std::vector<SerialPortInfo> list;
      std::size_t count = 0;
      const std::string dump = ScanCapturingOutput(registry, debug, list, &count);
      EXPECT_EQ(count, literalCount);
      EXPECT_EQ(list, literal);
      EXPECT_EQ(dump, debug ? literalDump : "");
    }
    if (auto* memory = Memory()) {
      EXPECT_EQ(memory->OpenKeyCount(), 0u);
    }
    for (const auto& p : literal) {
      ++described;
      inUse += p.inUse;
      withoutSerial += p.serialNumber.empty();
    }
  }
  // The generated trees must reach the cases they are for.
  EXPECT_GT(described, static_cast<int>(kSeeds));
  EXPECT_GT(inUse, static_cast<int>(kSeeds / 6));
  EXPECT_GT(withoutSerial, static_cast<int>(kSeeds / 12));
}

}  // namespace
}  // namespace qvl::discovery
