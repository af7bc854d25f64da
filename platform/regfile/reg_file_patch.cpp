#include "platform/regfile/reg_file_patch.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/regfile/reg_file_format.h"
#include "platform/text/ascii_case.h"

namespace qvl::regfile {

// The registry seam's names are this file's vocabulary.
using namespace reg;

namespace {

// A key's path below its root as a lookup key: the root's number, then
// each component in ASCII lower case, as the registry compares names.
std::string FoldedRoot(Root root) { return std::to_string(static_cast<int>(root)); }
void AppendFolded(std::string& path, std::string_view component) {
  path += '\\';
  path += text::AsciiLower(component);
}

// Follows the file's lines as the reader applies them and remembers, for
// each value an edit sets, what the tree would hold: whether its key
// exists and how its names are spelt (the first spelling since the key was
// last deleted), where the value is set last and where a new value of the
// key would go. Only the keys the edits name, and the keys above them, are
// followed.
class ValuesFinder : public RegFileListener {
 public:
  struct ValueState {
    std::optional<std::pair<std::size_t, std::size_t>> lastSet;  // the deciding assignment
    std::string storedName;                                      // a value keeps its first spelling
  };
  struct KeyState {
    bool exists = false;
    bool alwaysExists = false;            // a root key
    std::optional<std::string> spelling;  // this key's own name as the tree spells it
    bool edited = false;                  // an edit names this key
    std::size_t insertAfter = 0;          // the line a new value goes after; 0: no section counts
    std::map<std::string, ValueState> values;  // by folded name
  };

  // Follows `keyPath` below `root` and its value `name`.
  void Want(Root root, const std::string& keyPath, const std::string& name) {
    std::string path = FoldedRoot(root);
    KeyState* key = &m_keys[path];
    key->exists = key->alwaysExists = true;
    for (std::string_view part : KeyPathComponents(keyPath)) {
      AppendFolded(path, part);
      key = &m_keys[path];
    }
    key->edited = true;
    key->values[text::AsciiLower(name)];
  }

  const KeyState* Key(Root root, const std::string& keyPath) const {
    const auto it = m_keys.find(FoldedPath(root, keyPath));
    return it == m_keys.end() ? nullptr : &it->second;
  }
  // The key's path below its root as the tree spells it.
  std::string StoredKeyPath(Root root, const std::string& keyPath) const {
    std::string folded = FoldedRoot(root), spelt;
    for (std::string_view part : KeyPathComponents(keyPath)) {
      AppendFolded(folded, part);
      const auto it = m_keys.find(folded);
      spelt += "\\" + (it != m_keys.end() && it->second.spelling ? *it->second.spelling
                                                                 : std::string(part));
    }
    return spelt;
  }

  void OnKeyLine(std::size_t line, Root root, std::string_view subkey, bool deletion) override {
    const std::vector<std::string_view> parts = KeyPathComponents(subkey);
    m_current = nullptr;
    if (deletion) {
      // Deleting a key drops it, and every key below it, with every line so far.
      if (parts.empty()) return;
      const std::string path = FoldedPath(root, subkey);
      for (auto it = m_keys.lower_bound(path); it != m_keys.end(); ++it) {
        if (it->first.compare(0, path.size(), path) != 0) break;
        if (it->first.size() > path.size() && it->first[path.size()] != '\\') continue;
        KeyState& key = it->second;
        key.exists = key.alwaysExists;
        key.spelling.reset();
        key.insertAfter = 0;
        for (auto& value : key.values) value.second = ValueState();
      }
      return;
    }
    // The line makes every key on its path.
    std::string path = FoldedRoot(root);
    auto it = m_keys.find(path);
    for (std::string_view part : parts) {
      AppendFolded(path, part);
      it = m_keys.find(path);
      if (it == m_keys.end()) return;  // no key the edits need lies below
      it->second.exists = true;
      if (!it->second.spelling) it->second.spelling = std::string(part);
    }
    if (it != m_keys.end() && it->second.edited) {
      m_current = &it->second;
      m_current->insertAfter = line;
    }
  }

  void OnValueLine(std::size_t firstLine, std::size_t lastLine, const std::string& name,
                   bool deletion, bool inKey) override {
    if (!m_current || !inKey) return;
    m_current->insertAfter = lastLine;
    const auto it = m_current->values.find(text::AsciiLower(name));
    if (it == m_current->values.end()) return;
    ValueState& value = it->second;
    if (deletion) {
      value = ValueState();
    } else {
      if (!value.lastSet) value.storedName = name;
      value.lastSet = std::make_pair(firstLine, lastLine);
    }
  }

