/*
 * Fills an in-memory registry with one built-in port and two FTDI converters, each described by
 * the device keys, driver class keys and port name that Windows would hold. BuildDemoRegistry
 * writes the built-in port itself and calls AddFtdiConverter for the other two, handing over a
 * finished alias table as bytes. Port names come from kDemoPorts by position, so the order of that
 * array decides which device gets which name.
 */
#include "demo/demo_registry.h"

#include <string>
#include <vector>

// The demo's converters hold alias tables; they are made with the table's
// own factory data and arithmetic and stored where the store looks, rather
// than spelled out a second time.
#include "alias/alias_store.h"
#include "alias/alias_table.h"
#include "alias/slot_arithmetic.h"
#include "chips/ftdi_chips.h"
#include "platform/reg/well_known_keys.h"

namespace qvl::demo {

// The registry seam's names are this file's vocabulary.
using namespace reg;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Both prefixes end in a backslash, so a subkey name can follow directly.
const std::string kEnum = std::string(kDeviceTreeKey) + "\\";
const std::string kClass = std::string(kDriverClassKey) + "\\";
constexpr char kPortsClass[] = "{4d36e978-e325-11ce-bfc1-08002be10318}";
constexpr char kUsbClass[] = "{36fc9e60-c465-11cf-8056-444553540000}";

// The index SetSlot takes for the slot a program reaches by asking for 57600, and the rate that
// slot is made to run instead.
constexpr int k57600Slot = 9;
constexpr double kDemoAliasRate = 45000;

// Builds the layout of a REG_MULTI_SZ value: each string with its own zero, then one more zero to
// end the list. "A" and "B" give 41 00 42 00 00; an empty list gives a single 00.
Bytes MultiSz(std::initializer_list<const char*> strings) {
  Bytes out;
  for (const char* s : strings) {
    out.insert(out.end(), s, s + std::char_traits<char>::length(s));
    out.push_back(0);
  }
  out.push_back(0);
  return out;
}

// An FTDI converter as the driver registers it: the USB device (whose
// LocationInformation holds the product string) and the FTDIBUS port below
// it, whose instance name is the serial number plus the channel letter A.
void AddFtdiConverter(MemoryRegistry& tree, const std::string& serial, const std::string& port,
                      const std::string& portInstance, const std::string& usbInstance,
                      const Bytes& configData) {
  const Root hklm = Root::LocalMachine;
  // An FT232R: the product id every chip of unknown kind is taken for, and
  // its revision.
  const std::string ids = "VID_" + chips::IdText(chips::kFtdiVendorId) + "&PID_" +
                          chips::IdText(chips::kDefaultProductId);
  // The same ids as above in the spelling used inside the %...% names of the DeviceDesc values. In
  // such a value, the part after the semicolon is the plain text to show.
  const std::string lowerIds = "vid_" + chips::SysfsIdText(chips::kFtdiVendorId) + "&pid_" +
                               chips::SysfsIdText(chips::kDefaultProductId);
  const std::string revision = "&REV_" + chips::IdText(0x0600);
  const std::string usb = kEnum + "USB\\" + ids + "\\" + serial;
  tree.PutString(hklm, usb, "DeviceDesc",
                 "@oem22.inf,%usb\\" + lowerIds + ".devicedesc%;USB Serial Converter");
  tree.PutString(hklm, usb, "LocationInformation", "FT232R USB UART");
  // The hardware ids run from the most specific to the least: first the one with the revision,
  // then the one without.
  const std::string hardwareId = "USB\\" + ids + revision, compatible = "USB\\" + ids;
  tree.PutValue(hklm, usb, "HardwareID", kRegMultiSz,
                MultiSz({hardwareId.c_str(), compatible.c_str()}));
  tree.PutString(hklm, usb, "Service", "FTDIBUS");
  tree.PutString(hklm, usb, "ClassGUID", kUsbClass);
  // Driver names the class key, by class GUID and instance number, that holds this device's driver
  // details. The loop at the end of this function writes that key, so both must use the same
  // usbInstance.
  tree.PutString(hklm, usb, "Driver", std::string(kUsbClass) + "\\" + usbInstance);
  tree.PutString(hklm, usb, "Mfg", "@oem22.inf,%ftdi%;FTDI");
  tree.PutDword(hklm, usb, "ConfigFlags", 0);

  // The path comes from the alias store's own helper, so the device lies where the store looks for
  // it. Only the serial number is given; the other members of ConverterId keep their defaults.
  const std::string dev = AliasDeviceSubkeyPath(ConverterId{serial});
  tree.PutString(hklm, dev, "DeviceDesc",
                 "@oem23.inf,%" + lowerIds + ".devicedesc%;USB Serial Port");
  const std::string portId = "FTDIBUS\\COMPORT&" + ids;
  tree.PutValue(hklm, dev, "HardwareID", kRegMultiSz, MultiSz({portId.c_str()}));
  tree.PutString(hklm, dev, "Service", "FTSER2K");
  tree.PutString(hklm, dev, "ClassGUID", kPortsClass);
  tree.PutString(hklm, dev, "Class", "Ports");
  tree.PutString(hklm, dev, "Driver", std::string(kPortsClass) + "\\" + portInstance);
  tree.PutString(hklm, dev, "Mfg", "@oem23.inf,%ftdi%;FTDI");
  // The port name stands in two places, here for display and in PortName below, and both are
  // written from the same argument.
  tree.PutString(hklm, dev, "FriendlyName", "USB Serial Port (" + port + ")");
  tree.PutDword(hklm, dev, "ConfigFlags", 0);
  const std::string params = AliasSubkeyPath(ConverterId{serial});
  tree.PutString(hklm, params, "PortName", port);
  tree.PutDword(hklm, params, "LatencyTimer", 16);
  tree.PutDword(hklm, params, "MinReadTimeout", 0);
  tree.PutDword(hklm, params, "MinWriteTimeout", 0);
  // The alias table, stored as raw bytes under the value name the store uses.
  tree.PutValue(hklm, params, kConfigDataName, kRegBinary, configData);

  // One driver key for each half of the converter, the port and the USB device. They differ only
  // in DriverDesc, chosen by whether the path contains the ports class GUID.
  for (const auto& key :
       {kClass + kPortsClass + "\\" + portInstance, kClass + kUsbClass + "\\" + usbInstance}) {
    tree.PutString(hklm, key, "ProviderName", "FTDI");
    tree.PutString(hklm, key, "DriverVersion", "2.12.36.4");
    tree.PutString(hklm, key, "DriverDate", "3-9-2021");
    tree.PutString(
        hklm, key, "DriverDesc",
        key.find(kPortsClass) != std::string::npos ? "USB Serial Port" : "USB Serial Converter");
  }
}

}  // namespace

