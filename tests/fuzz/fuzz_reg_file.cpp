// Any bytes through the .reg loader: a tree or an error, never a crash. A
// tree that loaded is saved and loaded again and must come back the same,
// and saving that second tree gives the same bytes (what qvl writes is
// stable across saves, so a save never drifts the file).
//
// A file that loaded also takes a save of one value in its own text: the
// result must load as the same tree plus that one change, and every byte
// outside the value's lines must stay as it was.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/regfile/reg_file_format.h"
#include "platform/regfile/reg_file_patch.h"
#include "tests/platform/regfile/tree_equal.h"

namespace {

using qvl::reg::MemoryRegistry;
using qvl::reg::RegNode;
using qvl::reg::Root;

[[noreturn]] void Finding(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "%s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

// The n-th key of the tree in pre-order, with its root and path.
const RegNode* NthKey(const MemoryRegistry& tree, std::size_t n, Root* root, std::string* path) {
  std::size_t seen = 0;
  for (int r = 0; r < 5; ++r) {
    std::vector<std::pair<const RegNode*, std::string>> stack = {
        {&tree.RootNode(static_cast<Root>(r)), ""}};
    while (!stack.empty()) {
      auto [node, at] = stack.back();
      stack.pop_back();
      if (seen++ == n) {
        *root = static_cast<Root>(r);
        *path = at;
        return node;
      }
      for (const auto& child : node->Children())
        stack.emplace_back(child.get(), at.empty() ? child->name : at + "\\" + child->name);
    }
  }
  return nullptr;
}

void CheckPatch(const std::string& bytes, const MemoryRegistry& tree) {
  const std::uint8_t pick = bytes.empty() ? 0 : static_cast<std::uint8_t>(bytes.back());
  Root root;
  std::string path;
  const RegNode* key = NthKey(tree, pick % 7, &root, &path);
  if (!key) key = NthKey(tree, 0, &root, &path);
  // An existing value (names differ in case now and then) or a new one.
  qvl::reg::RegValue value{"ConfigData", qvl::reg::kRegBinary,
                           std::vector<std::uint8_t>(pick % 70, pick)};
  if (!key->Values().empty() && pick % 3 != 0)
    value.name = key->Values()[pick % key->Values().size()].name;
  if (pick % 5 == 0) value = {value.name, qvl::reg::kRegSz, {'t', 0xC3, 0xA9, 0}};

  const qvl::regfile::RegFilePatch patch =
      qvl::regfile::PatchRegFileValue(bytes, "fuzz.reg", root, path, value);
  qvl::regfile::RegFileForm form;
  MemoryRegistry scratch;
  qvl::regfile::ParseRegFile(bytes, "fuzz.reg", scratch, nullptr, nullptr, &form);
  if (patch.status == qvl::regfile::PatchStatus::NotRepresentable &&
      form.encoding == qvl::regfile::RegTextEncoding::Ansi)
    return;  // an ANSI file cannot hold every name
  if (patch.status != qvl::regfile::PatchStatus::Ok)
    Finding("patch of a file that loads failed", patch.error);
  if (patch.bytes.compare(0, patch.offset, bytes, 0, patch.offset) != 0 ||
      patch.bytes.compare(patch.offset + patch.inserted, std::string::npos, bytes,
                          patch.offset + patch.removed, std::string::npos) != 0)
    Finding("patch changed bytes outside the value's lines");

  MemoryRegistry expected;
  qvl::regfile::ParseRegFile(bytes, "fuzz.reg", expected, nullptr);
  expected.PutValue(root, path, value.name, value.type, value.data);
  MemoryRegistry patched;
  std::string error;
  if (!qvl::regfile::ParseRegFile(patch.bytes, "patched.reg", patched, &error))
    Finding("patched file does not load", error);
  const std::string difference = qvl::test::TreeDifference(patched, expected);
  if (!difference.empty()) Finding("patched file is not the tree plus the change", difference);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  MemoryRegistry first;
  std::string error;
  if (!qvl::regfile::ParseRegFile(bytes, "fuzz.reg", first, &error)) {
    if (error.empty()) std::abort();  // a failure always says why
    return 0;
  }
  const std::string saved = qvl::regfile::FormatRegFile(first);
  MemoryRegistry second;
  if (!qvl::regfile::ParseRegFile(saved, "saved.reg", second, &error))
    Finding("saved tree does not load", error);
  const std::string difference = qvl::test::TreeDifference(first, second);
  if (!difference.empty()) Finding("tree changed by save and load", difference);
  if (qvl::regfile::FormatRegFile(second) != saved) Finding("second save differs from the first");
  CheckPatch(bytes, first);
  return 0;
}
