// qvlctl ports: the converters the port selector would offer, or with --all
// every port the scan finds.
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

namespace qvl::cli {

namespace {

using discovery::SerialPortInfo;

struct PortsOptions {
  RegistryAccess* registry = nullptr;
  bool all = false;
  bool known = false;
  bool json = false;
  bool debug = false;
};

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

int Run(const PortsOptions& options) {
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
    PrintJson(nlohmann::ordered_json{{"ports", list}});
  } else {
    PrintText(ports);
  }
  // No converter is an answer, not a failure: scripts test the list.
  return kExitOk;
}

}  // namespace

void AddPortsCommand(CommandSet& commands, RegistryAccess& registry) {
  auto options = std::make_shared<PortsOptions>();
  options->registry = &registry;
  CLI::App* command = commands.Add("ports", "List the FTDI converters found by a port scan",
                                   "ports [--all] [--known] [--json] [--debug]",
                                   [options](CLI::App&) { return Run(*options); });
  command->add_flag("--all", options->all, "List every serial port, not only FTDI converters");
  command->add_flag(
      "--known", options->known,
      "Also the converters Windows knows that are not plugged in (offline: all of them)");
  AddJsonFlag(*command, &options->json);
  command->add_flag("--debug", options->debug,
                    "First print what the scan reads, each line starting \"DEBUG> \"");
}

}  // namespace qvl::cli
