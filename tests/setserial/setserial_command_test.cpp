/*
 * Tests how setserial is found, started and reported on. Most cases run a shell script that
 * records its arguments in a file and exits with a status taken from the environment, so the exact
 * argument vector and the returned status can be compared without a serial port. The fixture
 * changes PATH for the whole process and puts it back afterwards, and its folder names carry the
 * process id. The remaining cases check the displayed text and the device name rule, start small
 * scripts through the process runner, and compare the real setserial's status on a pseudo-terminal
 * with what a shell gets.
 */
#include "setserial/setserial_command.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/process_runner.h"

namespace qvl {
namespace {
namespace fs = std::filesystem;

// The stream is a temporary, so the file is written and closed before its mode changes. That
// matters for scripts: Linux refuses to execute a file still open for writing.
void WriteFile(const fs::path& path, const std::string& text, fs::perms perms) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, perms);
}

const fs::perms kExecutable = fs::perms::owner_all;
const fs::perms kPlain = fs::perms::owner_read | fs::perms::owner_write;

// A stand-in setserial first on PATH: it records its argument vector (NUL
// separated, so blanks and line feeds stay visible) and exits with the
// status the test asks for.
class StandInSetSerial : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("qvl-setserial-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    record_ = dir_ / "record";
    // The script gets its record path and exit status from the environment, so the code under test
    // must pass the environment on. Each run truncates the record, leaving only the latest
    // argument vector, with the script's own path first.
    WriteFile(dir_ / "bin" / "setserial",
              "#!/bin/sh\n"
              "printf '%s\\0' \"$0\" \"$@\" > \"$QVL_TEST_RECORD\"\n"
              "exit \"$QVL_TEST_STATUS\"\n",
              kExecutable);
    // Copied into a string before setenv, which may invalidate the pointer getenv returned.
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", ((dir_ / "bin").string() + ":" + oldPath_).c_str(), 1);
    setenv("QVL_TEST_RECORD", record_.c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    fs::remove_all(dir_);
  }

  std::vector<std::string> Recorded() const {
    std::ifstream in(record_, std::ios::binary);
    if (!in) return {};
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::size_t start = 0;
    for (std::size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1)
      args.push_back(all.substr(start, end - start));
    return args;
  }
  std::string StandIn() const { return (dir_ / "bin" / "setserial").string(); }

  fs::path dir_;
  fs::path record_;
  std::string oldPath_;
};

