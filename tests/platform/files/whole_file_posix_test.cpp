// Writing a file whole: readers see the old or the new content; links,
// devices and FIFOs keep what they are; a failure leaves the old file and
// says why.
#include "platform/files/whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "tests/support/scratch.h"

namespace qvl::files {
namespace {

namespace fs = std::filesystem;

// Each test works in its own scratch folder. Names() lists that folder, so a temporary file left
// beside the target shows up as an extra name.
class WholeFile : public ::testing::Test {
 protected:
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(m_dir.Path())) names.push_back(e.path().filename());
    // Directory iteration has no fixed order; sorting lets the list be compared with an expected
    // vector.
    std::sort(names.begin(), names.end());
    return names;
  }
  test::ScratchFolder m_dir{"qvl-whole-file"};
};

TEST_F(WholeFile, ReplacesAFileKeepingItsModeAndLeavesNothingBeside) {
  const std::string path = m_dir / "a.rules";
  std::string error;
  ASSERT_TRUE(WriteFileWhole(path, "new\n", &error)) << error;
  EXPECT_EQ(test::ReadFile(path), "new\n");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  ASSERT_TRUE(WriteFileWhole(path, "newer", &error)) << error;
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(test::ReadFile(path), "newer");
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  // Writing into the old file in place would have kept its inode number.
  EXPECT_NE(after.st_ino, before.st_ino) << "a new file renamed over the old";
  EXPECT_EQ(Names(), std::vector<std::string>{"a.rules"});
}

TEST_F(WholeFile, LinksDevicesAndFifosStayWhatTheyAre) {
  std::string error;
  fs::create_directory(m_dir / "real");
  const std::string target = m_dir / "real/file";
  ASSERT_TRUE(test::WriteFile(target, "old"));
  // The relative target resolves from the link's own folder, not from the working directory.
  ASSERT_EQ(symlink("real/file", (m_dir / "link").c_str()), 0);
  ASSERT_TRUE(WriteFileWhole(m_dir / "link", "through", &error)) << error;
  EXPECT_TRUE(fs::is_symlink(m_dir / "link"));
  EXPECT_EQ(test::ReadFile(target), "through");

  EXPECT_TRUE(WriteFileWhole("/dev/null", "gone", &error)) << error;

  const std::string fifo = m_dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO for writing normally blocks until a reader opens it, so the reader needs its
  // own thread. `received` may be read only after the join.
  std::thread reader([&] { received = test::ReadFile(fifo); });
  EXPECT_TRUE(WriteFileWhole(fifo, "piped", &error)) << error;
  reader.join();
  EXPECT_EQ(received, "piped");
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(WholeFile, AFailureLeavesTheOldFileAndSaysWhy) {
  std::string error;
  EXPECT_FALSE(WriteFileWhole(m_dir.Path(), "x", &error));
  EXPECT_NE(error.find(m_dir.Path()), std::string::npos) << error;
  // /dev/full opens normally but fails writes with ENOSPC, so this reaches a failing write, not a
  // failing open.
  EXPECT_FALSE(WriteFileWhole("/dev/full", "x", &error));
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;

  // Root bypasses permission bits, so mode 0500 would not stop the write below.
  if (geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder";
  const std::string path = m_dir / "kept";
  ASSERT_TRUE(test::WriteFile(path, "old"));
  // This removes write permission from the folder, not the file: no new file can be made beside
  // "kept", and the test expects a refusal, not a write in place.
  ASSERT_EQ(chmod(m_dir.Path().c_str(), 0500), 0);
  EXPECT_FALSE(WriteFileWhole(path, "new", &error));
  // Write permission comes back before the checks, since removing entries from the folder needs
  // it.
  chmod(m_dir.Path().c_str(), 0700);
  EXPECT_EQ(test::ReadFile(path), "old");
  EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
  EXPECT_EQ(Names(), std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace qvl::files
