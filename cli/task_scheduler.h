// The system's task scheduler, as "qvlctl schedule" uses it: Windows' Task
// Scheduler through schtasks; other systems have none (their engines run
// "qvlctl apply" themselves).
#pragma once

#include <string>

namespace qvl::cli {

// This program's own file, for the task to start.
std::string OwnProgramPath();

// Where the task's runs report when no --log is given.
std::string DefaultApplyLog();

// Registers (or replaces) the task `name` from its XML definition. False,
// with the scheduler's own words in `error`, when it refused.
bool RegisterTask(const std::string& name, const std::string& xml, std::string* error);

// Removes the task `name`. False, with the scheduler's words, when it could
// not (one that does not exist among them).
bool DeleteTask(const std::string& name, std::string* error);

}  // namespace qvl::cli
