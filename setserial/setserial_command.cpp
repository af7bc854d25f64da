/*
 * Locates setserial, builds its argument vector and runs it. RunSetSerial and ResetSerial differ
 * in the argument builder: both look the program up afresh, and a lookup that finds nothing
 * travels on as an empty args[0], which RunSetSerialArguments turns into -1.
 */
#include "setserial/setserial_command.h"

#include "platform/text/translation.h"

#include <cstdlib>

#include "platform/process/process_runner.h"

namespace qvl {
namespace {

// An empty result means no match, so both loops of FindExecutable test it the same way. The slash
// is added only where the entry lacks one: "/bin" and "/bin/" both give "/bin/setserial".
std::string Candidate(const std::string& dir, const std::string& program) {
  if (dir.empty() || dir[0] != '/') return std::string();
  const std::string path = dir.back() == '/' ? dir + program : dir + "/" + program;
  return process::IsExecutableFile(path) ? path : std::string();
}

}  // namespace

const std::vector<std::string>& SetSerialFallbackDirs() {
  static const std::vector<std::string> dirs = {"/sbin", "/usr/sbin", "/bin", "/usr/bin"};
  return dirs;
}

std::string FindExecutable(const std::string& program, const std::string& pathList,
                           const std::vector<std::string>& fallbackDirs) {
  // A name, not a path: "../x" or "a/b" must not reach outside the dirs.
  if (program.empty() || program.find('/') != std::string::npos) return std::string();
  std::size_t start = 0;
  // With <= the empty piece after a trailing colon is visited too, which Candidate then refuses.
  // For "/a:/b" start runs 0, 3, 6 and the loop ends as 6 exceeds the length 5.
  while (start <= pathList.size()) {
    std::size_t end = pathList.find(':', start);
    if (end == std::string::npos) end = pathList.size();
    const std::string found = Candidate(pathList.substr(start, end - start), program);
    if (!found.empty()) return found;
    start = end + 1;
  }
  for (const std::string& dir : fallbackDirs) {
    const std::string found = Candidate(dir, program);
    if (!found.empty()) return found;
  }
  return std::string();
}

std::string FindSetSerialPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  // getenv returns null when PATH is unset, and a std::string must not be built from null; the
  // empty list leaves just the fallback directories.
  return FindExecutable(program, path ? path : "", SetSerialFallbackDirs());
}

bool IsSetSerialDevice(const std::string& device) { return !device.empty() && device[0] != '-'; }

std::string RefusedDeviceText(const std::string& device) {
  if (device.empty()) return text::Tr("no device path given");
  return text::Fill(text::Tr("\"%s\" is not a device path: setserial would read it as an option"),
                    {device});
}

std::vector<std::string> SetSerialArguments(const std::string& path, const std::string& device,
                                            std::int32_t divisor) {
  return {path, device, "spd_cust", "divisor", std::to_string(divisor)};
}

std::vector<std::string> ResetSerialArguments(const std::string& path, const std::string& device) {
  return {path, device, "spd_normal", "divisor", "0"};
}

std::string CommandLineText(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& a : args) {
    if (!line.empty()) line += ' ';
    line += a;
  }
  return line;
}

int RunSetSerialArguments(const std::vector<std::string>& args, std::string* output) {
  // Cleared before the check, so a run that never starts leaves no text of an earlier one behind.
  if (output) output->clear();
  if (args.empty() || args[0].empty()) return -1;
  return process::RunProcess(args, output);
}

int RunSetSerial(const std::string& device, std::int32_t divisor, std::string* output) {
  return RunSetSerialArguments(SetSerialArguments(FindSetSerialPath("setserial"), device, divisor),
                               output);
}

int ResetSerial(const std::string& device, std::string* output) {
  return RunSetSerialArguments(ResetSerialArguments(FindSetSerialPath("setserial"), device),
                               output);
}

}  // namespace qvl
