// Saving under faults and contention, with real processes on a real file:
//  - a writer killed with SIGKILL at random moments leaves a file that
//    parses and holds the converter's old table or its new one, never a
//    torn file or a mix, and the lock it held never blocks the next save;
//  - two writers saving different converters as fast as they can lose no
//    save and disturb nothing else in the file.
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "alias/alias_store.h"
#include "platform/demo_registry.h"
#include "platform/reg_file_format.h"
#include "tests/registry_file/tree_equal.h"
#include "tests/reliability/test_tables.h"

namespace qvl {
namespace {

using Clock = std::chrono::steady_clock;
using reg::MemoryRegistry;
using reg::Root;

std::string ConverterKey(const std::string& serial) {
  return AliasKeyPath(serial).substr(5);  // below HKLM
}

// The file every run starts from: the demo registry, two converters of our
// own, and enough other keys that a save takes a while (a kill then lands
// inside one more often than between two).
void BuildBase(MemoryRegistry& tree, const std::vector<std::string>& serials) {
  reg::BuildDemoRegistry(tree);
  for (const auto& serial : serials)
    tree.PutValue(Root::LocalMachine, ConverterKey(serial), "ConfigData", reg::kRegBinary,
                  testing::NumberedTable(serial, 0));
  for (int i = 0; i < 100; ++i) {
    const std::string key = "SOFTWARE\\Filler\\Key" + std::to_string(i);
    tree.PutString(Root::LocalMachine, key, "Text", "filler value number " + std::to_string(i));
    tree.PutValue(Root::LocalMachine, key, "Blob", reg::kRegBinary,
                  std::vector<std::uint8_t>(100, static_cast<std::uint8_t>(i)));
  }
}

class TempFolder {
 public:
  TempFolder() {
    char name[] = "/tmp/qvl-save-XXXXXX";
    m_path = ::mkdtemp(name) ? name : "";
  }
  ~TempFolder() {
    if (DIR* dir = ::opendir(m_path.c_str())) {
      while (dirent* e = ::readdir(dir))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
          ::unlink((m_path + "/" + e->d_name).c_str());
      ::closedir(dir);
    }
    ::rmdir(m_path.c_str());
  }
  const std::string& Path() const { return m_path; }
  // Files whose name starts with `prefix`.
  int Count(const std::string& prefix) const {
    int n = 0;
    if (DIR* dir = ::opendir(m_path.c_str())) {
      while (dirent* e = ::readdir(dir)) n += std::string(e->d_name).rfind(prefix, 0) == 0;
      ::closedir(dir);
    }
    return n;
  }

 private:
  std::string m_path;
};

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

// One registry_writer process; killed when dropped while still running.
class Writer {
 public:
  Writer(const std::string& registryFile, const std::string& serial, unsigned first,
         unsigned count) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(fds[1], 1);
      ::close(fds[0]);
      ::close(fds[1]);
      ::setenv("QVL_REGISTRY", registryFile.c_str(), 1);
      const std::string a = std::to_string(first), b = std::to_string(count);
      ::execl(QVL_REGISTRY_WRITER, "registry_writer", serial.c_str(), a.c_str(), b.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    m_out = fds[0];
  }
  ~Writer() {
    if (m_pid > 0 && !m_reaped) {
      ::kill(m_pid, SIGKILL);
      Wait();
    }
    if (m_out >= 0) ::close(m_out);
  }
  bool Started() const { return m_pid > 0 && m_out >= 0; }

