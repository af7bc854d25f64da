// A small read-only layer over the registry seam for device discovery:
// keys addressed by textual paths ("HKLM\SYSTEM\CurrentControlSet\Enum"),
// values read as text, and a depth-first search of a subtree by three
// substring filters. It never writes and never reports errors: what cannot
// be read simply yields nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/reg/registry.h"

namespace qvl::discovery {

// One value met during enumeration.
struct RegValueEntry {
  std::string name;
  std::string keyPath;  // the path of the key holding it, as the reader was opened
  std::uint32_t type = 0;
  // REG_SZ / REG_EXPAND_SZ with data: up to the first NUL. Any other type,
  // or empty data: the raw bytes, NULs included.
  std::string text;
};

// The value a reader has just enumerated, still in the reader's buffers:
// valid until the reader's next call. Lets a walk look at every value of a
// subtree without copying those it does not keep.
struct RegValueView {
  std::string_view name;
  std::uint32_t type = 0;
  std::string_view text;  // as RegValueEntry::text
};

// One open key. Not copyable; closes its key when destroyed.
class RegKeyReader {
 public:
  explicit RegKeyReader(reg::Registry& registry);
  ~RegKeyReader();
  RegKeyReader(const RegKeyReader&) = delete;
  RegKeyReader& operator=(const RegKeyReader&) = delete;

  // Opens `path` for reading; a reader may be opened again on another path.
  bool Open(const std::string& path);
  const std::string& KeyPath() const { return m_keyPath; }
  // Releases the key early; the destructor does it otherwise.
  void Close();

  // The named value up to its first NUL; empty on any failure.
  std::string ReadString(const std::string& valueName);

  // Value enumeration; nothing at the first index the registry refuses.
  std::optional<RegValueEntry> FirstValue();
  std::optional<RegValueEntry> NextValue();
  // As NextValue without copying; false where NextValue gives nothing.
  bool NextValueView(RegValueView* view);

  // Subkey names; nothing at the first index the registry refuses. A name
  // may be empty (a hive's key whose name cannot be read): it comes as
  // such, and the enumeration goes on after it.
  std::optional<std::string> FirstSubkey();
  std::optional<std::string> NextSubkey();

 private:
  reg::Registry& m_registry;
  reg::KeyHandle m_key = reg::kNoKey;
  std::string m_keyPath;
  std::vector<char> m_subkeyName;
  std::vector<char> m_valueName;
  std::vector<std::uint8_t> m_valueData;
  std::uint32_t m_valueCursor = 0;
  std::uint32_t m_subkeyCursor = 0;
};

// Calls `visit` for every value below `path` (the key itself included),
// depth first, pre-order: a key's values in registry order, then each
// subkey completely, in registry order. Keys that cannot be opened are
// skipped with everything below them, and so are keys no path can name
// (an empty name, a backslash in it): a path to them would name their
// parent or another key, and the walk would never end. One key per level is open at a time,
// and the walk keeps its own stack, so depth costs heap, not call stack.
// This is the walk RegValueSearch::Run makes; the port scan uses it to
// answer all its questions in one pass.
using RegValueVisitor = std::function<void(const std::string& keyPath, const RegValueView& value)>;
void WalkRegistryValues(reg::Registry& registry, const std::string& path,
                        const RegValueVisitor& visit);

// A search of a subtree: every value whose key path contains `keyFilter`,
// whose name contains `nameFilter` and whose text contains `dataFilter`
// (case-sensitive byte substrings; an empty filter matches everything).
struct RegValueSearch {
  std::string keyPath;
  std::string keyFilter;
  std::string nameFilter;
  std::string dataFilter;

  // Appends the matches in walk order and returns how many it appended.
  std::size_t Run(reg::Registry& registry, std::vector<RegValueEntry>& results) const;
};

}  // namespace qvl::discovery
