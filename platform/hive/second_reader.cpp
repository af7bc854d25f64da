/*
 * Checks a written hive by reading it with libregf and comparing it with the old hive as libhivex
 * shows it. ReadsBackAsWritten walks both trees in step from their roots, on a stack of key pairs.
 * At each pair the names, values and subkey counts must agree, except for the one written value,
 * which must read back with its type and bytes. The first mismatch ends the walk and gives the
 * reason. Small owner types free the libregf keys, values and errors on early returns too.
 */
#include "platform/hive/second_reader.h"

#include <libregf.h>

#include <algorithm>
#include <memory>

#include "platform/hive/hivex_tree.h"
#include "platform/text/ascii_case.h"

namespace qvl::hive {

namespace {

struct ErrorFree {
  void operator()(libregf_error_t* e) const { libregf_error_free(&e); }
};

// libregf reports into an error object the caller frees; each call here
// only wants to know whether it worked.
class Call {
 public:
  // Lets a Call stand where libregf wants a libregf_error_t**: &e passes the address of the
  // pointer inside, not of the Call.
  libregf_error_t** operator&() { return &m_error; }
  ~Call() {
    if (m_error) libregf_error_free(&m_error);
  }

 private:
  libregf_error_t* m_error = nullptr;
};

struct KeyFree {
  void operator()(libregf_key_t* k) const {
    Call e;
    libregf_key_free(&k, &e);
  }
};
struct ValueFree {
  void operator()(libregf_value_t* v) const {
    Call e;
    libregf_value_free(&v, &e);
  }
};
using Key = std::unique_ptr<libregf_key_t, KeyFree>;
using Value = std::unique_ptr<libregf_value_t, ValueFree>;

class File {
 public:
  // A constructor has no result to return, so a failure shows later: m_open stays false and Root
  // gives null.
  explicit File(const std::string& path) {
    Call e;
    if (libregf_file_initialize(&m_file, &e) != 1) {
      m_file = nullptr;
      return;
    }
    // Names stored in one byte per character are Latin-1 to libhivex too.
    Call codepage;
    libregf_file_set_ascii_codepage(m_file, LIBREGF_CODEPAGE_ISO_8859_1, &codepage);
    Call open;
    m_open = libregf_file_open(m_file, path.c_str(), libregf_get_access_flags_read(), &open) == 1;
  }
  ~File() {
    if (!m_file) return;
    Call e;
    // A file that was initialized but did not open is not closed, yet still has to be freed.
    if (m_open) libregf_file_close(m_file, &e);
    Call f;
    libregf_file_free(&m_file, &f);
  }
  Key Root() const {
    libregf_key_t* key = nullptr;
    Call e;
    if (!m_open || libregf_file_get_root_key(m_file, &key, &e) != 1) return nullptr;
    return Key(key);
  }

