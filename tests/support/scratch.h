// Helpers every test folder shares: a scratch folder that is gone when the
// test ends, whole-file reads and writes (environment variables for a
// scope: scoped_env.h). Header-only and portable, so any test binary, the
// Windows build of the registry tests and the fuzz targets can take them.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

namespace qvl::test {

// A new empty folder below the system's temporary folder; removed with
// everything in it when the object goes.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& prefix = "qvl-test") {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    std::random_device random;
    // A name no one else has: create_directory fails on one that exists.
    for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
      const std::filesystem::path candidate = base / (prefix + "-" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate, ec)) m_path = candidate.string();
    }
  }
  ~ScratchFolder() {
    if (m_path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // Empty when the folder could not be made.
  const std::string& Path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// A scratch folder for a test's registry file: registry.reg in it (not
// made: the test writes or lets the program write it).
class RegistryFileFolder : public ScratchFolder {
 public:
  explicit RegistryFileFolder(const std::string& prefix) : ScratchFolder(prefix) {}
  std::string RegistryFile() const { return Path().empty() ? "" : *this / "registry.reg"; }
};

// The file's bytes; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file's bytes (in place, as a simple writer does); false when
// it cannot be written.
inline bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  return static_cast<bool>(out);
}

}  // namespace qvl::test
