// Starting this program again with administrator rights: on Windows the
// shell's "runas" verb, which shows the elevation prompt. Elsewhere there is
// no such way, and the window offers none.
#pragma once

#include <string>

namespace qvl::process {

enum class ElevatedStart {
  Started,      // the new process runs
  Declined,     // the user said no at the prompt: nothing happened
  Failed,       // it could not be started; `error` says why
  Unsupported,  // this system has no elevation prompt
};

// Whether StartElevated can work here at all.
bool CanStartElevated();

// Starts this program's own executable elevated with `arguments` (one
// command-line text; callers pass only characters that need no quoting).
ElevatedStart StartElevated(const std::string& arguments, std::string* error);

}  // namespace qvl::process
