// The scheduled task that keeps a PC's alias tables as a desired-state file
// declares them: "qvlctl apply FILE --log LOG" at start-up and whenever
// Windows configures a device (a converter plugged in), as SYSTEM. Written
// here as the Task Scheduler's XML, which schtasks registers.
#pragma once

#include <string>

namespace qvl::cli {

// The task's name in the Task Scheduler library (its root folder).
constexpr char kApplyTaskName[] = "qvl apply alias tables";

struct ApplyTask {
  std::string program;       // qvlctl.exe, full path
  std::string desiredState;  // the file apply reads (a local or UNC path)
  std::string log;           // where each run's report is appended
};

// False, with `error` naming the part, when a path cannot travel in the
// task's command line: empty, holding a quote or a control character, or
// ending in a backslash (which would swallow the closing quote).
bool CheckApplyTask(const ApplyTask& task, std::string* error);

// The task definition (UTF-8 text; the caller stores it as schtasks wants).
std::string ApplyTaskXml(const ApplyTask& task);

}  // namespace qvl::cli
