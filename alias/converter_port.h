// One converter port as discovery finds it, carried unchanged from the scan
// or the lookup by name to the window, qvlctl's commands, the desired-state
// run and the write: which port it is, its chip, and whether qvl may edit
// its table (one rule decides that for every one of them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "alias/converter_id.h"
#include "chips/ftdi_chips.h"

namespace qvl {

struct ConverterPort {
  ConverterId id;
  // The USB device's revision, where its node names one: with the product
  // id it tells the chip.
  std::optional<std::uint16_t> revision;
  // Why qvl cannot edit its table (NotEditableReason); empty when it can.
  std::string notEditable;

  bool Editable() const { return notEditable.empty(); }
  // As people and qvlctl name it (ConverterName).
  std::string Name() const { return ConverterName(id); }
  const chips::ChipFamily* Family() const { return chips::FamilyOf(id.productId, revision); }
  chips::Speed Speed() const { return chips::SpeedOf(id.productId, revision); }
  // As chips::ChipText says it: the family, or what every chip of the
  // product id may be; empty for a product the driver does not serve.
  std::string Chip() const { return chips::ChipText(id.productId, revision); }
  // The family's name when the chip is told, else empty: what JSON gives.
  std::string ChipName() const {
    const chips::ChipFamily* family = Family();
    return family ? family->name : "";
  }
};

// The rule: why the table of the port `id` cannot be edited, empty when it
// can. The store reads and writes one key per port, that of its FTDIBUS
// instance: a port whose serial is empty or no text, whose key another key
// names in other letter case (`keyInTwoCases`), of a product the driver
// does not serve, or on a channel its chip lacks would have its name
// address some other port's table, or none.
std::string NotEditableReason(const ConverterId& id, bool keyInTwoCases);

}  // namespace qvl
