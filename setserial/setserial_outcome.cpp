#include "setserial/setserial_outcome.h"

#include <vector>

#include "setserial/custom_divisor.h"
#include "setserial/setserial_command.h"

namespace qvl {
namespace {

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text;
}

// The shared part of every failure: not installed, not started, or the
// exit status with what it usually means.
std::string DescribeFailure(int status, const std::string& device, const std::string& setserialPath,
                            const std::string& output) {
  std::string text;
  if (status < 0) {
    if (setserialPath.empty()) {
      text = "setserial not found.\nInstall the Debian package \"" +
             std::string(kSetSerialPackage) + "\" (as root: apt-get install " + kSetSerialPackage +
             ") and try again.";
    } else {
      text = "setserial (" + setserialPath + ") could not be started.";
    }
    return text;
  }
  text = "setserial failed with exit status " + std::to_string(status) + ".\n";
  if (status == kSetSerialCannotOpen) {
    text += "It could not open " + device +
            ": the device does not exist (is the converter plugged in?) or you lack the rights "
            "to it (join the group \"dialout\" and log in again, or run as root).";
  } else if (status == 1) {
    text += "The device " + device +
            " did not take the setting: it is not a serial port whose driver accepts a custom "
            "divisor (a pseudo-terminal, for example), or the change was not permitted.";
  } else if (status > 128) {
    text += "setserial was ended by signal " + std::to_string(status - 128) + ".";
  } else {
    text += "Usually this means missing rights to " + device +
            " or a device that is not a serial port.";
  }
  const std::string said = Trimmed(output);
  if (!said.empty()) text += "\n\nsetserial said:\n" + said;
  return text;
}

// The command as it ran, so the user can repeat it in a terminal.
std::string CommandNote(const std::vector<std::string>& args) {
  return args.empty() || args[0].empty() ? std::string() : "\n\nCommand: " + CommandLineText(args);
}

}  // namespace

std::string DescribeApplyOutcome(int status, const std::string& device, std::int32_t divisor,
                                 const std::string& setserialPath, const std::string& output) {
  const std::string command = CommandNote(SetSerialArguments(setserialPath, device, divisor));
  if (status != 0) return DescribeFailure(status, device, setserialPath, output) + command;
  const CustomDivisorChoice c = ChooseCustomDivisor(divisor);
  return "Done: " + device + " now uses the clock divisor " + FormatCustomInteger(divisor) +
         " for " + FormatCustomInteger(kRedirectedRate) + " bit/s.\n\n" +
         "A program must open the port at " + FormatCustomInteger(kRedirectedRate) +
         " bit/s to get the new rate of " + FormatCustomInteger(c.resultingRate) +
         " bit/s.\nThe setting lasts until the converter is unplugged or \"Reset\" is pressed." +
         command;
}

std::string DescribeResetOutcome(int status, const std::string& device,
                                 const std::string& setserialPath, const std::string& output) {
  const std::string command = CommandNote(ResetSerialArguments(setserialPath, device));
  if (status != 0) return DescribeFailure(status, device, setserialPath, output) + command;
  return "Done: " + device + " is back to normal; " + FormatCustomInteger(kRedirectedRate) +
         " bit/s means " + FormatCustomInteger(kRedirectedRate) + " bit/s again." + command;
}

}  // namespace qvl
