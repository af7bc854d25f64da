/*
 * Turns the exit status of a setserial run into text for the user. Both public functions work
 * alike: they rebuild the command line with the same argument builders the run used, hand a
 * non-zero status to DescribeFailure, and word success themselves. The command is appended in
 * either case, unless the path is empty because setserial was not found.
 */
#include "setserial/setserial_outcome.h"

#include "platform/process/process_runner.h"
#include "platform/text/translation.h"

#include <vector>

#include "setserial/custom_divisor.h"
#include "setserial/setserial_command.h"

namespace qvl {
namespace {

using text::Fill;
using text::Tr;

// The shared part of every failure: not installed, not started, or the
// exit status with what it usually means.
std::string DescribeFailure(int status, const std::string& device, const std::string& setserialPath,
                            const std::string& output) {
  std::string text;
  if (status < 0) {
    if (setserialPath.empty()) {
      // The text names the package twice, hence the repeated argument, one for each %s.
      text = Fill(Tr("setserial not found.\nInstall the Debian package \"%s\" (as root: apt-get "
                     "install %s) and try again."),
                  {kSetSerialPackage, kSetSerialPackage});
    } else {
      text = Fill(Tr("setserial (%s) could not be started."), {setserialPath});
    }
    // Without a run there is neither an exit status nor output to quote, so the text ends here.
    return text;
  }
  text = Fill(Tr("setserial failed with exit status %s."), {std::to_string(status)}) + "\n";
  // 201 is tested before the range above 128, or it would be reported as signal 73 (201 - 128).
  if (status == kSetSerialCannotOpen) {
    text += Fill(Tr("It could not open %s: the device does not exist (is the converter plugged "
                    "in?) or you lack the rights to it (join the group \"dialout\" and log in "
                    "again, or run as root)."),
                 {device});
  } else if (status == 1) {
    text += Fill(Tr("The device %s did not take the setting: it is not a serial port whose driver "
                    "accepts a custom divisor (a pseudo-terminal, for example), or the change was "
                    "not permitted."),
                 {device});
  } else if (status > 128) {
    // By the usual convention the status is 128 plus the signal number: 137 gives signal 9.
    text += Fill(Tr("setserial was ended by signal %s."), {std::to_string(status - 128)});
  } else {
    // Left for 2 to 128, since the callers handle 0 and 1 has its own text.
    text += Fill(Tr("Usually this means missing rights to %s or a device that is not a serial "
                    "port."),
                 {device});
  }
  const std::string said = process::TrimmedOutput(output);
  // The heading is added only when there is something to quote below it.
  if (!said.empty()) text += "\n\n" + Tr("setserial said:") + "\n" + said;
  return text;
}

// The command as it ran, so the user can repeat it in a terminal.
std::string CommandNote(const std::vector<std::string>& args) {
  // args[0] is the program path; when it is empty nothing was started and there is no command to
  // repeat. Testing args.empty() first keeps args[0] from being read on an empty vector.
  return args.empty() || args[0].empty()
             ? std::string()
             : "\n\n" + Fill(Tr("Command: %s"), {CommandLineText(args)});
}

}  // namespace

std::string DescribeApplyOutcome(int status, const std::string& device, std::int32_t divisor,
                                 const std::string& setserialPath, const std::string& output) {
  const std::string command = CommandNote(SetSerialArguments(setserialPath, device, divisor));
  if (status != 0) return DescribeFailure(status, device, setserialPath, output) + command;
  const CustomDivisorChoice c = ChooseCustomDivisor(divisor);
  const std::string redirected = FormatCustomInteger(kRedirectedRate);
  // 38400 fills two places: the rate that is redirected and the rate programs must still ask for.
  return Fill(Tr("Done: %s now uses the clock divisor %s for %s bit/s.\n\nA program must open the "
                 "port at %s bit/s to get the new rate of %s bit/s.\nThe setting lasts until the "
                 "converter is unplugged or \"Reset\" is pressed."),
              {device, FormatCustomInteger(divisor), redirected, redirected,
               FormatCustomInteger(c.resultingRate)}) +
         command;
}

std::string DescribeResetOutcome(int status, const std::string& device,
                                 const std::string& setserialPath, const std::string& output) {
  const std::string command = CommandNote(ResetSerialArguments(setserialPath, device));
  if (status != 0) return DescribeFailure(status, device, setserialPath, output) + command;
  const std::string redirected = FormatCustomInteger(kRedirectedRate);
  return Fill(Tr("Done: %s is back to normal; %s bit/s means %s bit/s again."),
              {device, redirected, redirected}) +
         command;
}

}  // namespace qvl
