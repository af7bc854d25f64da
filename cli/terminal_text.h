// Text from outside (the registry, a device path, the command line) as
// qvlctl prints it: never anything a terminal would act on, never a line
// break that would make one row or message two.
#pragma once

#include <string>

namespace qvl::cli {

// Text from outside (a serial number, a device path) as a message shows
// it: unchanged when it is plain, else in double quotes with its line
// breaks and other control characters escaped, so a message stays one line
// and says exactly what was given.
// Bytes that are not UTF-8 are shown as U+FFFD.
std::string ShowText(const std::string& text);

// Text from outside as a table cell or a message shows it: bytes that are
// not UTF-8 as U+FFFD, control characters (C0, DEL, C1) escaped, no quotes;
// a terminal gets nothing it would act on, and a row stays one line.
std::string TerminalText(const std::string& text);

}  // namespace qvl::cli
