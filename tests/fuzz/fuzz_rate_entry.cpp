// A typed rate goes through the same steps as in the grid and in qvlctl:
// parse, bring into or check against the chip's range, encode, show. Nothing
// may crash, what is stored must run at the rate reported, and a rate
// called near enough must be within the tolerance, on every slot coding.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "alias/alias_table.h"
#include "alias/slot_arithmetic.h"
#include "alias/slot_text.h"
#include "alias/typed_rate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const qvl::SlotCoding codings[] = {
      {qvl::TableLayout::FourByte, qvl::chips::Speed::Full},
      {qvl::TableLayout::FourByte, qvl::chips::Speed::High},
      {qvl::TableLayout::TwoByte, qvl::chips::Speed::Full},
  };
  for (const qvl::SlotCoding& coding : codings) {
    for (qvl::RateSource source : {qvl::RateSource::Cell, qvl::RateSource::Argument}) {
      const qvl::TypedRate typed = qvl::ReadTypedRate(text, source, coding);
      if (!typed.Storable()) continue;
      if (!(typed.requested >= qvl::kLowestAliasRate &&
            typed.requested <= qvl::RatesOf(coding).highest))
        std::abort();
      const double runs = qvl::SlotRate(typed.slot, coding);
      if (std::isnan(runs) || runs != typed.runs) std::abort();
      if (typed.status == qvl::TypedRate::Status::Ok &&
          std::fabs(typed.offPercent) > qvl::kRateTolerancePercent)
        std::abort();
      // What the grid shows of the slot, on every line it could stand in.
      qvl::SlotRateText(typed.slot, coding);
      qvl::SlotDivisorText(typed.slot);
      qvl::SlotHexText(typed.slot, coding);
      for (int i = 1; i < qvl::kAliasSlotCount; ++i) qvl::SlotDeviationText(i, typed.slot, coding);
      // The slot read back from the table it is stored in is the same slot.
      qvl::AliasTable table = qvl::FactoryAliasTable();
      if (coding.layout == qvl::TableLayout::TwoByte) table = {}, table[0] = 0x01;
      qvl::SetSlot(table, 5, typed.slot);
      if (qvl::GetSlot(table, 5) != typed.slot) std::abort();
    }
  }
  return 0;
}