 private:
  static std::string FoldedPath(Root root, std::string_view keyPath) {
    std::string path = FoldedRoot(root);
    for (std::string_view part : KeyPathComponents(keyPath)) AppendFolded(path, part);
    return path;
  }

  std::map<std::string, KeyState> m_keys;  // by folded path
  KeyState* m_current = nullptr;           // the edited key whose section the lines are in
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

// Which edits count: of two edits of one value the later one.
std::vector<std::size_t> LastEdits(const std::vector<RegValueEdit>& edits) {
  const auto id = [](const RegValueEdit& e) {
    std::string text = FoldedRoot(e.root);
    for (const std::string& key : e.keys) text += "|" + text::AsciiLower(key);
    return text + "|" + text::AsciiLower(e.value.name);
  };
  std::map<std::string, std::size_t> last;
  for (std::size_t i = 0; i < edits.size(); ++i) last[id(edits[i])] = i;
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < edits.size(); ++i)
    if (last[id(edits[i])] == i) order.push_back(i);
  return order;
}

// One patch of a file: its lines followed once, then each edit made as a
// splice of its bytes, then the splices put together.
class Patcher {
 public:
  Patcher(const std::string& bytes, const std::string& fileName)
      : m_bytes(bytes), m_fileName(fileName) {}

  RegFilePatch Run(const std::vector<RegValueEdit>& edits, bool onlyWhereSet) {
    const std::vector<std::size_t> order = LastEdits(edits);
    for (std::size_t i : order)
      for (const std::string& key : edits[i].keys)
        m_finder.Want(edits[i].root, key, edits[i].value.name);
    std::string error;
    if (!FollowRegFile(m_bytes, m_fileName, m_finder, &error, &m_form))
      return Failed(PatchStatus::Unparsable, error);
    m_starts = LineStarts(m_bytes, m_form.encoding);
    m_endsWithLineEnd = EndsWithLineEnd(m_bytes, m_form.encoding);
    for (std::size_t index : order) {
      bool set = false;
      if (!ReplaceWhereSet(edits[index], index, &set)) return m_failed;
      if (set) continue;
      if (onlyWhereSet) return Failed(PatchStatus::NotSet, "");
      if (!Insert(edits[index], index)) return m_failed;
    }
    if (!CloseOpenContinuation()) return m_failed;
    return Spliced();
  }

 private:
  // One change of the file's bytes: `removed` bytes at `offset` give way
  // to `text`.
  struct Splice {
    std::size_t offset;
    std::size_t removed;
    std::string text;
  };

  std::size_t LineStart(std::size_t line) const {  // line counts from 1
    return line - 1 < m_starts.size() ? m_starts[line - 1] : m_bytes.size();
  }

  bool Fail(PatchStatus status, std::string error, std::size_t index) {
    m_failed = Failed(status, std::move(error));
    m_failed.failedEdit = index;
    return false;
  }

  // The value's line(s), named `name`, for `removed` bytes at `offset`.
  bool Add(const RegValueEdit& edit, std::size_t offset, std::size_t removed,
           const std::string& eol, std::string prefix, const std::string& name, std::size_t index) {
    // Written after a last line without its line end, the new lines would
    // run on that line: it gets its line end first.
    if (offset == m_bytes.size() && !m_endsWithLineEnd && !m_atEnd) {
      prefix = eol + prefix;
      m_atEnd = true;
    }
    RegValue written = edit.value;
    written.name = name;
    std::string lines, encoded;
    if (!FormatRegValueLines(written, m_form.unicodeHex, eol, &lines) ||
        !EncodeRegText(prefix + lines + eol, m_form.encoding, &encoded))
      return Fail(
          PatchStatus::NotRepresentable,
          m_fileName + ": the ANSI (REGEDIT4) file cannot hold value \"" + edit.value.name + "\"",
          index);
    m_splices.push_back({offset, removed, std::move(encoded)});
    return true;
  }

  // The last lines that set the value in each of the edit's keys, replaced;
  // `set` tells whether there were any.
  bool ReplaceWhereSet(const RegValueEdit& edit, std::size_t index, bool* set) {
    const std::string valueKey = text::AsciiLower(edit.value.name);
    for (const std::string& keyPath : edit.keys) {
      const ValuesFinder::KeyState* key = m_finder.Key(edit.root, keyPath);
      if (!key || !key->exists) continue;
      const ValuesFinder::ValueState& value = key->values.at(valueKey);
      if (!value.lastSet) continue;
      *set = true;
      const std::size_t offset = LineStart(value.lastSet->first);
      const std::size_t end = LineStart(value.lastSet->second + 1);
      if (!Add(edit, offset, end - offset, LineEndBefore(m_bytes, end, m_form.encoding), "",
               value.storedName, index))
        return false;
    }
    return true;
  }

