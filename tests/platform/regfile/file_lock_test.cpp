// The writers' lock taking turns: a writer that lets go and at once wants
// the lock again must not get it ahead of one already waiting, and a
// waiter stuck in line must not keep the lock from everyone else.
#include "platform/regfile/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/scratch.h"

namespace qvl::regfile {
namespace {

using namespace std::chrono_literals;

class FileLockTurns : public ::testing::Test {
 protected:
  test::ScratchFolder m_dir{"qvl-lock"};
  const std::string m_lock = m_dir / "registry.reg.lock";
  const files::FileOwnership m_like{0644, ::getuid(), ::getgid()};

  LockFailure Take(FileLock& lock, std::chrono::milliseconds wait) {
    std::string error;
    const LockFailure result = lock.Acquire(m_lock, m_like, wait, &error);
    if (result != LockFailure::None) ADD_FAILURE() << error;
    return result;
  }
  // True while someone holds `path` locked.
  static bool Held(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
  }
};

TEST_F(FileLockTurns, AWriterComingBackWaitsBehindTheOneInLine) {
  FileLock first;
  ASSERT_EQ(Take(first, 1000ms), LockFailure::None);
  // Nobody waited yet: no queue file beside the lock.
  EXPECT_FALSE(std::filesystem::exists(m_lock + "-queue"));

  std::atomic<bool> secondHadIt{false};
  std::thread second([&] {
    FileLock lock;
    if (Take(lock, 5000ms) != LockFailure::None) return;
    secondHadIt = true;
    std::this_thread::sleep_for(50ms);
  });
  // Wait until the second writer is in line.
  for (int i = 0; i < 5000 && !Held(m_lock + "-queue"); ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(Held(m_lock + "-queue"));

  first.Release();
  ASSERT_EQ(Take(first, 5000ms), LockFailure::None);
  EXPECT_TRUE(secondHadIt) << "the lock was taken back ahead of the writer in line";
  first.Release();
  second.join();
}

TEST_F(FileLockTurns, AStoppedWaiterInLineDelaysButDoesNotBlock) {
  // Another process gets in line while this one holds the lock, then
  // stops. It is started first, so it shares none of the lock's files.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  const pid_t waiter = ::fork();
  if (waiter == 0) {
    char byte;
    if (::read(go[0], &byte, 1) != 1) ::_exit(1);
    const int fd = ::open((m_lock + "-queue").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ::flock(fd, LOCK_EX);
    ::raise(SIGSTOP);
    ::_exit(0);
  }
  FileLock held;
  ASSERT_EQ(Take(held, 1000ms), LockFailure::None);
  ASSERT_EQ(::write(go[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(waiter, &status, WUNTRACED), waiter);
  ASSERT_TRUE(WIFSTOPPED(status));
  ::close(go[0]);
  ::close(go[1]);
  held.Release();

  FileLock lock;
  EXPECT_EQ(Take(lock, 300ms), LockFailure::None);
  ::kill(waiter, SIGKILL);
  ::waitpid(waiter, nullptr, 0);
}

}  // namespace
}  // namespace qvl::regfile
