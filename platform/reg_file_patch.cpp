#include "platform/reg_file_patch.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/reg_file_format.h"

namespace qvl::reg {

namespace {

// "A\\B\C" as {"A", "B", "C"}: empty components do not count, as in the
// registry's own paths.
std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool SameComponent(std::string_view a, std::string_view b) {
  return SameName(std::string(a), std::string(b));
}

// Follows the file's lines and remembers where the value is set last and
// where a new value of the key would go.
class ValueFinder : public RegFileListener {
 public:
  ValueFinder(Root root, const std::string& keyPath, const std::string& valueName)
      : m_root(root), m_key(Components(keyPath)), m_name(valueName) {}

  void OnKeyLine(std::size_t line, Root root, std::string_view subkey, bool deletion) override {
    const std::vector<std::string_view> parts = Components(subkey);
    m_inKey = false;
    if (deletion) {
      // Deleting the key or one above it drops every line so far.
      if (!parts.empty() && root == m_root && IsPrefixOfKey(parts)) {
        m_lastSet.reset();
        m_insertAfter = 0;
      }
      return;
    }
    if (root == m_root && parts.size() == m_key.size() && IsPrefixOfKey(parts)) {
      m_inKey = true;
      m_insertAfter = line;
    }
  }

  void OnValueLine(std::size_t firstLine, std::size_t lastLine, const std::string& name,
                   bool deletion, bool inKey) override {
    if (!m_inKey || !inKey) return;
    m_insertAfter = lastLine;
    if (!SameName(name, m_name)) return;
    if (deletion)
      m_lastSet.reset();
    else
      m_lastSet = std::make_pair(firstLine, lastLine);
  }

  // Lines of the assignment that decides the value, if any.
  const std::optional<std::pair<std::size_t, std::size_t>>& LastSet() const { return m_lastSet; }
  // The line a new value goes after; 0 when the key has no section that
  // still counts.
  std::size_t InsertAfter() const { return m_insertAfter; }

 private:
  bool IsPrefixOfKey(const std::vector<std::string_view>& parts) const {
    if (parts.size() > m_key.size()) return false;
    for (std::size_t i = 0; i < parts.size(); ++i)
      if (!SameComponent(parts[i], m_key[i])) return false;
    return true;
  }

  Root m_root;
  std::vector<std::string_view> m_key;
  std::string m_name;
  bool m_inKey = false;
  std::optional<std::pair<std::size_t, std::size_t>> m_lastSet;
  std::size_t m_insertAfter = 0;
};

// Byte offsets where each line of the file starts (line 1 at [0]), plus the
// file's size at the end.
std::vector<std::size_t> LineStarts(const std::string& bytes, RegTextEncoding encoding) {
  std::vector<std::size_t> starts;
  if (encoding == RegTextEncoding::Utf16Le) {
    starts.push_back(2);
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      if (bytes[i] == '\n' && bytes[i + 1] == 0) starts.push_back(i + 2);
  } else {
    starts.push_back(encoding == RegTextEncoding::Utf8Bom ? 3 : 0);
    for (std::size_t i = starts[0]; i < bytes.size(); ++i)
      if (bytes[i] == '\n') starts.push_back(i + 1);
  }
  if (starts.back() != bytes.size()) starts.push_back(bytes.size());
  return starts;
}

// The line end the line ending just before `offset` has.
std::string LineEndBefore(const std::string& bytes, std::size_t offset, RegTextEncoding encoding) {
  const std::size_t unit = encoding == RegTextEncoding::Utf16Le ? 2 : 1;
  if (offset >= 2 * unit && bytes[offset - 2 * unit] == '\r') return "\r\n";
  return "\n";
}

// The key's path with the names as the tree stores them.
std::string StoredKeyName(Root root, const RegNode* node) {
  std::vector<const RegNode*> chain;
  for (; node && node->parent; node = node->parent) chain.push_back(node);
  std::string path = RootName(root);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) path += "\\" + (*it)->name;
  return path;
}

RegFilePatch Failed(PatchStatus status, std::string error) {
  RegFilePatch patch;
  patch.status = status;
  patch.error = std::move(error);
  return patch;
}

}  // namespace

RegFilePatch PatchRegFileValue(const std::string& bytes, const std::string& fileName, Root root,
                               const std::string& keyPath, const RegValue& value) {
  MemoryRegistry tree;
  ValueFinder finder(root, keyPath, value.name);
  RegFileForm form;
  std::string error;
  if (!ParseRegFile(bytes, fileName, tree, &error, &finder, &form))
    return Failed(PatchStatus::Unparsable, error);
  const RegNode* key = tree.FindKey(root, keyPath);
  if (!key) return Failed(PatchStatus::KeyNotFound, "no key " + keyPath + " in " + fileName);
  const RegValue* existing = key->FindValue(value.name);
  if (static_cast<bool>(existing) != finder.LastSet().has_value())
    return Failed(PatchStatus::Unparsable,
                  fileName + ": cannot find the lines of value \"" + value.name + "\"");

  const std::vector<std::size_t> starts = LineStarts(bytes, form.encoding);
  const auto lineStart = [&](std::size_t line) {  // line counts from 1
    return line - 1 < starts.size() ? starts[line - 1] : bytes.size();
  };
  RegValue written = value;
  if (existing) written.name = existing->name;

  std::size_t offset, removed = 0;
  std::string eol, prefix;
  if (existing) {
    offset = lineStart(finder.LastSet()->first);
    const std::size_t end = lineStart(finder.LastSet()->second + 1);
    removed = end - offset;
    eol = LineEndBefore(bytes, end, form.encoding);
  } else if (finder.InsertAfter() != 0) {
    offset = lineStart(finder.InsertAfter() + 1);
    eol = LineEndBefore(bytes, offset, form.encoding);
  } else {
    // A key that only exists through a deeper key's section, or was deleted
    // and made again that way: a section of its own at the end, before the
    // blanks of a last line without line end (which stay last).
    eol = LineEndBefore(bytes, lineStart(2), form.encoding);
    const bool endsWithLineEnd =
        form.encoding == RegTextEncoding::Utf16Le
            ? bytes.size() >= 4 && bytes[bytes.size() - 2] == '\n' && bytes.back() == 0
            : !bytes.empty() && bytes.back() == '\n';
    offset = endsWithLineEnd ? bytes.size() : starts[starts.size() - 2];
    prefix = eol;
    prefix += "[" + StoredKeyName(root, key) + "]" + eol;
  }

  std::string lines;
  if (!FormatRegValueLines(written, form.unicodeHex, eol, &lines))
    return Failed(PatchStatus::NotRepresentable,
                  fileName + ": the ANSI (REGEDIT4) file cannot hold value \"" + value.name + "\"");
  std::string encoded;
  if (!EncodeRegText(prefix + lines + eol, form.encoding, &encoded))
    return Failed(PatchStatus::NotRepresentable,
                  fileName + ": the ANSI (REGEDIT4) file cannot hold value \"" + value.name + "\"");

  RegFilePatch patch;
  patch.offset = offset;
  patch.removed = removed;
  patch.inserted = encoded.size();
  patch.bytes.reserve(bytes.size() - removed + encoded.size());
  patch.bytes.append(bytes, 0, offset);
  patch.bytes += encoded;
  patch.bytes.append(bytes, offset + removed, std::string::npos);
  return patch;
}

}  // namespace qvl::reg
