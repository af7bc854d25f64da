#include "platform/hive/hivex_tree.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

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
    if (!key || !bytes) continue;
    // The whole name: one holding a NUL goes on after it.
    const std::size_t length = std::max(std::strlen(key.get()), hivex_value_key_len(h, *value));
    out.push_back(
        {std::string(key.get(), length), TypeNumber(type), std::string(bytes.get(), size)});
  }
  return out;
}

hive_node_h Find(hive_h* h, const std::vector<std::string>& path) {
  hive_node_h node = hivex_root(h);
  for (const std::string& part : path) {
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
