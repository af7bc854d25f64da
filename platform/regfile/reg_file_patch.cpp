#include "platform/regfile/reg_file_patch.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/regfile/reg_file_format.h"

namespace qvl::regfile {

// The registry seam's names are this file's vocabulary.
using namespace reg;

namespace {

bool SameComponent(std::string_view a, std::string_view b) { return SameName(a, b); }

// Follows the file's lines as the reader applies them and remembers what
// the tree would hold for one value: whether its key exists and how its
// names are spelt (the first spelling since the key was last deleted),
// where the value is set last and where a new value of the key would go.
class ValueFinder : public RegFileListener {
 public:
  ValueFinder(Root root, const std::string& keyPath, const std::string& valueName)
      : m_root(root),
        m_key(KeyPathComponents(keyPath)),
        m_spelling(m_key.size()),
        m_name(valueName),
        m_exists(m_key.empty()) {}  // a root key always exists

  void OnKeyLine(std::size_t line, Root root, std::string_view subkey, bool deletion) override {
    const std::vector<std::string_view> parts = KeyPathComponents(subkey);
    m_inKey = false;
    if (root != m_root) return;
    if (deletion) {
      // Deleting the key or one above it drops it with every line so far.
      if (!parts.empty() && IsPrefixOfKey(parts)) {
        for (std::size_t i = parts.size() - 1; i < m_spelling.size(); ++i) m_spelling[i].reset();
        m_exists = false;
        m_lastSet.reset();
        m_insertAfter = 0;
      }
      return;
    }
    // The line makes every key on its path: ours too when it is on it.
    const std::size_t shared = SharedComponents(parts);
    for (std::size_t i = 0; i < shared; ++i)
      if (!m_spelling[i]) m_spelling[i] = std::string(parts[i]);
    if (shared == m_key.size()) m_exists = true;
    if (parts.size() == m_key.size() && shared == m_key.size()) {
      m_inKey = true;
      m_insertAfter = line;
    }
  }

  void OnValueLine(std::size_t firstLine, std::size_t lastLine, const std::string& name,
                   bool deletion, bool inKey) override {
    if (!m_inKey || !inKey) return;
    m_insertAfter = lastLine;
    if (!SameName(name, m_name)) return;
    if (deletion) {
      m_lastSet.reset();
    } else {
      if (!m_lastSet) m_storedName = name;  // a value keeps its first spelling
      m_lastSet = std::make_pair(firstLine, lastLine);
    }
  }

  bool KeyExists() const { return m_exists; }
  // Lines of the assignment that decides the value, if any.
  const std::optional<std::pair<std::size_t, std::size_t>>& LastSet() const { return m_lastSet; }
  const std::string& StoredValueName() const { return m_storedName; }
  // The line a new value goes after; 0 when the key has no section that
  // still counts.
  std::size_t InsertAfter() const { return m_insertAfter; }
  // The key's path below its root as the tree spells it.
  std::string StoredKeyPath() const {
    std::string path;
    for (const auto& part : m_spelling) path += "\\" + part.value_or(std::string());
    return path;
  }

 private:
  bool IsPrefixOfKey(const std::vector<std::string_view>& parts) const {
    return parts.size() <= m_key.size() && SharedComponents(parts) == parts.size();
  }
  std::size_t SharedComponents(const std::vector<std::string_view>& parts) const {
    std::size_t i = 0;
    while (i < parts.size() && i < m_key.size() && SameComponent(parts[i], m_key[i])) ++i;
    return i;
  }

