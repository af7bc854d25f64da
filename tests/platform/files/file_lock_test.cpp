// The writers' lock taking turns: a writer that lets go and at once wants
// the lock again must not get it ahead of one already waiting, and a
// waiter stuck in line must not keep the lock from everyone else.
#include "platform/files/file_lock.h"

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

namespace qvl::files {
namespace {

using namespace std::chrono_literals;

class FileLockTurns : public ::testing::Test {
 protected:
  test::ScratchFolder m_dir{"qvl-lock"};
  const std::string m_lock = m_dir / "registry.reg.lock";
  const FileOwnership m_like{0644, ::getuid(), ::getgid()};

  FileError::Kind Take(FileLock& lock, std::chrono::milliseconds wait) {
    const FileError result = lock.Acquire(m_lock, m_like, wait);
    if (!result.ok()) ADD_FAILURE() << result.words;
    return result.kind;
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
  ASSERT_EQ(Take(first, 1000ms), FileError::Kind::None);
  // Nobody waited yet: no queue file beside the lock.
  EXPECT_FALSE(std::filesystem::exists(m_lock + "-queue"));

  std::atomic<bool> secondHadIt{false};
  std::thread second([&] {
    FileLock lock;
    if (Take(lock, 5000ms) != FileError::Kind::None) return;
    secondHadIt = true;
    std::this_thread::sleep_for(50ms);
  });
  // Wait until the second writer is in line.
  for (int i = 0; i < 5000 && !Held(m_lock + "-queue"); ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(Held(m_lock + "-queue"));

  first.Release();
  ASSERT_EQ(Take(first, 5000ms), FileError::Kind::None);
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
  ASSERT_EQ(Take(held, 1000ms), FileError::Kind::None);
  ASSERT_EQ(::write(go[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(waiter, &status, WUNTRACED), waiter);
  ASSERT_TRUE(WIFSTOPPED(status));
  ::close(go[0]);
  ::close(go[1]);
  held.Release();

  FileLock lock;
  EXPECT_EQ(Take(lock, 300ms), FileError::Kind::None);
  ::kill(waiter, SIGKILL);
  ::waitpid(waiter, nullptr, 0);
}

// In a shared folder another user can put a lock file in place or rename
// a new one over it: a lock file made by someone who may not write the
// registry is refused, and a lock whose file lost its name no longer
// counts as held.
TEST_F(FileLockTurns, ALockFileOnlyCountsWhileItIsTheTrustedOneItsNameNames) {
  if (::geteuid() == 0) {
    const struct {
      const char* what;
      mode_t registryMode;
      gid_t lockGroup;
      bool refused;
    } cases[] = {
        {"another user's, registry writable by its owner only", 0644, 4242, true},
        {"another user's, in the registry's writing group", 0664, ::getgid(), false},
        {"another user's, registry writable by everyone", 0666, 4242, false},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      std::filesystem::remove(m_lock);
      const int fd = ::open(m_lock.c_str(), O_RDWR | O_CREAT, 0666);
      ASSERT_EQ(::fchown(fd, 4242, c.lockGroup), 0);
      ::close(fd);
      FileLock lock;
      const files::FileOwnership like{c.registryMode, 0, ::getgid()};
      // As root's own file, not 4242's: root is no stand-in here.
      const FileError got = lock.Acquire(m_lock, {like.mode, 1, like.group}, 100ms);
      const std::string& error = got.words;
      EXPECT_EQ(got.kind == FileError::Kind::Failed, c.refused) << error;
      if (c.refused) {
        EXPECT_NE(error.find("belongs to user 4242"), std::string::npos) << error;
      }
    }
    std::filesystem::remove(m_lock);
  }

  FileLock first, second;
  ASSERT_EQ(Take(first, 100ms), FileError::Kind::None);
  EXPECT_TRUE(first.StillHeld());
  const std::string planted = m_dir / "planted";
  ASSERT_TRUE(test::WriteFile(planted, "1\n"));
  ASSERT_EQ(::rename(planted.c_str(), m_lock.c_str()), 0);
  ASSERT_EQ(Take(second, 100ms), FileError::Kind::None) << "the new file is free";
  EXPECT_FALSE(first.StillHeld()) << "a save under the first lock must not land now";
  EXPECT_TRUE(second.StillHeld());
}

// A lock file removed when its holder lets go (a hive's folder keeps
// nothing of qvl's): a writer waiting on it starts again on a new file,
// and never holds a lock on a file no longer named.
TEST_F(FileLockTurns, ALockFileRemovedOnReleaseHandsOverToTheWaiter) {
  FileLock first;
  first.SetRemoveOnRelease(true);
  ASSERT_EQ(Take(first, 100ms), FileError::Kind::None);
  std::atomic<bool> waiterHeld{false}, waiterNamed{false};
  std::thread waiter([&] {
    FileLock lock;
    lock.SetRemoveOnRelease(true);
    if (Take(lock, 5000ms) != FileError::Kind::None) return;
    waiterHeld = true;
    waiterNamed = lock.StillHeld() && Held(m_lock);
  });
  for (int i = 0; i < 5000 && !Held(m_lock + "-queue"); ++i) std::this_thread::sleep_for(1ms);
  first.Release();
  waiter.join();
  EXPECT_TRUE(waiterHeld);
  EXPECT_TRUE(waiterNamed);
  EXPECT_FALSE(std::filesystem::exists(m_lock));
  EXPECT_FALSE(std::filesystem::exists(m_lock + "-queue"));
}

// A lock file that is a hard link to another file, or some other file
// bearing the lock's name: the linked one is refused, the other locked
// without a byte of it changed.
TEST_F(FileLockTurns, ALockFileThatIsAnotherFileIsNeverWrittenInto) {
  const std::string victim = m_dir / "precious";
  const std::string words = "not a lock file\n";
  {
    const int fd = ::open(victim.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(::write(fd, words.data(), words.size()), static_cast<ssize_t>(words.size()));
    ::close(fd);
  }
  ASSERT_EQ(::link(victim.c_str(), m_lock.c_str()), 0);
  FileLock lock;
  const FileError linked = lock.Acquire(m_lock, m_like, 50ms);
  EXPECT_EQ(linked.kind, FileError::Kind::Failed);
  EXPECT_NE(linked.words.find("has other hard links"), std::string::npos) << linked.words;
  EXPECT_FALSE(lock.Held());
  ASSERT_EQ(::unlink(victim.c_str()), 0);  // now the lock's name alone: some user's file
  EXPECT_EQ(Take(lock, 50ms), FileError::Kind::None);
  lock.Release();
  char text[64] = {};
  const int fd = ::open(m_lock.c_str(), O_RDONLY);
  ASSERT_EQ(::read(fd, text, sizeof text), static_cast<ssize_t>(words.size()));
  ::close(fd);
  EXPECT_EQ(std::string(text), words);
}

// A process id the lock file names is said as what the file says, and not
// at all when no such process runs.
TEST_F(FileLockTurns, TheTimeoutNamesOnlyAProcessThatRuns) {
  const int fd = ::open(m_lock.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  for (const std::string& pid : {std::to_string(::getpid()), std::string("999999999")}) {
    SCOPED_TRACE(pid);
    ASSERT_EQ(::ftruncate(fd, 0), 0);
    ASSERT_EQ(::pwrite(fd, pid.data(), pid.size(), 0), static_cast<ssize_t>(pid.size()));
    FileLock lock;
    const FileError busy = lock.Acquire(m_lock, m_like, 50ms);
    EXPECT_EQ(busy.kind, FileError::Kind::Busy);
    EXPECT_EQ(busy.words.find("names process " + pid) != std::string::npos,
              pid == std::to_string(::getpid()))
        << busy.words;
  }
  ::close(fd);
}

}  // namespace
}  // namespace qvl::files
