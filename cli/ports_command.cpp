// qvlctl ports: the converters of the registry named (--registry,
// $QVL_REGISTRY; Windows' own on Windows), as the port selector would offer
// them, or with --all every port the scan finds; where no registry is named
// on Linux, the converters this machine has, from sysfs.
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "alias/converter_id.h"
#include "alias/converter_port.h"
#include "chips/ftdi_chips.h"
#include "cli/commands.h"
#include "cli/json_output.h"
#include "cli/registry_access.h"
#include "cli/terminal_text.h"
#include "cli/text_table.h"
#include "discovery/converter_filter.h"
#include "discovery/hardware_id.h"
#include "discovery/serial_port_scan.h"
#include "platform/ports/port_clock.h"
#include "setserial/custom_divisor.h"
#include "setserial/device_clock.h"
#include "setserial/usb_serial_devices.h"

namespace qvl::cli {

namespace {

using discovery::SerialPortInfo;

struct PortsOptions {
  RegistryAccess* registry = nullptr;
  bool all = false;
  bool known = false;
  bool json = false;
  bool debug = false;
  bool probe = false;
  std::string sysfs = "/sys";  // where the system's devices are listed (a test's tree)
};

// Which registry a listing reads, as JSON names it.
nlohmann::ordered_json RegistryJson(const registry::RegistryDescription& d) {
  return {{"kind", registry::RegistryKindName(d.kind)},
          {"path", d.path.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(d.path)}};
}

// "Registry: demo registry /home/u/.local/share/qvl/registry.reg"
std::string RegistryLine(const registry::RegistryDescription& d) {
  std::string line = "Registry: ";
  switch (d.kind) {
    case registry::RegistryKind::Windows: return line + "this Windows' own";
    case registry::RegistryKind::File: line += "file "; break;
    case registry::RegistryKind::Hive: line += "Windows installation's hive "; break;
    case registry::RegistryKind::Demo:
      line += "demo registry (no converter in it is on this machine) ";
      break;
  }
  return line + TerminalText(d.path);
}

// The serial column: the converter's name ("SERIAL:C" for a channel of a
// multi-channel chip), else the serial number the key names.
std::string NameOf(const SerialPortInfo& p) {
  const std::optional<ConverterPort> port = discovery::PortOf(p);
  return port ? port->Name() : p.serialNumber;
}

nlohmann::ordered_json ToJson(const SerialPortInfo& p) {
  const std::optional<ConverterPort> port = discovery::PortOf(p);
  const std::string chip = port ? port->ChipName() : std::string();
  const std::string reason = discovery::NotEditableReason(p);
  return {{"port_name", p.portName},
          {"manufacturer", p.manufacturer},
          {"serial_number", p.serialNumber},
          {"channel", p.channel ? nlohmann::ordered_json(std::string(1, p.channel))
                                : nlohmann::ordered_json()},
          {"chip", chip.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(chip)},
          {"in_use", p.inUse},
          {"device_desc", p.deviceDesc},
          {"vendor_id", p.vendorId},
          {"product_id", p.productId},
          {"driver_provider", p.driverProvider},
          {"driver_version", p.driverVersion},
          {"driver_date", p.driverDate},
          {"connected", p.connected},
          {"editable", !p.inUse && reason.empty()},
          {"not_editable_reason",
           reason.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(reason)}};
}

// Fits a console's 80 columns for the usual texts: the state in one column,
// the ids as one, the driver by its version, the description (the longest
// text, localized on Windows) last. The driver's provider and date are in
// the JSON output. Below the table, each converter qvl cannot edit with
// the reason; an empty list says so.
void PrintText(const std::vector<SerialPortInfo>& ports) {
  if (ports.empty()) {
    std::cout << "No FTDI converter found.\n";
    return;
  }
  TextTable text;
  for (const char* title :
       {"port", "serial", "state", "id", "manufacturer", "driver", "description"})
    text.AddColumn(title);
  for (const SerialPortInfo& p : ports) {
    const char* state = !p.connected ? "unplugged" : p.inUse ? "in use" : "free";
    text.AddRow({p.portName, NameOf(p), state,
                 discovery::DisplayUsbId(p.vendorId) + ":" + discovery::DisplayUsbId(p.productId),
                 p.manufacturer, p.driverVersion, p.deviceDesc});
  }
  text.Print(std::cout);
  for (const SerialPortInfo& p : ports)
    if (discovery::IsOfferedConverter(p))
      if (const std::string reason = discovery::NotEditableReason(p); !reason.empty())
        std::cout << TerminalText(p.portName) << " (" << TerminalText(NameOf(p))
                  << "): not editable: " << TerminalText(reason) << '\n';
}

// ---- this machine's converters (sysfs) ----

// What the driver holds for the port: read only with --probe, which opens it.
struct Probed {
  bool read = false;
  std::int32_t customDivisor = 0;
  bool customSpeed = false;
  std::string problem;
};

Probed Probe(const UsbSerialDevice& d) {
  Probed p;
  const ports::PortClockReading reading = ports::ReadPortClock(d.devicePath);
  p.read = reading.baseRate.has_value();
  p.customDivisor = reading.customDivisor;
  p.customSpeed = reading.customSpeed;
  p.problem = reading.error;
  return p;
}

nlohmann::ordered_json MachineJson(const UsbSerialDevice& d, const PortsOptions& options) {
  const auto text = [](const std::string& s) {
    return s.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(s);
  };
  const DeviceClock clock =
      ClockOfDevice(d.devicePath, &d, ClockQuery::WithoutOpening, options.sysfs);
  nlohmann::ordered_json doc = {
      {"tty", d.devicePath},
      {"serial_number", text(d.serial)},
      {"channel",
       d.channel ? nlohmann::ordered_json(std::string(1, d.channel)) : nlohmann::ordered_json()},
      {"vendor_id", d.vendorId},
      {"product_id", d.productId},
      {"chip", text(d.Chip())},
      {"manufacturer", text(d.manufacturer)},
      {"product", text(d.product)},
      {"clock", clock.source == ClockSource::Assumed ? nlohmann::ordered_json()
                                                     : nlohmann::ordered_json(clock.clock.base)},
      {"clock_source", clock.source == ClockSource::Assumed
                           ? nlohmann::ordered_json()
                           : nlohmann::ordered_json(ClockSourceName(clock.source))}};
  // The custom divisor is the driver's setting, read only by opening the
  // port: null unless asked for.
  if (options.probe) {
    const Probed p = Probe(d);
    doc["custom_divisor"] = p.read && p.customSpeed ? nlohmann::ordered_json(p.customDivisor)
                                                    : nlohmann::ordered_json();
    doc["custom_divisor_read"] = p.read;
    if (!p.read) doc["probe_error"] = p.problem;
  } else {
    doc["custom_divisor"] = nullptr;
    doc["custom_divisor_read"] = false;
  }
  return doc;
}

void PrintMachineText(const std::vector<UsbSerialDevice>& devices, const PortsOptions& options) {
  std::cout << "Converters of this machine (from " << TerminalText(options.sysfs) << "):\n";
  if (devices.empty()) {
    std::cout << (options.all ? "No USB serial converter found.\n" : "No FTDI converter found.\n");
    return;
  }
  TextTable text;
  for (const char* title :
       {"tty", "serial", "chip", "id", "clock", "custom divisor", "description"})
    text.AddColumn(title);
  for (const UsbSerialDevice& d : devices) {
    const DeviceClock clock =
        ClockOfDevice(d.devicePath, &d, ClockQuery::WithoutOpening, options.sysfs);
    std::string divisor = "not read";
    if (options.probe) {
      const Probed p = Probe(d);
      divisor = !p.read         ? "unreadable"
                : p.customSpeed ? FormatCustomInteger(p.customDivisor)
                                : "none";
    }
    text.AddRow({d.devicePath, d.Name(), d.Chip(), d.vendorId + ":" + d.productId,
                 clock.source == ClockSource::Assumed ? "?" : FormatCustomInteger(clock.clock.base),
                 divisor, d.product});
  }
  text.Print(std::cout);
  if (!options.probe)
    std::cout << "The custom divisor is read with --probe, which opens each port (raising DTR).\n";
}

int RunMachine(const PortsOptions& options) {
  std::vector<UsbSerialDevice> devices;
  for (UsbSerialDevice& d : ListUsbSerialDevices(options.sysfs))
    if (options.all || d.IsFtdi()) devices.push_back(std::move(d));
  if (options.json) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const UsbSerialDevice& d : devices) list.push_back(MachineJson(d, options));
    PrintJson(nlohmann::ordered_json{{"registry", nullptr}, {"source", "sysfs"}, {"ports", list}});
  } else {
    PrintMachineText(devices, options);
  }
  return kExitOk;
}

