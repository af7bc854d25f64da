// The hive writer against what real hives and real users bring: a hive
// reached through a link, keys libhivex cannot write back, keys no path
// can name, names in two letter cases, a hive copied over while it is
// read, Windows writing the hive between two saves, a save that fails
// half-way, and an NTFS partition's Windows security.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <hivex.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "alias/alias_store.h"
#include "alias/alias_table.h"
#include "alias/slot_arithmetic.h"
#include "demo/demo_registry.h"
#include "discovery/converter_filter.h"
#include "discovery/registry_reader.h"
#include "discovery/serial_port_scan.h"
#include "platform/hive/hive_backups.h"
#include "platform/hive/hive_compare.h"
#include "platform/hive/hive_reader.h"
#include "platform/hive/hive_registry.h"
#include "tests/platform/hive/hive_files.h"
#include "tests/support/hive_builder.h"
#include "tests/support/scratch.h"

namespace qvl::hive {
namespace {

namespace fs = std::filesystem;
using reg::Root;

const std::string kDevice = "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6001+";

std::vector<std::string> Files(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Sets values with bytes exactly as given (libhivex, as any other program
// writing hives would) on the key at `path` below the hive's root.
void PutRaw(const std::string& hive, const std::vector<std::string>& path,
            const std::vector<hive_set_value>& values) {
  hive_h* h = hivex_open(hive.c_str(), HIVEX_OPEN_WRITE);
  ASSERT_NE(h, nullptr);
  hive_node_h node = hivex_root(h);
  for (const std::string& part : path) node = hivex_node_get_child(h, node, part.c_str());
  ASSERT_NE(node, 0u);
  for (hive_set_value v : values) ASSERT_EQ(hivex_node_set_value(h, node, &v, 0), 0);
  ASSERT_EQ(hivex_commit(h, hive.c_str(), 0), 0);
  hivex_close(h);
}

hive_set_value Raw(const char* name, std::uint32_t type, const std::string& bytes) {
  hive_set_value v{};
  v.key = const_cast<char*>(name);
  v.t = static_cast<hive_type>(type);
  v.len = bytes.size();
  v.value = const_cast<char*>(bytes.data());
  return v;
}

// Two hives held against each other, each read by the reader `read`
// makes (a reader's walk is used once); threaded as the writer reads them.
HiveDifference CompareBytes(std::unique_ptr<HiveReader> (*read)(const std::string&),
                            const std::string& a, const std::string& b,
                            const std::vector<HiveWrite>& writes) {
  std::unique_ptr<HiveReader> ra = read(a), rb = read(b);
  if (!ra || !rb) return {HiveDifference::Kind::NewUnreadable, "cannot open"};
  HiveWalk wa(std::move(ra), true), wb(std::move(rb), true);
  return CompareHives(wa, wb, writes);
}

const std::vector<std::string> kParameters = {
    "ControlSet001", "Enum", "FTDIBUS", "VID_0403+PID_6001+FTB3M8ZDA", "0000", "Device Parameters"};

class HiveWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_scratch.Path().empty());
    m_path = m_scratch / "SYSTEM";
    reg::MemoryRegistry demo;
    demo::BuildDemoRegistry(demo);
    ASSERT_TRUE(test::WriteSystemHive(m_path, demo));
  }
  // Opens a hive; Save() then writes through it.
  std::unique_ptr<HiveRegistry> Open(const std::string& path) {
    auto hive = std::make_unique<HiveRegistry>(path);
    std::string error;
    EXPECT_TRUE(hive->Load(&error)) << error;
    m_hive = hive.get();
    return hive;
  }
  StoreOutcome Save(const std::string& serial = "FTB3M8ZD", std::uint32_t slot6 = 0x60) {
    AliasTable table = FactoryAliasTable();
    SetSlot(table, 6, slot6);
    return SaveTable(*m_hive, qvl::ConverterId{serial}, table);
  }
  AliasTable Stored(const std::string& path, const std::string& serial = "FTB3M8ZD") {
    HiveRegistry fresh(path);
    std::string error;
    EXPECT_TRUE(fresh.Load(&error)) << error;
    AliasTable table{};
    EXPECT_TRUE(LoadTable(fresh, qvl::ConverterId{serial}, table).ok());
    return table;
  }

