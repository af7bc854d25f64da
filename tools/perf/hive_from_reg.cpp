// Writes a SYSTEM hive holding what a .reg file holds below HKLM\SYSTEM
// (CurrentControlSet as the control set Windows boots), for the figures
// scripts: a new hive, or with BASE a copy of that hive (a real one) with
// the file's keys and values added through libhivex.
// Usage: hive_from_reg IN.reg OUT [BASE]
#include <hivex.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/regfile/reg_file_format.h"
#include "platform/text/encodings.h"
#include "tests/support/hive_builder.h"

namespace {

using qvl::reg::RegNode;

// Adds `node`'s values and subkeys below `into`.
bool Merge(hive_h* h, hive_node_h into, const RegNode& node) {
  for (const qvl::reg::RegValue& v : node.Values()) {
    std::string bytes(v.data.begin(), v.data.end());
    if (qvl::reg::IsStringType(v.type)) bytes = qvl::text::Utf8ToUtf16(bytes);
    hive_set_value set{};
    std::string name = v.name;
    set.key = name.data();
    set.t = static_cast<hive_type>(v.type);
    set.len = bytes.size();
    set.value = bytes.data();
    if (hivex_node_set_value(h, into, &set, 0) != 0) return false;
  }
  for (const auto& child : node.Children()) {
    hive_node_h sub = hivex_node_get_child(h, into, child->name.c_str());
    if (!sub) sub = hivex_node_add_child(h, into, child->name.c_str());
    if (!sub || !Merge(h, sub, *child)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s IN.reg OUT [BASE]\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  qvl::reg::MemoryRegistry tree;
  std::string error;
  if (!qvl::regfile::ParseRegFile(bytes.str(), argv[1], tree, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (argc == 3) return qvl::test::WriteSystemHive(argv[2], tree) ? 0 : 1;
  std::filesystem::copy_file(argv[3], argv[2], std::filesystem::copy_options::overwrite_existing);
  hive_h* h = hivex_open(argv[2], HIVEX_OPEN_WRITE);
  const RegNode* system = tree.FindKey(qvl::reg::Root::LocalMachine, "SYSTEM\\CurrentControlSet");
  hive_node_h set = h ? hivex_node_get_child(h, hivex_root(h), "ControlSet001") : 0;
  const bool merged = system && set && Merge(h, set, *system) && hivex_commit(h, argv[2], 0) == 0;
  if (h) hivex_close(h);
  return merged ? 0 : 1;
}
