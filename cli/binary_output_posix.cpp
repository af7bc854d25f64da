/*
 * Flushes std::cout first so earlier text stays ahead, then writes the bytes unchanged through
 * stdio.
 */
#include <cstdio>
#include <iostream>

#include "cli/binary_output.h"

namespace qvl::cli {

bool WriteBytesToStdout(const std::string& bytes) {
  std::cout.flush();
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
         std::fflush(stdout) == 0;
}

}  // namespace qvl::cli
