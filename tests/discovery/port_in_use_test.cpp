#include "discovery/port_in_use.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace qvl::discovery {
namespace {

TEST(PortDevicePath, UsesTheDeviceNamespaceFromTen) {
  const std::pair<const char*, const char*> cases[] = {
      {"COM1", "COM1"},
      {"COM9", "COM9"},
      {"COM10", "\\\\.\\COM10"},
      {"COM12", "\\\\.\\COM12"},
      {"COM256", "\\\\.\\COM256"},
      // Read as a stream: blanks skipped, a three-letter word, a number.
      {"  COM3", "COM3"},
      {"COM 4", "COM4"},
      {"COM05", "COM5"},
      {"COM5x", "COM5"},
      {"LPT1", "COM1"},  // the word is not looked at
      // No number, or one that does not fit: no device path at all rather
      // than a guessed port.
      {"COM", ""},
      {"COMX", ""},
      {"", ""},
      {"COM99999999999", ""},
  };
  for (const auto& [name, path] : cases) EXPECT_EQ(PortDevicePath(name), path) << name;
}

}  // namespace
}  // namespace qvl::discovery
