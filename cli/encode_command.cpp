// qvlctl encode RATE...: what the grid would store for each rate.
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "alias/alias_table.h"
#include "alias/slot_arithmetic.h"
#include "alias/slot_text.h"
#include "alias/typed_rate.h"
#include "chips/ftdi_chips.h"
#include "cli/commands.h"
#include "cli/json_output.h"
#include "cli/text_table.h"

namespace qvl::cli {

namespace {

struct EncodeOptions {
  std::vector<std::string> rates;
  std::string chip;  // a family's name; empty: a full-speed chip
  bool json = false;
};

// One row of the output. With `problem` set, the slot fields keep their zeros and must not be
// shown as results.
struct Encoding {
  std::string input;
  double requested = 0;
  std::int32_t integerPart = 0;
  int fractionCode = 0;
  AliasSlot slot = 0;
  std::string problem;  // empty when the rate could be encoded
};

// Run turns away input that is no number before calling this. A rate the chip would run far off
// (TooFar) is no problem here: it goes on to the slot, and the output shows by how much it misses.
Encoding Encode(const std::string& input, const SlotCoding& coding) {
  Encoding e;
  e.input = input;
  const TypedRate typed = ReadTypedRate(input, RateSource::Argument, coding);
  e.requested = typed.requested;
  if (typed.status == TypedRate::Status::NotWhole) {
    e.problem = "not a whole number of bit/s";
    return e;
  }
  if (typed.status == TypedRate::Status::OutOfRange) {
    const RateRange range = RatesOf(coding);
    // The floor of 1 is tested ahead of the chip's own lowest rate, so 0 is reported as below 1
    // bit/s whatever the chip.
    if (!(typed.requested >= 1))
      e.problem = "below 1 bit/s";
    else if (typed.requested < range.lowest)
      e.problem = "below " + std::to_string(range.lowest) + " bit/s, the lowest rate a slot takes";
    else
      e.problem = "above " + std::to_string(range.highest) + " bit/s, the fastest rate of the chip";
    return e;
  }
  e.slot = typed.slot;
  // The integer part is in the low bits and the fraction code in bits 14 to 16; the mask 7 drops
  // what lies above. Slot 0xC01A gives integer 26 and code 3.
  e.integerPart = static_cast<std::int32_t>(typed.slot & kMaxDivisorInteger);
  e.fractionCode = static_cast<int>((typed.slot >> 14) & 7);
  return e;
}

std::string HexNumber(AliasSlot value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%X", static_cast<unsigned>(value));
  return buffer;
}

// Every key is present for each rate, with null where there is no value, so a reader meets one
// shape.
nlohmann::ordered_json ToJson(const Encoding& e, const SlotCoding& coding) {
  const bool ok = e.problem.empty();
  const nlohmann::ordered_json none;
  // Computed for a refused rate as well, from slot 0, but used only after `ok` is tested. A slot
  // with no rate gives NaN, which becomes null below.
  const double rate = SlotRate(e.slot, coding);
  return {
      {"input", e.input},
      {"requested", std::isnan(e.requested) ? none : nlohmann::ordered_json(e.requested)},
      {"integer_part", ok ? nlohmann::ordered_json(e.integerPart) : none},
      {"fraction_code", ok ? nlohmann::ordered_json(e.fractionCode) : none},
      {"slot_value", ok ? nlohmann::ordered_json(e.slot) : none},
      {"slot_hex", ok ? nlohmann::ordered_json(HexNumber(e.slot)) : none},
      {"hex", ok ? nlohmann::ordered_json(SlotHexText(e.slot, coding)) : none},
      {"base",
       ok ? nlohmann::ordered_json(e.slot & kHighClockBit ? kHighBaseClock : kBaseClock) : none},
      {"divisor", ok ? nlohmann::ordered_json(DecodeDivisor(e.slot)) : none},
      {"rate", ok && !std::isnan(rate) ? nlohmann::ordered_json(static_cast<long>(rate)) : none},
      {"off_percent", ok && !std::isnan(rate)
                          ? nlohmann::ordered_json(RequestDeviation(e.requested, e.slot, coding))
                          : none},
      {"error", ok ? none : nlohmann::ordered_json(e.problem)},
  };
}

void PrintText(const std::vector<Encoding>& encodings, bool anyProblem, const SlotCoding& coding) {
  TextTable text;
  text.AddColumn("requested", TextTable::Align::Right);
  text.AddColumn("integer", TextTable::Align::Right);
  text.AddColumn("code", TextTable::Align::Right);
  text.AddColumn("slot", TextTable::Align::Right);
  text.AddColumn("hex");
  text.AddColumn("divisor", TextTable::Align::Right);
  text.AddColumn("rate", TextTable::Align::Right);
  text.AddColumn("off", TextTable::Align::Right);
  // Added only when some rate failed, as otherwise no row has a ninth cell.
  if (anyProblem) text.AddColumn("problem");
  for (const Encoding& e : encodings) {
    if (!e.problem.empty()) {
      // Seven blanks after the input fill the columns through "off", so the reason lands under
      // "problem".
      text.AddRow({e.input, "", "", "", "", "", "", "", "cannot be encoded: " + e.problem});
      continue;
    }
    char off[32];
    std::snprintf(off, sizeof off, "%+.2f%%", RequestDeviation(e.requested, e.slot, coding));
    text.AddRow({e.input, std::to_string(e.integerPart), std::to_string(e.fractionCode),
                 HexNumber(e.slot), SlotHexText(e.slot, coding), SlotDivisorText(e.slot),
                 SlotRateText(e.slot, coding), off});
  }
  text.Print(std::cout);
}

// Picks the chip's coding, encodes every rate, and prints all results before it reports a failure,
// so the good rates are still shown when others fail. Usage errors return before anything is
// printed.
int Run(CLI::App& command, const EncodeOptions& options) {
  SlotCoding coding;
  // Given, --chip must name a chip; "--chip ''" is no default.
  if (command.count("--chip") > 0) {
    const chips::ChipFamily* family = nullptr;
    std::string names;
    // The loop runs on after a match because it also collects the names for the message.
    for (const chips::ChipFamily& f : chips::Families()) {
      if (options.chip == f.name) family = &f;
      names += (names.empty() ? "" : ", ") + std::string(f.name);
    }
    if (!family)
      return ReportUsageError(command,
                              "\"" + options.chip + "\" is no chip qvl knows (" + names + ")");
    coding.speed = family->hiSpeed ? chips::Speed::High : chips::Speed::Full;
  }
  std::vector<Encoding> encodings;
  int problems = 0;
  for (const std::string& input : options.rates) {
    // One word that is no number ends the whole command; a number that cannot be encoded is only
    // counted, and the rest go on.
    if (ReadTypedRate(input, RateSource::Argument, coding).status == TypedRate::Status::NotANumber)
      return ReportUsageError(command, "\"" + input + "\" is not a number");
    encodings.push_back(Encode(input, coding));
    if (!encodings.back().problem.empty()) ++problems;
  }
  if (options.json) {
    nlohmann::ordered_json rates = nlohmann::ordered_json::array();
    for (const Encoding& e : encodings) rates.push_back(ToJson(e, coding));
    PrintJson(nlohmann::ordered_json{{"rates", rates}});
  } else {
    PrintText(encodings, problems > 0, coding);
  }
  // With one of three rates refused this reports "1 of 3 rates cannot be encoded" and returns the
  // failing status.
  if (problems > 0)
    return ReportFailure(std::to_string(problems) + " of " + std::to_string(encodings.size()) +
                         " rates cannot be encoded");
  return kExitOk;
}

}  // namespace

void AddEncodeCommand(CommandSet& commands) {
  // CLI11 writes into these fields while parsing, after this function has returned. The copy of
  // the shared pointer in the run function keeps them alive until then.
  auto options = std::make_shared<EncodeOptions>();
  CLI::App* command =
      commands.Add("encode", "Show the divisor and slot the grid stores for each requested rate",
                   "encode [--json] [--chip NAME] RATE...",
                   [options](CLI::App& self) { return Run(self, *options); });
  command->add_option("RATE", options->rates, "Requested rate in bit/s, e.g. 45000")->required();
  command->add_option("--chip", options->chip,
                      "The chip's arithmetic: FT232R, FT232BM, FT-X, FT2232D (3 MHz base), "
                      "FT2232H, FT4232H, FT232H (up to 12 Mbaud); default a full-speed chip");
  AddJsonFlag(*command, &options->json);
}

}  // namespace qvl::cli
