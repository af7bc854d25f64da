// Runs an outside program directly, without a shell, and waits for it.
//
// The program gets exactly the argument vector it is given: no word
// splitting, no quoting, no globbing. A device name with blanks or shell
// characters therefore stays one argument and cannot add commands.
#pragma once

#include <string>
#include <vector>

namespace qvl::process {

// Runs argv[0] (a full path; PATH is not searched) with argv as its
// argument vector and blocks until it has ended.
// Returns its exit status (0..255), 128 + the signal number when a signal
// ended it (as shells report it), or -1 when it could not be started
// (empty argv, missing or non-executable file, no resources).
// With `output` the program's standard output and standard error are
// collected there; without it they go where ours go.
int RunProcess(const std::vector<std::string>& argv, std::string* output = nullptr);

// A program's output as a message quotes it: without the line ends and
// blanks it ended with.
inline std::string TrimmedOutput(std::string output) {
  while (!output.empty() &&
         (output.back() == '\n' || output.back() == '\r' || output.back() == ' '))
    output.pop_back();
  return output;
}

// True when `path` is a regular file (after following links) that this
// process may execute. Directories and other special files never count.
bool IsExecutableFile(const std::string& path);

}  // namespace qvl::process
