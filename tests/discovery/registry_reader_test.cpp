#include "discovery/registry_reader.h"
#include "platform/reg/root_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/test_registry.h"

namespace qvl::discovery {
namespace {

using reg::MemoryRegistry;
using reg::Root;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Value names are created in name order, so that a registry that
// enumerates values sorted by name (Wine) gives the same order as Windows.
void BuildReaderFixture(test::RegistryFixture& fixture) {
  MemoryRegistry& r = fixture.tree;
  const std::string base = "SOFTWARE\\QvlReaderTest";
  fixture.replacedKeys.push_back("HKEY_LOCAL_MACHINE\\" + base);
  r.PutString(Root::LocalMachine, base + "\\Ports", "A", "COM1");
  r.PutString(Root::LocalMachine, base + "\\Ports", "B", "COM10");
  r.PutString(Root::LocalMachine, base + "\\Ports", "C", "COM12");
  r.PutString(Root::LocalMachine, base + "\\Ports", "D", "LPT1");
  r.PutString(Root::LocalMachine, base + "\\Ports", "E", "com1");

  const std::string types = base + "\\Types";
  r.PutValue(Root::LocalMachine, types, "Binary", reg::kRegBinary, Bytes(std::string("ab\0cd", 5)));
  r.PutDword(Root::LocalMachine, types, "Dword", 0x00434241);  // "ABC\0"
  r.PutValue(Root::LocalMachine, types, "Empty", reg::kRegSz, {});
  r.PutString(Root::LocalMachine, types, "Expand", "%SystemRoot%\\x", reg::kRegExpandSz);
  r.PutValue(Root::LocalMachine, types, "Multi", reg::kRegMultiSz,
             Bytes(std::string("one\0two\0\0", 9)));
  r.PutString(Root::LocalMachine, types, "Text", "hello");

  // A small tree for the walk order: values before subkeys, subkeys in
  // registry (case-insensitive alphabetical) order, each one complete
  // before the next.
  const std::string tree = base + "\\Tree";
  r.PutString(Root::LocalMachine, tree, "V", "root");
  r.PutString(Root::LocalMachine, tree + "\\b", "V", "b");
  r.PutString(Root::LocalMachine, tree + "\\b\\y", "V", "b.y");
  r.PutString(Root::LocalMachine, tree + "\\A", "V", "A");
  r.PutString(Root::LocalMachine, tree + "\\A\\x", "V", "A.x");
  r.PutString(Root::LocalMachine, tree + "\\A\\x", "W", "A.x.w");
  r.PutString(Root::LocalMachine, tree + "\\c", "V", "c");

  // One marker per root, to see which root a path opened. Windows refuses
  // a key directly below HKEY_USERS to a program; Wine, which runs it as
  // administrator, takes it.
  for (const Root root : reg::kRoots) {
    r.PutString(root, "QvlRootMarker", "Root", reg::RootName(root));
    fixture.replacedKeys.push_back(std::string(reg::RootName(root)) + "\\QvlRootMarker");
  }
}

class ReaderTest : public test::RegistryTest {
 protected:
  ReaderTest() : RegistryTest(BuildReaderFixture) {}
};

std::string Dump(const std::vector<RegValueEntry>& entries) {
  std::string out;
  for (const auto& e : entries) out += e.keyPath + " : " + e.name + " = " + e.text + "\n";
  return out;
}

const std::string kBase = "HKLM\\SOFTWARE\\QvlReaderTest";

// ---- roots ----

TEST(RootNames, PathsMatchExactlyRegFilesIgnoreLetterCase) {
  const std::pair<const char*, Root> known[] = {
      {"HKEY_CLASSES_ROOT", Root::ClassesRoot},
      {"HKCR", Root::ClassesRoot},
      {"HKEY_CURRENT_USER", Root::CurrentUser},
      {"HKCU", Root::CurrentUser},
      {"HKEY_LOCAL_MACHINE", Root::LocalMachine},
      {"HKLM", Root::LocalMachine},
      {"HKEY_USERS", Root::Users},
      {"HKU", Root::Users},
      {"HKEY_CURRENT_CONFIG", Root::CurrentConfig},
      {"HKCC", Root::CurrentConfig},
  };
  for (const auto& [name, root] : known) {
    Root found = Root::ClassesRoot;
    EXPECT_TRUE(reg::FindRootName(name, &found)) << name;
    EXPECT_EQ(found, root) << name;
  }
  for (const char* name : {"hklm", "Hklm", "HKLM ", " HKLM", "HKEY_LOCAL_MACHINE\\", "", "HKLM2"})
    EXPECT_FALSE(reg::FindRootName(name, nullptr)) << name;
  // A .reg file may spell them in any letter case, and nothing else.
  Root found = Root::ClassesRoot;
  EXPECT_TRUE(reg::FindRootNameIgnoringCase("hkey_Local_Machine", &found));
  EXPECT_EQ(found, Root::LocalMachine);
  for (const char* name : {"HKLM ", "HKLM2", ""})
    EXPECT_FALSE(reg::FindRootNameIgnoringCase(name, nullptr)) << name;
  EXPECT_STREQ(reg::RootName(Root::CurrentConfig), "HKEY_CURRENT_CONFIG");
}

struct OpenCase {
  const char* path;
  bool opens;
  const char* root;  // the marker read, when it opens
};

TEST_F(ReaderTest, OpenChoosesTheRootFromTheFirstComponent) {
  const OpenCase cases[] = {
      {"HKLM\\QvlRootMarker", true, "HKEY_LOCAL_MACHINE"},
      {"HKEY_LOCAL_MACHINE\\QvlRootMarker", true, "HKEY_LOCAL_MACHINE"},
      {"HKCU\\QvlRootMarker", true, "HKEY_CURRENT_USER"},
      {"HKU\\QvlRootMarker", true, "HKEY_USERS"},
      {"HKCC\\QvlRootMarker", true, "HKEY_CURRENT_CONFIG"},
      {"HKCR\\QvlRootMarker", true, "HKEY_CLASSES_ROOT"},
      // No backslash: the whole path is a key below HKEY_CLASSES_ROOT.
      {"QvlRootMarker", true, "HKEY_CLASSES_ROOT"},
      // An unknown first component still goes: the rest opens below
      // HKEY_CLASSES_ROOT. Root names are case-sensitive.
      {"hklm\\QvlRootMarker", true, "HKEY_CLASSES_ROOT"},
      {"Elsewhere\\QvlRootMarker", true, "HKEY_CLASSES_ROOT"},
      {"HKLM\\NoSuchKey", false, ""},
      {"HKLM\\QvlRootMarker\\Deeper", false, ""},
  };
  for (const auto& c : cases) {
    RegKeyReader reader(Registry());
    EXPECT_EQ(reader.Open(c.path), c.opens) << c.path;
    EXPECT_EQ(reader.KeyPath(), c.path);
    EXPECT_EQ(reader.ReadString("Root"), c.root) << c.path;
  }
}

TEST_F(ReaderTest, ReopeningMovesToTheNewKey) {
  RegKeyReader reader(Registry());
  ASSERT_TRUE(reader.Open(kBase + "\\Types"));
  EXPECT_EQ(reader.ReadString("Text"), "hello");
  ASSERT_TRUE(reader.Open(kBase + "\\Ports"));
  EXPECT_EQ(reader.ReadString("Text"), "");
  EXPECT_EQ(reader.FirstValue()->text, "COM1");
  EXPECT_FALSE(reader.Open(kBase + "\\Missing"));
  EXPECT_FALSE(reader.FirstValue());  // a failed open leaves nothing open
  EXPECT_EQ(reader.FirstSubkey(), std::nullopt);
  EXPECT_EQ(reader.ReadString("A"), "");
  if (auto* memory = Memory()) {
    EXPECT_EQ(memory->OpenKeyCount(), 0u);
  }
}

// ---- reading and enumerating ----

TEST_F(ReaderTest, ReadStringStopsAtTheFirstNulAndIgnoresTheType) {
  RegKeyReader reader(Registry());
  ASSERT_TRUE(reader.Open(kBase + "\\Types"));
  EXPECT_EQ(reader.ReadString("Text"), "hello");
  EXPECT_EQ(reader.ReadString("text"), "hello");  // value names match case-insensitively
  EXPECT_EQ(reader.ReadString("Multi"), "one");
  EXPECT_EQ(reader.ReadString("Binary"), "ab");
  EXPECT_EQ(reader.ReadString("Dword"), "ABC");
  EXPECT_EQ(reader.ReadString("Expand"), "%SystemRoot%\\x");
  EXPECT_EQ(reader.ReadString("Empty"), "");
  EXPECT_EQ(reader.ReadString("Missing"), "");
}

TEST_F(ReaderTest, EnumeratesValuesWithTheirTextRule) {
  RegKeyReader reader(Registry());
  ASSERT_TRUE(reader.Open(kBase + "\\Types"));
  struct Expected {
    const char* name;
    std::uint32_t type;
    std::string text;
  };
  const Expected expected[] = {
      {"Binary", reg::kRegBinary, std::string("ab\0cd", 5)},  // raw, NULs kept
      {"Dword", reg::kRegDword, std::string("ABC\0", 4)},
      {"Empty", reg::kRegSz, ""},                        // zero bytes
      {"Expand", reg::kRegExpandSz, "%SystemRoot%\\x"},  // up to the NUL
      {"Multi", reg::kRegMultiSz, std::string("one\0two\0\0", 9)},
      {"Text", reg::kRegSz, "hello"},
  };
  auto entry = reader.FirstValue();
  for (const auto& e : expected) {
    ASSERT_TRUE(entry) << e.name;
    EXPECT_EQ(entry->name, e.name);
    EXPECT_EQ(entry->type, e.type) << e.name;
    EXPECT_EQ(entry->text, e.text) << e.name;
    EXPECT_EQ(entry->keyPath, kBase + "\\Types");
    entry = reader.NextValue();
  }
  EXPECT_FALSE(entry);
  EXPECT_FALSE(reader.NextValue());
  // FirstValue starts over.
  ASSERT_TRUE(reader.FirstValue());
  EXPECT_EQ(reader.NextValue()->name, "Dword");
}

TEST_F(ReaderTest, EnumeratesSubkeysInRegistryOrder) {
  RegKeyReader reader(Registry());
  ASSERT_TRUE(reader.Open(kBase + "\\Tree"));
  EXPECT_EQ(reader.FirstSubkey(), "A");
  EXPECT_EQ(reader.NextSubkey(), "b");
  EXPECT_EQ(reader.NextSubkey(), "c");
  EXPECT_EQ(reader.NextSubkey(), std::nullopt);
  EXPECT_EQ(reader.NextSubkey(), std::nullopt);
  EXPECT_EQ(reader.FirstSubkey(), "A");
}

// ---- search ----

std::vector<RegValueEntry> Search(reg::Registry& registry, const std::string& path,
                                  const std::string& keyFilter, const std::string& nameFilter,
                                  const std::string& dataFilter) {
  std::vector<RegValueEntry> results;
  const std::size_t count =
      RegValueSearch{path, keyFilter, nameFilter, dataFilter}.Run(registry, results);
  EXPECT_EQ(count, results.size());
  return results;
}

std::vector<std::string> Texts(const std::vector<RegValueEntry>& entries) {
  std::vector<std::string> texts;
  for (const auto& e : entries) texts.push_back(e.text);
  return texts;
}

using Strings = std::vector<std::string>;

TEST_F(ReaderTest, SearchFiltersAreCaseSensitiveSubstrings) {
  const std::string ports = kBase + "\\Ports";
  // COM1 is contained in COM10 and COM12: callers wanting one take the first.
  EXPECT_EQ(Texts(Search(Registry(), ports, "", "", "COM1")), (Strings{"COM1", "COM10", "COM12"}));
  EXPECT_EQ(Texts(Search(Registry(), ports, "", "", "com1")), (Strings{"com1"}));
  EXPECT_EQ(Texts(Search(Registry(), ports, "", "", "COM")), (Strings{"COM1", "COM10", "COM12"}));
  EXPECT_EQ(Texts(Search(Registry(), ports, "", "B", "")), (Strings{"COM10"}));
  EXPECT_EQ(Texts(Search(Registry(), ports, "", "b", "")), Strings{});
  EXPECT_EQ(Texts(Search(Registry(), kBase, "Ports", "", "1")),
            (Strings{"COM1", "COM10", "COM12", "LPT1", "com1"}));
  EXPECT_EQ(Texts(Search(Registry(), kBase, "ports", "", "1")), Strings{});
  // Every filter must hold at once.
  EXPECT_EQ(Texts(Search(Registry(), kBase, "Ports", "C", "1")), (Strings{"COM12"}));
  // The data filter sees the value's text: raw bytes past a NUL for binary
  // data, nothing past the first NUL for strings.
  EXPECT_EQ(Search(Registry(), kBase, "", "", "cd").size(), 1u);
  EXPECT_EQ(Search(Registry(), kBase, "", "", "two").size(), 1u);
  EXPECT_EQ(Search(Registry(), kBase, "", "", std::string("ab\0c", 4)).size(), 1u);
}

TEST_F(ReaderTest, SearchWithEmptyFiltersReturnTheWholeSubtreeDepthFirst) {
  const std::string tree = kBase + "\\Tree";
  EXPECT_EQ(Dump(Search(Registry(), tree, "", "", "")),
            tree + " : V = root\n" + tree + "\\A : V = A\n" + tree + "\\A\\x : V = A.x\n" + tree +
                "\\A\\x : W = A.x.w\n" + tree + "\\b : V = b\n" + tree + "\\b\\y : V = b.y\n" +
                tree + "\\c : V = c\n");
  if (auto* memory = Memory()) {
    EXPECT_EQ(memory->OpenKeyCount(), 0u);
  }
}

TEST_F(ReaderTest, SearchAppendsToWhatTheListHolds) {
  std::vector<RegValueEntry> results(1);
  EXPECT_EQ((RegValueSearch{kBase + "\\Ports", "", "", "COM1"}.Run(Registry(), results)), 3u);
  EXPECT_EQ(results.size(), 4u);
  EXPECT_EQ((RegValueSearch{kBase + "\\Missing", "", "", ""}.Run(Registry(), results)), 0u);
  EXPECT_EQ(
      (RegValueSearch{"HKLM\\QvlRootMarker", "", "", "HKEY_CLASSES"}.Run(Registry(), results)), 0u);
  EXPECT_EQ(results.size(), 4u);
}

// Values enumerate in creation order on Windows; Wine sorts them by name,
// so this runs on the in-memory registry only.
TEST(RegValueSearch, KeepsTheRegistrysValueOrder) {
  MemoryRegistry memory;
  memory.PutString(Root::LocalMachine, "Order", "zeta", "COM3");
  memory.PutString(Root::LocalMachine, "Order", "alpha", "COM1");
  memory.PutString(Root::LocalMachine, "Order", "mid", "COM2");
  EXPECT_EQ(Texts(Search(memory, "HKLM\\Order", "", "", "COM")), (Strings{"COM3", "COM1", "COM2"}));
}

// Keys that may not be read (access denied) cannot be staged by a .reg
// import, so these stay on the in-memory registry.
TEST_F(ReaderTest, SearchSkipsAnUnreadableSubtreeAndGoesOnWithItsSiblings) {
  QVL_IN_MEMORY_ONLY("needs an unreadable key");
  MemoryRegistry* memory = Memory();
  memory->FindKey(Root::LocalMachine, "SOFTWARE\\QvlReaderTest\\Tree\\A")->denyRead = true;
  EXPECT_EQ(Texts(Search(Registry(), kBase + "\\Tree", "", "", "")),
            (Strings{"root", "b", "b.y", "c"}));
  // An unreadable start key gives nothing, and no error.
  memory->FindKey(Root::LocalMachine, "SOFTWARE\\QvlReaderTest\\Tree")->denyRead = true;
  EXPECT_EQ(Search(Registry(), kBase + "\\Tree", "", "", "").size(), 0u);
  EXPECT_EQ(memory->OpenKeyCount(), 0u);
}

// A chain two hundred keys deep; its paths grow past what Wine opens
// (kMaxSubkeyPath), so the tests using it run on the in-memory registry.
constexpr int kDeepLevels = 200;

void BuildDeepChain(MemoryRegistry& r) {
  std::string path = "Deep";
  for (int level = 0; level < kDeepLevels; ++level) {
    r.PutString(Root::LocalMachine, path, "Level", std::to_string(level));
    r.PutString(Root::LocalMachine, path + "\\Side" + std::to_string(level), "Level", "side");
    path += "\\k";
  }
}

// Its paths grow to 400 characters, past what Wine's RegOpenKeyExA takes
// (reg::kMaxSubkeyPath): on the in-memory registry only.
TEST(RegValueSearch, WalksATreeTwoHundredDeep) {
  MemoryRegistry memory;
  BuildDeepChain(memory);
  const auto results = Search(memory, "HKLM\\Deep", "", "", "");
  ASSERT_EQ(results.size(), 2u * kDeepLevels);
  // Pre-order: each level's own value, then its subkey k (sorted before
  // Side...), whose whole chain comes before the side key.
  const int last = kDeepLevels - 1;
  for (int level = 0; level < kDeepLevels; ++level)
    EXPECT_EQ(results[level].text, std::to_string(level));
  EXPECT_EQ(results[last].keyPath.size(), std::string("HKLM\\Deep").size() + last * 2);
  EXPECT_EQ(results[kDeepLevels].keyPath, results[last].keyPath + "\\Side" + std::to_string(last));
  EXPECT_EQ(results[2 * kDeepLevels - 1].keyPath, "HKLM\\Deep\\Side0");
}

// ---- what the reader asks of the registry ----

// Passes calls through to another registry and records what the reader asks.
class WatchingRegistry : public reg::Registry {
 public:
  explicit WatchingRegistry(reg::Registry& inner) : m_inner(inner) {}

