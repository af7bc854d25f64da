/*
 * Turns the bytes of a desired-state file into checked entries, and later one entry into the alias
 * table for one converter. ParseDesiredState brings the bytes to UTF-8, parses them while watching
 * for repeated keys, then hands each list item to ParseEntry, which leaves the rates to
 * ParseAliases. DeclaredTable comes afterwards, once a converter's coding is known, so a rate is
 * tested twice: against the range of any chip, then against the chip's own. Each step stops at the
 * first problem and returns false with `error` set.
 */
#include "cli/desired_state.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>

#include "alias/converter_id.h"
#include "alias/slot_arithmetic.h"
#include "alias/typed_rate.h"
#include "platform/text/ascii_case.h"
#include "platform/text/encodings.h"

namespace qvl::cli {

namespace {

using Json = nlohmann::json;

const char* TypeName(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "a list";
    case Json::value_t::string: return "a text";
    case Json::value_t::boolean: return "true or false";
    case Json::value_t::null: return "null";
    default: return "a number";
  }
}

std::string Quoted(const std::string& key) { return "\"" + key + "\""; }

// Ten significant digits keep a whole rate of up to ten digits free of exponent and decimals:
// 31250 gives "31250", 45112.78 gives "45112.78".
std::string RateText(double rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", rate);
  return text;
}

// Refuses keys beyond `known`.
bool OnlyKnownKeys(const Json& object, const std::set<std::string>& known, const std::string& where,
                   std::string* error) {
  for (const auto& item : object.items())
    if (!known.count(item.key())) {
      std::string names;
      for (const std::string& k : known) names += (names.empty() ? "" : ", ") + Quoted(k);
      *error = where + ": unknown key " + Quoted(item.key()) + " (known: " + names + ")";
      return false;
    }
  return true;
}

// Needs entry->where set, and appends one DesiredAlias per member. An empty object is accepted and
// adds nothing, for which DeclaredTable yields the plain factory table. Members come in the order
// of their text, not the file's: "115200" before "9600".
bool ParseAliases(const Json& aliases, DesiredEntry* entry, std::string* error) {
  const std::string where = entry->where + ".aliases";
  if (!aliases.is_object()) {
    *error = where + ": is " + TypeName(aliases) + ", not an object of STD: RATE";
    return false;
  }
  for (const auto& item : aliases.items()) {
    const std::string place = where + "." + Quoted(item.key());
    int slot = -1;
    // The key must equal a rate slot's label exactly, so "09600" matches nothing and `slot` stays
    // -1.
    for (int i = 0; i < kAliasSlotCount; ++i)
      if (IsRateSlot(i) && item.key() == SlotLabel(i)) slot = i;
    if (slot < 0) {
      std::string labels;
      for (int i = 0; i < kAliasSlotCount; ++i)
        if (IsRateSlot(i)) labels += (labels.empty() ? "" : ", ") + std::string(SlotLabel(i));
      *error = place + ": " + Quoted(item.key()) + " is not a standard rate (" + labels + ")";
      return false;
    }
    // get<double>() throws on a text, and nothing here catches it, so the type is tested first.
    if (!item.value().is_number()) {
      *error = place + ": the rate is " + TypeName(item.value()) + ", not a number";
      return false;
    }
    // Whatever the chip (each is checked against its own range later): the
    // range the schema states.
    const double rate = item.value().get<double>();
    const RateRange any = RatesOfAnyChip();
    if (!any.Holds(rate)) {
      *error = place + ": rate " + RateText(rate) + " is outside " + std::to_string(any.lowest) +
               " ... " + std::to_string(any.highest);
      return false;
    }
    // A rate is a whole number of bit/s, as the window and set take it.
    if (std::floor(rate) != rate) {
      *error = place + ": rate " + RateText(rate) + " is not a whole number of bit/s";
      return false;
    }
    entry->aliases.push_back({slot, rate, place});
  }
  return true;
}

// Fills an entry whose `where` the caller has set. The checks go from shape to content: object,
// known keys, serial, then exactly one of factory and aliases, then the optional overwrite flag.
bool ParseEntry(const Json& item, DesiredEntry* entry, std::string* error) {
  const std::string& where = entry->where;
  if (!item.is_object()) {
    *error = where + ": is " + TypeName(item) + ", not an object";
    return false;
  }
  if (!OnlyKnownKeys(item, {"serial", "aliases", "factory", "overwrite_unreadable"}, where, error))
    return false;
  const auto serial = item.find("serial");
  if (serial == item.end() || !serial->is_string() || serial->get<std::string>().empty()) {
    *error = where + ": \"serial\" must be a serial number, SERIAL:CHANNEL or \"*\"";
    return false;
  }
  entry->serial = serial->get<std::string>();
  // Only the bare star stands for all converters; a text such as "FT*" stays an ordinary serial.
  entry->all = entry->serial == "*";
  if (entry->serial.find('\\') != std::string::npos ||
      entry->serial.find('\0') != std::string::npos) {
    *error = where + ".serial: " + Quoted(entry->serial) +
             " holds a backslash or a NUL and would address another key";
    return false;
  }
  const auto factory = item.find("factory");
  const auto aliases = item.find("aliases");
  if (factory != item.end()) {
    if (!factory->is_boolean() || !factory->get<bool>()) {
      *error = where + ".factory: only true is meaningful (give \"aliases\" for another table)";
      return false;
    }
    if (aliases != item.end()) {
      *error = where + ": \"factory\" and \"aliases\" together; the factory table has no aliases";
      return false;
    }
    entry->factory = true;
  } else if (aliases == item.end()) {
    *error = where + ": give \"aliases\" or \"factory\": true";
    return false;
  } else if (!ParseAliases(*aliases, entry, error)) {
    return false;
  }
  const auto overwrite = item.find("overwrite_unreadable");
  if (overwrite != item.end()) {
    if (!overwrite->is_boolean()) {
      *error = where + ".overwrite_unreadable: is " + TypeName(*overwrite) + ", not true or false";
      return false;
    }
    entry->overwriteUnreadable = overwrite->get<bool>();
  }
  return true;
}

// Windows PowerShell 5.1 writes a file with > or Out-File as UTF-16LE with
// a byte-order mark, and Notepad can save UTF-16BE: read such a file as its
// mark says. Anything else goes to the JSON parser as it is (which skips a
// UTF-8 mark).
bool AsUtf8(const std::string& file, std::string* utf8, std::string* error) {
  const bool little = file.rfind("\xFF\xFE", 0) == 0, big = file.rfind("\xFE\xFF", 0) == 0;
  if (!little && !big) {
    *utf8 = file;
    return true;
  }
  std::string units = file.substr(2);
  if (units.size() % 2 != 0) {
    *error = "UTF-16 text with an odd number of bytes";
    return false;
  }
  // The conversion below is given little-endian units: a big-endian "{", bytes 00 7B, becomes 7B
  // 00.
  if (big)
    for (std::size_t i = 0; i + 1 < units.size(); i += 2) std::swap(units[i], units[i + 1]);
  const std::size_t count = units.size() / 2;
  // The result is the index of the unit that could not be converted, or `count` when all were. The
  // message makes it a file offset, with two bytes per unit and two for the mark: unit 3 is byte
  // 8.
  const std::size_t bad =
      text::Utf16ToUtf8(reinterpret_cast<const unsigned char*>(units.data()), count, *utf8);
  if (bad != count) {
    *error = "not UTF-16: an unpaired surrogate at byte " + std::to_string(2 + 2 * bad);
    return false;
  }
  return true;
}

}  // namespace

