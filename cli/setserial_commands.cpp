// qvlctl udev-rule and qvlctl setserial: the setserial route, with the
// arithmetic, the rule text and the runner the setserial window uses.
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "chips/ftdi_chips.h"
#include "cli/commands.h"
#include "cli/json_output.h"
#include "cli/terminal_text.h"
#include "setserial/custom_divisor.h"
#include "setserial/device_clock.h"
#include "setserial/setserial_command.h"
#include "setserial/setserial_outcome.h"
#include "setserial/udev_rule.h"
#include "setserial/usb_serial_devices.h"

namespace qvl::cli {

namespace {

struct SetSerialOptions {
  std::string device;
  std::int32_t divisor = 0;
  std::int32_t rate = 0;
  std::string serial;
  CLI::Option* divisorOption = nullptr;
  CLI::Option* rateOption = nullptr;
  CLI::Option* serialOption = nullptr;
  std::string chip;  // udev-rule: the chip the rule is for
  bool reset = false;
  bool force = false;
  bool json = false;
  std::string sysfs = "/sys";  // where the system's devices are listed (a test's tree)
};

// The clock a divisor is worked out for, and where it was learnt.
struct ClockUsed {
  CustomClock clock;
  ClockSource source = ClockSource::Assumed;
};

// setserial: the clock the driver gives the device, from its chip or sysfs
// without opening it; only where neither tells is the driver asked, which
// opens the device once more. Said on standard error when the driver could
// not tell (a device that does not open, setserial reports).
ClockUsed ClockForDevice(const std::string& device, const std::string& sysfs) {
  const std::vector<UsbSerialDevice> listed = ListUsbSerialDevices(sysfs);
  const UsbSerialDevice* found = nullptr;
  for (const UsbSerialDevice& d : listed)
    if (d.devicePath == device) found = &d;
  const DeviceClock clock = ClockOfDevice(device, found, ClockQuery::AskThePort, sysfs);
  if (clock.source == ClockSource::Assumed && clock.opened)
    std::cerr << kProgramName << ": warning: the clock of " << ShowText(device)
              << " could not be read (" << ShowText(clock.problem)
              << "); the divisor is worked out for " << FormatCustomInteger(clock.clock.base)
              << std::endl;
  return {clock.clock, clock.source};
}

// The divisor from --divisor or --rate, within the ranges of `clock` (the
// setserial panel's for 24000000): a rate the port cannot reach is refused.
int ChooseDivisor(const CLI::App& command, const SetSerialOptions& options,
                  const CustomClock& clock, CustomDivisorChoice* choice) {
  const CustomRange range = CustomRangeOf(clock);
  const std::string of = " of clock " + FormatCustomInteger(clock.base);
  if (options.divisorOption->count() > 0) {
    if (!range.TakesDivisor(options.divisor))
      return ReportUsageError(command, "divisor " + std::to_string(options.divisor) +
                                           " is outside " + std::to_string(range.minDivisor) +
                                           " ... " + std::to_string(range.maxDivisor) + of);
    *choice = ChooseCustomDivisor(options.divisor, clock.base);
    return kExitOk;
  }
  if (options.rateOption->count() > 0) {
    if (!range.TakesRate(options.rate))
      return ReportUsageError(command, "rate " + std::to_string(options.rate) + " is outside " +
                                           std::to_string(range.minRate) + " ... " +
                                           std::to_string(range.maxRate) + of);
    *choice = ChooseNearestCustomRate(options.rate, clock);
    return kExitOk;
  }
  return ReportUsageError(command, "give --divisor N or --rate R");
}

nlohmann::ordered_json ChoiceJson(const CustomDivisorChoice& c, const ClockUsed& clock) {
  return {{"clock", clock.clock.base},
          {"clock_source", ClockSourceName(clock.source)},
          {"divisor", c.divisor},
          {"requested_rate", c.requestedRate},
          {"resulting_rate", c.resultingRate},
          {"deviation", static_cast<double>(c.deviationHundredths) / 100.0},
          {"too_far", c.TooFar()}};
}

// "38400 bit/s is 14.66% away from 45000 bit/s (more than 3%)"
std::string FarText(const CustomDivisorChoice& c, const CustomClock& clock) {
  return FormatCustomInteger(c.resultingRate) + " bit/s (divisor " +
         FormatCustomInteger(c.divisor) + " of clock " + FormatCustomInteger(clock.base) + ") is " +
         FormatDeviationHundredths(c.deviationHundredths) + " away from " +
         FormatCustomInteger(c.requestedRate) + " bit/s (more than 3%)";
}

// A rate more than 3 % off the one asked for is refused, as the alias
// route refuses it; --force takes it, with a warning.
int RefuseIfTooFar(const CustomDivisorChoice& c, const CustomClock& clock, bool force) {
  if (!c.TooFar()) return kExitOk;
  if (force) {
    std::cerr << kProgramName << ": warning: " << FarText(c, clock) << std::endl;
    return kExitOk;
  }
  return ReportFailure(FarText(c, clock) + "; nothing was changed (--force takes it anyway)");
}

int RunUdevRule(CLI::App& command, const SetSerialOptions& options) {
  // The rule runs setserial when the converter appears: its divisor is for
  // the clock the driver will give that chip.
  const chips::ChipFamily* family = nullptr;
  for (const chips::ChipFamily& f : chips::Families())
    if (options.chip == f.name) family = &f;
  if (!options.chip.empty() && !family) {
    std::string names;
    for (const chips::ChipFamily& f : chips::Families())
      names += (names.empty() ? "" : ", ") + std::string(f.name);
    return ReportUsageError(command,
                            "\"" + options.chip + "\" is no chip qvl knows (" + names + ")");
  }
  const ClockUsed clock{
      ClockOfChip(family && family->hiSpeed ? chips::Speed::High : chips::Speed::Full),
      ClockSource::Chip};
  CustomDivisorChoice choice;
  if (int status = ChooseDivisor(command, options, clock.clock, &choice)) return status;
  if (int status = RefuseIfTooFar(choice, clock.clock, options.force)) return status;
  // A serial number that could end the quoted match or add udev keys is
  // refused rather than quietly replaced by the template's own.
  if (options.serialOption->count() > 0 && !IsSafeUdevSerial(options.serial))
    return ReportUsageError(command, "serial number \"" + options.serial +
                                         "\" may hold only letters, digits, '-', '_' and '.'");
  const std::uint16_t product = family ? family->productId : chips::kDefaultProductId;
  const std::string rule = FormatUdevRule(choice.divisor, options.serial, product);
  if (options.json) {
    nlohmann::ordered_json doc = ChoiceJson(choice, clock);
    doc["product_id"] = chips::SysfsIdText(product);
    doc["serial_number"] =
        options.serialOption->count() > 0 ? options.serial : kUdevRuleFixedSerial;
    doc["file_name"] = kUdevRuleFileName;
    doc["rule"] = rule;
    PrintJson(doc);
  } else {
    std::cout << rule << std::endl;
  }
  return kExitOk;
}

// Replaces line breaks by blanks: failures are reported on one line.
std::string OneLine(std::string text) {
  std::string line;
  for (char c : text) {
    if (c == '\n' || c == '\r') {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += c;
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

int RunSetSerialCommand(CLI::App& command, const SetSerialOptions& options) {
  if (!IsSetSerialDevice(options.device))
    return ReportUsageError(command, RefusedDeviceText(options.device));
  CustomDivisorChoice choice;
  ClockUsed clock;
  if (!options.reset) {
    clock = ClockForDevice(options.device, options.sysfs);
    if (int status = ChooseDivisor(command, options, clock.clock, &choice)) return status;
    if (int status = RefuseIfTooFar(choice, clock.clock, options.force)) return status;
  }
  const std::string path = FindSetSerialPath("setserial");
  const std::vector<std::string> args =
      options.reset ? ResetSerialArguments(path, options.device)
                    : SetSerialArguments(path, options.device, choice.divisor);
  std::string output;
  const int status = RunSetSerialArguments(args, &output);

  if (options.json) {
    nlohmann::ordered_json doc = {
        {"device", options.device},
        {"reset", options.reset},
        {"command", path.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(args)},
        {"exit_status", status},
        {"output", output}};
    doc["setting"] = options.reset ? nlohmann::ordered_json() : ChoiceJson(choice, clock);
    PrintJson(doc);
  } else {
    if (!path.empty()) {
      std::string line;
      for (const std::string& a : args) line += (line.empty() ? "" : " ") + ShowText(a);
      std::cout << line << '\n';
    }
    std::cout << output;
    if (!output.empty() && output.back() != '\n') std::cout << '\n';
    std::cout << "exit status " << status << std::endl;
  }
  if (status == 0) return kExitOk;
  // Without setserial's own words: they were printed above.
  const std::string why =
      options.reset ? DescribeResetOutcome(status, ShowText(options.device), path, std::string())
                    : DescribeApplyOutcome(status, ShowText(options.device), choice.divisor, path,
                                           std::string());
  return ReportFailure(OneLine(why));
}

void AddDivisorOptions(CLI::App& command, SetSerialOptions& options) {
  options.divisorOption = command.add_option(
      "--divisor", options.divisor,
      "Divisor of the port's clock (24 MHz: " + std::to_string(kMinCustomDivisor) + " ... " +
          std::to_string(kMaxCustomDivisor) + ")");
  options.rateOption = command.add_option(
      "--rate", options.rate,
      "Wanted rate in bit/s, " + std::to_string(kMinCustomRate) + " ... " +
          std::to_string(kMaxCustomRate) +
          "; the divisor whose rate runs nearest it, refused when more than 3% off");
  options.divisorOption->excludes(options.rateOption);
  command.add_flag("--force", options.force, "Take a rate more than 3% off the one asked for");
}

}  // namespace

void AddSetSerialCommands(CommandSet& commands) {
  {
    auto options = std::make_shared<SetSerialOptions>();
    CLI::App* command = commands.Add(
        "udev-rule", "Print the udev rule that applies the divisor whenever the converter appears",
        "udev-rule (--divisor N | --rate R [--force]) [--serial S] [--chip NAME] [--json]",
        [options](CLI::App& self) { return RunUdevRule(self, *options); });
    AddDivisorOptions(*command, *options);
    options->serialOption = command->add_option(
        "--serial", options->serial,
        std::string("Serial number the rule matches (default ") + kUdevRuleFixedSerial + ")");
    command->add_option("--chip", options->chip,
                        "The converter's chip (FT232R, FT-X, FT2232H, ...): its product id and "
                        "clock (default: an FT232R's)");
    AddJsonFlag(*command, &options->json);
  }
  {
    auto options = std::make_shared<SetSerialOptions>();
    CLI::App* command = commands.Add(
        "setserial", "Redirect 38400 bit/s of a serial device to a custom divisor with setserial",
        "setserial DEVICE (--divisor N | --rate R [--force] | --reset) [--json]",
        [options](CLI::App& self) { return RunSetSerialCommand(self, *options); });
    command->add_option("DEVICE", options->device, "Serial device, e.g. /dev/ttyUSB0")->required();
    AddDivisorOptions(*command, *options);
    CLI::Option* reset = command->add_flag(
        "--reset", options->reset,
        "Run setserial with spd_normal and divisor 0 instead: 38400 means 38400 again");
    reset->excludes(options->divisorOption)->excludes(options->rateOption);
    // Where the system's devices are listed: a test's made-up tree.
    command->add_option("--sysfs", options->sysfs)->group("");
    AddJsonFlag(*command, &options->json);
  }
}

}  // namespace qvl::cli
