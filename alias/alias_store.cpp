#include "alias/alias_store.h"

#include <algorithm>

#include "alias/alias_table.h"
#include "platform/reg/registry.h"

namespace qvl {

namespace {

constexpr const char* kValueName = kConfigDataName;

StoreOutcome BadValue(std::uint32_t type, std::uint32_t size, std::size_t tableSize = 0) {
  StoreOutcome outcome;
  outcome.status = type != reg::kRegBinary ? StoreStatus::NotBinary : StoreStatus::TooShort;
  outcome.valueType = type;
  outcome.valueSize = size;
  outcome.tableSize = static_cast<std::uint32_t>(tableSize);
  return outcome;
}

// Opens the converter's key. Opened, never created: a converter the driver
// has not registered has no key, and without administrator rights an open
// with full access fails.
StoreOutcome OpenAliasKey(reg::Registry& registry, const ConverterId& id, reg::Access access,
                          reg::ScopedKey& key) {
  if (!IsAddressable(id)) return StoreFailure(StoreStatus::InvalidSerial, 0);
  const long opened =
      registry.OpenKey(reg::Root::LocalMachine, AliasSubkeyPath(id), access, key.Out());
  if (opened != reg::kSuccess) return StoreOutcomeOfCall(registry, opened);
  return {};
}

// Writes ConfigData, unless it holds `buffer` already (`stored`: what the
// read found, null when it found nothing readable): a save that changes
// nothing writes nothing, so a hive or a file is never rewritten for it.
StoreOutcome SetTable(reg::Registry& registry, reg::KeyHandle key,
                      const std::vector<std::uint8_t>& buffer,
                      const std::vector<std::uint8_t>* stored = nullptr) {
  if (stored && *stored == buffer) return {};
  const long written = registry.SetValue(key, kValueName, reg::kRegBinary, buffer.data(),
                                         static_cast<std::uint32_t>(buffer.size()));
  if (written == reg::kSuccess) return {};
  return StoreOutcomeOfCall(registry, written);
}

// Reads ConfigData of an open key, refusing what is no table.
StoreOutcome ReadOpenKey(reg::Registry& registry, reg::KeyHandle key,
                         std::vector<std::uint8_t>& buffer) {
  std::uint32_t type = reg::kRegNone;
  std::uint32_t size = 0;
  const long queried = registry.QueryValue(key, kValueName, &type, nullptr, &size);
  if (queried == reg::kFileNotFound) return StoreFailure(StoreStatus::ValueMissing, queried);
  if (queried != reg::kSuccess) return StoreOutcomeOfCall(registry, queried);
  // Callers copy a whole table out of the buffer; a short value or one that
  // is not binary would hand them bytes that were never stored.
  if (type != reg::kRegBinary || size == 0) return BadValue(type, size, kTwoByteTableSize);

  buffer.resize(size);
  std::uint32_t got = size;
  const long read = registry.QueryValue(key, kValueName, &type, buffer.data(), &got);
  // The value may have changed between the two queries.
  if (read == reg::kFileNotFound) return StoreFailure(StoreStatus::ValueMissing, read);
  if (read != reg::kSuccess) return StoreOutcomeOfCall(registry, read);
  if (type != reg::kRegBinary || got == 0) return BadValue(type, got, kTwoByteTableSize);
  buffer.resize(got);
  // How long the table is, its flags byte says: never guessed from the size.
  const std::size_t needed = TableSize(LayoutOfFlags(buffer[0]));
  if (got < needed) return BadValue(type, got, needed);
  return {};
}

// Opens the converter's key for writing and reads its value into buffer,
// the outcome of the read in read. The key stays open from the read to the
// caller's write: on the registry file that is the writers' lock, so what
// the caller compares still holds when its write lands.
StoreOutcome OpenForWriteAndRead(reg::Registry& registry, const ConverterId& id,
                                 reg::ScopedKey& key, std::vector<std::uint8_t>& buffer,
                                 StoreOutcome& read) {
  const StoreOutcome opened = OpenAliasKey(registry, id, reg::Access::AllAccess, key);
  if (opened.ok()) read = ReadOpenKey(registry, key.Get(), buffer);
  return opened;
}

}  // namespace

StoreOutcome ReadConfigData(reg::Registry& registry, const ConverterId& id,
                            std::vector<std::uint8_t>& buffer) {
  reg::ScopedKey key(registry);
  const StoreOutcome opened = OpenAliasKey(registry, id, reg::Access::Read, key);
  if (!opened.ok()) return opened;
  return ReadOpenKey(registry, key.Get(), buffer);
}

StoreOutcome UpdateConfigData(reg::Registry& registry, const ConverterId& id,
                              const std::function<void(std::vector<std::uint8_t>&)>& change) {
  reg::ScopedKey key(registry);
  std::vector<std::uint8_t> buffer;
  StoreOutcome read;
  const StoreOutcome opened = OpenForWriteAndRead(registry, id, key, buffer, read);
  if (!opened.ok()) return opened;
  if (!read.ok()) return read;
  const std::vector<std::uint8_t> stored = buffer;
  change(buffer);
  return SetTable(registry, key.Get(), buffer, &stored);
}

AliasTable TableOfValue(const std::vector<std::uint8_t>& value) {
  AliasTable table{};
  std::copy_n(value.begin(), std::min(value.size(), table.size()), table.begin());
  return table;
}

void PutTableIntoValue(std::vector<std::uint8_t>& value, const AliasTable& table) {
  const std::size_t size = TableSize(LayoutOf(table));
  if (value.size() < size) value.resize(size);
  std::copy_n(table.begin(), size, value.begin());
}

StoreOutcome LoadTable(reg::Registry& registry, const ConverterId& id, AliasTable& table) {
  std::vector<std::uint8_t> buffer;
  const StoreOutcome outcome = ReadConfigData(registry, id, buffer);
  if (outcome.ok()) table = TableOfValue(buffer);
  return outcome;
}

StoreOutcome SaveTable(reg::Registry& registry, const ConverterId& id, const AliasTable& table,
                       const AliasTable* expected, AliasTable* found) {
  reg::ScopedKey key(registry);
  std::vector<std::uint8_t> buffer;
  StoreOutcome read;
  const StoreOutcome opened = OpenForWriteAndRead(registry, id, key, buffer, read);
  if (!opened.ok()) return opened;
  if (expected) {
    if (!read.ok()) return read;
    const AliasTable stored = TableOfValue(buffer);
    if (stored != *expected) {
      if (found) *found = stored;
      return StoreFailure(StoreStatus::Changed, 0);
    }
  }
  // Only a readable table has bytes after it worth keeping; a missing or
  // damaged value is replaced by the table alone.
  if (!read.ok()) {
    if (read.status != StoreStatus::ValueMissing && !read.valueDamaged()) return read;
    buffer.clear();
  }
  const std::vector<std::uint8_t> stored = buffer;
  PutTableIntoValue(buffer, table);
  return SetTable(registry, key.Get(), buffer, read.ok() ? &stored : nullptr);
}

StoreOutcome RestoreTable(reg::Registry& registry, const ConverterId& id, AliasTable* written) {
  reg::ScopedKey key(registry);
  std::vector<std::uint8_t> buffer;
  StoreOutcome read;
  const StoreOutcome opened = OpenForWriteAndRead(registry, id, key, buffer, read);
  if (!opened.ok()) return opened;
  // The factory table in the stored table's own layout, bytes after it
  // kept; a missing or damaged value becomes the 4-byte factory table.
  if (!read.ok() && read.status != StoreStatus::ValueMissing && !read.valueDamaged()) return read;
  const AliasTable factory =
      FactoryAliasTable(read.ok() ? LayoutOfFlags(buffer[0]) : TableLayout::FourByte);
  if (!read.ok()) buffer.clear();
  const std::vector<std::uint8_t> stored = buffer;
  PutTableIntoValue(buffer, factory);
  const StoreOutcome outcome = SetTable(registry, key.Get(), buffer, read.ok() ? &stored : nullptr);
  if (outcome.ok() && written) *written = factory;
  return outcome;
}

StoreOutcome EnsureTable(reg::Registry& registry, const ConverterId& id, const AliasTable& declared,
                         bool overwriteUnreadable, AliasTable* before, bool* changed) {
  *changed = false;
  reg::ScopedKey key(registry);
  std::vector<std::uint8_t> buffer;
  StoreOutcome read;
  const StoreOutcome opened = OpenForWriteAndRead(registry, id, key, buffer, read);
  if (!opened.ok()) return opened;
  if (read.ok()) {
    *before = TableOfValue(buffer);
    if (*before == declared) return read;  // already so: nothing is written
    // Declared for the layout read before; another writer changed it.
    if (LayoutOf(*before) != LayoutOf(declared)) return StoreFailure(StoreStatus::Changed, 0);
  } else {
    const bool replaceable = read.status == StoreStatus::ValueMissing || read.valueDamaged();
    if (!overwriteUnreadable || !replaceable) return read;
    buffer.clear();
  }
  PutTableIntoValue(buffer, declared);
  const StoreOutcome written = SetTable(registry, key.Get(), buffer);
  *changed = written.ok();
  return written;
}

StoreOutcome UpdateTable(reg::Registry& registry, const ConverterId& id,
                         const std::function<void(AliasTable&)>& change, AliasTable* written) {
  return UpdateConfigData(registry, id, [&](std::vector<std::uint8_t>& bytes) {
    AliasTable table = TableOfValue(bytes);
    change(table);
    PutTableIntoValue(bytes, table);
    if (written) *written = table;
  });
}

}  // namespace qvl
