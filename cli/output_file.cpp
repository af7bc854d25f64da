/*
 * Asks the file system whether two names reach one file; an empty name or a failed lookup counts
 * as no.
 */
#include "cli/output_file.h"

#include <filesystem>
#include <system_error>

namespace qvl::cli {

namespace fs = std::filesystem;

bool IsSameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace qvl::cli
