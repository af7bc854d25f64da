// The in-use test on Windows: a real CreateFileA of the port's device path.
// A test cannot make COM ports, so the runner names one in QVL_TEST_PORT
// that opens (under Wine: a dosdevices link comN -> a regular file, which
// also makes Wine enforce share modes as Windows does for a port).
#include "discovery/port_in_use.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

namespace qvl::discovery {
namespace {

TEST(IsPortInUse, OpensTheDevicePathAndSeesAHolder) {
  const char* port = std::getenv("QVL_TEST_PORT");
  if (!port || !*port) GTEST_SKIP() << "QVL_TEST_PORT names no port";
  EXPECT_FALSE(IsPortInUse(port));
  // Another opener without sharing, as a terminal program holds a port.
  HANDLE holder = CreateFileA(PortDevicePath(port).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(IsPortInUse(port));
  CloseHandle(holder);
  EXPECT_FALSE(IsPortInUse(port));
  EXPECT_TRUE(IsPortInUse("COM249"));  // no such port
}

}  // namespace
}  // namespace qvl::discovery
