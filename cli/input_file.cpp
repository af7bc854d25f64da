/*
 * Reads a whole file, or standard input for the path "-", into memory up to a size limit.
 * ReadBoundedFile opens the source and words the errors; ReadAtMost stops once the limit is
 * passed, and the size is then checked against it.
 */
#include "cli/input_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "cli/terminal_text.h"

namespace qvl::cli {

namespace {

// Reads at most limit + 1 bytes: one more than allowed tells a file that
// is too large without reading it all.
bool ReadAtMost(std::istream& in, std::size_t limit, std::string* bytes) {
  bytes->clear();
  char buffer[65536];
  while (bytes->size() <= limit) {
    // A short last block sets the stream's fail and end bits, yet gcount still counts its bytes;
    // the next round reads nothing and ends the loop.
    in.read(buffer, static_cast<std::streamsize>(sizeof buffer));
    const std::streamsize got = in.gcount();
    if (got <= 0) break;
    bytes->append(buffer, static_cast<std::size_t>(got));
  }
  return !in.bad();
}

std::string SizeText(std::size_t bytes) {
  return bytes >= (1u << 20) && bytes % (1u << 20) == 0 ? std::to_string(bytes >> 20) + " MiB"
                                                        : std::to_string(bytes >> 10) + " KiB";
}

}  // namespace

bool ReadBoundedFile(const std::string& path, std::size_t limit, std::string* bytes,
                     std::string* error, const std::string& what) {
  const std::string named = what + " " + (path == "-" ? "(standard input)" : ShowText(path));
  if (path == "-") {
    if (!ReadAtMost(std::cin, limit, bytes)) {
      *error = "cannot read " + named;
      return false;
    }
  } else {
    std::error_code ec;
    // With `ec` a missing path throws nothing and counts as no folder; opening it below then gives
    // the reason.
    if (std::filesystem::is_directory(path, ec)) {
      *error = named + " is a folder, not a file";
      return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      *error = "cannot read " + named + ": " + std::strerror(errno);
      return false;
    }
    if (!ReadAtMost(in, limit, bytes)) {
      *error = "cannot read " + named + ": " + std::strerror(errno);
      return false;
    }
  }
  if (bytes->size() > limit) {
    *error = named + " is larger than " + SizeText(limit) + "; no such file is that large";
    return false;
  }
  return true;
}

}  // namespace qvl::cli
