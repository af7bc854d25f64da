/*
 * Where there is no Windows Task Scheduler, both task calls refuse with one shared message, while
 * the program path and default log still give "schedule --print" what it needs.
 */
#include <unistd.h>

#include <climits>

#include "cli/task_scheduler.h"

namespace qvl::cli {

namespace {
constexpr char kNoScheduler[] =
    "scheduled tasks are Windows' own (here, --print writes the task's definition)";
}

std::string OwnProgramPath() {
  char path[PATH_MAX];
  // readlink() adds no terminating zero, so the length builds the string.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string("qvlctl");
}

std::string DefaultApplyLog() { return "/var/log/qvl-apply.log"; }

bool RegisterTask(const std::string&, const std::string&, std::string* error) {
  *error = kNoScheduler;
  return false;
}

bool DeleteTask(const std::string&, std::string* error) {
  *error = kNoScheduler;
  return false;
}

}  // namespace qvl::cli
