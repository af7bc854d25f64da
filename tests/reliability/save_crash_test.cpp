// Saving under faults and contention, with real processes on a real file:
//  - a writer killed with SIGKILL at random moments leaves a file that
//    parses and holds the converter's old table or its new one, never a
//    torn file or a mix, the lock it held never blocks the next save, and
//    the next save removes the temporary file it left;
//  - two writers saving different converters, or different rows of one
//    converter, as fast as they can lose no save and disturb nothing else;
//  - two "qvlctl set" of one converter at once both take effect;
//  - a program rewriting the file in place, slowly, while qvl saves never
//    makes a save write back a cut-short file (no key is ever lost).
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "alias/alias_store.h"
#include "alias/alias_table.h"
#include "demo/demo_registry.h"
#include "platform/regfile/reg_file_format.h"
#include "platform/regfile/registry_file.h"
#include "tests/platform/regfile/tree_equal.h"
#include "tests/reliability/test_tables.h"
#include "tests/support/scratch.h"
#include "tests/support/whole_value.h"

namespace qvl {
namespace {

using Clock = std::chrono::steady_clock;
using reg::MemoryRegistry;
using reg::Root;

// The file every run starts from: the demo registry, two converters of our
// own, and enough other keys that a save takes a while (a kill then lands
// inside one more often than between two).
void BuildBase(MemoryRegistry& tree, const std::vector<std::string>& serials) {
  qvl::demo::BuildDemoRegistry(tree);
  for (const auto& serial : serials)
    tree.PutValue(Root::LocalMachine, AliasSubkeyPath(qvl::ConverterId{serial}), "ConfigData",
                  reg::kRegBinary, test::NumberedTable(serial, 0));
  // The filler comes after the converters in the file, so a file cut short
  // in the filler still holds the converters' keys.
  for (int i = 0; i < 100; ++i) {
    const std::string key = "SYSTEM\\ZzFiller\\Key" + std::to_string(i);
    tree.PutString(Root::LocalMachine, key, "Text", "filler value number " + std::to_string(i));
    tree.PutValue(Root::LocalMachine, key, "Blob", reg::kRegBinary,
                  std::vector<std::uint8_t>(100, static_cast<std::uint8_t>(i)));
  }
}

class TempFolder {
 public:
  const std::string& Path() const { return m_folder.Path(); }
  // Files whose name starts with `prefix`.
  int Count(const std::string& prefix) const {
    int n = 0;
    if (DIR* dir = ::opendir(Path().c_str())) {
      while (dirent* e = ::readdir(dir)) n += std::string(e->d_name).rfind(prefix, 0) == 0;
      ::closedir(dir);
    }
    return n;
  }

