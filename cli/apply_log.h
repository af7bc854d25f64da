// "qvlctl apply --log FILE": for runs nobody watches (a scheduled task has
// no console), the report goes to a file instead of the terminal, one
// block per run under a line with the time, the command and its exit
// status. The file is kept small: past 1 MiB it becomes FILE.old (the one
// before that goes) and a new one starts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qvl::cli {

constexpr std::uintmax_t kApplyLogLimit = std::uintmax_t{1} << 20;

// Runs `run` with standard output and standard error caught, then appends
// "=== <UTC time> <title>: exit N" and what it printed to `path`, making
// its folder where there is none. Returns the run's status; when the log
// cannot be written, says why on standard error and returns 1 if the run
// had succeeded.
int RunWithLog(const std::string& path, const std::string& title, const std::function<int()>& run);

}  // namespace qvl::cli