  // Waits up to `timeout` for the first acknowledged save.
  bool WaitForFirstSave(std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (m_acks == 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (left.count() <= 0) return false;
      pollfd p{m_out, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      if (!ReadSome()) return m_acks > 0;
    }
    return true;
  }
  void Kill() { ::kill(m_pid, SIGKILL); }
  // Reaps the process and reads what it printed; the wait status.
  int Wait() {
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_reaped = true;
    while (ReadSome()) {
    }
    return status;
  }
  // Waits up to `timeout` for the process to end by itself.
  bool WaitUntilDone(std::chrono::milliseconds timeout, int* status) {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
      ReadSome(/*block=*/false);
      if (::waitpid(m_pid, status, WNOHANG) == m_pid) {
        m_reaped = true;
        while (ReadSome()) {
        }
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  long long LastAcknowledged() const { return m_last; }
  unsigned Acknowledged() const { return m_acks; }

 private:
  bool ReadSome(bool block = true) {
    if (!block) {
      pollfd p{m_out, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) return false;
    }
    char buffer[4096];
    const ssize_t n = ::read(m_out, buffer, sizeof buffer);
    if (n <= 0) return false;
    m_pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t eol; (eol = m_pending.find('\n')) != std::string::npos;) {
      m_last = std::stoll(m_pending.substr(0, eol));
      ++m_acks;
      m_pending.erase(0, eol + 1);
    }
    return true;
  }

  pid_t m_pid = -1;
  int m_out = -1;
  bool m_reaped = false;
  std::string m_pending;  // a line cut short by a kill is never counted
  long long m_last = -1;
  unsigned m_acks = 0;
};

// Loads the file as the program would; the converters' table numbers (-1
// for a torn or foreign table) and whether everything else is as in `base`.
struct FileState {
  bool parses = false;
  std::string error;
  std::vector<long long> numbers;
  std::string otherDifference;
};

FileState Inspect(const std::string& path, const std::vector<std::string>& serials) {
  FileState state;
  MemoryRegistry loaded;
  state.parses = reg::ParseRegFile(ReadWhole(path), path, loaded, &state.error);
  if (!state.parses) return state;
  MemoryRegistry expected;
  BuildBase(expected, serials);
  for (const auto& serial : serials) {
    const reg::RegNode* key = loaded.FindKey(Root::LocalMachine, ConverterKey(serial));
    const reg::RegValue* value = key ? key->FindValue("ConfigData") : nullptr;
    const bool binary = value && value->type == reg::kRegBinary;
    const long long k = binary ? testing::TableNumber(serial, value->data) : -1;
    state.numbers.push_back(k);
    if (k >= 0)
      expected.PutValue(Root::LocalMachine, ConverterKey(serial), "ConfigData", reg::kRegBinary,
                        testing::NumberedTable(serial, static_cast<std::uint32_t>(k)));
  }
  state.otherDifference = test::TreeDifference(loaded, expected);
  return state;
}

class SaveUnderFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_folder.Path().empty());
    m_file = m_folder.Path() + "/registry.reg";
    BuildBase(m_base, m_serials);
    ASSERT_TRUE(WriteWhole(m_file, reg::FormatRegFile(m_base)));
  }

  TempFolder m_folder;
  std::string m_file;
  std::vector<std::string> m_serials = {"FTKILL01", "FTKILL02"};
  MemoryRegistry m_base;
};

TEST_F(SaveUnderFaults, AKilledWriterLeavesTheOldOrTheNewTableAndNoBlockingLock) {
  const std::string serial = m_serials[0];
  // How long one save takes here (sanitizer builds are slower): the kills
  // are spread over a few saves' time.
  std::chrono::microseconds perSave{};
  {
    Writer calibrate(m_file, serial, 1, 20);
    ASSERT_TRUE(calibrate.Started());
    const auto start = Clock::now();
    int status = 0;
    ASSERT_TRUE(calibrate.WaitUntilDone(std::chrono::seconds(60), &status));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    perSave = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start) / 21;
  }
  long long current = 20;

  std::mt19937 random(20261215);
  const int kRounds = 300;
  int killsInSave = 0, newTableAfterKill = 0, killedDuringStart = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Writer writer(m_file, serial, static_cast<unsigned>(current + 1), 1000000);
    ASSERT_TRUE(writer.Started());
    if (round % 4 == 0) {
      // Now and then while it starts up and loads the file.
      std::this_thread::sleep_for(std::chrono::microseconds(random() % (perSave.count() * 3 + 1)));
      ++killedDuringStart;
    } else {
      // The previous writer died holding the lock (or mid-rename): this one
      // must still get to save.
      ASSERT_TRUE(writer.WaitForFirstSave(std::chrono::seconds(20)))
          << "no save completed after a writer was killed";
      std::this_thread::sleep_for(std::chrono::microseconds(random() % (perSave.count() * 2 + 1)));
    }
    writer.Kill();
    const int status = writer.Wait();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    ++killsInSave;

