#include "alias/alias_store.h"

#include <algorithm>
#include <iterator>

#include "alias/alias_table.h"
#include "platform/reg/registry.h"
#include "platform/reg/well_known_keys.h"

namespace qvl {

namespace {

constexpr const char* kValueName = kConfigDataName;
// The one device instance the driver makes for a converter port.
constexpr char kInstanceKey[] = "\\0000";

// A backslash would step into another key and a NUL would cut the path short
// inside the registry API; either way the address would not be this
// converter's key, so such a serial (or a channel that is no letter) is
// refused outright.
bool IsUsableId(const ConverterId& id) {
  const char c = id.channel;
  return id.serial.find('\\') == std::string::npos && id.serial.find('\0') == std::string::npos &&
         ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
}

StoreOutcome Failed(StoreStatus status, long code) {
  StoreOutcome outcome;
  outcome.status = status;
  outcome.systemError = code;
  return outcome;
}

// A failure of the registry itself, with its own words.
StoreOutcome RegistryFailed(const reg::Registry& registry, StoreStatus status, long code) {
  StoreOutcome outcome = Failed(status, code);
  outcome.detail = registry.FailureDetail();
  return outcome;
}

// What a failed open, query or write of the converter's key means.
StoreOutcome CallFailed(const reg::Registry& registry, long code) {
  switch (code) {
    case reg::kFileNotFound: return Failed(StoreStatus::KeyNotFound, code);
    case reg::kAccessDenied: return RegistryFailed(registry, StoreStatus::AccessRefused, code);
    default: return RegistryFailed(registry, StoreStatus::RegistryUnusable, code);
  }
}

StoreOutcome BadValue(std::uint32_t type, std::uint32_t size, std::size_t tableSize = 0) {
  StoreOutcome outcome;
  outcome.status = type != reg::kRegBinary ? StoreStatus::NotBinary : StoreStatus::TooShort;
  outcome.valueType = type;
  outcome.valueSize = size;
  outcome.tableSize = static_cast<std::uint32_t>(tableSize);
  return outcome;
}

std::string TypeName(std::uint32_t type) {
  switch (type) {
    case reg::kRegNone: return "REG_NONE";
    case reg::kRegSz: return "a text (REG_SZ)";
    case reg::kRegExpandSz: return "a text (REG_EXPAND_SZ)";
    case reg::kRegDword: return "a number (REG_DWORD)";
    case reg::kRegMultiSz: return "a list of texts (REG_MULTI_SZ)";
    case reg::kRegQword: return "a number (REG_QWORD)";
    default: return "registry type " + std::to_string(type);
  }
}

}  // namespace

std::string DescribeStoreOutcome(const StoreOutcome& outcome) {
  switch (outcome.status) {
    case StoreStatus::Ok: return "no error";
    case StoreStatus::InvalidSerial:
      return "the serial number contains a backslash or a NUL (or the channel is no letter), "
             "which would address another registry key";
    case StoreStatus::KeyNotFound: return "the converter's registry key does not exist";
    case StoreStatus::ValueMissing: return "the converter's key has no ConfigData value";
    case StoreStatus::TooShort:
      return "the ConfigData value holds " + std::to_string(outcome.valueSize) +
             " bytes instead of " +
             std::to_string(outcome.tableSize ? outcome.tableSize : kAliasTableSize);
    case StoreStatus::NotBinary:
      return "the ConfigData value is " + TypeName(outcome.valueType) + ", not binary data";
    case StoreStatus::AccessRefused:
      // The registry's own words say why (a file without write permission,
      // a lock another user holds); without them, what Windows means.
      if (!outcome.detail.empty()) return outcome.detail;
      return "access to the converter's registry key was refused (it needs administrator rights)";
    case StoreStatus::RegistryUnusable:
      if (!outcome.detail.empty()) return outcome.detail;
      return "the registry could not be used (error " + std::to_string(outcome.systemError) + ")";
    case StoreStatus::Changed:
      return "the stored table was changed by another program since it was read";
  }
  return "unknown error";
}

std::string ReplugReminder(const char* separator) {
  // The driver reads ConfigData only when the converter is attached.
  const char* const lines[] = {"PLEASE NOTE!", "You must disconnect and connect the",
                               "device before you can use the new", "baud rate alias!"};
  std::string text = lines[0];
  for (std::size_t i = 1; i < std::size(lines); ++i) text += separator + std::string(lines[i]);
  return text;
}

std::string AliasDeviceSubkeyPath(const ConverterId& id) {
  return std::string(reg::kFtdiBusKey) + "\\" + InstanceName(id) + kInstanceKey;
}

std::string AliasSubkeyPath(const ConverterId& id) {
  return AliasDeviceSubkeyPath(id) + "\\" + reg::kDeviceParametersKey;
}

std::string AliasKeyPath(const ConverterId& id) { return "HKLM\\" + AliasSubkeyPath(id); }

namespace {

// Opens the converter's key. Opened, never created: a converter the driver
// has not registered has no key, and without administrator rights an open
// with full access fails.
StoreOutcome OpenAliasKey(reg::Registry& registry, const ConverterId& id, reg::Access access,
                          reg::ScopedKey& key) {
  if (!IsUsableId(id)) return Failed(StoreStatus::InvalidSerial, 0);
  const long opened =
      registry.OpenKey(reg::Root::LocalMachine, AliasSubkeyPath(id), access, key.Out());
  if (opened != reg::kSuccess) return CallFailed(registry, opened);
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
  return CallFailed(registry, written);
}

// Reads ConfigData of an open key, refusing what is no table.
StoreOutcome ReadOpenKey(reg::Registry& registry, reg::KeyHandle key,
                         std::vector<std::uint8_t>& buffer) {
  std::uint32_t type = reg::kRegNone;
  std::uint32_t size = 0;
  const long queried = registry.QueryValue(key, kValueName, &type, nullptr, &size);
  if (queried == reg::kFileNotFound) return Failed(StoreStatus::ValueMissing, queried);
  if (queried != reg::kSuccess) return CallFailed(registry, queried);
  // Callers copy a whole table out of the buffer; a short value or one that
  // is not binary would hand them bytes that were never stored.
  if (type != reg::kRegBinary || size == 0) return BadValue(type, size, kTwoByteTableSize);

  buffer.resize(size);
  std::uint32_t got = size;
  const long read = registry.QueryValue(key, kValueName, &type, buffer.data(), &got);
  // The value may have changed between the two queries.
  if (read == reg::kFileNotFound) return Failed(StoreStatus::ValueMissing, read);
  if (read != reg::kSuccess) return RegistryFailed(registry, StoreStatus::RegistryUnusable, read);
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
      return Failed(StoreStatus::Changed, 0);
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
    if (LayoutOf(*before) != LayoutOf(declared)) return Failed(StoreStatus::Changed, 0);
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
