#include "discovery/registry_reader.h"

#include <cstring>
#include <memory>

#include "platform/reg/root_names.h"

namespace qvl::discovery {

namespace {

// Bytes up to the first NUL (all of them when there is none).
std::string_view UpToNul(const void* data, std::size_t size) {
  const char* text = static_cast<const char*>(data);
  const void* nul = size ? std::memchr(text, 0, size) : nullptr;
  return std::string_view(text, nul ? static_cast<const char*>(nul) - text : size);
}

bool Contains(std::string_view text, const std::string& filter) {
  return filter.empty() || text.find(filter) != std::string_view::npos;
}

}  // namespace

// ---- RegKeyReader ----

RegKeyReader::RegKeyReader(reg::Registry& registry) : m_registry(registry) {}
RegKeyReader::~RegKeyReader() { Close(); }

void RegKeyReader::Close() {
  if (m_key != reg::kNoKey) m_registry.CloseKey(m_key);
  m_key = reg::kNoKey;
}

bool RegKeyReader::Open(const std::string& path) {
  Close();
  m_keyPath = path;
  m_valueCursor = 0;
  m_subkeyCursor = 0;

  // A path without a known root still opens, below HKEY_CLASSES_ROOT, and
  // its first component is dropped all the same when it has a backslash.
  reg::Root root = reg::Root::ClassesRoot;
  std::string subkey = path;
  const auto slash = path.find('\\');
  if (slash != std::string::npos) {
    reg::FindRootName(std::string_view(path).substr(0, slash), &root);
    subkey = path.substr(slash + 1);
  }

  reg::KeyHandle key = reg::kNoKey;
  if (m_registry.OpenKey(root, subkey, reg::Access::Read, &key) != reg::kSuccess) return false;
  m_key = key;
  reg::KeyInfo info;
  if (m_registry.QueryInfoKey(m_key, &info) != reg::kSuccess) {
    Close();
    return false;
  }
  // Sized once per key: every name and value of the key fits. Reusing a
  // reader keeps the larger capacity.
  m_subkeyName.resize(std::size_t{info.maxSubkeyNameLen} + 1);
  m_valueName.resize(std::size_t{info.maxValueNameLen} + 1);
  m_valueData.resize(std::size_t{info.maxValueDataLen} + 1);
  return true;
}

std::string RegKeyReader::ReadString(const std::string& valueName) {
  if (m_key == reg::kNoKey) return {};
  std::uint32_t type = 0;
  auto size = static_cast<std::uint32_t>(m_valueData.size());
  if (m_registry.QueryValue(m_key, valueName, &type, m_valueData.data(), &size) != reg::kSuccess)
    return {};
  return std::string(UpToNul(m_valueData.data(), size));
}

bool RegKeyReader::NextValueView(RegValueView* view) {
  if (m_key == reg::kNoKey) return false;
  auto nameLen = static_cast<std::uint32_t>(m_valueName.size());
  auto dataLen = static_cast<std::uint32_t>(m_valueData.size());
  std::uint32_t type = 0;
  // A refused index ends the enumeration for good: the cursor stays on it.
  if (m_registry.EnumValue(m_key, m_valueCursor, m_valueName.data(), &nameLen, &type,
                           m_valueData.data(), &dataLen) != reg::kSuccess)
    return false;
  ++m_valueCursor;
  view->name = std::string_view(m_valueName.data(), nameLen);
  view->type = type;
  const char* data = reinterpret_cast<const char*>(m_valueData.data());
  if ((type == reg::kRegSz || type == reg::kRegExpandSz) && dataLen > 0)
    view->text = UpToNul(data, dataLen);
  else
    view->text = std::string_view(data, dataLen);
  return true;
}

std::optional<RegValueEntry> RegKeyReader::NextValue() {
  RegValueView view;
  if (!NextValueView(&view)) return std::nullopt;
  return RegValueEntry{std::string(view.name), m_keyPath, view.type, std::string(view.text)};
}

std::optional<RegValueEntry> RegKeyReader::FirstValue() {
  m_valueCursor = 0;
  return NextValue();
}

std::optional<std::string> RegKeyReader::NextSubkey() {
  if (m_key == reg::kNoKey) return std::nullopt;
  auto nameLen = static_cast<std::uint32_t>(m_subkeyName.size());
  long rc = m_registry.EnumKey(m_key, m_subkeyCursor, m_subkeyName.data(), &nameLen);
  if (rc == reg::kMoreData) {  // a name longer than the key said
    m_subkeyName.resize(std::size_t{nameLen} + 1);
    nameLen = static_cast<std::uint32_t>(m_subkeyName.size());
    rc = m_registry.EnumKey(m_key, m_subkeyCursor, m_subkeyName.data(), &nameLen);
  }
  if (rc != reg::kSuccess) return std::nullopt;
  ++m_subkeyCursor;
  return std::string(m_subkeyName.data(), nameLen);
}

std::optional<std::string> RegKeyReader::FirstSubkey() {
  m_subkeyCursor = 0;
  return NextSubkey();
}

// ---- the walk ----

void WalkRegistryValues(reg::Registry& registry, const std::string& path,
                        const RegValueVisitor& visit) {
  // One reader per level of depth, reused for each key met at that level:
  // the stack of open keys is the path from the start key to the current
  // one, as a recursive walk would hold it, but on the heap.
  std::vector<std::unique_ptr<RegKeyReader>> levels;
  std::size_t depth = 0;  // readers in use

  auto enter = [&](const std::string& keyPath) {
    if (levels.size() == depth) levels.push_back(std::make_unique<RegKeyReader>(registry));
    RegKeyReader& reader = *levels[depth];
    if (!reader.Open(keyPath)) return;  // missing or unreadable: skipped whole
    ++depth;
    RegValueView view;
    while (reader.NextValueView(&view)) visit(reader.KeyPath(), view);
  };

  enter(path);
  while (depth > 0) {
    RegKeyReader& reader = *levels[depth - 1];
    const std::optional<std::string> name = reader.NextSubkey();
    if (!name) {
      // Done with this key: release it before going back up.
      reader.Close();
      --depth;
      continue;
    }
    if (reg::IsAddressableKeyName(*name)) enter(reader.KeyPath() + '\\' + *name);
  }
}

std::size_t RegValueSearch::Run(reg::Registry& registry,
                                std::vector<RegValueEntry>& results) const {
  std::size_t count = 0;
  WalkRegistryValues(registry, keyPath, [&](const std::string& path, const RegValueView& value) {
    if (!Contains(path, keyFilter) || !Contains(value.name, nameFilter) ||
        !Contains(value.text, dataFilter))
      return;
    results.push_back(
        RegValueEntry{std::string(value.name), path, value.type, std::string(value.text)});
    ++count;
  });
  return count;
}

}  // namespace qvl::discovery