  test::ScratchFolder m_scratch{"qvl-hive-writer"};
  std::string m_path;
  HiveRegistry* m_hive = nullptr;  // the hive Open() opened last
};

// Through a symbolic link the hive it leads to is written (the link
// stays, the copy sits beside the hive, nothing of qvl's beside the link);
// a hive with a second hard link is not written at all.
TEST_F(HiveWriter, ALinkedHiveIsWrittenWhereItLeadsAndAHardLinkedOneNotAtAll) {
  const std::string real = m_scratch / "config", work = m_scratch / "work";
  fs::create_directory(real);
  fs::create_directory(work);
  fs::rename(m_path, real + "/SYSTEM");
  fs::create_symlink("../config/SYSTEM", work + "/SYSTEM");
  {
    const auto hive = Open(work + "/SYSTEM");
    ASSERT_TRUE(Save().ok()) << Save().detail;
    EXPECT_NE(hive->TakeBackupNotice().find(real + "/SYSTEM.qvl-backup"), std::string::npos);
  }
  EXPECT_TRUE(fs::is_symlink(work + "/SYSTEM"));
  EXPECT_EQ(GetSlot(Stored(real + "/SYSTEM"), 6), 0x60u);
  EXPECT_EQ(Files(work), std::vector<std::string>{"SYSTEM"});
  EXPECT_EQ(Files(real),
            (std::vector<std::string>{"SYSTEM", "SYSTEM.qvl-backup", "SYSTEM.qvl-backups.txt"}))
      << "the lock file is gone after the save";

  fs::create_hard_link(real + "/SYSTEM", real + "/SYSTEM.other");
  const std::string before = test::ReadFile(real + "/SYSTEM");
  const auto hive = Open(work + "/SYSTEM");
  const StoreOutcome refused = Save("FTB3M8ZD", 0x70);
  EXPECT_EQ(refused.status, StoreStatus::RegistryUnusable);
  EXPECT_NE(refused.detail.find("has 2 hard links"), std::string::npos) << refused.detail;
  EXPECT_EQ(test::ReadFile(real + "/SYSTEM"), before);
}

// Writing one value makes libhivex write every value of the key again: a
// key holding a value it would write back wrong is refused, naming it.
TEST_F(HiveWriter, AKeyLibhivexCannotWriteBackIsNotWritten) {
  const struct {
    const char* what;
    std::function<void()> make;
    const char* says;
  } cases[] = {
      {"big data",
       [&] {
         PutRaw(m_path, kParameters, {Raw("Blob", reg::kRegBinary, std::string(20000, 'x'))});
       },
       "its value \"Blob\" holds 20000 bytes"},
      {"a NUL in a value's name",
       [&] {
         PutRaw(m_path, kParameters, {Raw("NULNAME7", reg::kRegBinary, "abc")});
         std::string bytes = test::ReadFile(m_path);
         const auto at = bytes.find("NULNAME7");
         bytes[at + 3] = '\0';
         test::WriteFile(m_path, bytes);
       },
       "has a NUL in its name"},
  };
  const std::string pristine = test::ReadFile(m_path);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteFile(m_path, pristine);
    c.make();
    const std::string before = test::ReadFile(m_path);
    const auto hive = Open(m_path);
    const StoreOutcome refused = Save();
    EXPECT_EQ(refused.status, StoreStatus::RegistryUnusable);
    EXPECT_NE(refused.detail.find(c.says), std::string::npos) << refused.detail;
    EXPECT_EQ(test::ReadFile(m_path), before);
    EXPECT_FALSE(fs::exists(m_path + ".qvl-backup"));
  }
}

// Each reader holds a new hive against the old one as it reads both: the
// written value and nothing else changed, the difference named by key and
// value.
TEST_F(HiveWriter, EachReaderTellsAWriteFromAnyOtherChange) {
  const std::string changed = m_scratch / "changed";
  fs::copy_file(m_path, changed);
  PutRaw(changed, kParameters, {Raw("ConfigData", reg::kRegBinary, std::string(64, '\x01'))});
  const HiveWrite written{kParameters, "ConfigData", reg::kRegBinary, std::string(64, '\x01')};
  HiveWrite other = written;
  other.bytes[0] = '\x02';
  const std::string old = test::ReadFile(m_path);
  const std::string withSelect = [&] {
    const std::string select = m_scratch / "select";
    fs::copy_file(changed, select);
    PutRaw(select, {"Select"},
           {Raw("LastKnownGood", reg::kRegDword, std::string("\x02\0\0\0", 4))});
    return test::ReadFile(select);
  }();
  const std::string now = test::ReadFile(changed);
  for (auto read : {ReadWithHivex, ReadWithRegf}) {
    SCOPED_TRACE(read == ReadWithHivex ? "libhivex" : "libregf");
    const auto Compare = [&](const std::string& bytes, const HiveWrite& w) {
      return CompareBytes(read, old, bytes, {w});
    };
    EXPECT_FALSE(Compare(now, written)) << Compare(now, written).what;
    HiveDifference d = Compare(now, other);
    EXPECT_EQ(d.kind, HiveDifference::Kind::Differs);
    EXPECT_NE(
        d.what.find("the written value \"ConfigData\" of key ControlSet001\\Enum\\FTDIBUS\\"
                    "VID_0403+PID_6001+FTB3M8ZDA\\0000\\Device Parameters does not read back"),
        std::string::npos)
        << d.what;
    d = Compare(withSelect, written);
    EXPECT_EQ(d.kind, HiveDifference::Kind::Differs);
    EXPECT_NE(d.what.find("value \"LastKnownGood\" of key Select "), std::string::npos) << d.what;
  }
  EXPECT_EQ(ReadWithRegf(old.substr(0, 8192)), nullptr) << "a hive cut short does not open";
}