  long OpenKey(Root root, const std::string& subkey, reg::Access access,
               reg::KeyHandle* out) override {
    if (access != reg::Access::Read) ++writeOpens;
    const long rc = m_inner.OpenKey(root, subkey, access, out);
    if (rc == reg::kSuccess) {
      open.insert(*out);
      maxOpen = std::max(maxOpen, open.size());
    }
    return rc;
  }
  long QueryInfoKey(reg::KeyHandle key, reg::KeyInfo* info) override {
    const long rc = m_inner.QueryInfoKey(key, info);
    if (rc == reg::kSuccess) lastInfo = *info;
    return failInfo ? reg::kAccessDenied : rc;
  }
  long EnumKey(reg::KeyHandle key, std::uint32_t index, char* name, std::uint32_t* len) override {
    subkeyCapacities.insert(*len);
    if (index == refuseIndex) return reg::kMoreData;
    return m_inner.EnumKey(key, index, name, len);
  }
  long EnumValue(reg::KeyHandle key, std::uint32_t index, char* name, std::uint32_t* nameLen,
                 std::uint32_t* type, std::uint8_t* data, std::uint32_t* dataLen) override {
    nameCapacities.insert(*nameLen);
    dataCapacities.insert(*dataLen);
    if (index == refuseIndex) return reg::kMoreData;
    return m_inner.EnumValue(key, index, name, nameLen, type, data, dataLen);
  }
  long QueryValue(reg::KeyHandle key, const std::string& name, std::uint32_t* type,
                  std::uint8_t* data, std::uint32_t* len) override {
    return m_inner.QueryValue(key, name, type, data, len);
  }
  long SetValue(reg::KeyHandle, const std::string&, std::uint32_t, const std::uint8_t*,
                std::uint32_t) override {
    ++writes;
    return reg::kAccessDenied;
  }
  long CloseKey(reg::KeyHandle key) override {
    open.erase(key);
    return m_inner.CloseKey(key);
  }