    const long long acknowledged = std::max(current, writer.LastAcknowledged());
    const FileState state = Inspect(m_file, m_serials);
    ASSERT_TRUE(state.parses) << state.error;
    ASSERT_EQ(state.otherDifference, "");
    // The other converter was never written.
    ASSERT_EQ(state.numbers[1], 0);
    // Whole, and either the last save that returned or the one after it.
    ASSERT_TRUE(state.numbers[0] == acknowledged || state.numbers[0] == acknowledged + 1)
        << "file holds table " << state.numbers[0] << ", last saved " << acknowledged;
    newTableAfterKill += state.numbers[0] == acknowledged + 1;
    current = state.numbers[0];
  }
  // A last writer after all the kills saves and finishes normally.
  Writer last(m_file, serial, static_cast<unsigned>(current + 1), 1);
  int status = 0;
  ASSERT_TRUE(last.WaitUntilDone(std::chrono::seconds(20), &status)) << "blocked by a stale lock";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Inspect(m_file, m_serials).numbers[0], current + 1);

  std::printf("kills survived: %d of %d (%d during start-up, %d left the unconfirmed new table), "
              "%lld saves in all, %d temporary files left by killed writers, one save ~%lld us\n",
              killsInSave, kRounds, killedDuringStart, newTableAfterKill, current + 1,
              m_folder.Count("registry.reg.tmp"), static_cast<long long>(perSave.count()));
  RecordProperty("kills_survived", killsInSave);
}

TEST_F(SaveUnderFaults, TwoWritersOfDifferentConvertersLoseNoSave) {
  const unsigned kSaves = 200;
  Writer a(m_file, m_serials[0], 1, kSaves);
  Writer b(m_file, m_serials[1], 1, kSaves);
  ASSERT_TRUE(a.Started() && b.Started());

  // While they race, every state a reader can see is whole, and no
  // converter's table ever goes back to an older one.
  std::vector<long long> seen = {0, 0};
  int looks = 0;
  int statusA = 0, statusB = 0;
  bool doneA = false, doneB = false;
  const auto end = Clock::now() + std::chrono::seconds(300);
  while (!(doneA && doneB) && Clock::now() < end) {
    if (!doneA) doneA = a.WaitUntilDone(std::chrono::milliseconds(1), &statusA);
    if (!doneB) doneB = b.WaitUntilDone(std::chrono::milliseconds(1), &statusB);
    const FileState state = Inspect(m_file, m_serials);
    ++looks;
    ASSERT_TRUE(state.parses) << state.error;
    ASSERT_EQ(state.otherDifference, "");
    for (int i = 0; i < 2; ++i) {
      ASSERT_GE(state.numbers[i], seen[i]) << "converter " << i << " went back";
      seen[i] = state.numbers[i];
    }
  }
  ASSERT_TRUE(doneA && doneB) << "writers did not finish";
  EXPECT_TRUE(WIFEXITED(statusA) && WEXITSTATUS(statusA) == 0);
  EXPECT_TRUE(WIFEXITED(statusB) && WEXITSTATUS(statusB) == 0);

  const FileState after = Inspect(m_file, m_serials);
  ASSERT_TRUE(after.parses) << after.error;
  EXPECT_EQ(after.otherDifference, "");
  EXPECT_EQ(after.numbers[0], kSaves);
  EXPECT_EQ(after.numbers[1], kSaves);
  const long long lost = (kSaves - a.Acknowledged()) + (kSaves - b.Acknowledged()) +
                         (after.numbers[0] != kSaves) + (after.numbers[1] != kSaves);
  EXPECT_EQ(lost, 0);
  std::printf("concurrent saves: %u + %u, lost %lld, file checked %d times while they ran\n",
              a.Acknowledged(), b.Acknowledged(), lost, looks);
  RecordProperty("concurrent_saves_lost", static_cast<int>(lost));
}

}  // namespace
}  // namespace qvl
