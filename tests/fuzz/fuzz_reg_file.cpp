// Any bytes through the .reg loader: a tree or an error, never a crash. A
// tree that loaded is saved and loaded again and must come back the same,
// and saving that second tree gives the same bytes (what qvl writes is
// stable across saves, so a save never drifts the file).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/reg_file_format.h"
#include "tests/registry_file/tree_equal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  qvl::reg::MemoryRegistry first;
  std::string error;
  if (!qvl::reg::ParseRegFile(bytes, "fuzz.reg", first, &error)) {
    if (error.empty()) std::abort();  // a failure always says why
    return 0;
  }
  const std::string saved = qvl::reg::FormatRegFile(first);
  qvl::reg::MemoryRegistry second;
  if (!qvl::reg::ParseRegFile(saved, "saved.reg", second, &error)) {
    std::fprintf(stderr, "saved tree does not load: %s\n", error.c_str());
    std::abort();
  }
  const std::string difference = qvl::test::TreeDifference(first, second);
  if (!difference.empty()) {
    std::fprintf(stderr, "tree changed by save and load: %s\n", difference.c_str());
    std::abort();
  }
  if (qvl::reg::FormatRegFile(second) != saved) {
    std::fprintf(stderr, "second save differs from the first\n");
    std::abort();
  }
  return 0;
}