// Use `state` only when this returns true: a failure before the list is read leaves it untouched,
// a later one leaves the entries ahead of the bad one.
bool ParseDesiredState(const std::string& file, DesiredState* state, std::string* error) {
  std::string text;
  if (!AsUtf8(file, &text, error)) return false;
  // A key given twice in one object would silently take the last value.
  std::vector<std::set<std::string>> open;
  std::string repeated;
  // `open` holds one set of keys for each object still open, so a key is compared only with its
  // siblings: "serial" may stand in every entry, while {"9600": 1, "9600": 2} is caught at the
  // second insert. The first repeat is kept for the message. Returning true keeps the value in the
  // document.
  const Json::parser_callback_t noteKeys = [&](int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::object_start) open.emplace_back();
    if (event == Json::parse_event_t::object_end && !open.empty()) open.pop_back();
    if (event == Json::parse_event_t::key && !open.empty() &&
        !open.back().insert(parsed.get<std::string>()).second && repeated.empty())
      repeated = parsed.get<std::string>();
    return true;
  };
  Json doc;
  try {
    doc = Json::parse(text, noteKeys);
  } catch (const Json::exception& e) {
    // "[json.exception.parse_error.101] parse error at line 3, column 5: ...";
    // a number too large for any rate ("number overflow parsing '1e400'")
    // is no JSON qvlctl can read either.
    const std::string what = e.what();
    const std::size_t at = what.find("] ");
    *error = "not JSON: " + (at == std::string::npos ? what : what.substr(at + 2));
    return false;
  }
  if (!repeated.empty()) {
    *error = "key " + Quoted(repeated) + " is given twice in one object";
    return false;
  }
  if (!doc.is_object()) {
    *error =
        "the document is " + std::string(TypeName(doc)) + ", not an object with \"converters\"";
    return false;
  }
  // "$schema" ties the file to its JSON Schema in an editor.
  if (!OnlyKnownKeys(doc, {"$schema", "converters"}, "the document", error)) return false;
  if (const auto schema = doc.find("$schema"); schema != doc.end() && !schema->is_string()) {
    *error = "\"$schema\" is " + std::string(TypeName(*schema)) + ", not the schema's address";
    return false;
  }
  const auto converters = doc.find("converters");
  if (converters == doc.end() || !converters->is_array()) {
    *error = "\"converters\" must be a list of converters";
    return false;
  }
  state->entries.clear();
  state->entries.reserve(converters->size());
  // Registry key names ignore letter case: FT5X2KQ9 and ft5x2kq9 are one.
  std::unordered_map<std::string, std::size_t> named;  // folded serial -> entry
  for (std::size_t i = 0; i < converters->size(); ++i) {
    DesiredEntry entry;
    entry.where = "converters[" + std::to_string(i) + "]";
    if (!ParseEntry((*converters)[i], &entry, error)) return false;
    // emplace leaves an existing name alone and returns it, so `before` leads to the first entry
    // with that serial. With FT5X2KQ9 in item 0 and ft5x2kq9 in item 2, the message for
    // converters[2] points to converters[0]. Two "*" entries collide the same way; SERIAL and
    // SERIAL:CHANNEL do not.
    const auto [before, fresh] = named.emplace(text::AsciiLower(entry.serial), i);
    if (!fresh) {
      *error = entry.where + ".serial: " + Quoted(entry.serial) + " is named in " +
               state->entries[before->second].where + " already";
      return false;
    }
    state->entries.push_back(std::move(entry));
  }
  return true;
}

