/*
 * Makes a temporary folder stand in for the device directory by pointing QVL_DEVICE_DIR at it, and
 * puts the variable back on destruction.
 */
#include "tests/discovery/device_folder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace qvl::test {

DeviceFolder::DeviceFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvl-dev-XXXXXX";
  if (mkdtemp(pattern.data())) m_path = pattern;
  // An unset variable and one set to "" are told apart, so the destructor can restore either.
  if (const char* previous = std::getenv("QVL_DEVICE_DIR")) {
    m_hadPrevious = true;
    m_previous = previous;
  }
  setenv("QVL_DEVICE_DIR", m_path.c_str(), 1);
}

DeviceFolder::~DeviceFolder() {
  // rmdir only removes an empty folder, so the recorded entries go first.
  for (const auto& file : m_files) std::remove(file.c_str());
  if (!m_path.empty()) rmdir(m_path.c_str());
  if (m_hadPrevious)
    setenv("QVL_DEVICE_DIR", m_previous.c_str(), 1);
  else
    unsetenv("QVL_DEVICE_DIR");
}

std::string DeviceFolder::AddPort(const std::string& name) {
  const std::string file = m_path + "/" + name;
  std::ofstream(file).put('\0');
  m_files.push_back(file);
  return file;
}

}  // namespace qvl::test

namespace qvl::test {

std::string DeviceFolder::AddLink(const std::string& name, const std::string& target) {
  const std::string file = m_path + "/" + name;
  // Removing the link later leaves its target alone.
  if (symlink(target.c_str(), file.c_str()) == 0) m_files.push_back(file);
  return file;
}

}  // namespace qvl::test
