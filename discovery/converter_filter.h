// Which scanned ports the program offers as converters, and the text under
// which each is offered. Shared by the port selector and qvlctl, so both
// list the same converters in the same words.
#pragma once

#include <string>
#include <vector>

#include "alias/converter_id.h"
#include "chips/ftdi_chips.h"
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

// The converter port a scanned port is: its FTDIBUS instance's product id,
// serial number and channel; nothing for a port that is no such instance.
std::optional<ConverterId> ConverterIdOf(const SerialPortInfo& port);

// The port's chip when it can be told (by its product id, or where two
// chips share one, by the USB device's revision); null otherwise.
const chips::ChipFamily* ChipOf(const SerialPortInfo& port);
// Its chip as the status line names it (see chips::ChipText).
std::string ChipTextOf(const SerialPortInfo& port);
// How its divisors run: the chip's, or when the chip cannot be told, what
// every chip of its product id shares.
chips::Speed SpeedOf(const SerialPortInfo& port);

// Why the window cannot edit this converter's table; empty when it can.
// The store reads and writes one key per converter port, that of its
// FTDIBUS instance (VID_0403+PID_<product>+<serial><channel>). Only a port
// whose PortName sits in exactly that key is that converter, of a product
// the FTDI driver serves, on a channel its chip has: anything else would
// have its name address some other converter's table, or none.
std::string NotEditableReason(const SerialPortInfo& port);

// "PORT*MAKER*SERIAL" for the eye, its serial named as ConverterName does
// ("SERIAL:C" for a channel of a multi-channel chip), as text (bytes that
// are not UTF-8 as U+FFFD),
// followed by kInUseMark when it is in use
// and the not-editable mark and reason when it has one.
std::string ConverterEntryText(const SerialPortInfo& port);

// One converter as the selector offers it: its entry text (display only),
// whether it may be chosen (free and editable), whether it is plugged in,
// what the scan found and, for an editable one, which converter it is.
struct ConverterEntry {
  std::string text;
  bool choosable = false;
  bool connected = true;
  SerialPortInfo port;
  std::optional<ConverterId> id;
};
std::vector<ConverterEntry> OfferedConverters(const std::vector<SerialPortInfo>& ports);

// The entry texts of the offered converters, in scan order.
std::vector<std::string> ConverterEntries(const std::vector<SerialPortInfo>& ports);

}  // namespace qvl::discovery