bool DeclaredTable(const DesiredEntry& entry, const SlotCoding& coding, AliasTable* table,
                   std::string* error) {
  *table = FactoryAliasTable(coding.layout);
  // entry.factory needs no test: ParseEntry allows such an entry no aliases, so the loop does
  // nothing and the factory table stands.
  for (const DesiredAlias& alias : entry.aliases) {
    const TypedRate typed = EncodeTypedRate(alias.rate, RateSource::Argument, coding);
    switch (typed.status) {
      case TypedRate::Status::Ok: break;
      // ParseAliases has already refused rates that are not whole, so for a parsed entry this is a
      // rate within the range of all chips together but outside this one's.
      case TypedRate::Status::NotANumber:
      case TypedRate::Status::NotWhole:
      case TypedRate::Status::OutOfRange:
        *error = alias.where + ": rate " + RateText(alias.rate) + " is outside " +
                 std::to_string(RatesOf(coding).lowest) + " ... " +
                 std::to_string(RatesOf(coding).highest);
        return false;
      case TypedRate::Status::TooFar: {
        char off[32];
        std::snprintf(off, sizeof off, "%+.2f%%", typed.offPercent);
        *error = alias.where + ": rate " + RateText(alias.rate) + " would run at " +
                 RateText(typed.runs) + " (" + off + ", more than " +
                 RateText(kRateTolerancePercent) + "% off); the nearest rates the chip runs are " +
                 RateText(typed.nearestBelow) + " and " + RateText(typed.nearestAbove);
        return false;
      }
    }
    // Only this rate's slot is replaced; the others keep their factory values. After a false
    // return the table may be half filled and must not be used.
    SetSlot(*table, alias.slot, typed.slot);
  }
  return true;
}

}  // namespace qvl::cli