// Writes into the given tree without clearing it first.
void BuildDemoRegistry(MemoryRegistry& tree) {
  const Root hklm = Root::LocalMachine;
  const char* const* port = kDemoPorts;
  // In this key the device name is the value's name and the port name is its data. The three
  // entries must name the same ports as the PortName values written below.
  tree.PutString(hklm, kSerialCommKey, "\\Device\\Serial0", port[0]);
  tree.PutString(hklm, kSerialCommKey, "\\Device\\VCP0", port[1]);
  tree.PutString(hklm, kSerialCommKey, "\\Device\\VCP1", port[2]);

  // An empty value name stands for the key's default value.
  tree.PutString(hklm, kClass + kPortsClass, "", "Ports (COM & LPT)");
  tree.PutString(hklm, kClass + kPortsClass, "Class", "Ports");

  const std::string acpi = kEnum + "ACPI\\PNP0501\\1";
  tree.PutString(hklm, acpi, "DeviceDesc", "@msports.inf,%pnp0501.devicedesc%;Communications Port");
  tree.PutValue(hklm, acpi, "HardwareID", kRegMultiSz, MultiSz({"ACPI\\PNP0501", "*PNP0501"}));
  tree.PutString(hklm, acpi, "Service", "Serial");
  tree.PutString(hklm, acpi, "ClassGUID", kPortsClass);
  tree.PutString(hklm, acpi, "Class", "Ports");
  // Points to instance 0000 of the ports class, which is filled in as acpiClass below. The
  // converters' ports take 0003 and 0004 in the same class, so the three do not collide.
  tree.PutString(hklm, acpi, "Driver", std::string(kPortsClass) + "\\0000");
  tree.PutString(hklm, acpi, "Mfg", "@msports.inf,%std%;(Standard port types)");
  tree.PutString(hklm, acpi, "FriendlyName", std::string("Communications Port (") + port[0] + ")");
  tree.PutDword(hklm, acpi, "ConfigFlags", 0);
  tree.PutString(hklm, acpi + "\\" + kDeviceParametersKey, "PortName", port[0]);
  tree.PutDword(hklm, acpi + "\\" + kDeviceParametersKey, "PollingPeriod", 0);
  const std::string acpiClass = kClass + kPortsClass + "\\0000";
  tree.PutString(hklm, acpiClass, "ProviderName", "Microsoft");
  tree.PutString(hklm, acpiClass, "DriverVersion", "10.0.19041.1");
  tree.PutString(hklm, acpiClass, "DriverDate", "6-21-2006");
  tree.PutString(hklm, acpiClass, "DriverDesc", "Communications Port");

  AliasTable table = FactoryAliasTable();
  // The bytes are copied out here, before the table changes, so this converter keeps the factory
  // data. The edit below must stay after this call.
  AddFtdiConverter(tree, "FT5X2KQ9", port[1], "0003", "0012", Bytes(table.begin(), table.end()));
  // 57600 runs 45000 bit/s (divisor 66.625).
  std::int32_t integerPart = 0;
  // EncodeRate splits the divisor: 66.625 gives the integer part 66 and a code for the fraction
  // 0.625. MakeSlot joins the two into one table entry.
  int fractionCode = 0;
  EncodeRate(kDemoAliasRate, &integerPart, &fractionCode);
  SetSlot(table, k57600Slot, MakeSlot(integerPart, fractionCode));
  // The same table with one slot replaced; all its other slots are still the factory's.
  AddFtdiConverter(tree, "FTB3M8ZD", port[2], "0004", "0013", Bytes(table.begin(), table.end()));
}

}  // namespace qvl::demo
