// qvlctl schedule FILE / unschedule: the scheduled task that runs "qvlctl
// apply FILE" at start-up and whenever a device is plugged in (the MSI
// registers it when given DESIREDSTATE, and removes it on uninstall).
#include <cctype>
#include <filesystem>
#include <iostream>
#include <memory>

#include "cli/apply_task.h"
#include "cli/commands.h"
#include "cli/task_scheduler.h"
#include "cli/terminal_text.h"

namespace qvl::cli {

namespace {

struct ScheduleOptions {
  std::string file;
  std::string log;
  bool print = false;
};

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The task starts in the system's folder: a relative name would lead
// elsewhere there. Names that are whole already stay as typed (the
// runtime's absolute() turns \\server\share into C:\server\share).
std::string Absolute(const std::string& path) {
  const bool unc = path.size() > 1 && IsSeparator(path[0]) && IsSeparator(path[1]);
  const bool drive = path.size() > 2 && std::isalpha(static_cast<unsigned char>(path[0])) &&
                     path[1] == ':' && IsSeparator(path[2]);
  if (unc || drive || (!path.empty() && path[0] == '/')) return path;
  std::error_code failed;
  const std::filesystem::path full = std::filesystem::absolute(path, failed);
  return failed ? path : full.string();
}

int Schedule(const CLI::App& command, const ScheduleOptions& options) {
  ApplyTask task{OwnProgramPath(), Absolute(options.file),
                 options.log.empty() ? DefaultApplyLog() : Absolute(options.log)};
  std::string error;
  if (!CheckApplyTask(task, &error)) return ReportUsageError(command, error);
  const std::string xml = ApplyTaskXml(task);
  if (options.print) {
    std::cout << xml;
    return kExitOk;
  }
  if (!RegisterTask(kApplyTaskName, xml, &error))
    return ReportFailure("cannot schedule the task \"" + std::string(kApplyTaskName) +
                         "\": " + error);
  std::cout << "Scheduled task \"" << kApplyTaskName << "\": " << kProgramName << " apply "
            << TerminalText(task.desiredState)
            << " at start-up and whenever a device is plugged in; reports in "
            << TerminalText(task.log) << std::endl;
  return kExitOk;
}

int Unschedule() {
  std::string error;
  if (!DeleteTask(kApplyTaskName, &error))
    return ReportFailure("cannot remove the task \"" + std::string(kApplyTaskName) +
                         "\": " + error);
  std::cout << "Removed the scheduled task \"" << kApplyTaskName << "\"" << std::endl;
  return kExitOk;
}

}  // namespace

void AddTaskCommands(CommandSet& commands) {
  auto options = std::make_shared<ScheduleOptions>();
  CLI::App* schedule = commands.Add(
      "schedule",
      "Windows: run \"apply FILE\" as a scheduled task at start-up and whenever a device is "
      "plugged in",
      "schedule FILE [--log LOG] [--print]",
      [options](CLI::App& command) { return Schedule(command, *options); });
  schedule->add_option("FILE", options->file, "The desired-state file (local or \\\\server\\share)")
      ->required();
  schedule->add_option("--log", options->log,
                       "Where each run's report is appended (default: " + DefaultApplyLog() + ")");
  schedule->add_flag("--print", options->print,
                     "Write the task's definition (Task Scheduler XML) instead of registering it");
  commands.Add("unschedule", "Windows: remove the scheduled task \"schedule\" registered",
               "unschedule", [](CLI::App&) { return Unschedule(); });
}

}  // namespace qvl::cli
