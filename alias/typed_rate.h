// A rate someone typed, read in one place for every front end: the grid's
// cell editor, qvlctl's arguments, the table session. It parses the text,
// brings it into (or checks it against) the chip's range, encodes it and
// says how far the stored slot runs from it.
#pragma once

#include <string>

#include "alias/alias_table.h"

namespace qvl {

// How a rate came. A rate is a whole number of bit/s wherever it comes
// from. A cell takes one written in digits (blanks around it allowed; no
// sign but "+" or "-", no fraction, no exponent), and one outside the
// chip's range is brought to the nearer bound, as the grid's editor always
// did. An argument takes any number whose value is whole ("45000",
// "4.5e4"; not "14400.5") and one outside the range is refused.
enum class RateSource { Cell, Argument };

struct TypedRate {
  enum class Status {
    Ok,
    NotANumber,  // the text is no number of the source's kind
    NotWhole,    // an argument that is a number, but not a whole one
    OutOfRange,  // an argument outside RatesOf(coding)
    TooFar,      // stored, the slot runs more than kRateTolerancePercent off
  };
  Status status = Status::NotANumber;
  double requested = 0;  // the rate asked for (brought into the range for a cell)
  AliasSlot slot = 0;    // what is stored for it (Ok and TooFar)
  double runs = 0;       // the rate the slot runs at
  double offPercent = 0;
  // The chip's rates nearest to the request, from above and from below.
  double nearestAbove = 0, nearestBelow = 0;
  SlotCoding coding;  // the layout and chip speed the slot was made for

  // Ok or TooFar: a slot to store. The grid stores a far rate (and shows
  // how far); qvlctl stores one only when told to.
  bool Storable() const { return status == Status::Ok || status == Status::TooFar; }
};

TypedRate ReadTypedRate(const std::string& text, RateSource source, const SlotCoding& coding);

// The same for a rate read already (what a cell's editor passes on).
TypedRate EncodeTypedRate(double rate, RateSource source, const SlotCoding& coding);

}  // namespace qvl
