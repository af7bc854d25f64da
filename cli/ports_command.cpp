// qvlctl ports: the converters the port selector would offer, or with --all
// every port the scan finds.
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "cli/commands.h"
#include "cli/json_output.h"
#include "cli/registry_access.h"
#include "cli/text_table.h"
#include "discovery/converter_filter.h"
#include "discovery/serial_port_scan.h"

namespace qvl::cli {

namespace {

using discovery::SerialPortInfo;

struct PortsOptions {
  bool all = false;
  bool json = false;
};

nlohmann::ordered_json ToJson(const SerialPortInfo& p) {
  return {{"port_name", p.portName},           {"manufacturer", p.manufacturer},
          {"serial_number", p.serialNumber},   {"in_use", p.inUse},
          {"device_desc", p.deviceDesc},       {"vendor_id", p.vendorId},
          {"product_id", p.productId},         {"driver_provider", p.driverProvider},
          {"driver_version", p.driverVersion}, {"driver_date", p.driverDate}};
}

void PrintText(const std::vector<SerialPortInfo>& ports) {
  TextTable text;
  for (const char* title : {"port", "manufacturer", "serial", "in use", "description", "vid", "pid",
                            "driver provider", "version", "date"})
    text.AddColumn(title);
  for (const SerialPortInfo& p : ports)
    text.AddRow({p.portName, p.manufacturer, p.serialNumber, p.inUse ? "yes" : "no", p.deviceDesc,
                 p.vendorId, p.productId, p.driverProvider, p.driverVersion, p.driverDate});
  text.Print(std::cout);
}

int Run(const PortsOptions& options) {
  std::string error;
  if (!OpenRegistry(&error)) return ReportFailure(error);
  std::vector<SerialPortInfo> scanned;
  discovery::SerialPortScanner().ScanPorts(scanned);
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

void AddPortsCommand(CommandSet& commands) {
  auto options = std::make_shared<PortsOptions>();
  CLI::App* command =
      commands.Add("ports", "List the FTDI converters found by a port scan",
                   "ports [--all] [--json]", [options](CLI::App&) { return Run(*options); });
  command->add_flag("--all", options->all, "List every serial port, not only FTDI converters");
  AddJsonFlag(*command, &options->json);
}

}  // namespace qvl::cli