  // A new value: after the last line of the first of the edit's keys the
  // file has, or in a section of its own at the end.
  bool Insert(const RegValueEdit& edit, std::size_t index) {
    const std::string* into = nullptr;
    const ValuesFinder::KeyState* key = nullptr;
    for (const std::string& keyPath : edit.keys) {
      key = m_finder.Key(edit.root, keyPath);
      if (key && key->exists) {
        into = &keyPath;
        break;
      }
    }
    if (!into)
      return Fail(
          PatchStatus::KeyNotFound,
          "no key " + (edit.keys.empty() ? std::string() : edit.keys[0]) + " in " + m_fileName,
          index);
    if (key->insertAfter != 0) {
      const std::size_t offset = LineStart(key->insertAfter + 1);
      return Add(edit, offset, 0, LineEndBefore(m_bytes, offset, m_form.encoding), "",
                 edit.value.name, index);
    }
    // A key that only exists through a deeper key's section, or was deleted
    // and made again that way: a section of its own at the end.
    const std::string eol = LineEndBefore(m_bytes, LineStart(2), m_form.encoding);
    return Add(edit, m_bytes.size(), 0, eol,
               eol + "[" + std::string(RootName(edit.root)) +
                   m_finder.StoredKeyPath(edit.root, *into) + "]" + eol,
               edit.value.name, index);
  }

  // A hex list left continued at the end of the file would take lines
  // written after it as its next bytes (and drop them, or put a section's
  // values into its key). Its "\" goes: followed by nothing, the list ends
  // where it ended before.
  bool CloseOpenContinuation() {
    if (m_form.openContinuationLine == 0) return true;
    const std::size_t unit = m_form.encoding == RegTextEncoding::Utf16Le ? 2 : 1;
    const std::size_t backslash = OffsetOfColumn(m_bytes, LineStart(m_form.openContinuationLine),
                                                 m_form.openContinuationColumn, m_form.encoding);
    if (backslash >= m_bytes.size() || m_bytes[backslash] != '\\') {
      m_failed = Failed(PatchStatus::Unparsable,
                        m_fileName + ": cannot find the end of the hex list on line " +
                            std::to_string(m_form.openContinuationLine));
      return false;
    }
    bool after = false;
    for (const Splice& s : m_splices) after = after || s.offset > backslash;
    if (after) m_splices.push_back({backslash, unit, ""});
    return true;
  }

  // The file with every splice made. Splices at one place keep the edits'
  // order; none overlap.
  RegFilePatch Spliced() {
    std::stable_sort(m_splices.begin(), m_splices.end(),
                     [](const Splice& a, const Splice& b) { return a.offset < b.offset; });
    RegFilePatch patch;
    if (m_splices.empty()) {
      patch.bytes = m_bytes;
      return patch;
    }
    std::size_t grown = 0;
    for (const Splice& s : m_splices) grown += s.text.size();
    patch.bytes.reserve(m_bytes.size() + grown);
    std::size_t at = 0;
    for (const Splice& s : m_splices) {
      patch.bytes.append(m_bytes, at, s.offset - at);
      patch.bytes += s.text;
      at = s.offset + s.removed;
    }
    patch.bytes.append(m_bytes, at, std::string::npos);
    patch.offset = m_splices.front().offset;
    patch.removed = at - patch.offset;
    patch.inserted = patch.bytes.size() - (m_bytes.size() - patch.removed);
    return patch;
  }

  const std::string& m_bytes;
  const std::string& m_fileName;
  ValuesFinder m_finder;
  RegFileForm m_form;
  std::vector<std::size_t> m_starts;
  bool m_endsWithLineEnd = false;
  bool m_atEnd = false;  // a splice at the end of the file gave its last line its line end
  std::vector<Splice> m_splices;
  RegFilePatch m_failed;
};

}  // namespace

RegFilePatch PatchRegFileValues(const std::string& bytes, const std::string& fileName,
                                const std::vector<RegValueEdit>& edits) {
  return Patcher(bytes, fileName).Run(edits, false);
}

RegFilePatch PatchRegFileValue(const std::string& bytes, const std::string& fileName, Root root,
                               const std::string& keyPath, const RegValue& value,
                               bool onlyWhereSet) {
  return Patcher(bytes, fileName).Run({RegValueEdit{root, {keyPath}, value}}, onlyWhereSet);
}

}  // namespace qvl::regfile
