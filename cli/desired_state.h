// The desired-state file of "qvlctl apply": which converters get which
// table, as configuration engines keep it:
//   {"converters": [{"serial": "FT5X2KQ9", "aliases": {"9600": 31250}},
//                   {"serial": "FT4XK9QB:C", "factory": true},
//                   {"serial": "*", "aliases": {"57600": 45000}}]}
// Read and checked whole before anything is looked up or written; every
// refusal says where in the file.
#pragma once

#include <string>
#include <vector>

#include "alias/alias_table.h"

namespace qvl::cli {

struct DesiredAlias {
  int slot = 0;       // the standard rate's slot
  double rate = 0;    // the rate it is to run
  std::string where;  // converters[0].aliases."9600"
};

struct DesiredEntry {
  std::string serial;  // as written: SERIAL, SERIAL:CHANNEL or "*"
  bool all = false;    // "*": every converter no other entry names
  bool factory = false;
  bool overwriteUnreadable = false;  // a damaged or missing value gets the table too
  std::vector<DesiredAlias> aliases;
  std::string where;  // converters[0]
};

struct DesiredState {
  std::vector<DesiredEntry> entries;
};

// False, with `error` ("converters[1].aliases.\"9601\": ... "), for a file
// that is no such document: not JSON, unknown or repeated keys, a serial
// named twice, a rate label that is no standard rate, a rate that is no
// whole number or below 1. "$schema" may name the file's JSON Schema. The file's bytes are UTF-8
// (with or without a byte-order mark) or UTF-16 with its byte-order mark.
bool ParseDesiredState(const std::string& file, DesiredState* state, std::string* error);

// The table an entry declares for a converter whose slots run as `coding`
// says: the factory table with the entry's standard rates aliased. False,
// with `error` naming the place and the rates the chip runs, for a rate
// outside the chip's range or one it would run more than the far-rate
// tolerance off.
bool DeclaredTable(const DesiredEntry& entry, const SlotCoding& coding, AliasTable* table,
                   std::string* error);

}  // namespace qvl::cli
