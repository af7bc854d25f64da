#include "cli/output_file.h"

#include <filesystem>
#include <system_error>

#include "platform/files/whole_file.h"

namespace qvl::cli {

namespace fs = std::filesystem;

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error) {
  return files::WriteFileWhole(path, bytes, error);
}

bool IsSameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace qvl::cli
