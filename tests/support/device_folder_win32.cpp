// On Windows the in-use test opens the real COMn devices, which a test
// cannot create: the folder does nothing, and whoever runs the tests
// provides the ports. The scan tests expect COM1 and COM5 to open and COM7
// not to; under Wine that is a dosdevices link com1 and com5 each to a
// regular file, and no com7 link.
#include "tests/support/device_folder.h"

namespace qvl::test {

struct DeviceFolder::State {};
DeviceFolder::DeviceFolder() = default;
DeviceFolder::~DeviceFolder() = default;
std::string DeviceFolder::AddPort(const std::string& name) { return name; }
std::string DeviceFolder::AddLink(const std::string& name, const std::string&) { return name; }

}  // namespace qvl::test
