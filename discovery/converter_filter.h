// Which scanned ports the program offers as converters, and the text under
// which each is offered. Shared by the port selector and qvlctl, so both
// list the same converters in the same words.
#pragma once

#include <string>
#include <vector>

#include "alias/converter_id.h"
#include "alias/converter_port.h"
#include "chips/ftdi_chips.h"
#include "discovery/serial_port_scan.h"
#include "platform/text/translation.h"

namespace qvl::discovery {

// Appended to the entry of a converter another program holds open.
inline constexpr const char* kInUseMark = QVL_N(" (USED)");
// Shown after the menu label (not the entry text, which names the
// converter exactly) of a converter that is not plugged in.
inline constexpr const char* kNotConnectedMark = QVL_N(" (not connected)");

// The whole Mfg field exactly "FTDI" or "FIDI" (a second literal some
// driver packages carry, not a typo), case-sensitive. A converter the
// device tree knows below FTDIBUS but that is not plugged in (all of them
// in a hive or a .reg file) is listed without any Mfg as well: its key is
// the FTDI driver's own.
bool IsOfferedConverter(const SerialPortInfo& port);

// The converter port a scanned port is: its FTDIBUS instance's product id,
// serial number and channel; nothing for a port that is no such instance.
std::optional<ConverterId> ConverterIdOf(const SerialPortInfo& port);

// Why qvl cannot edit this converter's table; empty when it can: the rule
// every port is held to (qvl::NotEditableReason), and a scanned port's own
// facts: an FTDI vendor id, and its PortName in exactly the key the store
// addresses for its id.
std::string NotEditableReason(const SerialPortInfo& port);

// The converter port a scanned port is, with its chip and editability;
// nothing for a port that is no FTDIBUS instance.
std::optional<ConverterPort> PortOf(const SerialPortInfo& port);

// The chip as the status line names it (chips::ChipText) for any scanned
// port, one without a serial number too: what its product id and revision
// tell.
std::string ChipTextOf(const SerialPortInfo& port);

// "PORT*MAKER*SERIAL" for the eye, its serial named as ConverterName does
// ("SERIAL:C" for a channel of a multi-channel chip), as text (bytes that
// are not UTF-8 as U+FFFD),
// followed by kInUseMark when it is in use
// and the not-editable mark and reason when it has one.
std::string ConverterEntryText(const SerialPortInfo& port);

// One converter as the selector offers it: its entry text (display only),
// whether it may be chosen (free and editable), whether it is plugged in,
// what the scan found and which converter port it is (nothing for a port
// that is no FTDIBUS instance).
struct ConverterEntry {
  std::string text;
  bool choosable = false;
  bool connected = true;
  SerialPortInfo scanned;
  std::optional<ConverterPort> port;
};
std::vector<ConverterEntry> OfferedConverters(const std::vector<SerialPortInfo>& ports);

}  // namespace qvl::discovery
