#include "discovery/port_in_use.h"

#include <iomanip>
#include <locale>
#include <sstream>

#include "platform/ports/port_probe.h"

namespace qvl::discovery {

std::string PortDevicePath(const std::string& portName) {
  // Read as "COM" and a number, as a text stream reads it: leading blanks
  // skipped, a word of at most three characters, then a decimal integer.
  std::istringstream in(portName);
  in.imbue(std::locale::classic());
  std::string word;
  int number = 0;
  in >> std::setw(3) >> word >> number;
  // Without a number the name names no port; guessing one (a failed read
  // gives 0) would test a different port than the one listed.
  if (in.fail()) return {};
  const std::string name = "COM" + std::to_string(number);
  return number < 10 ? name : "\\\\.\\" + name;
}

bool IsPortInUse(const std::string& portName) {
  const std::string path = PortDevicePath(portName);
  if (path.empty()) return true;
  return !ports::PortOpensFree(portName, path);
}

}  // namespace qvl::discovery
