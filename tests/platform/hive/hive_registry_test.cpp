// A Windows installation's SYSTEM hive through the registry seam: read as
// HKLM\SYSTEM with CurrentControlSet resolved, saved into a new file that
// replaces the hive only when it reads back right, never written when
// Windows did not close it, refused clearly when it is no SYSTEM hive.
// Every hive here is made by the test (tests/support/hive_builder.h); after
// each save an independent reader, regfexport, must read the new hive and
// find every key and value but the one written as before.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "alias/alias_store.h"
#include "alias/alias_table.h"
#include "demo/demo_registry.h"
#include "discovery/serial_port_scan.h"
#include "platform/hive/hive_registry.h"
#include "platform/reg/registry.h"
#include "tests/platform/hive/hive_files.h"
#include "tests/support/hive_builder.h"
#include "tests/support/scratch.h"

namespace qvl::hive {
namespace {

using reg::Root;
using test::Export;
using test::WithChecksum;

// The export without the block of one value of one key (its "Value: N
// <name>" lines up to the next value or key).
std::string WithoutValue(const std::string& text, const std::string& keyPath,
                         const std::string& name) {
  std::string out, line;
  bool inKey = false, skipping = false;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    if (line.rfind("Key path: ", 0) == 0) {
      inKey = line == "Key path: " + keyPath;
      skipping = false;
    } else if (line.rfind("Value: ", 0) == 0) {
      skipping = inKey && line.size() > name.size() &&
                 line.compare(line.size() - name.size(), name.size(), name) == 0;
    }
    if (!skipping) out += line + "\n";
  }
  return out;
}

const std::string kConverterKey =
    "ROOT\\ControlSet001\\Enum\\FTDIBUS\\VID_0403+PID_6001+FTB3M8ZDA\\0000\\Device Parameters";

class HiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_scratch.Path().empty());
    m_path = m_scratch / "SYSTEM";
    reg::MemoryRegistry demo;
    demo::BuildDemoRegistry(demo);
    ASSERT_TRUE(test::WriteSystemHive(m_path, demo));
  }

  std::unique_ptr<HiveRegistry> Open() {
    auto hive = std::make_unique<HiveRegistry>(m_path);
    std::string error;
    EXPECT_TRUE(hive->Load(&error)) << error;
    return hive;
  }

  test::ScratchFolder m_scratch{"qvl-hive"};
  std::string m_path;
};

// HKLM\SYSTEM is the hive, CurrentControlSet the control set Select names,
// HARDWARE absent; names and string data come as UTF-8.
TEST_F(HiveTest, ReadsTheHiveAsHklmSystem) {
  const auto hive = Open();
  EXPECT_EQ(hive->ControlSet(), "ControlSet001");
  EXPECT_EQ(hive->Warning(), "");
  AliasTable table{};
  ASSERT_TRUE(LoadTable(*hive, qvl::ConverterId{"FTB3M8ZD"}, table).ok());
  EXPECT_EQ(GetSlot(table, 9), 0x14042u) << "the demo's 57600 at 45000";

  reg::ScopedKey machine(*hive);
  ASSERT_EQ(hive->OpenKey(Root::LocalMachine, "", reg::Access::Read, machine.Out()), reg::kSuccess);
  char name[16];
  std::uint32_t len = sizeof name;
  ASSERT_EQ(hive->EnumKey(machine.Get(), 0, name, &len), reg::kSuccess);
  EXPECT_EQ(std::string(name, len), "SYSTEM");
  len = sizeof name;
  EXPECT_EQ(hive->EnumKey(machine.Get(), 1, name, &len), reg::kNoMoreItems);

  reg::ScopedKey missing(*hive);
  EXPECT_EQ(hive->OpenKey(Root::LocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM", reg::Access::Read,
                          missing.Out()),
            reg::kFileNotFound);
  reg::ScopedKey direct(*hive);
  EXPECT_EQ(hive->OpenKey(Root::LocalMachine, "system\\controlset001\\Enum", reg::Access::Read,
                          direct.Out()),
            reg::kSuccess);

  // Offline nothing is plugged in: every converter the tree knows, none in use.
  std::vector<discovery::SerialPortInfo> connected, known;
  discovery::SerialPortScanner scanner(*hive);
  EXPECT_EQ(scanner.ScanPorts(connected), 0u);
  ASSERT_EQ(scanner.ScanKnownConverters(connected, known), 2u);
  EXPECT_EQ(known[0].portName, "COM5");
  EXPECT_EQ(known[0].serialNumber, "FT5X2KQ9");
  EXPECT_EQ(known[0].deviceDesc, "USB Serial Port");
  EXPECT_FALSE(known[0].connected);
  EXPECT_FALSE(known[0].inUse);
  EXPECT_EQ(known[1].portName, "COM7");
}

