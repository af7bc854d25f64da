/*
 * Holds the folder and the environment override in one state object, so destroying that object
 * undoes both.
 */
#include <unistd.h>

#include <fstream>

#include "tests/support/device_folder.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch.h"

namespace qvl::test {

struct DeviceFolder::State {
  // Must stay declared before the variable, which reads its path; destruction runs in reverse, so
  // the variable is restored before the folder is removed.
  ScratchFolder folder{"qvl-dev"};
  ScopedEnv variable{"QVL_DEVICE_DIR", folder.Path()};
};

DeviceFolder::DeviceFolder() : m_state(std::make_unique<State>()), m_path(m_state->folder.Path()) {}

DeviceFolder::~DeviceFolder() = default;

std::string DeviceFolder::AddPort(const std::string& name) {
  const std::string file = m_path + "/" + name;
  std::ofstream(file).put('\0');
  return file;
}

std::string DeviceFolder::AddLink(const std::string& name, const std::string& target) {
  const std::string file = m_path + "/" + name;
  (void)::symlink(target.c_str(), file.c_str());
  return file;
}

}  // namespace qvl::test
