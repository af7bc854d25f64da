// What a store operation did, in one of a few plain cases, with the
// registry's own error code and words; and the texts the user reads about
// it. Each failure is worded here once.
#pragma once

#include <cstdint>
#include <string>

#include "platform/reg/registry.h"

namespace qvl {

enum class StoreStatus {
  Ok,
  InvalidSerial,     // the serial or channel would address another key (backslash, NUL)
  KeyNotFound,       // no device key for this serial: the driver does not know it
  ValueMissing,      // the key exists, ConfigData does not
  TooShort,          // ConfigData holds fewer bytes than a table
  NotBinary,         // ConfigData is not REG_BINARY
  AccessRefused,     // the registry refused the access (rights, read-only file)
  RegistryUnusable,  // the registry itself failed (unreadable file, write error)
  Changed,           // the stored table is not the one the caller read: another
                     // program saved meanwhile, and nothing was written
};

struct StoreOutcome {
  StoreStatus status = StoreStatus::Ok;
  long systemError = 0;         // the registry's code behind the status; 0 when none
  std::uint32_t valueType = 0;  // NotBinary, TooShort: the stored value's type
  std::uint32_t valueSize = 0;  // NotBinary, TooShort: the stored value's size
  std::uint32_t tableSize = 0;  // TooShort: the size its layout needs (64 or 34)
  // The registry's own words on a failure it had (a full disk, a lock file
  // that is a folder, ...), naming the file; empty when it has none. For
  // messages that give the real reason; the statuses stay as they are.
  std::string detail;

  bool ok() const { return status == StoreStatus::Ok; }
  // A key that exists and holds a damaged value: writing a whole table
  // (Restore) can mend it.
  bool valueDamaged() const {
    return status == StoreStatus::TooShort || status == StoreStatus::NotBinary;
  }
};

// The reason in plain words, for messages: "the converter's registry key
// does not exist", "the value holds 40 bytes instead of 64", ...
std::string DescribeStoreOutcome(const StoreOutcome& outcome);

// The outcome of a failed open, query or write of the converter's key,
// with the registry's own words for a failure of its own.
StoreOutcome StoreOutcomeOfCall(const reg::Registry& registry, long code);
// An outcome of that status and code without further words.
StoreOutcome StoreFailure(StoreStatus status, long code);

// What the user must do before a stored table takes effect, its lines
// joined by `separator`: "\n" as the window shows it, " " for one line.
std::string ReplugReminder(const char* separator);

}  // namespace qvl