  Root m_root;
  std::vector<std::string_view> m_key;
  std::vector<std::optional<std::string>> m_spelling;
  std::string m_name;
  std::string m_storedName;
  bool m_exists;
  bool m_inKey = false;
  std::optional<std::pair<std::size_t, std::size_t>> m_lastSet;
  std::size_t m_insertAfter = 0;
};

// Byte offsets where each line of the file starts (line 1 at [0]), plus the
// file's size at the end. Lines end at CR LF, LF or a CR alone, as Windows
// reads them.
std::vector<std::size_t> LineStarts(const std::string& bytes, RegTextEncoding encoding) {
  std::vector<std::size_t> starts;
  const std::size_t unit = encoding == RegTextEncoding::Utf16Le ? 2 : 1;
  const std::size_t first = encoding == RegTextEncoding::Utf16Le   ? 2
                            : encoding == RegTextEncoding::Utf8Bom ? 3
                                                                   : 0;
  const auto is = [&](std::size_t i, char c) {
    return i + unit <= bytes.size() && bytes[i] == c && (unit == 1 || bytes[i + 1] == 0);
  };
  starts.push_back(first);
  for (std::size_t i = first; i + unit <= bytes.size(); i += unit)
    if (is(i, '\n') || (is(i, '\r') && !is(i + unit, '\n'))) starts.push_back(i + unit);
  if (starts.back() != bytes.size()) starts.push_back(bytes.size());
  return starts;
}

// The line end the line ending just before `offset` has; CR LF when there
// is none (Windows' own).
std::string LineEndBefore(const std::string& bytes, std::size_t offset, RegTextEncoding encoding) {
  const std::size_t unit = encoding == RegTextEncoding::Utf16Le ? 2 : 1;
  if (offset < unit) return "\r\n";
  const char last = bytes[offset - unit];
  if (last == '\r') return "\r";
  if (last != '\n') return "\r\n";
  return offset >= 2 * unit && bytes[offset - 2 * unit] == '\r' ? "\r\n" : "\n";
}

// True when the file's last line has its line end.
bool EndsWithLineEnd(const std::string& bytes, RegTextEncoding encoding) {
  const std::size_t unit = encoding == RegTextEncoding::Utf16Le ? 2 : 1;
  if (bytes.size() < unit) return false;
  const char last = bytes[bytes.size() - unit];
  return (last == '\n' || last == '\r') && (unit == 1 || bytes.back() == 0);
}

// Where the `column`-th character of the line starting at `lineStart` is
// in the file's bytes.
std::size_t OffsetOfColumn(const std::string& bytes, std::size_t lineStart, std::size_t column,
                           RegTextEncoding encoding) {
  std::size_t at = lineStart;
  for (std::size_t seen = 0; seen < column && at < bytes.size(); ++seen) {
    if (encoding == RegTextEncoding::Utf16Le) {
      // A surrogate pair is one character.
      const bool pair =
          at + 1 < bytes.size() && (static_cast<unsigned char>(bytes[at + 1]) & 0xFC) == 0xD8;
      at += pair ? 4 : 2;
    } else if (encoding == RegTextEncoding::Ansi) {
      ++at;
    } else {
      do ++at;
      while (at < bytes.size() && (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80);
    }
  }
  return at;
}

RegFilePatch Failed(PatchStatus status, std::string error) {
  RegFilePatch patch;
  patch.status = status;
  patch.error = std::move(error);
  return patch;
}

}  // namespace

RegFilePatch PatchRegFileValue(const std::string& bytes, const std::string& fileName, Root root,
                               const std::string& keyPath, const RegValue& value,
                               bool onlyWhereSet) {
  ValueFinder finder(root, keyPath, value.name);
  RegFileForm form;
  std::string error;
  if (!FollowRegFile(bytes, fileName, finder, &error, &form))
    return Failed(PatchStatus::Unparsable, error);
  const bool existing = finder.KeyExists() && finder.LastSet().has_value();
  if (onlyWhereSet && !existing) return Failed(PatchStatus::NotSet, "");
  if (!finder.KeyExists())
    return Failed(PatchStatus::KeyNotFound, "no key " + keyPath + " in " + fileName);

  const std::vector<std::size_t> starts = LineStarts(bytes, form.encoding);
  const auto lineStart = [&](std::size_t line) {  // line counts from 1
    return line - 1 < starts.size() ? starts[line - 1] : bytes.size();
  };
  RegValue written = value;
  if (existing) written.name = finder.StoredValueName();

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
    // and made again that way: a section of its own at the end.
    eol = LineEndBefore(bytes, lineStart(2), form.encoding);
    offset = bytes.size();
    prefix = eol;
    prefix += "[" + std::string(RootName(root)) + finder.StoredKeyPath() + "]" + eol;
  }
  // Written after a last line without its line end, the new lines would
  // run on that line: it gets its line end first.
  if (offset == bytes.size() && !EndsWithLineEnd(bytes, form.encoding)) prefix = eol + prefix;

  std::string lines;
  if (!FormatRegValueLines(written, form.unicodeHex, eol, &lines))
    return Failed(PatchStatus::NotRepresentable,
                  fileName + ": the ANSI (REGEDIT4) file cannot hold value \"" + value.name + "\"");
  std::string encoded;
  if (!EncodeRegText(prefix + lines + eol, form.encoding, &encoded))
    return Failed(PatchStatus::NotRepresentable,
                  fileName + ": the ANSI (REGEDIT4) file cannot hold value \"" + value.name + "\"");

  // A hex list left continued at the end of the file would take lines
  // written after it as its next bytes (and drop them, or put a section's
  // values into its key). Its "\" goes, with the lines up to the change:
  // followed by nothing, the list ends where it ended before.
  if (form.openContinuationLine != 0) {
    const std::size_t unit = form.encoding == RegTextEncoding::Utf16Le ? 2 : 1;
    const std::size_t backslash = OffsetOfColumn(bytes, lineStart(form.openContinuationLine),
                                                 form.openContinuationColumn, form.encoding);
    if (backslash >= bytes.size() || bytes[backslash] != '\\')
      return Failed(PatchStatus::Unparsable, fileName +
                                                 ": cannot find the end of the hex list on line " +
                                                 std::to_string(form.openContinuationLine));
    if (backslash < offset) {
      encoded = bytes.substr(backslash + unit, offset - backslash - unit) + encoded;
      removed += offset - backslash;
      offset = backslash;
    }
  }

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

}  // namespace qvl::regfile