  std::set<reg::KeyHandle> open;
  std::size_t maxOpen = 0;
  int writeOpens = 0, writes = 0;
  bool failInfo = false;
  std::uint32_t refuseIndex = ~0u;
  reg::KeyInfo lastInfo;
  std::set<std::uint32_t> subkeyCapacities, nameCapacities, dataCapacities;

 private:
  reg::Registry& m_inner;
};

// The deep chain again: on the in-memory registry only.
TEST(RegValueSearch, HoldsOneOpenKeyPerLevelAndReleasesAll) {
  MemoryRegistry memory;
  BuildDeepChain(memory);
  WatchingRegistry watch(memory);
  std::vector<RegValueEntry> results;
  EXPECT_EQ((RegValueSearch{"HKLM\\Deep", "", "", ""}.Run(watch, results)), 2u * kDeepLevels);
  EXPECT_EQ(watch.maxOpen, kDeepLevels + 1u);  // the chain plus one side key
  EXPECT_TRUE(watch.open.empty());
  EXPECT_EQ(watch.writeOpens + watch.writes, 0);
}

TEST_F(ReaderTest, SizesItsBuffersFromTheKeyInformation) {
  WatchingRegistry watch(Registry());
  RegKeyReader reader(watch);
  ASSERT_TRUE(reader.Open(kBase + "\\Types"));
  RegValueView view;
  while (reader.NextValueView(&view)) {
  }
  EXPECT_EQ(watch.nameCapacities, std::set<std::uint32_t>{watch.lastInfo.maxValueNameLen + 1});
  EXPECT_EQ(watch.dataCapacities, std::set<std::uint32_t>{watch.lastInfo.maxValueDataLen + 1});
  // "Binary", "Expand"; on Windows an upper bound in UTF-8 bytes.
  EXPECT_EQ(watch.lastInfo.maxValueNameLen, Memory() ? 6u : 18u);
  // The longest data is "%SystemRoot%\x" and its NUL: the in-memory
  // registry reports its narrow size, the Windows backend an upper bound
  // from the stored UTF-16 size (30, half again, one more). Either leaves
  // room for the narrow data.
  EXPECT_EQ(watch.lastInfo.maxValueDataLen, Memory() ? 15u : 46u);
  ASSERT_TRUE(reader.Open(kBase + "\\Tree"));
  reader.FirstSubkey();
  EXPECT_EQ(watch.subkeyCapacities,
            std::set<std::uint32_t>{Memory() ? 2u : 4u});  // "a": 1 (3) + NUL
}

TEST_F(ReaderTest, TheFirstRefusedIndexEndsAnEnumeration) {
  WatchingRegistry watch(Registry());
  watch.refuseIndex = 1;  // index 2 and later would still answer
  RegKeyReader reader(watch);
  ASSERT_TRUE(reader.Open(kBase + "\\Types"));
  ASSERT_TRUE(reader.FirstValue());
  EXPECT_FALSE(reader.NextValue());
  EXPECT_FALSE(reader.NextValue());
  ASSERT_TRUE(reader.Open(kBase + "\\Tree"));
  EXPECT_EQ(reader.FirstSubkey(), "A");
  EXPECT_EQ(reader.NextSubkey(), std::nullopt);
  EXPECT_EQ(reader.NextSubkey(), std::nullopt);

  // A search keeps what it found before the refusal.
  std::vector<RegValueEntry> results;
  RegValueSearch{kBase + "\\Tree", "", "", ""}.Run(watch, results);
  EXPECT_EQ(Texts(results), (Strings{"root", "A", "A.x"}));
}

TEST_F(ReaderTest, AKeyWhoseInformationFailsDoesNotOpen) {
  WatchingRegistry watch(Registry());
  watch.failInfo = true;
  RegKeyReader reader(watch);
  EXPECT_FALSE(reader.Open(kBase + "\\Types"));
  EXPECT_TRUE(watch.open.empty());
  EXPECT_EQ(reader.ReadString("Text"), "");
}

}  // namespace
}  // namespace qvl::discovery
