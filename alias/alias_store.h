// Reads and writes a converter's alias table (registry value ConfigData
// below its FTDIBUS device key) in the registry the caller hands it.
//
// Each operation answers with a StoreOutcome: what happened, in one of a
// few plain cases, plus the registry's own error code, so a caller can tell
// the user why (the window's "could not be read" box, qvlctl's one-line
// errors) without opening the key again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "alias/alias_key.h"
#include "alias/alias_table.h"
#include "alias/converter_id.h"
#include "alias/store_outcome.h"
#include "platform/reg/registry.h"

namespace qvl {

// Reads ConfigData; on success `buffer` holds exactly the value's bytes
// (its size is the value's size). A value not of type REG_BINARY, or
// shorter than its layout's table (64 bytes, or 34 when its flags byte says
// 2-byte fields), is a failed read. A serial containing a backslash or a NUL,
// or a channel that is no letter, is refused by every operation; an empty
// serial is not.
StoreOutcome ReadConfigData(reg::Registry& registry, const ConverterId& id,
                            std::vector<std::uint8_t>& buffer);

// Reads ConfigData as ReadConfigData does, lets `change` edit the bytes and
// writes them back, with the key open for writing the whole time: on the
// registry file that holds the writers' lock, so two updates of one
// converter at once both take effect. `change` sees a value that holds a
// table in its layout, and may make it longer.
StoreOutcome UpdateConfigData(reg::Registry& registry, const ConverterId& id,
                              const std::function<void(std::vector<std::uint8_t>&)>& change);

// The table-typed operations. A table is the first 64 bytes of ConfigData
// (34 of an older 2-byte table, which the array holds first, followed by
// what the value holds after them or zeros); bytes a longer value holds
// after its table belong to the driver's vendor and are kept by every
// write.

// The table a value holds (as LoadTable gives it), and the value with
// `table` written over its front in the table's own layout.
AliasTable TableOfValue(const std::vector<std::uint8_t>& value);
void PutTableIntoValue(std::vector<std::uint8_t>& value, const AliasTable& table);

// Reads the converter's table, as ReadConfigData judges the value.
StoreOutcome LoadTable(reg::Registry& registry, const ConverterId& id, AliasTable& table);

// Writes `table` over the front of ConfigData (64 bytes, or 34 of a 2-byte
// table), keeping any bytes after them; a missing, short or non-binary
// value becomes `table` alone. Every write of the store writes nothing
// when the value already holds what it would write.
// With `expected`, the stored table is compared with it first, with the key
// open for writing (on the registry file: under the writers' lock): when
// they differ nothing is written, the outcome is Changed and `found` (when
// given) gets the stored table. A value that cannot be read then fails as
// the read does.
StoreOutcome SaveTable(reg::Registry& registry, const ConverterId& id, const AliasTable& table,
                       const AliasTable* expected = nullptr, AliasTable* found = nullptr);

// Restore: the driver's factory table in the layout of the table stored
// (a 2-byte table stays one), over its front, bytes after it kept; a
// missing or damaged value becomes the 4-byte factory table. `written`
// gets the table stored. Converting stays a step of its own.
StoreOutcome RestoreTable(reg::Registry& registry, const ConverterId& id,
                          AliasTable* written = nullptr);

// Reads the table, lets `change` edit it and writes it back, all with the
// key open for writing, so updates of one converter at once all take
// effect. `written`, when given, gets the table as written.
StoreOutcome UpdateTable(reg::Registry& registry, const ConverterId& id,
                         const std::function<void(AliasTable&)>& change,
                         AliasTable* written = nullptr);

// Makes `declared` the converter's table, comparing under the lock (on
// the registry file, the writers' lock) and writing only when the stored
// table differs from it (bytes after it in a longer value are kept).
// `before` gets the table stored before, `changed` whether it was written.
// A stored table of another layout than `declared`'s (changed meanwhile by
// another writer) is Changed, and nothing is written.
// A value that cannot be read is replaced only with `overwriteUnreadable`;
// otherwise the read's failure is the outcome and nothing is written.
StoreOutcome EnsureTable(reg::Registry& registry, const ConverterId& id, const AliasTable& declared,
                         bool overwriteUnreadable, AliasTable* before, bool* changed);

}  // namespace qvl