// What real hives hold and the two readers read differently: 1-4-byte
// values kept inside the value record (a device property's boolean, type
// 0xFFFF0011, holding ff: Debian 12's libregf reads 00), strings whose data
// goes on past their NUL (libregf cuts them), and a value whose name holds
// a NUL in another converter's key. Each reader is held against itself, so
// a save succeeds, and every reader sees exactly the written value change.
TEST_F(HiveWriter, ValuesTheReadersDisagreeOnDoNotBlockASave) {
  const std::vector<std::string> properties = {
      "ControlSet001", "Enum", "FTDIBUS", "VID_0403+PID_6001+FTB3M8ZDA", "0000", "Properties"};
  {
    hive_h* h = hivex_open(m_path.c_str(), HIVEX_OPEN_WRITE);
    ASSERT_NE(h, nullptr);
    hive_node_h device = hivex_root(h);
    for (std::size_t i = 0; i + 1 < properties.size(); ++i)
      device = hivex_node_get_child(h, device, properties[i].c_str());
    ASSERT_NE(hivex_node_add_child(h, device, "Properties"), 0u);
    ASSERT_EQ(hivex_commit(h, m_path.c_str(), 0), 0);
    hivex_close(h);
  }
  PutRaw(m_path, properties,
         {Raw("Boolean", 0xFFFF0011u, "\xff"), Raw("Word", reg::kRegBinary, "\x01\x02"),
          Raw("PastNul", reg::kRegSz, std::string("a\0b\0\0\0c\0\0\0", 10))});
  PutRaw(m_path, kParameters,
         {Raw("Small", 0xFFFF0011u, "\xff"),
          Raw("Tail", reg::kRegSz, std::string("x\0\0\0y\0\0\0", 8))});
  // A value whose name holds a NUL, in the other converter's key.
  std::vector<std::string> other = kParameters;
  other[3] = "VID_0403+PID_6001+FT5X2KQ9A";
  PutRaw(m_path, other, {Raw("NULNAME7", reg::kRegBinary, "abc")});
  std::string bytes = test::ReadFile(m_path);
  bytes[bytes.find("NULNAME7") + 3] = '\0';
  test::WriteFile(m_path, bytes);

  const std::string before = test::ReadFile(m_path);
  ASSERT_FALSE(test::Export(m_path).empty());
  {
    // The fixture holds what the readers disagree on: held against each
    // other, they differ.
    HiveWalk hivex(ReadWithHivex(before), true), regf(ReadWithRegf(before), true);
    const HiveDifference across = CompareHives(hivex, regf, {});
    EXPECT_EQ(across.kind, HiveDifference::Kind::Differs) << across.what;
  }
  const auto hive = Open(m_path);
  const StoreOutcome saved = Save();
  ASSERT_TRUE(saved.ok()) << saved.detail;
  EXPECT_EQ(Stored(m_path)[24], 0x60);
  // Both readers: only ConfigData of FTB3M8ZDA differs between the files.
  const std::string after = test::ReadFile(m_path);
  for (auto read : {ReadWithHivex, ReadWithRegf}) {
    AliasTable table = FactoryAliasTable();
    SetSlot(table, 6, 0x60);
    const HiveDifference d = CompareBytes(
        read, before, after,
        {{kParameters, "ConfigData", reg::kRegBinary, std::string(table.begin(), table.end())}});
    EXPECT_FALSE(d) << d.what;
  }
  // The other converter, whose key holds the NUL-named value, is refused
  // alone, naming that value.
  const StoreOutcome refused = Save("FT5X2KQ9");
  EXPECT_EQ(refused.status, StoreStatus::RegistryUnusable);
  EXPECT_NE(refused.detail.find("\"NUL\\0...\" has a NUL in its name"), std::string::npos)
      << refused.detail;
}

