// qvlctl ports: the converters the port selector would offer.
#include <memory>

#include "cli/commands.h"

namespace qvl::cli {

namespace {

struct PortsOptions {
  bool all = false;
  bool json = false;
};

int Run(const PortsOptions&) { return ReportFailure("ports is not available yet"); }

}  // namespace

void AddPortsCommand(CommandSet& commands) {
  auto options = std::make_shared<PortsOptions>();
  CLI::App* command = commands.Add("ports", "List the FTDI converters found by a port scan",
                                   "ports [--all] [--json]",
                                   [options](CLI::App&) { return Run(*options); });
  command->add_flag("--all", options->all, "List every serial port, not only FTDI converters");
  AddJsonFlag(*command, &options->json);
}

}  // namespace qvl::cli
