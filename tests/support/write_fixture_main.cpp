// Writes a registry test binary's fixture as a .reg file, for the harness
// to import into the Windows registry before it runs that binary, and lists
// on standard output the keys whose values the harness must clear first.
// Usage: <name>_fixture OUTPUT.reg
#include <cstdio>

#include "platform/regfile/reg_file_format.h"
#include "support/test_registry.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.reg\n", argv[0]);
    return 2;
  }
  qvl::test::RegistryFixture fixture;
  qvl::test::BuildRegistryFixture(fixture);
  const std::string text = qvl::regfile::FormatRegFile(fixture.tree, fixture.replacedKeys);
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  for (const auto& key : fixture.clearedKeys) std::printf("%s\n", key.c_str());
  return (std::fclose(f) == 0 && ok) ? 0 : 1;
}
