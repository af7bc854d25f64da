#include "cli/output_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

namespace qvl::cli {

namespace fs = std::filesystem;

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error) {
  std::error_code ec;
  fs::path target = path;
  if (fs::is_symlink(target, ec)) {
    const fs::path resolved = fs::weakly_canonical(target, ec);
    if (!ec) target = resolved;
  }
  const fs::path temp =
      target.string() + ".tmp-qvlctl-" + std::to_string(std::random_device{}() & 0xFFFFFF);
  errno = 0;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      const int e = errno;
      fs::remove(temp, ec);
      *error = "cannot write " + path + (e ? std::string(": ") + std::strerror(e) : std::string());
      return false;
    }
  }
  fs::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    *error = "cannot write " + path + ": " + ec.message();
    return false;
  }
  return true;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace qvl::cli