 private:
  test::ScratchFolder m_folder{"qvl-save"};
};

using test::ReadFile;
using test::WriteFile;

// One registry_writer process; killed when dropped while still running.
class Writer {
 public:
  Writer(const std::string& registryFile, const std::string& serial, unsigned first, unsigned count,
         int slot = -1) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(fds[1], 1);
      ::close(fds[0]);
      ::close(fds[1]);
      ::setenv("QVL_REGISTRY", registryFile.c_str(), 1);
      const std::string a = std::to_string(first), b = std::to_string(count);
      const std::string c = std::to_string(slot);
      ::execl(QVL_REGISTRY_WRITER, "registry_writer", serial.c_str(), a.c_str(), b.c_str(),
              slot < 0 ? static_cast<char*>(nullptr) : c.c_str(), static_cast<char*>(nullptr));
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
  state.parses = qvl::regfile::ParseRegFile(ReadFile(path), path, loaded, &state.error);
  if (!state.parses) return state;
  MemoryRegistry expected;
  BuildBase(expected, serials);
  for (const auto& serial : serials) {
    const reg::RegNode* key =
        loaded.FindKey(Root::LocalMachine, AliasSubkeyPath(qvl::ConverterId{serial}));
    const reg::RegValue* value = key ? key->FindValue("ConfigData") : nullptr;
    const bool binary = value && value->type == reg::kRegBinary;
    const long long k = binary ? test::TableNumber(serial, value->data) : -1;
    state.numbers.push_back(k);
    if (k >= 0)
      expected.PutValue(Root::LocalMachine, AliasSubkeyPath(qvl::ConverterId{serial}), "ConfigData",
                        reg::kRegBinary,
                        test::NumberedTable(serial, static_cast<std::uint32_t>(k)));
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
    ASSERT_TRUE(WriteFile(m_file, qvl::regfile::FormatRegFile(m_base)));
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
  // Killed writers leave temporary files now and then; a later save clears them.
  EXPECT_EQ(m_folder.Count("registry.reg.tmp"), 0);

  std::printf(
      "kills survived: %d of %d (%d during start-up, %d left the unconfirmed new table), "
      "%lld saves in all, %d temporary files left after the last save, one save ~%lld us\n",
      killsInSave, kRounds, killedDuringStart, newTableAfterKill, current + 1,
      m_folder.Count("registry.reg.tmp"), static_cast<long long>(perSave.count()));
  RecordProperty("kills_survived", killsInSave);
}

// Lets two writers race to the end (300 s at the most), calling `look` after
// each short wait to check the file as a reader sees it meanwhile; both
// must end by themselves with status 0.
void RaceToTheEnd(Writer& a, Writer& b, const std::function<void()>& look) {
  int statusA = 0, statusB = 0;
  bool doneA = false, doneB = false;
  const auto end = Clock::now() + std::chrono::seconds(300);
  while (!(doneA && doneB) && Clock::now() < end) {
    if (!doneA) doneA = a.WaitUntilDone(std::chrono::milliseconds(1), &statusA);
    if (!doneB) doneB = b.WaitUntilDone(std::chrono::milliseconds(1), &statusB);
    look();
    if (::testing::Test::HasFatalFailure()) return;
  }
  ASSERT_TRUE(doneA && doneB) << "writers did not finish";
  EXPECT_TRUE(WIFEXITED(statusA) && WEXITSTATUS(statusA) == 0);
  EXPECT_TRUE(WIFEXITED(statusB) && WEXITSTATUS(statusB) == 0);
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
  ASSERT_NO_FATAL_FAILURE(RaceToTheEnd(a, b, [&] {
    const FileState state = Inspect(m_file, m_serials);
    ++looks;
    ASSERT_TRUE(state.parses) << state.error;
    ASSERT_EQ(state.otherDifference, "");
    for (int i = 0; i < 2; ++i) {
      ASSERT_GE(state.numbers[i], seen[i]) << "converter " << i << " went back";
      seen[i] = state.numbers[i];
    }
  }));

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

// Slots 1 and 2 of the first converter, each written by its own writer;
// -1 when the rest of the table or of the file is not as it was.
std::vector<long long> SlotNumbers(const std::string& path, const std::vector<std::string>& serials,
                                   std::string* problem) {
  MemoryRegistry loaded;
  if (!qvl::regfile::ParseRegFile(ReadFile(path), path, loaded, problem)) return {-1, -1};
  const reg::RegNode* key =
      loaded.FindKey(Root::LocalMachine, AliasSubkeyPath(qvl::ConverterId{serials[0]}));
  const reg::RegValue* value = key ? key->FindValue("ConfigData") : nullptr;
  if (!value || value->data.size() != 64) return {-1, -1};
  std::vector<long long> numbers;
  std::vector<std::uint8_t> rest = value->data;
  for (int slot : {1, 2}) {
    std::uint32_t k = 0;
    for (int i = 3; i >= 0; --i) k = (k << 8) | rest[4 * slot + i];
    numbers.push_back(k);
  }
  // Everything else as the base has it.
  const std::vector<std::uint8_t> base = test::NumberedTable(serials[0], 0);
  std::copy(base.begin() + 4, base.begin() + 12, rest.begin() + 4);
  MemoryRegistry expected;
  BuildBase(expected, serials);
  expected.PutValue(Root::LocalMachine, AliasSubkeyPath(qvl::ConverterId{serials[0]}), "ConfigData",
                    reg::kRegBinary, value->data);
  *problem = rest == base ? test::TreeDifference(loaded, expected) : "table changed elsewhere";
  return numbers;
}

TEST_F(SaveUnderFaults, TwoWritersOfOneConvertersRowsLoseNoSave) {
  const unsigned kSaves = 200;
  std::vector<std::uint8_t> table = test::NumberedTable(m_serials[0], 0);
  std::fill(table.begin() + 4, table.begin() + 12, 0);  // rows 1 and 2 start at 0
  m_base.PutValue(Root::LocalMachine, AliasSubkeyPath(qvl::ConverterId{m_serials[0]}), "ConfigData",
                  reg::kRegBinary, table);
  ASSERT_TRUE(WriteFile(m_file, qvl::regfile::FormatRegFile(m_base)));
  Writer a(m_file, m_serials[0], 1, kSaves, 1);
  Writer b(m_file, m_serials[0], 1, kSaves, 2);
  ASSERT_TRUE(a.Started() && b.Started());
  std::vector<long long> seen = {0, 0};
  ASSERT_NO_FATAL_FAILURE(RaceToTheEnd(a, b, [&] {
    std::string problem;
    const std::vector<long long> numbers = SlotNumbers(m_file, m_serials, &problem);
    ASSERT_EQ(problem, "");
    for (int i = 0; i < 2; ++i) {
      ASSERT_GE(numbers[i], seen[i]) << "row " << i + 1 << " went back: a save was undone";
      seen[i] = numbers[i];
    }
  }));
  std::string problem;
  const std::vector<long long> after = SlotNumbers(m_file, m_serials, &problem);
  EXPECT_EQ(problem, "");
  EXPECT_EQ(after, (std::vector<long long>{kSaves, kSaves}));
  std::printf("concurrent row updates of one converter: %u + %u, final rows %lld and %lld\n",
              a.Acknowledged(), b.Acknowledged(), after[0], after[1]);
}

// Runs qvlctl with the registry file; its exit status.
pid_t StartQvlctl(const std::string& registryFile, const std::vector<std::string>& args) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::setenv("QVL_REGISTRY", registryFile.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(QVLCTL_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(QVLCTL_PATH, argv.data());
    ::_exit(127);
  }
  return pid;
}

TEST_F(SaveUnderFaults, TwoSetsOfOneConverterAtOnceBothTakeEffect) {
  const std::string serial = m_serials[0];
  const std::string base = ReadFile(m_file);
  const int kRounds = 200;
  int lost = 0;
  const auto start = Clock::now();
  for (int round = 0; round < kRounds; ++round) {
    ASSERT_TRUE(WriteFile(m_file, base));
    const pid_t first = StartQvlctl(m_file, {"set", serial, "57600=45000"});
    const pid_t second = StartQvlctl(m_file, {"set", serial, "9600=31250"});
    int statusFirst = 0, statusSecond = 0;
    ::waitpid(first, &statusFirst, 0);
    ::waitpid(second, &statusSecond, 0);
    ASSERT_TRUE(WIFEXITED(statusFirst) && WEXITSTATUS(statusFirst) == 0) << "round " << round;
    ASSERT_TRUE(WIFEXITED(statusSecond) && WEXITSTATUS(statusSecond) == 0) << "round " << round;
    MemoryRegistry loaded;
    std::string error;
    ASSERT_TRUE(qvl::regfile::ParseRegFile(ReadFile(m_file), m_file, loaded, &error)) << error;
    const reg::RegValue* value =
        loaded.FindKey(Root::LocalMachine, AliasSubkeyPath(qvl::ConverterId{serial}))
            ->FindValue("ConfigData");
    AliasTable table;
    std::copy_n(value->data.begin(), table.size(), table.begin());
    lost += (GetSlot(table, 9) != 0x14042) + (GetSlot(table, 6) != 96);  // 45000 and 31250
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_EQ(lost, 0);
  std::printf("concurrent sets of one converter: %d rounds of two, %d changes lost, %.1f s\n",
              kRounds, lost, seconds);
  RecordProperty("concurrent_sets_lost", lost);
}

TEST_F(SaveUnderFaults, AProgramRewritingTheFileInPlaceNeverMakesASaveLoseAKey) {
  // The other program: reads the file, truncates it, writes up to the middle
  // of a line, pauses, writes the rest; again and again.
  const int kRewrites = 60;
  const pid_t outsider = ::fork();
  if (outsider == 0) {
    std::mt19937 random(4711);
    for (int i = 0; i < kRewrites; ++i) {
      const std::string bytes = ReadFile(m_file);
      // Somewhere after the converters, so that what a save could read
      // holds the key it writes.
      const std::size_t filler = bytes.find(std::string("Z\0z\0F\0", 6));
      if (filler == std::string::npos) ::_exit(4);
      std::size_t cut = filler + random() % (bytes.size() - filler);
      cut &= ~std::size_t{1};
      while (cut > 4 && bytes[cut - 2] == '\n') cut -= 2;
      const int fd = ::open(m_file.c_str(), O_WRONLY | O_TRUNC);
      if (fd < 0) ::_exit(1);
      if (::write(fd, bytes.data(), cut) != static_cast<ssize_t>(cut)) ::_exit(2);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      const std::size_t rest = bytes.size() - cut;
      if (::write(fd, bytes.data() + cut, rest) != static_cast<ssize_t>(rest)) ::_exit(3);
      ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    ::_exit(0);
  }
  qvl::regfile::FileRegistry registry(m_file);
  const std::string serial = m_serials[0];
  int saved = 0, refused = 0;
  int status = 0;
  for (std::uint32_t k = 1; ::waitpid(outsider, &status, WNOHANG) == 0; ++k)
    (qvl::test::WriteWholeValue(registry, qvl::ConverterId{serial}, test::NumberedTable(serial, k))
             .ok()
         ? saved
         : refused) += 1;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // Every key is still there and every table whole; the converter's table
  // may be an older one where the other program wrote back what it read.
  const FileState state = Inspect(m_file, m_serials);
  ASSERT_TRUE(state.parses) << state.error;
  EXPECT_EQ(state.otherDifference, "");
  EXPECT_GE(state.numbers[0], 0);
  EXPECT_EQ(state.numbers[1], 0);
  EXPECT_GT(saved, 0);
  std::printf(
      "in-place rewrites by another program: %d; saves meanwhile: %d done, %d refused "
      "(file incomplete or changing), keys lost: %s\n",
      kRewrites, saved, refused, state.otherDifference.empty() ? "0" : "some");
}

}  // namespace
}  // namespace qvl