// Device names that a shell would split, expand or read as more commands,
// and one that looks like an option: each must arrive as one argument.
TEST_F(StandInSetSerial, ArgumentVectorIsExactAndStatusComesBack) {
  const std::string devices[] = {
      "/dev/ttyUSB0", "/dev/my port", "-v", "/dev/x; touch pwned", "$(id)", "a\nb", "'\"*",
  };
  const int statuses[] = {0, 1, 3};
  // Fatal on purpose: if the search found another setserial, the loop below would run that one.
  ASSERT_EQ(FindSetSerialPath("setserial"), StandIn());
  for (const std::string& device : devices) {
    for (const int status : statuses) {
      SCOPED_TRACE(device + " / " + std::to_string(status));
      // Without this, a run that started nothing could pass on the record of the previous one.
      fs::remove(record_);
      setenv("QVL_TEST_STATUS", std::to_string(status).c_str(), 1);
      EXPECT_EQ(RunSetSerial(device, 625), status);
      EXPECT_EQ(Recorded(),
                (std::vector<std::string>{StandIn(), device, "spd_cust", "divisor", "625"}));
    }
  }
  // Had a shell parsed "/dev/x; touch pwned", the file would have appeared in the current
  // directory.
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

TEST_F(StandInSetSerial, ResetAsksForSpdNormal) {
  setenv("QVL_TEST_STATUS", "0", 1);
  EXPECT_EQ(ResetSerial("/dev/my port"), 0);
  EXPECT_EQ(Recorded(),
            (std::vector<std::string>{StandIn(), "/dev/my port", "spd_normal", "divisor", "0"}));
}

TEST_F(StandInSetSerial, OutputIsCollectedWhenAskedFor) {
  // Replaces the recording script with one that writes to both stderr and stdout, since the two
  // must end up in the same string.
  WriteFile(dir_ / "bin" / "setserial",
            "#!/bin/sh\necho \"Cannot set serial info\" >&2\necho out\nexit 1\n", kExecutable);
  std::string output = "stale";
  EXPECT_EQ(RunSetSerial("/dev/ttyUSB0", 24, &output), 1);
  EXPECT_NE(output.find("Cannot set serial info"), std::string::npos);
  EXPECT_NE(output.find("out"), std::string::npos);
}

TEST_F(StandInSetSerial, NotFoundStartsNothing) {
  fs::create_directories(dir_ / "empty1");
  fs::create_directories(dir_ / "empty2");
  // Both the search path and the fallback list are given here, so a setserial installed on the
  // machine cannot be found.
  const std::string path =
      FindExecutable("setserial", (dir_ / "empty1").string(), {(dir_ / "empty2").string()});
  EXPECT_EQ(path, "");
  setenv("QVL_TEST_STATUS", "0", 1);
  EXPECT_EQ(RunSetSerialArguments(SetSerialArguments(path, "/dev/ttyUSB0", 625)), -1);
  EXPECT_FALSE(fs::exists(record_));
}

// Only a regular file we may execute counts, only absolute directories are
// searched, and PATH is looked at before the fixed directories.
TEST_F(StandInSetSerial, FindExecutableSkipsWhatCannotRun) {
  const fs::path d = dir_ / "find";
  fs::create_directories(d / "asdir" / "setserial");            // a directory
  WriteFile(d / "plain" / "setserial", "#!/bin/sh\n", kPlain);  // not executable
  WriteFile(d / "good" / "setserial", "#!/bin/sh\n", kExecutable);
  WriteFile(d / "fixed" / "setserial", "#!/bin/sh\n", kExecutable);
  fs::create_directories(d / "link");
  fs::create_symlink(d / "good" / "setserial", d / "link" / "setserial");

  const std::string asdir = (d / "asdir").string(), plain = (d / "plain").string(),
                    good = (d / "good").string(), fixed = (d / "fixed").string();
  EXPECT_EQ(FindExecutable("setserial", asdir + ":" + plain + ":" + good, {fixed}),
            good + "/setserial");
  EXPECT_EQ(FindExecutable("setserial", asdir + ":" + plain, {fixed}), fixed + "/setserial");
  // The link is followed to judge the file, but the path returned is the link's own.
  EXPECT_EQ(FindExecutable("setserial", (d / "link").string(), {}),
            (d / "link").string() + "/setserial");
  EXPECT_EQ(FindExecutable("setserial", good + "/", {}), good + "/setserial");

  // The current directory through an empty or relative PATH entry never counts.
  const fs::path old = fs::current_path();
  // This folder holds a runnable setserial, so the empty entry or "." would find it if such
  // entries were searched.
  fs::current_path(d / "good");
  EXPECT_EQ(FindExecutable("setserial", ":.:good", {}), "");
  // The current directory belongs to the whole process, and TearDown deletes this one.
  fs::current_path(old);

  // Joined to the plain folder, this name would reach the runnable file in good, so a name
  // containing a slash must be refused.
  EXPECT_EQ(FindExecutable("../good/setserial", plain, {}), "");
  EXPECT_EQ(FindExecutable("", good, {}), "");
}

TEST(SetSerialCommand, DisplayedCommandLine) {
  EXPECT_EQ(CommandLineText(SetSerialArguments("/bin/setserial", "/dev/ttyUSB0", 625)),
            "/bin/setserial /dev/ttyUSB0 spd_cust divisor 625");
  EXPECT_EQ(CommandLineText(ResetSerialArguments("/bin/setserial", "/dev/ttyUSB0")),
            "/bin/setserial /dev/ttyUSB0 spd_normal divisor 0");
}

// The window and qvlctl refuse what setserial would read as its own option.
TEST(SetSerialCommand, DeviceMayNotLookLikeAnOption) {
  // Only a leading dash or an empty name is refused; "/dev/-G" passes because its dash comes
  // later.
  for (const char* device : {"/dev/ttyUSB0", "ttyUSB0", "/dev/-G", "/dev/my port"})
    EXPECT_TRUE(IsSetSerialDevice(device)) << device;
  for (const char* device : {"", "-G", "-", "--", "-a /dev/ttyUSB0"})
    EXPECT_FALSE(IsSetSerialDevice(device)) << device;
  EXPECT_EQ(RefusedDeviceText("-G"),
            "\"-G\" is not a device path: setserial would read it as an option");
}

TEST(ProcessRunner, FailuresToStartAreMinusOneNotAStatus) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("qvl-runner-" + std::to_string(getpid()));
  fs::remove_all(dir);
  WriteFile(dir / "plain", "#!/bin/sh\nexit 0\n", kPlain);
  WriteFile(dir / "exits127", "#!/bin/sh\nexit 127\n", kExecutable);
  WriteFile(dir / "killed", "#!/bin/sh\nkill -9 $$\n", kExecutable);

  EXPECT_EQ(process::RunProcess({}), -1);
  EXPECT_EQ(process::RunProcess({(dir / "missing").string()}), -1);
  EXPECT_EQ(process::RunProcess({(dir / "plain").string()}), -1);
  EXPECT_EQ(process::RunProcess({dir.string()}), -1);
  EXPECT_EQ(process::RunProcess({"sh"}), -1);  // a name, not a path: PATH is not searched
  // A program's own 127 must stay distinct from a failed start, which is -1.
  EXPECT_EQ(process::RunProcess({(dir / "exits127").string()}), 127);
  // Death by a signal is reported as 128 plus its number, here 128 + 9 = 137.
  EXPECT_EQ(process::RunProcess({(dir / "killed").string()}), 128 + SIGKILL);
  fs::remove_all(dir);
}

