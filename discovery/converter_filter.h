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
// Appended, with the reason and a ")", to the entry of a converter whose
// table the program cannot address (NotEditableReason).
inline constexpr const char* kNotEditableMark = " (not editable: ";
// Shown after the menu label (not the entry text, which names the
// converter exactly) of a converter that is not plugged in.
inline constexpr const char* kNotConnectedMark = " (not connected)";

// The whole Mfg field exactly "FTDI" or "FIDI" (a second literal some
// driver packages carry, not a typo), case-sensitive.
bool IsOfferedConverter(const SerialPortInfo& port);

// Port, manufacturer and serial number joined by "*", the separator the
// main window splits at.
std::string MakeItemText(const std::string& portName, const std::string& manufacturer,
                         const std::string& serialNumber);

// The three parts of an entry text: the port before the first "*", the
// manufacturer up to the second, the serial number everything after it. A
// serial number may hold "*" (ports and the two manufacturer names never
// do), so it is not cut at a third. Missing parts are empty.
struct ItemParts {
  std::string port;
  std::string manufacturer;
  std::string serialNumber;
};
ItemParts SplitItemText(const std::string& text);

// Why the window cannot edit this converter's table; empty when it can.
// The store reads and writes one key per serial number, that of channel A
// of a 0403:6001 converter below FTDIBUS. Only a port whose PortName sits
// in exactly that key is that converter: another product (an FT2232's
// PID_6010), another channel, a key elsewhere would have its serial number
// address some other converter's table, or none.
std::string NotEditableReason(const SerialPortInfo& port);

// MakeItemText of the port as text (bytes that are not UTF-8 as U+FFFD),
// followed by kInUseMark when it is in use
// and the not-editable mark and reason when it has one.
std::string ConverterEntryText(const SerialPortInfo& port);

// One converter as the selector offers it: its entry text, whether it may
// be chosen (free and editable), and whether it is plugged in.
struct ConverterEntry {
  std::string text;
  bool choosable = false;
  bool connected = true;
};
std::vector<ConverterEntry> OfferedConverters(const std::vector<SerialPortInfo>& ports);

// The entry texts of the offered converters, in scan order.
std::vector<std::string> ConverterEntries(const std::vector<SerialPortInfo>& ports);

}  // namespace qvl::discovery
