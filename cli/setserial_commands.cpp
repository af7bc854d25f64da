// qvlctl udev-rule and qvlctl setserial: the setserial route.
#include <memory>
#include <string>

#include "cli/commands.h"

namespace qvl::cli {

namespace {

struct SetSerialOptions {
  std::string device;
  int divisor = 0;
  int rate = 0;
  std::string serial;
  bool reset = false;
  bool json = false;
};

int RunUdevRule(const SetSerialOptions&) { return ReportFailure("udev-rule is not available yet"); }
int RunSetSerial(const SetSerialOptions&) { return ReportFailure("setserial is not available yet"); }

}  // namespace

void AddSetSerialCommands(CommandSet& commands) {
  {
    auto options = std::make_shared<SetSerialOptions>();
    CLI::App* command = commands.Add(
        "udev-rule", "Print the udev rule that applies the divisor whenever the converter appears",
        "udev-rule (--divisor N | --rate R) [--serial S] [--json]",
        [options](CLI::App&) { return RunUdevRule(*options); });
    auto* divisor = command->add_option("--divisor", options->divisor, "Clock divisor of 24 MHz");
    auto* rate = command->add_option("--rate", options->rate, "Wanted rate in bit/s");
    divisor->excludes(rate);
    command->add_option("--serial", options->serial, "Serial number the rule matches");
    AddJsonFlag(*command, &options->json);
  }
  {
    auto options = std::make_shared<SetSerialOptions>();
    CLI::App* command = commands.Add(
        "setserial", "Redirect 38400 bit/s of a serial device to a custom divisor with setserial",
        "setserial DEVICE (--divisor N | --rate R | --reset) [--json]",
        [options](CLI::App&) { return RunSetSerial(*options); });
    command->add_option("DEVICE", options->device, "Serial device, e.g. /dev/ttyUSB0")->required();
    auto* divisor = command->add_option("--divisor", options->divisor, "Clock divisor of 24 MHz");
    auto* rate = command->add_option("--rate", options->rate, "Wanted rate in bit/s");
    auto* reset = command->add_flag("--reset", options->reset, "Give 38400 bit/s back");
    divisor->excludes(rate)->excludes(reset);
    rate->excludes(reset);
    AddJsonFlag(*command, &options->json);
  }
}

}  // namespace qvl::cli