// Counts the new hives that replace the hive.
class CountingHive : public HiveRegistry {
 public:
  using HiveRegistry::HiveRegistry;
  int Replacements() const { return m_replacements; }

 protected:
  void BeforeReplace() override { ++m_replacements; }

 private:
  int m_replacements = 0;
};

// A group of writes (qvlctl apply) is one new hive, checked once, and one
// copy; a table set to what is stored writes nothing (the hive keeps its
// inode and bytes).
TEST_F(HiveWriter, AGroupIsOneNewHiveAndNothingChangedWritesNothing) {
  CountingHive hive(m_path);
  std::string error;
  ASSERT_TRUE(hive.Load(&error)) << error;
  AliasTable declared = FactoryAliasTable();
  SetSlot(declared, 6, 0x60);
  ASSERT_EQ(hive.BeginWrites(), reg::kSuccess) << hive.FailureDetail();
  for (const char* serial : {"FT5X2KQ9", "FTB3M8ZD"}) {
    AliasTable before{};
    bool changed = false;
    ASSERT_TRUE(EnsureTable(hive, ConverterId{serial}, declared, false, &before, &changed).ok());
    EXPECT_TRUE(changed);
  }
  ASSERT_EQ(hive.EndWrites(true), reg::kSuccess) << hive.FailureDetail();
  EXPECT_EQ(hive.Replacements(), 1);
  EXPECT_EQ(Stored(m_path, "FT5X2KQ9"), declared);
  EXPECT_EQ(Stored(m_path, "FTB3M8ZD"), declared);

  struct stat before {
  }, after{};
  ASSERT_EQ(::stat(m_path.c_str(), &before), 0);
  const std::string bytes = test::ReadFile(m_path);
  EXPECT_TRUE(SaveTable(hive, ConverterId{"FT5X2KQ9"}, declared).ok());
  ASSERT_EQ(::stat(m_path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the hive was rewritten for nothing";
  EXPECT_EQ(test::ReadFile(m_path), bytes);
  EXPECT_EQ(hive.Replacements(), 1);
}

// The hive is read into memory: a copy restored over it (cp truncates and
// writes in place) while qvl reads it never faults the program.
TEST_F(HiveWriter, AHiveCopiedOverWhileItIsReadIsNoFault) {
  const auto hive = Open(m_path);
  discovery::RegKeyReader reader(*hive);
  ASSERT_TRUE(reader.Open("HKLM\\SYSTEM\\CurrentControlSet\\Enum"));
  test::WriteFile(m_path, "");                      // cut to nothing, then...
  test::WriteFile(m_path, std::string(4096, 'Z'));  // ...something else
  std::size_t values = 0;
  discovery::WalkRegistryValues(
      *hive, "HKLM\\SYSTEM", [&](const std::string&, const discovery::RegValueView&) { ++values; });
  EXPECT_GT(values, 20u) << "the walk sees the hive as it was read";
}

// A key whose name cannot be read (empty) or holds a backslash sits before
// the converters below FTDIBUS: every converter is still listed, and a
// walk of the whole hive ends; a save is refused for what it is.
TEST_F(HiveWriter, KeysNoPathCanNameAreStepsPastAndEveryWalkEnds) {
  {
    hive_h* h = hivex_open(m_path.c_str(), HIVEX_OPEN_WRITE);
    ASSERT_NE(h, nullptr);
    hive_node_h bus = hivex_root(h);
    for (const char* part : {"ControlSet001", "Enum", "FTDIBUS"})
      bus = hivex_node_get_child(h, bus, part);
    ASSERT_NE(hivex_node_add_child(h, bus, "AAAAAAAA"), 0u);
    ASSERT_NE(hivex_node_add_child(h, bus, "AAB"), 0u);
    ASSERT_EQ(hivex_commit(h, m_path.c_str(), 0), 0);
    hivex_close(h);
  }
  std::string bytes = test::ReadFile(m_path);
  ASSERT_TRUE(test::RenameKeyInPlace(bytes, "AAAAAAAA", ""));
  ASSERT_TRUE(test::RenameKeyInPlace(bytes, "AAB", "A\\B"));
  test::WriteFile(m_path, bytes);

  const auto hive = Open(m_path);
  std::vector<discovery::SerialPortInfo> none, known;
  discovery::SerialPortScanner scanner(*hive);
  ASSERT_EQ(scanner.ScanKnownConverters(none, known), 2u);
  EXPECT_EQ(known[0].serialNumber, "FT5X2KQ9");
  EXPECT_EQ(known[1].serialNumber, "FTB3M8ZD");
  std::size_t keys = 0;
  std::string last;
  discovery::WalkRegistryValues(*hive, "HKLM\\SYSTEM",
                                [&](const std::string& key, const discovery::RegValueView&) {
                                  if (key != last) ++keys;
                                  last = key;
                                });
  EXPECT_LT(keys, 200u);
  // libregf cannot read the key holding the empty name: no change can be
  // checked by it, and the refusal says so, not that a new hive was wrong.
  const std::string before = test::ReadFile(m_path);
  const StoreOutcome refused = Save();
  EXPECT_EQ(refused.status, StoreStatus::RegistryUnusable);
  EXPECT_NE(refused.detail.find("cannot read it as it is (libregf cannot read the subkeys of key "
                                "ControlSet001\\Enum\\FTDIBUS in the hive as it is)"),
            std::string::npos)
      << refused.detail;
  EXPECT_EQ(refused.detail.find("new hive"), std::string::npos) << refused.detail;
  EXPECT_EQ(test::ReadFile(m_path), before);
}

// Two converter keys whose names differ only in letter case: each is read
// under its own name, neither is offered for editing, neither is written.
TEST_F(HiveWriter, KeysInTwoLetterCasesAreReadApartAndNeverWritten) {
  std::string bytes = test::ReadFile(m_path);
  ASSERT_TRUE(
      test::RenameKeyInPlace(bytes, "VID_0403+PID_6001+FT5X2KQ9A", "VID_0403+PID_6001+ftb3m8zdA"));
  test::WriteFile(m_path, bytes);
  const auto hive = Open(m_path);
  std::vector<discovery::SerialPortInfo> none, known;
  discovery::SerialPortScanner scanner(*hive);
  ASSERT_EQ(scanner.ScanKnownConverters(none, known), 2u);
  for (const auto& port : known) {
    SCOPED_TRACE(port.serialNumber);
    EXPECT_EQ(port.portName, port.serialNumber == "ftb3m8zd" ? "COM5" : "COM7");
    EXPECT_NE(discovery::NotEditableReason(port).find("other letter case"), std::string::npos);
  }
  AliasTable upper{}, lower{};
  ASSERT_TRUE(LoadTable(*hive, qvl::ConverterId{"FTB3M8ZD"}, upper).ok());
  ASSERT_TRUE(LoadTable(*hive, qvl::ConverterId{"ftb3m8zd"}, lower).ok());
  EXPECT_NE(upper, lower) << "each key's own table";
  const std::string before = test::ReadFile(m_path);
  for (const char* serial : {"FTB3M8ZD", "ftb3m8zd", "Ftb3m8zd"}) {
    const StoreOutcome refused = Save(serial);
    EXPECT_EQ(refused.status, StoreStatus::RegistryUnusable) << serial;
    EXPECT_NE(refused.detail.find("in different letter case"), std::string::npos) << refused.detail;
  }
  EXPECT_EQ(test::ReadFile(m_path), before);
}

// Windows changed the hive since qvl's last write: the next save keeps a
// new copy first, so restoring a copy never wipes what Windows wrote in
// between without the user knowing. Unchanged, no new copy is made.
// Copies a killed save left half-made are removed.
TEST_F(HiveWriter, ACopyIsKeptAgainOnceSomethingElseChangedTheHive) {
  const std::string original = test::ReadFile(m_path);
  const auto hive = Open(m_path);
  ASSERT_TRUE(Save("FTB3M8ZD", 0x60).ok());
  EXPECT_EQ(test::ReadFile(m_path + ".qvl-backup"), original);
  EXPECT_NE(hive->TakeBackupNotice(), "");
  ASSERT_TRUE(Save("FTB3M8ZD", 0x61).ok());
  EXPECT_EQ(hive->TakeBackupNotice().find("Before changing it"), std::string::npos)
      << "qvl's own write changed nothing else";

  // Windows boots and writes; a killed save left a half-made copy.
  PutRaw(m_path, {"Select"}, {Raw("LastKnownGood", reg::kRegDword, std::string("\x02\0\0\0", 4))});
  const std::string windows = test::ReadFile(m_path);
  const std::string stale = m_path + ".qvl-backup.tmp999999-0";
  test::WriteFile(stale, "half");
  ASSERT_TRUE(Save("FTB3M8ZD", 0x62).ok());
  const std::string notice = hive->TakeBackupNotice();
  EXPECT_NE(notice.find(m_path + ".qvl-backup-"), std::string::npos) << notice;
  EXPECT_FALSE(fs::exists(stale));
  std::vector<std::string> copies;
  for (const std::string& name : Files(m_scratch.Path()))
    if (name.rfind("SYSTEM.qvl-backup-", 0) == 0) copies.push_back(name);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(test::ReadFile(m_scratch / copies[0]), windows);
  EXPECT_EQ(test::ReadFile(m_path + ".qvl-backup"), original) << "the first copy stays";
  const std::string note = test::ReadFile(CopiesNotePath(m_path));
  EXPECT_NE(note.find("copy SYSTEM.qvl-backup "), std::string::npos) << note;
  EXPECT_NE(note.find("copy " + copies[0] + " "), std::string::npos) << note;

  // Windows writes again and again between saves: the first copy and the
  // newest two later ones stay, each write says so, older copies go.
  std::string lastWindows;
  for (std::uint32_t boot = 3; boot < 7; ++boot) {
    PutRaw(m_path, {"Select"},
           {Raw("LastKnownGood", reg::kRegDword,
                std::string(1, static_cast<char>(boot)) + std::string(3, '\0'))});
    lastWindows = test::ReadFile(m_path);
    ASSERT_TRUE(Save("FTB3M8ZD", 0x60 + boot).ok());
  }
  copies.clear();
  for (const std::string& name : Files(m_scratch.Path()))
    if (name.rfind("SYSTEM.qvl-backup-", 0) == 0) copies.push_back(name);
  ASSERT_EQ(copies.size(), static_cast<std::size_t>(kNewestCopiesKept));
  EXPECT_EQ(test::ReadFile(m_scratch / copies.back()), lastWindows);
  EXPECT_EQ(test::ReadFile(m_path + ".qvl-backup"), original);
  const std::string kept = hive->TakeBackupNotice();
  for (const std::string& name : copies)
    EXPECT_NE(kept.find(m_scratch / name), std::string::npos) << kept;
  EXPECT_NE(kept.find(m_path + ".qvl-backup ("), std::string::npos) << kept;
  const std::string listed = test::ReadFile(CopiesNotePath(m_path));
  EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n') -
                std::count(listed.begin(), listed.end(), '#'),
            kNewestCopiesKept + 2)
      << "three copies and the fingerprint: " << listed;
}

// A save that fails after its copy was made (the rename refused) leaves no
// copy, no note and no notice claiming a change.
class FailingRename : public HiveRegistry {
 public:
  using HiveRegistry::HiveRegistry;

 protected:
  void BeforeReplace() override {
    fs::rename(Path(), Path() + ".away");
    fs::create_directory(Path());
  }
};

TEST_F(HiveWriter, ASaveThatFailsLeavesNoCopyAndNoNote) {
  FailingRename hive(m_path);
  std::string error;
  ASSERT_TRUE(hive.Load(&error)) << error;
  m_hive = &hive;
  const StoreOutcome failed = Save();
  EXPECT_EQ(failed.status, StoreStatus::RegistryUnusable);
  EXPECT_NE(failed.detail.find("was not changed"), std::string::npos) << failed.detail;
  EXPECT_EQ(hive.TakeBackupNotice(), "");
  fs::remove(m_path);
  fs::rename(m_path + ".away", m_path);
  EXPECT_EQ(Files(m_scratch.Path()), std::vector<std::string>{"SYSTEM"});
}

// A disk too full for the new hive: nothing is left behind either.
TEST_F(HiveWriter, AFullDiskLeavesTheHiveAndNothingElse) {
  const std::string before = test::ReadFile(m_path);
  // Too small for the hive in memory, or for the new hive on disk.
  for (const rlim_t room : {before.size() - 1, before.size() + 1024}) {
    SCOPED_TRACE(room);
    int said[2];
    ASSERT_EQ(::pipe(said), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{room, room};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      HiveRegistry hive(m_path);
      std::string error;
      if (!hive.Load(&error)) ::_exit(3);
      m_hive = &hive;
      const StoreOutcome failed = Save();
      (void)!::write(said[1], failed.detail.data(), failed.detail.size());
      ::_exit(!failed.ok() && hive.TakeBackupNotice().empty() ? 0 : 1);
    }
    ::close(said[1]);
    std::string detail;
    char buffer[512];
    for (ssize_t n; (n = ::read(said[0], buffer, sizeof buffer)) > 0;) detail.append(buffer, n);
    ::close(said[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Why, and that the hive is as it was, each said once.
    const auto count = [&](const std::string& part) {
      std::size_t n = 0;
      for (std::size_t at = detail.find(part); at != std::string::npos;
           at = detail.find(part, at + 1))
        ++n;
      return n;
    };
    EXPECT_EQ(count("registry hive " + m_path + " "), 1u) << detail;
    EXPECT_EQ(count("not changed"), 1u) << detail;
    EXPECT_NE(detail.find("File too large"), std::string::npos) << detail;
    EXPECT_EQ(test::ReadFile(m_path), before);
    EXPECT_EQ(Files(m_scratch.Path()), std::vector<std::string>{"SYSTEM"});
  }
}

// A hive another user owns, saved by root: the new hive and its copy keep
// owner, group and mode; a value stored as "configdata" keeps that name.
// A Windows installation with an FT2232H: its two channels are converters
// of their own, told as hi-speed by the USB device's revision; a rate above
// 3 Mbaud saved for channel B lands in B's key with bit 17, and nothing
// else in the hive changes.
TEST_F(HiveWriter, AHiSpeedChipsChannelIsFoundAndWrittenAlone) {
  reg::MemoryRegistry tree;
  demo::BuildDemoRegistry(tree);
  const AliasTable factory = FactoryAliasTable();
  const std::vector<std::uint8_t> factoryBytes(factory.begin(), factory.end());
  for (char channel : {'A', 'B'}) {
    const ConverterId id{"FT4XK9QB", channel, 0x6010};
    tree.PutString(Root::LocalMachine, AliasSubkeyPath(id), "PortName",
                   channel == 'A' ? "COM8" : "COM9");
    tree.PutString(Root::LocalMachine, AliasDeviceSubkeyPath(id), "Mfg", "FTDI");
    tree.PutValue(Root::LocalMachine, AliasSubkeyPath(id), "ConfigData", reg::kRegBinary,
                  factoryBytes);
  }
  const std::string hardwareId = "USB\\VID_0403&PID_6010&REV_0700";
  std::vector<std::uint8_t> multi(hardwareId.begin(), hardwareId.end());  // made UTF-16 in the hive
  multi.insert(multi.end(), {0, 0});
  tree.PutValue(Root::LocalMachine,
                "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0403&PID_6010\\FT4XK9QB", "HardwareID",
                reg::kRegMultiSz, multi);
  ASSERT_TRUE(test::WriteSystemHive(m_path, tree, 2));
  auto hive = Open(m_path);

  std::vector<discovery::SerialPortInfo> connected, known;
  discovery::SerialPortScanner scanner(*hive);
  scanner.ScanPorts(connected);
  scanner.ScanKnownConverters(connected, known);
  std::vector<std::string> found;
  for (const discovery::SerialPortInfo& port : known)
    if (const auto scanned = discovery::PortOf(port))
      found.push_back(scanned->Name() + " " + scanned->Chip());
  EXPECT_EQ(found, (std::vector<std::string>{"FT5X2KQ9 FT232R", "FTB3M8ZD FT232R",
                                             "FT4XK9QB:A FT2232H", "FT4XK9QB:B FT2232H"}));

  const ConverterId channelB{"FT4XK9QB", 'B', 0x6010};
  AliasTable aliased{};
  ASSERT_TRUE(LoadTable(*hive, ConverterId{"FTB3M8ZD"}, aliased).ok());
  AliasTable table = factory;
  const std::optional<AliasSlot> slot =
      EncodeSlot(6000000, SlotCoding{TableLayout::FourByte, chips::Speed::High});
  ASSERT_EQ(slot, AliasSlot{0x20002});
  SetSlot(table, 6, *slot);
  ASSERT_TRUE(SaveTable(*hive, channelB, table, &factory).ok());
  hive.reset();

  HiveRegistry fresh(m_path);
  std::string error;
  ASSERT_TRUE(fresh.Load(&error)) << error;
  for (const auto& [id, expected] : std::vector<std::pair<ConverterId, AliasTable>>{
           {channelB, table},
           {ConverterId{"FT4XK9QB", 'A', 0x6010}, factory},
           {ConverterId{"FTB3M8ZD"}, aliased}}) {
    AliasTable stored{};
    ASSERT_TRUE(LoadTable(fresh, id, stored).ok()) << ConverterName(id);
    EXPECT_EQ(stored, expected) << ConverterName(id);
  }
}

TEST_F(HiveWriter, TheNewHiveKeepsOwnerModeAndTheValuesOwnName) {
  PutRaw(m_path, kParameters, {Raw("configdata", reg::kRegBinary, std::string(64, '\x11'))});
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(m_path.c_str(), 4242, 4343), 0);
  }
  ASSERT_EQ(::chmod(m_path.c_str(), 0600), 0);
  {
    const auto hive = Open(m_path);
    const StoreOutcome saved = Save();
    ASSERT_TRUE(saved.ok()) << saved.detail;
  }
  for (const std::string& path : {m_path, m_path + ".qvl-backup"}) {
    SCOPED_TRACE(path);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    if (root) {
      EXPECT_EQ(st.st_uid, 4242u);
      EXPECT_EQ(st.st_gid, 4343u);
    }
  }
  hive_h* h = hivex_open(m_path.c_str(), 0);
  ASSERT_NE(h, nullptr);
  hive_node_h node = hivex_root(h);
  for (const std::string& part : kParameters) node = hivex_node_get_child(h, node, part.c_str());
  std::vector<std::string> names;
  hive_value_h* values = hivex_node_values(h, node);
  for (hive_value_h* v = values; *v; ++v) {
    char* name = hivex_value_key(h, *v);
    names.emplace_back(name);
    std::free(name);
  }
  std::free(values);
  hivex_close(h);
  EXPECT_NE(std::find(names.begin(), names.end(), "configdata"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "ConfigData"), names.end());
}

// A self-relative security descriptor: owner Administrators, group SYSTEM,
// a DACL giving full control to SYSTEM and Administrators only.
std::string NarrowSecurity() {
  const std::string system("\x01\x01\0\0\0\0\0\x05\x12\0\0\0", 12);
  const std::string admins("\x01\x02\0\0\0\0\0\x05\x20\0\0\0\x20\x02\0\0", 16);
  const auto ace = [](const std::string& sid) {
    std::string a("\x00\x00\x00\x00\xff\x01\x1f\x00", 8);
    a[2] = static_cast<char>(8 + sid.size());
    return a + sid;
  };
  const std::string aces = ace(system) + ace(admins);
  std::string acl("\x02\0\0\0\x02\0\0\0", 8);
  acl[2] = static_cast<char>(8 + aces.size());
  acl += aces;
  std::string sd("\x01\0\x04\x80", 4);
  const auto put = [&](std::uint32_t v) { sd.append(reinterpret_cast<const char*>(&v), 4); };
  put(20);            // owner
  put(20 + 16);       // group
  put(0);             // no SACL
  put(20 + 16 + 12);  // DACL
  return sd + admins + system + acl;
}

// On an NTFS partition (ntfs-3g, the guide's way) the new hive and its copy
// keep the hive's Windows security and attributes: never ntfs-3g's
// default, under which every local user could read the copy.
TEST_F(HiveWriter, OnNtfsTheHiveAndItsCopyKeepTheirWindowsSecurity) {
  if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0 ||
      std::system("command -v mkntfs >/dev/null && command -v ntfs-3g >/dev/null") != 0)
    GTEST_SKIP() << "needs root, /dev/fuse, mkntfs and ntfs-3g";
  const std::string image = m_scratch / "ntfs.img", mount = m_scratch / "mnt";
  fs::create_directory(mount);
  const std::string make = "truncate -s 16M '" + image + "' && mkntfs -F -q -f '" + image +
                           "' >/dev/null 2>&1 && ntfs-3g '" + image + "' '" + mount + "'";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "ntfs-3g cannot mount here";
  struct Unmount {
    std::string dir;
    ~Unmount() { std::system(("umount '" + dir + "'").c_str()); }
  } unmount{mount};
  const std::string hivePath = mount + "/SYSTEM";
  fs::copy_file(m_path, hivePath);
  const std::string security = NarrowSecurity();
  const std::uint32_t attributes = 0x26;  // hidden, system, archive
  ASSERT_EQ(::setxattr(hivePath.c_str(), "system.ntfs_acl", security.data(), security.size(), 0), 0)
      << std::strerror(errno);
  ASSERT_EQ(::setxattr(hivePath.c_str(), "system.ntfs_attrib", &attributes, 4, 0), 0);
  const auto read = [](const std::string& path, const char* name) {
    char buffer[4096];
    const ssize_t n = ::getxattr(path.c_str(), name, buffer, sizeof buffer);
    return n < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
  };
  const std::string crtime = read(hivePath, "system.ntfs_crtime");
  {
    const auto hive = Open(hivePath);
    const StoreOutcome saved = Save();
    ASSERT_TRUE(saved.ok()) << saved.detail;
  }
  for (const std::string& path : {hivePath, hivePath + ".qvl-backup"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(read(path, "system.ntfs_acl"), security);
    EXPECT_EQ(read(path, "system.ntfs_attrib"),
              std::string(reinterpret_cast<const char*>(&attributes), 4));
  }
  EXPECT_EQ(read(hivePath, "system.ntfs_crtime"), crtime);
  EXPECT_EQ(GetSlot(Stored(hivePath), 6), 0x60u);
}

}  // namespace
}  // namespace qvl::hive
