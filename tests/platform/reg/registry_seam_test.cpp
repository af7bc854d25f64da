// The seam's contract, on the in-memory registry and (in the Wine stage) on
// the real Win32 API: what one backend answers, the other must too.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/reg/registry.h"
#include "platform/regfile/reg_file_format.h"
#include "support/fixture_compare.h"
#include "support/test_registry.h"

namespace qvl::test {

// The fixture's source defines this and declares it extern there as well, because a const at
// namespace scope is otherwise local to its own file and this reference would not link. It has to
// stay outside the unnamed namespace below, where it would name a different, undefined array.
extern const char kSeamKey[];

namespace {

using reg::Access;
using reg::Root;
using Bytes = std::vector<std::uint8_t>;

class RegistrySeamTest : public RegistryTest {
 protected:
  // A failed open is recorded but does not stop the test, which goes on with whatever handle came
  // back. The caller owns the handle and must close it or hand it to a ScopedKey.
  reg::KeyHandle Open(const std::string& path, Access access = Access::Read) {
    reg::KeyHandle key = reg::kNoKey;
    EXPECT_EQ(Registry().OpenKey(Root::LocalMachine, path, access, &key), reg::kSuccess) << path;
    return key;
  }
};

TEST_F(RegistrySeamTest, WrittenFixtureImportsUnchanged) {
  RegistryFixture fixture;
  BuildRegistryFixture(fixture);
  if (Memory()) {
    // Here our own reader plays the importer.
    reg::MemoryRegistry imported;
    std::string error;
    // The replaced keys go in as deletions, so this also covers deleting keys that an empty
    // registry does not have: that must not be an error.
    ASSERT_TRUE(
        qvl::regfile::ParseRegFile(qvl::regfile::FormatRegFile(fixture.tree, fixture.replacedKeys),
                                   "fixture.reg", imported, &error))
        << error;
    EXPECT_EQ(FixtureDifferences(imported, fixture), std::vector<std::string>{});
  } else {
    // Nothing is written here; the comparison is with what the real importer left in the registry.
    EXPECT_EQ(FixtureDifferences(Registry(), fixture), std::vector<std::string>{});
  }
}

TEST_F(RegistrySeamTest, OpeningFindsExistingKeysOnly) {
  reg::Registry& r = Registry();
  const std::string key = kSeamKey;
  // A junk start value, so that the check for kNoKey below proves the failed open reset it.
  reg::KeyHandle handle = 123;
  EXPECT_EQ(r.OpenKey(Root::LocalMachine, key + "\\missing", Access::Read, &handle),
            reg::kFileNotFound);
  EXPECT_EQ(handle, reg::kNoKey);
  EXPECT_EQ(r.OpenKey(Root::LocalMachine, key + "\\missing", Access::AllAccess, &handle),
            reg::kFileNotFound);  // full access does not create either
  // Asked again after the full-access attempt, which must not have left the key behind.
  EXPECT_EQ(r.OpenKey(Root::LocalMachine, key + "\\missing", Access::Read, &handle),
            reg::kFileNotFound);
  // Names match in any letter case.
  handle = Open("software\\QVL-SEAM\\gamma");
  EXPECT_EQ(r.CloseKey(handle), reg::kSuccess);
}

TEST_F(RegistrySeamTest, LongSubkeyPaths) {
  // The fixture's chain "deep\d\d..." is 200 keys deep. Wine's A functions
  // open paths of at most 260 characters; the W functions the Windows
  // backend uses, like the in-memory registry, open longer ones.
  std::string path = std::string(kSeamKey) + "\\deep";
  while (path.size() < reg::kMaxSubkeyPath) path += "\\d";
  // The path starts at 22 characters ("SOFTWARE\qvl-seam\deep") and grows by two a step, so it
  // meets the limit exactly only if the limit is even. The fixture's chain ends at 22 + 400 = 422
  // characters; a longer path would name no key.
  ASSERT_EQ(path.size(), reg::kMaxSubkeyPath);
  reg::KeyHandle handle = reg::kNoKey;
  EXPECT_EQ(Registry().OpenKey(Root::LocalMachine, path, Access::Read, &handle), reg::kSuccess);
  Registry().CloseKey(handle);
  // One level past the limit, which must open just the same.
  path += "\\d";
  EXPECT_EQ(Registry().OpenKey(Root::LocalMachine, path, Access::Read, &handle), reg::kSuccess);
  Registry().CloseKey(handle);
}

TEST_F(RegistrySeamTest, KeyInformationAndSubkeyEnumeration) {
  reg::Registry& r = Registry();
  reg::ScopedKey key(r);
  *key.Out() = Open(kSeamKey);
  reg::KeyInfo info;
  ASSERT_EQ(r.QueryInfoKey(key.Get(), &info), reg::kSuccess);
  // The four keys created by name and "deep", which came into being as the parent of its leaf.
  // Only direct children count, not the 200 levels below.
  EXPECT_EQ(info.subkeyCount, 5u);
  EXPECT_EQ(info.valueCount, 13u);
  // Exact in memory; on Windows an upper bound in UTF-8 bytes of what the
  // registry counts in UTF-16 (three bytes a character, data half again).
  const std::uint32_t nameBytes = Memory() ? 1 : 3;
  EXPECT_EQ(info.maxSubkeyNameLen, 5u * nameBytes);  // "Gamma", "Delta"
  EXPECT_EQ(info.maxValueNameLen, std::string("quote\"back\\slash").size() * nameBytes);
  // The longest value is "mid" with 300 bytes. The Windows bound is 300 and half again, 450, plus
  // one.
  EXPECT_EQ(info.maxValueDataLen, Memory() ? 300u : 451u);

  // Case-insensitive alphabetical order, whatever order they were made in.
  std::vector<std::string> names;
  char name[16];
  for (std::uint32_t i = 0;; ++i) {
    // Goes in as the buffer size with room for the NUL and comes back as the name's length without
    // it. Unless it is set again each round, a short name would shrink the room offered to the
    // next.
    std::uint32_t len = sizeof name;
    const long rc = r.EnumKey(key.Get(), i, name, &len);
    if (rc != reg::kSuccess) {
      EXPECT_EQ(rc, reg::kNoMoreItems);
      break;
    }
    EXPECT_EQ(len, std::strlen(name));
    names.emplace_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta", "deep", "Delta", "Gamma"}));
  std::uint32_t small = 5;  // "alpha" needs 6 with its NUL
  EXPECT_EQ(r.EnumKey(key.Get(), 0, name, &small), reg::kMoreData);
}

TEST_F(RegistrySeamTest, ValuesQueryAsTheAFunctionsGiveThem) {
  reg::Registry& r = Registry();
  reg::ScopedKey key(r);
  *key.Out() = Open(kSeamKey);
  const struct {
    const char* name;
    std::uint32_t type;
    Bytes data;
  } cases[] = {
      {"zeta", reg::kRegSz, {'l', 'a', 's', 't', 0}},  // narrow, with its NUL
      {"", reg::kRegSz, {'d', 'e', 'f', 'a', 'u', 'l', 't', 0}},
      {"EmptySz", reg::kRegSz, {0}},
      {"ALPHA", reg::kRegDword, {4, 3, 2, 1}},  // names match in any case
      {"Multi", reg::kRegMultiSz, {'a', 0, 'b', 'b', 0, 0}},
      {"EmptyBin", reg::kRegBinary, {}},
      {"Type1234", 0x1234, {9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint32_t type = 0, size = 0;
    // With no buffer the call succeeds and gives type and size only, which callers use to size
    // their buffer.
    ASSERT_EQ(r.QueryValue(key.Get(), c.name, &type, nullptr, &size), reg::kSuccess);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, c.data.size());
    // Four bytes too many, so the call has to report the real size instead of echoing the
    // buffer's. It also keeps the pointer non-null for "EmptyBin".
    Bytes data(size + 4, 0xEE);
    std::uint32_t got = static_cast<std::uint32_t>(data.size());
    ASSERT_EQ(r.QueryValue(key.Get(), c.name, &type, data.data(), &got), reg::kSuccess);
    data.resize(got);
    EXPECT_EQ(data, c.data);
  }
  std::uint32_t type = 0, size = 0;
  EXPECT_EQ(r.QueryValue(key.Get(), "absent", &type, nullptr, &size), reg::kFileNotFound);
  std::uint8_t tiny[2];
  size = sizeof tiny;
  EXPECT_EQ(r.QueryValue(key.Get(), "zeta", &type, tiny, &size), reg::kMoreData);
  // A refused read still tells the size needed: "last" and its NUL.
  EXPECT_EQ(size, 5u);
}

TEST_F(RegistrySeamTest, ValueEnumerationEndsAtTheFirstRefusedIndex) {
  reg::Registry& r = Registry();
  reg::ScopedKey key(r);
  *key.Out() = Open(std::string(kSeamKey) + "\\Gamma");
  char name[32];
  std::uint8_t data[32];
  std::vector<std::string> names;
  for (std::uint32_t i = 0;; ++i) {
    std::uint32_t nameLen = sizeof name, dataLen = sizeof data, type = 0;
    const long rc = r.EnumValue(key.Get(), i, name, &nameLen, &type, data, &dataLen);
    if (rc != reg::kSuccess) {
      EXPECT_EQ(rc, reg::kNoMoreItems);
      break;
    }
    // Built from the returned length, so a length that counted the NUL would show in the name.
    names.emplace_back(name, nameLen);
  }
  // Only the number is checked, since the backends may enumerate values in different orders.
  EXPECT_EQ(names.size(), 2u);
  // Too small for "inner" and for "LongerValueName" alike, so the answer does not depend on which
  // one comes first.
  std::uint32_t nameLen = 3, dataLen = sizeof data, type = 0;
  EXPECT_EQ(r.EnumValue(key.Get(), 0, name, &nameLen, &type, data, &dataLen), reg::kMoreData);
}

TEST_F(RegistrySeamTest, ValuesEnumerateInCreationOrder) {
  QVL_IN_MEMORY_ONLY("Wine enumerates values sorted by name; Windows keeps creation order");
  reg::Registry& r = Registry();
  reg::ScopedKey key(r);
  *key.Out() = Open(kSeamKey);
  std::vector<std::string> names;
  char name[32];
  for (std::uint32_t i = 0; i < 4; ++i) {
    std::uint32_t len = sizeof name;
    // Type and data may be left out when only names are wanted.
    ASSERT_EQ(r.EnumValue(key.Get(), i, name, &len, nullptr, nullptr, nullptr), reg::kSuccess);
    names.emplace_back(name, len);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"zeta", "Alpha", "mid", ""}));
}

TEST_F(RegistrySeamTest, WritesNeedFullAccess) {
  reg::Registry& r = Registry();
  const std::string path = std::string(kSeamKey) + "\\Delta";
  // The NUL is part of the data and of the size 4 passed below; SetValue is given the bytes as
  // they are to be stored.
  const Bytes value{'n', 'e', 'w', 0};
  {
    reg::ScopedKey key(r);
    *key.Out() = Open(path, Access::Read);
    EXPECT_EQ(r.SetValue(key.Get(), "v", reg::kRegSz, value.data(), 4), reg::kAccessDenied);
  }
  {
    reg::ScopedKey key(r);
    *key.Out() = Open(path, Access::AllAccess);
    EXPECT_EQ(r.SetValue(key.Get(), "v", reg::kRegSz, value.data(), 4), reg::kSuccess);
  }
  // A fresh read handle, opened after the writing one was closed at the end of its block, so the
  // value must live in the key and not in the handle.
  reg::ScopedKey key(r);
  *key.Out() = Open(path);
  Bytes back(8);
  std::uint32_t type = 0, size = 8;
  // Written as "v" and asked for as "V": value names match in any case after a write too.
  ASSERT_EQ(r.QueryValue(key.Get(), "V", &type, back.data(), &size), reg::kSuccess);
  back.resize(size);
  EXPECT_EQ(type, reg::kRegSz);
  EXPECT_EQ(back, value);
}

}  // namespace
}  // namespace qvl::test
