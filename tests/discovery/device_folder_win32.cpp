// On Windows the in-use test opens the real COMn devices (under Wine: the
// prefix's dosdevices links), which a test cannot create from inside; the
// folder does nothing there, and whoever runs the tests provides the ports.
#include "tests/discovery/device_folder.h"

namespace qvl::testing {

DeviceFolder::DeviceFolder() = default;
DeviceFolder::~DeviceFolder() = default;
std::string DeviceFolder::AddPort(const std::string& name) { return name; }
std::string DeviceFolder::AddLink(const std::string& name, const std::string&) { return name; }

}  // namespace qvl::testing
