/*
 * Stages one fixed set of registry values for the port scan, written through a MemoryRegistry. The
 * port list, the device keys and the driver class keys refer to each other only by matching text:
 * a listed name equals a device's PortName, and a device's Driver value ends in the name of a
 * class subkey. Changing one side alone breaks that link and with it the results the scan tests
 * expect. BuildScanFixture fills the fixture's tree through BuildScanTree and then names the three
 * key paths that hold all of its values.
 */
#include "tests/discovery/scan_fixtures.h"

#include <string>

namespace qvl::test {

namespace {

using reg::Root;

const std::string kSerialComm = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
// Ends in a backslash so that device paths can be appended directly; BuildScanFixture has to strip
// it again.
const std::string kEnum = "SYSTEM\\CurrentControlSet\\Enum\\";
const std::string kPortsClass =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e978-e325-11ce-bfc1-08002be10318}";

void PutMulti(reg::MemoryRegistry& r, const std::string& key, const std::string& name,
              const std::string& first) {
  // The first NUL ends the string, the second ends the list: "ACPI\PNP0501" has 12 characters and
  // is stored as 14 bytes.
  std::string data = first + '\0' + '\0';
  r.PutValue(Root::LocalMachine, key, name, reg::kRegMultiSz, {data.begin(), data.end()});
}

}  // namespace

// Values are created in name order within each key, so that a registry that
// enumerates values sorted by name (Wine) lists them as Windows does.
void BuildScanTree(reg::MemoryRegistry& r) {
  r.PutString(Root::LocalMachine, kSerialComm, "\\Device\\Serial0", "COM1");
  r.PutString(Root::LocalMachine, kSerialComm, "\\Device\\Serial1", "CNCA0");  // not a COM port
  r.PutString(Root::LocalMachine, kSerialComm, "\\Device\\VCP0", "COM5");
  r.PutString(Root::LocalMachine, kSerialComm, "\\Device\\VCP1", "COM7");
  r.PutString(Root::LocalMachine, kSerialComm, "\\Device\\VCP2", "COM9");  // no PortName anywhere

  const std::string acpi = kEnum + "ACPI\\PNP0501\\1";
  r.PutString(Root::LocalMachine, acpi, "DeviceDesc",
              "@msports.inf,%pnp0501.devicedesc%;Communications Port");
  r.PutString(Root::LocalMachine, acpi, "Driver", "{4d36e978-e325-11ce-bfc1-08002be10318}\\0000");
  r.PutString(Root::LocalMachine, acpi, "FriendlyName", "Communications Port (COM1)");
  PutMulti(r, acpi, "HardwareID", "ACPI\\PNP0501");
  r.PutString(Root::LocalMachine, acpi, "Mfg", "@msports.inf,%std%;(Standard port types)");
  r.PutString(Root::LocalMachine, acpi, "Service", "Serial");
  r.PutString(Root::LocalMachine, acpi + "\\Device Parameters", "PortName", "COM1");

  // The last part of the instance name is the serial number plus a channel letter: FT3XK9QAA is
  // expected to scan as serial FT3XK9QA, channel A.
  const std::string com5 = kEnum + "FTDIBUS\\VID_0403+PID_6001+FT3XK9QAA\\0000";
  r.PutString(Root::LocalMachine, com5, "DeviceDesc",
              "@oem12.inf,%usb\\vid_0403&pid_6001.devicedesc%;USB Serial Port");
  r.PutString(Root::LocalMachine, com5, "Driver", "{4d36e978-e325-11ce-bfc1-08002be10318}\\0001");
  r.PutString(Root::LocalMachine, com5, "FriendlyName", "USB Serial Port (COM5)");
  PutMulti(r, com5, "HardwareID", "FTDIBUS\\COMPORT&VID_0403&PID_6001");
  r.PutString(Root::LocalMachine, com5, "Mfg", "@oem12.inf,%ftdi%;FTDI");
  r.PutString(Root::LocalMachine, com5, "Service", "FTSER2K");
  r.PutString(Root::LocalMachine, com5 + "\\Device Parameters", "PortName", "COM5");

  // Its driver's class key is missing; its own LocationInformation is the
  // first of the whole tree.
  const std::string com7 = kEnum + "FTDIBUS\\VID_0403+PID_6001+FT9ZZ1QBA\\0000";
  // Nothing follows the semicolon, so the description expected for COM7 is empty.
  r.PutString(Root::LocalMachine, com7, "DeviceDesc", "USB Serial Port;");
  r.PutString(Root::LocalMachine, com7, "Driver", "{4d36e978-e325-11ce-bfc1-08002be10318}\\0002");
  r.PutString(Root::LocalMachine, com7, "LocationInformation", "on USB Serial Converter B");
  r.PutString(Root::LocalMachine, com7, "Mfg", "FTDI");
  r.PutString(Root::LocalMachine, com7 + "\\Device Parameters", "PortName", "COM7");

  // These nodes carry the serials without the channel letter. They have no HardwareID, so no chip
  // revision can be read from them.
  r.PutString(Root::LocalMachine, kEnum + "USB\\VID_0403&PID_6001\\FT3XK9QA", "LocationInformation",
              "USB Serial Converter");
  r.PutString(Root::LocalMachine, kEnum + "USB\\VID_0403&PID_6001\\FT9ZZ1QB", "LocationInformation",
              "Port_#0002.Hub_#0001");

  // Subkeys 0000 and 0001 serve COM1 and COM5 through their Driver values. COM7 points to 0002, so
  // its provider, version and date stay empty.
  r.PutString(Root::LocalMachine, kPortsClass + "\\0000", "DriverDate", "6-21-2006");
  r.PutString(Root::LocalMachine, kPortsClass + "\\0000", "DriverVersion", "10.0.19041.1");
  r.PutString(Root::LocalMachine, kPortsClass + "\\0000", "ProviderName", "Microsoft");
  r.PutString(Root::LocalMachine, kPortsClass + "\\0001", "DriverDate", "7-5-2021");
  r.PutString(Root::LocalMachine, kPortsClass + "\\0001", "DriverVersion", "2.12.36.4");
  r.PutString(Root::LocalMachine, kPortsClass + "\\0001", "ProviderName", "FTDI");
}

void BuildScanFixture(test::RegistryFixture& fixture) {
  BuildScanTree(fixture.tree);
  fixture.clearedKeys.push_back("HKEY_LOCAL_MACHINE\\" + kSerialComm);
  // Drops the trailing backslash, leaving the path of the Enum key itself.
  fixture.replacedKeys.push_back("HKEY_LOCAL_MACHINE\\" + kEnum.substr(0, kEnum.size() - 1));
  fixture.replacedKeys.push_back("HKEY_LOCAL_MACHINE\\" + kPortsClass);
}

}  // namespace qvl::test