// The real setserial on a pseudo-terminal: it cannot set serial info there,
// and its own exit status must come back unchanged.
TEST(RealSetSerial, FailureStatusOnAPseudoTerminalComesBackUnchanged) {
  const std::string setserial = FindSetSerialPath("setserial");
  ASSERT_NE(setserial, "") << "install the Debian package setserial";
  const std::string socat = FindExecutable("socat", std::getenv("PATH") ? std::getenv("PATH") : "",
                                           SetSerialFallbackDirs());
  ASSERT_NE(socat, "") << "install the Debian package socat";

  const fs::path dir = fs::path(::testing::TempDir()) / ("qvl-pty-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string link = (dir / "pty").string();
  // socat joins two pseudo-terminals and gives each a symlink, so the test knows the device's name
  // in advance.
  const std::string a = "pty,raw,echo=0,link=" + link;
  const std::string b = "pty,raw,echo=0,link=" + (dir / "peer").string();

  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl(socat.c_str(), "socat", a.c_str(), b.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails; _exit keeps the child from running on into the tests or
    // flushing the parent's buffered output a second time.
    _exit(127);
  }
  // Waits at most 100 times 50 ms, about 5 seconds, for the link to appear.
  for (int i = 0; i < 100 && !fs::exists(link); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(link)) << "socat made no pseudo-terminal";

  // What setserial itself exits with on this device, asked through the shell.
  const int direct =
      std::system((setserial + " " + link + " spd_cust divisor 625 2>/dev/null").c_str());
  std::string output;
  const int status = RunSetSerial(link, 625, &output);
  const int reset = ResetSerial(link);

  // Stopping socat and removing the folder come before the checks, because a failing ASSERT
  // returns from the test at once.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  fs::remove_all(dir);

  // system() returns a wait status, so the exit code is valid only after a normal exit and must be
  // extracted.
  ASSERT_TRUE(WIFEXITED(direct));
  EXPECT_NE(status, 0);
  EXPECT_NE(status, -1);
  EXPECT_EQ(status, WEXITSTATUS(direct));
  EXPECT_EQ(reset, WEXITSTATUS(direct));
  EXPECT_NE(output, "");
}

}  // namespace
}  // namespace qvl
