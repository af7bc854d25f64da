// A typed rate goes through the same steps as in the grid: the editor's
// whole-number check, parse, encode, build the slot, show it. Nothing may
// crash, and a rate the chip can make must never be shown below the rate
// that was asked for.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "alias/alias_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The editor's step before: a rate it takes is in the chip's range, and
  // the text it leaves in the cell is one the grid parses and encodes.
  int typed = 0;
  if (qvl::ParseTypedRate(text, 300, 3000000, &typed)) {
    if (typed < 300 || typed > 3000000) std::abort();
    double cellRate = 0;
    std::int32_t cellInteger = 0;
    int cellCode = 0;
    if (!qvl::ParseRateText(std::to_string(typed), &cellRate) || cellRate != typed ||
        !qvl::EncodeRate(cellRate, &cellInteger, &cellCode))
      std::abort();
  }
  double rate = 0;
  if (!qvl::ParseRateText(text, &rate)) return 0;
  std::int32_t integer = 0;
  int code = 0;
  if (!qvl::EncodeRate(rate, &integer, &code)) {
    if (rate >= 1 && rate <= 3000000) std::abort();  // a rate in range must encode
    return 0;
  }
  if (code < 0 || code > 7) std::abort();
  const qvl::AliasSlot slot = qvl::MakeSlot(integer, code);
  const std::string shown = qvl::SlotRateText(slot);
  qvl::SlotDivisorText(slot);
  for (int i = 1; i < qvl::kAliasSlotCount; ++i) qvl::SlotDeviationText(i, slot);
  qvl::SlotHexText(slot);
  // Below 184 the divisor no longer fits 14 bits, so the slot cannot hold it.
  if (rate >= 184) {
    const double slotRate = qvl::SlotRate(slot);
    if (std::isnan(slotRate) || slotRate < rate) std::abort();
    if (std::strtod(shown.c_str(), nullptr) < std::floor(rate)) std::abort();
  }
  return 0;
}
