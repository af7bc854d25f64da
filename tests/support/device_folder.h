// A temporary device folder for the in-use test: QVL_DEVICE_DIR points at
// it while the object lives, and port files are made in it on request.
#pragma once

#include <memory>
#include <string>

namespace qvl::test {

class DeviceFolder {
 public:
  DeviceFolder();
  ~DeviceFolder();  // removes what it made and restores QVL_DEVICE_DIR
  DeviceFolder(const DeviceFolder&) = delete;
  DeviceFolder& operator=(const DeviceFolder&) = delete;

  const std::string& Path() const { return m_path; }
  // Creates an empty file named `name` in the folder; returns its path.
  std::string AddPort(const std::string& name);
  // Makes `name` a symbolic link to `target`, as a user points COM5 at a tty.
  std::string AddLink(const std::string& name, const std::string& target);

 private:
  struct State;  // the folder and the variable, where there are any
  std::unique_ptr<State> m_state;
  std::string m_path;
};

}  // namespace qvl::test
