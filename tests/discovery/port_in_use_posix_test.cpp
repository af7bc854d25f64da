// The in-use test where ports are files in a device folder ($QVL_DEVICE_DIR).
#include "discovery/port_in_use.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/device_folder.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch.h"

namespace qvl::discovery {
namespace {

using test::DeviceFolder;

TEST(IsPortInUse, AFreePortOpensAndAMissingOneIsInUse) {
  DeviceFolder devices;
  devices.AddPort("COM5");
  devices.AddPort("COM12");  // found through \\.\COM12
  EXPECT_FALSE(IsPortInUse("COM5"));
  EXPECT_FALSE(IsPortInUse("COM12"));
  EXPECT_TRUE(IsPortInUse("COM6"));
  EXPECT_TRUE(IsPortInUse("COMX"));
  // The test leaves the port as it found it: still free.
  EXPECT_FALSE(IsPortInUse("COM5"));
}

// A registry export put here without a device folder beside it: nothing
// is known to hold a port, so every port is offered; names that are no
// port names still count as in use.
TEST(IsPortInUse, WithoutADeviceFolderNoPortIsKnownToBeInUse) {
  test::ScopedEnv noFolder("QVL_DEVICE_DIR", "/nonexistent/qvl-device-folder");
  EXPECT_FALSE(IsPortInUse("COM5"));
  EXPECT_FALSE(IsPortInUse("COM12"));
  EXPECT_TRUE(IsPortInUse("COMX"));
}

TEST(IsPortInUse, NeverLeavesTheDeviceFolder) {
  DeviceFolder devices;
  devices.AddPort("COM5");
  // Each of these would reach an existing file if it were taken as a path.
  devices.AddPort("COM5x");
  devices.AddLink("sub", ".");
  for (const char* name : {"COM5/../COM5", "COM5/", "../COM5", "..\\COM5", "/COM5", "sub/COM5",
                           " COM5", "COM5 ", "COM5x", "com5"})
    EXPECT_TRUE(IsPortInUse(name)) << name;
}

// A child process takes the port the way serial programs on Unix do, with
// an exclusive flock, and holds it until told to let go.
class PortHolder {
 public:
  explicit PortHolder(const std::string& file) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return;
    m_child = fork();
    if (m_child == 0) {
      close(ready[0]);
      close(release[1]);  // else the read below never sees the parent let go
      const int fd = open(file.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      const char ok = (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) ? 'y' : 'n';
      (void)!write(ready[1], &ok, 1);
      char c;
      (void)!read(release[0], &c, 1);  // returns when the parent closes its end
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char ok = 'n';
    m_locked = read(ready[0], &ok, 1) == 1 && ok == 'y';
    close(ready[0]);
    m_release = release[1];
  }
  ~PortHolder() { Release(); }
  bool Locked() const { return m_locked; }
  void Release() {
    if (m_child <= 0) return;
    close(m_release);
    waitpid(m_child, nullptr, 0);
    m_child = -1;
  }

 private:
  pid_t m_child = -1;
  int m_release = -1;
  bool m_locked = false;
};

TEST(IsPortInUse, APortHeldByAnotherProcessIsInUse) {
  DeviceFolder devices;
  const std::string com7 = devices.AddPort("COM7");
  PortHolder holder(com7);
  ASSERT_TRUE(holder.Locked());
  EXPECT_TRUE(IsPortInUse("COM7"));
  holder.Release();
  EXPECT_FALSE(IsPortInUse("COM7"));
}

TEST(IsPortInUse, FollowsALinkToTheRealDevice) {
  DeviceFolder devices;
  // A pseudo-terminal stands in for /dev/ttyUSB0.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string tty = ptsname(master);
  devices.AddLink("COM3", tty);
  EXPECT_FALSE(IsPortInUse("COM3"));
  {
    PortHolder holder(tty);
    ASSERT_TRUE(holder.Locked());
    EXPECT_TRUE(IsPortInUse("COM3"));
  }
  EXPECT_FALSE(IsPortInUse("COM3"));
  close(master);
}

}  // namespace
}  // namespace qvl::discovery
