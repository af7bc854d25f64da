#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>

#include "cli/binary_output.h"

namespace qvl::cli {

bool WriteBytesToStdout(const std::string& bytes) {
  std::cout.flush();
  std::fflush(stdout);
  // Text mode would add a CR before every 0x0A byte of the UTF-16 text.
  const int previous = _setmode(_fileno(stdout), _O_BINARY);
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
                  std::fflush(stdout) == 0;
  if (previous != -1) _setmode(_fileno(stdout), previous);
  return ok;
}

}  // namespace qvl::cli