// A save replaces the hive with one that regfexport reads and that differs
// in the one value written; a copy of the original is kept once, the
// owner and mode stay.
TEST_F(HiveTest, ASaveChangesOneValueAndKeepsACopyOfTheOriginal) {
  const std::string before = Export(m_path);
  ASSERT_FALSE(before.empty()) << "regfexport reads the hive made here";
  ASSERT_EQ(::chmod(m_path.c_str(), 0640), 0);
  const auto hive = Open();
  AliasTable table = FactoryAliasTable();
  SetSlot(table, 6, 0x60);
  ASSERT_TRUE(SaveTable(*hive, qvl::ConverterId{"FTB3M8ZD"}, table).ok());
  EXPECT_NE(hive->TakeBackupNotice().find(m_path + ".qvl-backup"), std::string::npos);
  EXPECT_EQ(test::ReadFile(m_path + ".qvl-backup"),
            test::ReadFile(m_scratch / "SYSTEM.qvl-backup"));
  EXPECT_EQ(Export(m_path + ".qvl-backup"), before) << "the copy is the hive as it was";

  const std::string after = Export(m_path);
  ASSERT_FALSE(after.empty()) << "regfexport reads the saved hive";
  EXPECT_EQ(WithoutValue(after, kConverterKey, "ConfigData"),
            WithoutValue(before, kConverterKey, "ConfigData"));
  EXPECT_NE(after.find("00000010: e2 04 00 00 71 02 00 00  60 00 00 00"), std::string::npos)
      << after;
  struct stat st {};
  ASSERT_EQ(::stat(m_path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A second save keeps the first copy, and reads what the first wrote.
  SetSlot(table, 1, 5000);
  ASSERT_TRUE(SaveTable(*hive, qvl::ConverterId{"FTB3M8ZD"}, table).ok());
  // Every write says which copies are kept; no new one was made.
  const std::string notice = hive->TakeBackupNotice();
  EXPECT_EQ(notice.find("Before changing it"), std::string::npos) << notice;
  EXPECT_NE(notice.find(m_path + ".qvl-backup ("), std::string::npos) << notice;
  EXPECT_EQ(Export(m_path + ".qvl-backup"), before);
  AliasTable again{};
  ASSERT_TRUE(LoadTable(*hive, qvl::ConverterId{"FTB3M8ZD"}, again).ok());
  EXPECT_EQ(again, table);
  EXPECT_FALSE(Export(m_path).empty());
}

// A new-format transaction log: a 512-byte base block, then "HvLE" entries
// (512-byte multiples) with their sequence numbers.
std::string LogWithEntries(const std::string& hive, const std::vector<std::uint32_t>& sequences) {
  std::string log = hive.substr(0, 512);
  for (std::uint32_t sequence : sequences) {
    std::string entry(1024, '\0');
    entry.replace(0, 4, "HvLE");
    entry[5] = 0x04;  // 1024 bytes
    std::memcpy(&entry[12], &sequence, 4);
    log += entry;
  }
  return log;
}

// A hive Windows did not close: read, with the advice, never written.
TEST_F(HiveTest, AHiveWindowsDidNotCloseIsReadButNotWritten) {
  const std::string original = test::ReadFile(m_path);
  std::uint32_t sequence = 0;
  std::memcpy(&sequence, &original[4], 4);
  const struct {
    const char* what;
    std::function<void()> make;
    const char* says;
  } cases[] = {
      {"sequence numbers differ",
       [&] {
         std::string bytes = original;
         bytes[4] = static_cast<char>(bytes[4] + 1);
         test::WriteFile(m_path, WithChecksum(bytes));
       },
       "a write of it never finished"},
      {"a transaction log whose third entry is newer",
       [&] {
         test::WriteFile(m_path, original);
         test::WriteFile(m_path + ".LOG1",
                         LogWithEntries(original, {sequence - 3, sequence - 2, sequence}));
       },
       "SYSTEM.LOG1 holds changes newer than the hive"},
      {"a log named in other letter case",
       [&] {
         std::filesystem::remove(m_path + ".LOG1");
         test::WriteFile(m_path + ".Log2", LogWithEntries(original, {sequence + 1}));
       },
       "SYSTEM.Log2 holds changes newer than the hive"},
      // The whole name counts, in any letter case: the hive's part too.
      {"a log named all in lower case",
       [&] {
         std::filesystem::remove(m_path + ".Log2");
         test::WriteFile(m_scratch / "system.log1", LogWithEntries(original, {sequence}));
       },
       "system.log1 holds changes newer than the hive"},
      {"a log named in mixed case",
       [&] {
         std::filesystem::remove(m_scratch / "system.log1");
         test::WriteFile(m_scratch / "System.Log1", LogWithEntries(original, {sequence}));
       },
       "System.Log1 holds changes newer than the hive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    const auto hive = Open();
    EXPECT_NE(hive->Warning().find("Windows did not shut down fully"), std::string::npos);
    EXPECT_NE(hive->Warning().find(c.says), std::string::npos) << hive->Warning();
    AliasTable table{};
    EXPECT_TRUE(LoadTable(*hive, qvl::ConverterId{"FTB3M8ZD"}, table).ok()) << "reading is allowed";
    const StoreOutcome saved = SaveTable(*hive, qvl::ConverterId{"FTB3M8ZD"}, FactoryAliasTable());
    EXPECT_EQ(saved.status, StoreStatus::RegistryUnusable) << "not a question of rights";
    EXPECT_NE(DescribeStoreOutcome(saved).find("not closed cleanly"), std::string::npos)
        << DescribeStoreOutcome(saved);
    EXPECT_FALSE(std::filesystem::exists(m_path + ".qvl-backup"))
        << "nothing written, not even a copy";
  }
  // A hive copied under a lower-case name beside Windows' own log.
  std::filesystem::remove(m_scratch / "System.Log1");
  const std::string lower = m_scratch / "lower";
  std::filesystem::create_directory(lower);
  test::WriteFile(lower + "/system", original);
  test::WriteFile(lower + "/SYSTEM.LOG1", LogWithEntries(original, {sequence}));
  EXPECT_EQ(ReadHiveState(lower + "/system").newerLog, lower + "/SYSTEM.LOG1");
}

// Logs whose entries the hive holds already, or that hold none, or whose
// entries run past the file's end: no warning, and only what the file
// holds is read.
TEST_F(HiveTest, ALogWithOnlyOlderEntriesLeavesTheHiveWritable) {
  const std::string original = test::ReadFile(m_path);
  std::uint32_t sequence = 0;
  std::memcpy(&sequence, &original[4], 4);
  std::string cut = LogWithEntries(original, {sequence - 2, sequence});
  cut.resize(512 + 1024 + 100);  // the newer entry's header is there, its body is not
  const std::string logs[] = {LogWithEntries(original, {sequence - 2, sequence - 1}),
                              original.substr(0, 512), cut, original.substr(0, 4096) + "HvLE"};
  for (const std::string& log : logs) {
    test::WriteFile(m_path + ".LOG1", log);
    EXPECT_FALSE(ReadHiveState(m_path).Dirty()) << log.size();
  }
  const auto hive = Open();
  EXPECT_TRUE(SaveTable(*hive, qvl::ConverterId{"FTB3M8ZD"}, FactoryAliasTable()).ok());
}

// No hive, a damaged hive, another hive than SYSTEM: one clear error each.
TEST_F(HiveTest, WhatIsNoSystemHiveIsRefusedClearly) {
  const std::string original = test::ReadFile(m_path);
  reg::MemoryRegistry software;
  software.PutString(Root::LocalMachine, "SYSTEM\\Microsoft\\Windows", "x", "y");
  const std::string other = m_scratch / "SOFTWARE";
  ASSERT_TRUE(test::WriteHive(other, software));
  const struct {
    const char* what;
    std::string path;
    std::string bytes;  // written to the path first when not empty
    const char* says;
  } cases[] = {
      {"another hive", other, "", "no SYSTEM hive"},
      {"cut short", m_scratch / "cut", original.substr(0, 5000), "is damaged"},
      {"header only", m_scratch / "header", original.substr(0, 4096), "is damaged"},
      {"bins overwritten", m_scratch / "garbage",
       original.substr(0, 4096) + std::string(original.size() - 4096, '\x5a'), "is damaged"},
      {"missing", m_scratch / "missing", "", "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.bytes.empty()) test::WriteFile(c.path, c.bytes);
    HiveRegistry hive(c.path);
    std::string error;
    EXPECT_FALSE(hive.Load(&error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
  }
}

// A hive on a read-only mount, or without write permission (for root too,
// as a .reg file is: one rule for both): a clear message, nothing changed.
TEST_F(HiveTest, AReadOnlyHiveIsRefusedClearlyAndNothingChanges) {
  const std::string original = test::ReadFile(m_path);
  const bool root = ::geteuid() == 0;
  if (!root) {
    ASSERT_EQ(::chmod(m_path.c_str(), 0444), 0);
  }
  const pid_t child = ::fork();
  if (child == 0) {
    const std::string dir = m_scratch.Path();
    // A mount of its own, seen by this process only.
    if (root &&
        (::unshare(CLONE_NEWNS) != 0 ||
         ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
         ::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
         ::mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0))
      ::_exit(77);
    HiveRegistry hive(m_path);
    std::string error;
    if (!hive.Load(&error)) ::_exit(3);
    const StoreOutcome saved = SaveTable(hive, qvl::ConverterId{"FTB3M8ZD"}, FactoryAliasTable());
    const std::string says = root ? "mount the Windows partition read-write" : "Permission denied";
    std::printf("%s\n", saved.detail.c_str());
    // Rights cannot help on a read-only mount: not "access refused".
    const StoreStatus expected = root ? StoreStatus::RegistryUnusable : StoreStatus::AccessRefused;
    ::_exit(saved.status == expected && saved.detail.find(says) != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  const bool mounted = !(WIFEXITED(status) && WEXITSTATUS(status) == 77);
  EXPECT_TRUE(!mounted || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
  EXPECT_EQ(test::ReadFile(m_path), original);
  EXPECT_FALSE(std::filesystem::exists(m_path + ".qvl-backup"));

  // Without any write permission bit, root is refused too.
  ASSERT_EQ(::chmod(m_path.c_str(), 0444), 0);
  {
    const auto hive = Open();
    const StoreOutcome saved = SaveTable(*hive, qvl::ConverterId{"FTB3M8ZD"}, FactoryAliasTable());
    EXPECT_EQ(saved.status, StoreStatus::AccessRefused) << saved.detail;
    EXPECT_NE(saved.detail.find(m_path), std::string::npos) << saved.detail;
  }
  EXPECT_EQ(test::ReadFile(m_path), original);
  EXPECT_FALSE(std::filesystem::exists(m_path + ".qvl-backup"));
  if (!mounted) GTEST_SKIP() << "no mount namespace here for the read-only mount";
}

// Killed at any moment of a save (qvlctl set, SIGKILL after a random
// while): the hive is always the old one or the new one, and reads.
TEST_F(HiveTest, AKilledSaveLeavesTheOldHiveOrTheNew) {
  std::mt19937 random(4711);
  int oldOnes = 0, newOnes = 0;
  const AliasTable factory = FactoryAliasTable();
  for (int round = 0; round < 60; ++round) {
    const pid_t child = ::fork();
    if (child == 0) {
      const std::string rate = "9600=" + std::to_string(20000 + round);
      ::execl(QVLCTL_PATH, QVLCTL_PATH, "--registry", m_path.c_str(), "set", "FTB3M8ZD",
              rate.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 8000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    HiveRegistry hive(m_path);
    std::string error;
    ASSERT_TRUE(hive.Load(&error)) << "round " << round << ": " << error;
    AliasTable table{};
    ASSERT_TRUE(LoadTable(hive, qvl::ConverterId{"FTB3M8ZD"}, table).ok()) << round;
    (GetSlot(table, 6) == GetSlot(factory, 6) ? oldOnes : newOnes) += 1;
  }
  ASSERT_FALSE(Export(m_path).empty());
  std::printf("killed hive saves: %d left the old table, %d the new\n", oldOnes, newOnes);
  // Nothing but qvl changed the hive: a save killed at any point is never
  // taken for an outside change, so no later copy was made.
  for (const auto& entry : std::filesystem::directory_iterator(m_scratch.Path()))
    EXPECT_EQ(entry.path().filename().string().rfind("SYSTEM.qvl-backup-", 0), std::string::npos)
        << entry.path();
}

}  // namespace
}  // namespace qvl::hive
