// Which scanned ports the program offers as converters, and the text under
// which each is offered. Shared by the port selector and qvlctl, so both
// list the same converters in the same words.
#pragma once

#include <string>
#include <vector>

#include "discovery/serial_port_scan.h"

namespace qvl::discovery {

// Appended to the entry of a converter another program holds open.
inline constexpr const char* kInUseMark = " (USED)";

// The whole Mfg field exactly "FTDI" or "FIDI" (a second literal some
// driver packages carry, not a typo), case-sensitive.
bool IsOfferedConverter(const SerialPortInfo& port);

// Port, manufacturer and serial number joined by "*", the separator the
// main window splits at.
std::string MakeItemText(const std::string& portName, const std::string& manufacturer,
                         const std::string& serialNumber);

// MakeItemText of the port, followed by kInUseMark when it is in use.
std::string ConverterEntryText(const SerialPortInfo& port);

// The entry texts of the offered converters, in scan order.
std::vector<std::string> ConverterEntries(const std::vector<SerialPortInfo>& ports);

}  // namespace qvl::discovery