 private:
  libregf_file_t* m_file = nullptr;
  bool m_open = false;
};

bool KeyName(libregf_key_t* key, std::string* name) {
  size_t size = 0;
  Call e;
  if (libregf_key_get_utf8_name_size(key, &size, &e) != 1) return false;
  std::string text(size, '\0');
  Call g;
  if (size &&
      libregf_key_get_utf8_name(key, reinterpret_cast<uint8_t*>(text.data()), size, &g) != 1)
    return false;
  // The size libregf gives counts the closing NUL: "Run" comes as 4 bytes and is cut to 3. Just
  // one NUL is dropped, so one that belongs to the name stays.
  if (!text.empty() && text.back() == '\0') text.pop_back();
  *name = std::move(text);
  return true;
}

struct ReadValue {
  std::string name;
  std::uint32_t type = 0;
  std::string bytes;
};

bool ReadValues(libregf_key_t* key, std::vector<ReadValue>* out) {
  int count = 0;
  Call e;
  if (libregf_key_get_number_of_values(key, &count, &e) != 1) return false;
  for (int i = 0; i < count; ++i) {
    libregf_value_t* raw = nullptr;
    Call g;
    if (libregf_key_get_value(key, i, &raw, &g) != 1) return false;
    // Owned from here on, so that the early returns below free it.
    Value value(raw);
    ReadValue v;
    size_t size = 0;
    Call n1, n2, t, d1, d2;
    if (libregf_value_get_utf8_name_size(value.get(), &size, &n1) != 1) return false;
    v.name.assign(size, '\0');
    if (size && libregf_value_get_utf8_name(value.get(), reinterpret_cast<uint8_t*>(v.name.data()),
                                            size, &n2) != 1)
      return false;
    if (!v.name.empty() && v.name.back() == '\0') v.name.pop_back();
    if (libregf_value_get_value_type(value.get(), &v.type, &t) != 1) return false;
    size_t dataSize = 0;
    if (libregf_value_get_value_data_size(value.get(), &dataSize, &d1) != 1) return false;
    v.bytes.assign(dataSize, '\0');
    if (dataSize &&
        libregf_value_get_value_data(value.get(), reinterpret_cast<uint8_t*>(v.bytes.data()),
                                     dataSize, &d2) != 1)
      return false;
    out->push_back(std::move(v));
  }
  return true;
}

// A failure gives -1, which keeps it apart from a key that has no subkeys.
int SubkeyCount(libregf_key_t* key) {
  int count = 0;
  Call e;
  return libregf_key_get_number_of_sub_keys(key, &count, &e) == 1 ? count : -1;
}

Key Subkey(libregf_key_t* key, int index) {
  libregf_key_t* sub = nullptr;
  Call e;
  if (libregf_key_get_sub_key(key, index, &sub, &e) != 1) return nullptr;
  return Key(sub);
}

}  // namespace

bool ReadsBackAsWritten(hive_h* old, const std::string& newPath, const WrittenValue& written,
                        std::string* why) {
  // Declared before the stack, so it is destroyed after it: the keys still pending on an early
  // return are freed while their file is open.
  const File newFile(newPath);
  struct Pair {
    hive_node_h a;
    Key b;
    // How many path parts lead to this key, the root being 0. onPath says that these parts were
    // the ones in written.keyPath, so a key of the same name elsewhere is not taken for the
    // written one.
    std::size_t depth;
    bool onPath;
  };
  std::vector<Pair> pending;
  {
    Key b = newFile.Root();
    // The assignment comes before the comma, so this sets the reason and returns false. On success
    // the reason is left as it was.
    if (!b) return *why = "libregf cannot read the new hive", false;
    pending.push_back({hivex_root(old), std::move(b), 0, true});
  }
  bool wroteValue = false;
  while (!pending.empty()) {
    Pair at = std::move(pending.back());
    pending.pop_back();
    const std::string nameA = NodeName(old, at.a);
    std::string nameB;
    if (!KeyName(at.b.get(), &nameB)) return *why = "a key's name cannot be read", false;
    if (nameA != nameB) return *why = "a key's name differs", false;
    std::vector<ReadValue> before, after;
    for (RawValue& v : RawValues(old, at.a))
      before.push_back({std::move(v.name), v.type, std::move(v.bytes)});
    if (!ReadValues(at.b.get(), &after))
      return *why = "libregf cannot read a value of key " + nameA + " in the new hive", false;
    // With the path A, B the root has depth 0, A has 1 and B has 2, the size of the path: B is the
    // written key. An empty path means the root itself.
    if (at.onPath && at.depth == written.keyPath.size()) {
      const auto same = [&](const ReadValue& v) {
        return text::EqualIgnoringAsciiCase(v.name, written.name);
      };
      // The value is taken out of both lists, so that adding and replacing are checked alike.
      // Writing "b" over "B" beside "a" leaves just "a" on each side. If the new hive held the
      // name twice, the second would remain and the counts would differ.
      before.erase(std::remove_if(before.begin(), before.end(), same), before.end());
      const auto found = std::find_if(after.begin(), after.end(), same);
      if (found == after.end() || found->type != written.type || found->bytes != written.bytes)
        return *why = "the written value does not read back", false;
      after.erase(found);
      wroteValue = true;
    }
    const auto byName = [](const ReadValue& x, const ReadValue& y) { return x.name < y.name; };
    // Sorted by name because a write may change the order of the values, which is no difference
    // here.
    std::sort(before.begin(), before.end(), byName);
    std::sort(after.begin(), after.end(), byName);
    // The loop below indexes both lists by one counter, so their sizes must be equal first.
    if (before.size() != after.size()) return *why = "a key's values differ", false;
    for (std::size_t i = 0; i < before.size(); ++i)
      if (before[i].name != after[i].name || before[i].type != after[i].type ||
          before[i].bytes != after[i].bytes)
        return *why = "a value other than the written one differs", false;
    const std::vector<hive_node_h> children = Children(old, at.a);
    const int count = SubkeyCount(at.b.get());
    // The sign is tested before the cast, which would turn -1 into a huge number.
    if (count < 0 || static_cast<std::size_t>(count) != children.size())
      return *why = "a key's subkeys differ", false;
    // Subkeys are paired by position, so both libraries must list them in the same order; a pair
    // that does not match fails at the name test once it is popped. Pushing from the last to the
    // first makes the first subkey the next one visited.
    for (int i = count; i-- > 0;) {
      Key b = Subkey(at.b.get(), i);
      if (!b) return *why = "a subkey cannot be read", false;
      // The depth test keeps the index inside keyPath. Names are compared exactly here, so the
      // path must have the letter case the hive has.
      const bool onPath = at.onPath && at.depth < written.keyPath.size() &&
                          NodeName(old, children[i]) == written.keyPath[at.depth];
      pending.push_back({children[i], std::move(b), at.depth + 1, onPath});
    }
  }
  // A walk without a mismatch is not enough: it could have passed through the whole tree without
  // meeting the written key.
  if (!wroteValue) return *why = "the written key is not in the new hive", false;
  return true;
}

}  // namespace qvl::hive
