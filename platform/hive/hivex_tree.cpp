/*
 * Reads a hive through libhivex and turns the arrays it allocates into vectors and strings.
 * OpenHiveBytes makes a handle from bytes in memory, and ReadWithHivex wraps that handle in a
 * reader whose values and children come from the free functions here. Find walks down a path with
 * the same child list. Node numbers have a meaning only with the handle they came from.
 */
#include "platform/hive/hivex_tree.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "platform/files/file_helpers.h"

#include "platform/text/ascii_case.h"

namespace qvl::hive {

std::string NodeName(hive_h* h, hive_node_h node) {
  Owned<char> name(hivex_node_name(h, node));
  return name ? std::string(name.get()) : std::string();
}

std::vector<hive_node_h> Children(hive_h* h, hive_node_h node) {
  std::vector<hive_node_h> out;
  Owned<hive_node_h> list(hivex_node_children(h, node));
  if (!list) return out;
  // A list may name one child twice, and both entries pass the parent test. The first is kept, in
  // list order: A, B, A gives A, B.
  std::unordered_set<hive_node_h> seen;
  for (const hive_node_h* child = list.get(); *child; ++child)
    if (hivex_node_parent(h, *child) == node && seen.insert(*child).second) out.push_back(*child);
  return out;
}

std::uint32_t TypeNumber(const hive_type& type) {
  std::uint32_t number = 0;
  static_assert(sizeof(type) == sizeof(number));
  std::memcpy(&number, &type, sizeof number);
  return number;
}

std::vector<RawValue> RawValues(hive_h* h, hive_node_h node) {
  std::vector<RawValue> out;
  Owned<hive_value_h> list(hivex_node_values(h, node));
  if (!list) return out;
  for (const hive_value_h* value = list.get(); *value; ++value) {
    Owned<char> key(hivex_value_key(h, *value));
    hive_type type = hive_t_REG_NONE;
    size_t size = 0;
    Owned<char> bytes(hivex_value_value(h, *value, &type, &size));
    // One unreadable value is left out and the others still come back, so the result can be
    // shorter than libhivex's list.
    if (!key || !bytes) continue;
    // The whole name: one holding a NUL goes on after it.
    const std::size_t length = std::max(std::strlen(key.get()), hivex_value_key_len(h, *value));
    out.push_back(
        {std::string(key.get(), length), TypeNumber(type), std::string(bytes.get(), size)});
  }
  return out;
}

hive_h* OpenHiveBytes(const std::string& bytes) {
  const int fd = ::memfd_create("qvl-hive", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  hive_h* h = nullptr;
  if (files::WriteAll(fd, bytes)) {
    // Opening through /proc starts a new file position at 0; fd itself stands at the end after the
    // write.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    h = hivex_open(path.c_str(), HIVEX_OPEN_WRITE);
  }
  // close may change errno, which tells the caller why the handle is null.
  const int e = errno;
  ::close(fd);
  errno = e;
  return h;
}

namespace {

class HivexReader : public HiveReader {
 public:
  explicit HivexReader(hive_h* h) : m_h(h) {}
  ~HivexReader() override { hivex_close(m_h); }
  const char* Library() const override { return "libhivex"; }
  bool Root(Node* root) override {
    root->id = hivex_root(m_h);
    return root->id != 0;
  }
  bool Name(const Node& key, std::string* name) override {
    // NodeName would turn a failed read into an empty name; here the two must stay apart.
    Owned<char> text(hivex_node_name(m_h, key.id));
    if (!text) return false;
    *name = text.get();
    return true;
  }
  bool Values(const Node& key, std::vector<RawValue>* values) override {
    *values = RawValues(m_h, key.id);
    return true;
  }
  bool Children(const Node& key, std::vector<Node>* children) override {
    children->clear();
    // The qualifier is needed, since this method hides the free function of the same name.
    for (hive_node_h child : hive::Children(m_h, key.id)) children->push_back({child, nullptr});
    return true;
  }

 private:
  hive_h* m_h;
};

}  // namespace

std::unique_ptr<HiveReader> ReadWithHivex(const std::string& bytes) {
  hive_h* h = OpenHiveBytes(bytes);
  if (!h) return nullptr;
  return std::make_unique<HivexReader>(h);
}

hive_node_h Find(hive_h* h, const std::vector<std::string>& path) {
  hive_node_h node = hivex_root(h);
  for (const std::string& part : path) {
    // An exact match wins wherever it stands: for "Run" among "RUN" and "Run", other becomes "RUN"
    // first, then exact ends the search. An empty path gives the root.
    hive_node_h exact = 0, other = 0;
    for (hive_node_h child : Children(h, node)) {
      const std::string name = NodeName(h, child);
      if (name == part) {
        exact = child;
        break;
      }
      if (!other && text::EqualIgnoringAsciiCase(name, part)) other = child;
    }
    node = exact ? exact : other;
    if (!node) return 0;
  }
  return node;
}

}  // namespace qvl::hive
