// Standard output for bytes that must arrive unchanged (the UTF-16 .reg
// text of export): Windows would otherwise turn every 0x0A byte into CR LF.
#pragma once

#include <string>

namespace qvl::cli {

// True when all bytes were written and flushed.
bool WriteBytesToStdout(const std::string& bytes);

}  // namespace qvl::cli