// ---- a registry's converters ----

int Run(const PortsOptions& options) {
  // Where no registry is named and ports are files, the converters that
  // are listed are this machine's own: the per-user registry holds the
  // demo's, which are on no machine.
  if (!options.registry->Named()) return RunMachine(options);
  std::string error;
  if (!options.registry->Open(&error)) return ReportFailure(error);
  std::vector<SerialPortInfo> scanned;
  discovery::SerialPortScanner scanner(options.registry->Registry());
  // What the scan reads, line by line, on standard output first.
  scanner.SetDebug(options.debug);
  scanner.ScanPorts(scanned);
  // After the plugged-in ones: the converters the device tree knows. An
  // offline installation has no plugged-in ones, so they are the list.
  const bool known =
      options.known || options.registry->Description().kind == registry::RegistryKind::Hive;
  if (known) scanner.ScanKnownConverters(std::vector<SerialPortInfo>(scanned), scanned);
  std::vector<SerialPortInfo> ports;
  for (const SerialPortInfo& p : scanned)
    if (options.all || discovery::IsOfferedConverter(p)) ports.push_back(p);
  if (options.json) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const SerialPortInfo& p : ports) list.push_back(ToJson(p));
    PrintJson(nlohmann::ordered_json{{"registry", RegistryJson(options.registry->Description())},
                                     {"source", "registry"},
                                     {"ports", list}});
  } else {
    std::cout << RegistryLine(options.registry->Description()) << '\n';
    PrintText(ports);
  }
  // No converter is an answer, not a failure: scripts test the list.
  return kExitOk;
}

}  // namespace

void AddPortsCommand(CommandSet& commands, RegistryAccess& registry) {
  auto options = std::make_shared<PortsOptions>();
  options->registry = &registry;
  CLI::App* command = commands.Add(
      "ports",
      "List the FTDI converters: the registry's where one is named, else (on Linux) this "
      "machine's",
      "ports [--all] [--known] [--probe] [--json] [--debug]",
      [options](CLI::App&) { return Run(*options); });
  command->add_flag("--all", options->all, "List every serial port, not only FTDI converters");
  command->add_flag("--probe", options->probe,
                    "This machine's converters: also read each port's custom divisor, which "
                    "opens the port (raising DTR and RTS)");
  command->add_option("--sysfs", options->sysfs)->group("");
  command->add_flag(
      "--known", options->known,
      "Also the converters Windows knows that are not plugged in (offline: all of them)");
  AddJsonFlag(*command, &options->json);
  command->add_flag("--debug", options->debug,
                    "First print what the scan reads, each line starting \"DEBUG> \"");
}

}  // namespace qvl::cli
