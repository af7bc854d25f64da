// Selector entries as a scan gives them, for the window tests.
#pragma once

#include <string>

#include "alias/converter_id.h"
#include "discovery/converter_filter.h"

namespace qvl::test {

// The selector's entry for "PORT*MAKER*SERIAL" as a scan gives it: a
// free converter of product 6001 on channel A; no converter without a
// serial part. The serial is all after the second "*".
inline discovery::ConverterEntry EntryOf(const std::string& text) {
  discovery::ConverterEntry entry;
  entry.text = text;
  const std::size_t first = text.find('*');
  const std::size_t second = first == std::string::npos ? first : text.find('*', first + 1);
  entry.scanned.portName = text.substr(0, first);
  if (second != std::string::npos) {
    entry.scanned.manufacturer = text.substr(first + 1, second - first - 1);
    entry.scanned.serialNumber = text.substr(second + 1);
  }
  entry.scanned.vendorId = "403";
  entry.scanned.productId = "6001";
  entry.scanned.channel = 'A';
  entry.choosable = !entry.scanned.serialNumber.empty();
  if (entry.choosable) entry.port = ConverterPort{ConverterId{entry.scanned.serialNumber}, {}, {}};
  return entry;
}

}  // namespace qvl::test
