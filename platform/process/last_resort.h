// A program's last resort for an exception no code caught: one line on
// standard error and exit status 1, never an abort. The programs call it
// from their outermost handler.
#pragma once

#include <string>

namespace qvl::process {

// What the exception being handled says; call only inside a catch block.
std::string CurrentExceptionText();

// Prints "<program>: <CurrentExceptionText()>" and ends the process with
// status 1 at once (the toolkit's own clean-up may be what failed).
[[noreturn]] void ExitOnUncaughtException(const char* program);

}  // namespace qvl::process
