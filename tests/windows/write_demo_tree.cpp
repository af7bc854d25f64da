// Writes the demo registry (two FTDI converters and a built-in port) as a
// .reg file for Wine's "reg import", so the Windows programs are driven on
// the same device tree as the program elsewhere. Usage: write_demo_tree OUT.reg
#include <cstdio>
#include <string>

#include "demo/demo_registry.h"
#include "platform/regfile/reg_file_format.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.reg\n", argv[0]);
    return 2;
  }
  qvl::reg::MemoryRegistry tree;
  qvl::demo::BuildDemoRegistry(tree);
  const std::string text = qvl::regfile::FormatRegFile(tree);
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  return (std::fclose(out) == 0 && written) ? 0 : 1;
}
