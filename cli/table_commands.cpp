// The commands on one converter's alias table: show, set, restore, dump,
// export.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "alias/alias_store.h"
#include "alias/alias_table.h"
#include "alias/hex_dump.h"
#include "alias/slot_arithmetic.h"
#include "alias/slot_text.h"
#include "alias/typed_rate.h"
#include "cli/alias_rows.h"
#include "cli/binary_output.h"
#include "cli/commands.h"
#include "cli/json_output.h"
#include "cli/output_file.h"
#include "cli/registry_access.h"
#include "cli/terminal_text.h"
#include "platform/files/whole_file.h"

namespace qvl::cli {

namespace {

struct TableOptions {
  RegistryAccess* registry = nullptr;
  std::string serial;
  std::vector<std::string> assignments;  // set only
  bool acceptFar = false;                // set only
  bool json = false;
  bool mark = false;       // dump only
  std::string outputFile;  // export only
};

int OpenRegistryOrFail(const TableOptions& options) {
  std::string error;
  if (options.registry->Open(&error)) return kExitOk;
  return ReportFailure(error);
}

// The table as printed by show, set and restore, its rates as the
// converter's chip runs them. After a write it adds the reminder, and for
// set the labels it changed.
void PrintTable(const ConverterPort& target, const AliasTable& table, bool json, bool written,
                const std::vector<std::string>* changed = nullptr) {
  const bool twoByte = LayoutOf(table) == TableLayout::TwoByte;
  const SlotCoding coding = CodingOf(table, target.Speed());
  if (json) {
    nlohmann::ordered_json doc = {{"serial_number", target.id.serial},
                                  {"channel", std::string(1, target.id.channel)},
                                  {"key", AliasKeyPath(target.id)},
                                  {"layout", twoByte ? "2-byte" : "4-byte"},
                                  {"rows", AliasRowsJson(table, coding)}};
    if (changed) doc["changed"] = *changed;
    if (written) doc["reminder"] = ReplugReminder(" ");
    PrintJson(doc);
    return;
  }
  std::cout << "Converter " << ShowText(ConverterName(target.id)) << " ("
            << ShowText(AliasKeyPath(target.id)) << ")\n";
  if (twoByte)
    std::cout << "An older 2-byte table (34 bytes; fractions 0, 1/8, 1/4 and 1/2 only); "
                 "\"qvlctl convert\" makes it a 4-byte one\n";
  PrintAliasRows(std::cout, table, coding);
  if (written) std::cout << '\n' << ReplugReminder(" ") << '\n';
  std::cout.flush();
}

// The converter a command's SERIAL argument names; a failure status when
// it names none (or several), or, `toWrite`, one qvl cannot edit.
int Resolve(const TableOptions& options, ConverterPort* target, bool toWrite = false) {
  std::string error;
  if (ResolveConverter(options.registry->Registry(), options.serial, target, &error, toWrite))
    return kExitOk;
  return ReportFailure(error);
}

int RunShow(const TableOptions& options) {
  if (int status = OpenRegistryOrFail(options)) return status;
  ConverterPort target;
  if (int status = Resolve(options, &target)) return status;
  AliasTable table;
  std::string error;
  if (!LoadAliasTable(*options.registry, target.id, &table, &error)) return ReportFailure(error);
  PrintTable(target, table, options.json, false);
  return kExitOk;
}

// One STD=RATE argument, checked but not applied yet.
struct Assignment {
  int slot;
  AliasSlot value;
};

std::string RateText(double rate) { return std::to_string(static_cast<long>(rate)); }

std::string PercentText(double percent) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%+.2f%%", percent);
  return buffer;
}

std::string RangeText(const SlotCoding& coding) {
  const RateRange range = RatesOf(coding);
  return std::to_string(range.lowest) + " ... " + std::to_string(range.highest);
}

// `range` says which rates `coding` takes and whose they are.
int ParseAssignments(CLI::App& command, const std::vector<std::string>& texts, bool acceptFar,
                     const SlotCoding& coding, const std::string& range,
                     std::vector<Assignment>* assignments) {
  std::map<int, std::string> seen;
  for (const std::string& text : texts) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos)
      return ReportUsageError(command, "\"" + text + "\" is not of the form STD=RATE");
    const std::string label = text.substr(0, equals);
    const std::string rateText = text.substr(equals + 1);
    int slot = -1;
    for (int i = 0; i < kAliasSlotCount; ++i)
      if (IsRateSlot(i) && label == SlotLabel(i)) slot = i;
    if (slot < 0) {
      std::string labels;
      for (int i = 0; i < kAliasSlotCount; ++i)
        if (IsRateSlot(i)) labels += (labels.empty() ? "" : ", ") + std::string(SlotLabel(i));
      return ReportUsageError(command, "\"" + label + "\" is not a standard rate (" + labels + ")");
    }
    if (!seen.emplace(slot, text).second)
      return ReportUsageError(command, "standard rate " + label + " is given twice (\"" +
                                           seen[slot] + "\" and \"" + text + "\")");
    const TypedRate typed = ReadTypedRate(rateText, RateSource::Argument, coding);
    switch (typed.status) {
      case TypedRate::Status::NotANumber:
        return ReportUsageError(command,
                                "\"" + rateText + "\" in \"" + text + "\" is not a number");
      case TypedRate::Status::NotWhole:
        return ReportUsageError(
            command, "rate " + rateText + " in \"" + text + "\" is not a whole number of bit/s");
      case TypedRate::Status::OutOfRange:
        // The grid's editor brings such a rate into the range; a script
        // gets an error instead.
        return ReportUsageError(command,
                                "rate " + rateText + " in \"" + text + "\" is outside " + range);
      case TypedRate::Status::TooFar:
        // The window shows what it stores at once; a script would never
        // see that its rate became one the other end cannot follow.
        if (acceptFar) break;
        return ReportUsageError(
            command, "rate " + rateText + " in \"" + text + "\" would run at " +
                         SlotRateText(typed.slot, coding) + " (" + PercentText(typed.offPercent) +
                         ", more than " + PercentText(kRateTolerancePercent).substr(1) +
                         " off); the nearest rates the chip runs are " +
                         RateText(typed.nearestBelow) + " and " + RateText(typed.nearestAbove) +
                         " (--accept-far stores it anyway)");
      case TypedRate::Status::Ok: break;
    }
    const AliasSlot value = typed.slot;
    assignments->push_back({slot, value});
  }
  return kExitOk;
}

int RunSet(CLI::App& command, const TableOptions& options) {
  // Every argument is checked before the registry is touched, so a typo in
  // the last one cannot leave a half-applied table behind: here against
  // the widest chip (a hi-speed one, up to 12 Mbaud), below against the
  // converter's own.
  std::vector<Assignment> assignments;
  const SlotCoding full{TableLayout::FourByte, chips::Speed::Full};
  const SlotCoding widest{TableLayout::FourByte, chips::Speed::High};
  const std::string anyChip =
      RangeText(full) + " (" + std::to_string(RatesOfAnyChip().highest) + " on a hi-speed chip)";
  if (int status =
          ParseAssignments(command, options.assignments, true, widest, anyChip, &assignments))
    return status;
  if (int status = OpenRegistryOrFail(options)) return status;
  ConverterPort target;
  if (int status = Resolve(options, &target, true)) return status;
  // The rates are worked out (and checked) in the converter's own coding:
  // its chip's (a hi-speed one reaches 12 Mbaud), its table's layout (an
  // older 2-byte table takes fewer fractions).
  AliasTable table;
  std::string error;
  const SlotCoding coding = LoadAliasTable(*options.registry, target.id, &table, &error)
                                ? CodingOf(table, target.Speed())
                                : SlotCoding{TableLayout::FourByte, target.Speed()};
  assignments.clear();
  const std::string whose = RangeText(coding) + ", the rates of converter " +
                            ShowText(ConverterName(target.id)) +
                            (target.Chip().empty() ? "" : " (" + target.Chip() + ")");
  if (int status = ParseAssignments(command, options.assignments, options.acceptFar, coding, whose,
                                    &assignments))
    return status;
  // Read, change and write under the registry's lock: another set of the
  // same converter at the same time changes other rows, and both must stay.
  bool layoutChanged = false;
  const auto apply = [&](AliasTable& t) {
    if (LayoutOf(t) != coding.layout) {
      layoutChanged = true;  // written back as read
      return;
    }
    for (const Assignment& a : assignments) SetSlot(t, a.slot, a.value);
  };
  if (!UpdateAliasTable(*options.registry, target.id, apply, &table, &error))
    return ReportFailure(error);
  if (layoutChanged)
    return ReportFailure("the table of converter " + ShowText(ConverterName(target.id)) +
                         " was changed to another layout meanwhile; nothing was changed");
  NoteDone("the table of converter " + ShowText(ConverterName(target.id)) + " was stored");
  std::vector<std::string> changed;
  for (const Assignment& a : assignments) changed.push_back(SlotLabel(a.slot));
  PrintTable(target, table, options.json, true, &changed);
  return kExitOk;
}

// An older 2-byte table as the 4-byte one of the same divisors; only when
// asked, and only over the table read.
int RunConvert(const TableOptions& options) {
  if (int status = OpenRegistryOrFail(options)) return status;
  ConverterPort target;
  if (int status = Resolve(options, &target, true)) return status;
  AliasTable read;
  std::string error;
  if (!LoadAliasTable(*options.registry, target.id, &read, &error)) return ReportFailure(error);
  if (LayoutOf(read) == TableLayout::FourByte) {
    PrintTable(target, read, options.json, false);
    return kExitOk;  // nothing to do
  }
  const AliasTable converted = ConvertedToFourByte(read);
  if (!StoreAliasTable(*options.registry, target.id, converted, &error, &read))
    return ReportFailure(error);
  NoteDone("the 4-byte table of converter " + ShowText(ConverterName(target.id)) + " was stored");
  PrintTable(target, converted, options.json, true);
  return kExitOk;
}

int RunRestore(const TableOptions& options) {
  if (int status = OpenRegistryOrFail(options)) return status;
  ConverterPort target;
  if (int status = Resolve(options, &target, true)) return status;
  AliasTable table{};
  std::string error;
  if (!RestoreFactoryTable(*options.registry, target.id, &table, &error))
    return ReportFailure(error);
  NoteDone("the factory table of converter " + ShowText(ConverterName(target.id)) + " was stored");
  PrintTable(target, table, options.json, true);
  return kExitOk;
}

// Each line of `text` without the blanks before its line end.
std::string WithoutTrailingBlanks(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool lineEnd = end != std::string::npos;
    if (!lineEnd) end = text.size();
    const std::size_t last = text.find_last_not_of(' ', end == 0 ? 0 : end - 1);
    const std::size_t keep = last == std::string::npos || last < start ? start : last + 1;
    out.append(text, start, keep - start);
    if (lineEnd) out += '\n';
    start = end + 1;
  }
  return out;
}

int RunDump(const TableOptions& options) {
  if (int status = OpenRegistryOrFail(options)) return status;
  ConverterPort target;
  if (int status = Resolve(options, &target)) return status;
  AliasTable table;
  std::string error;
  if (!LoadAliasTable(*options.registry, target.id, &table, &error)) return ReportFailure(error);
  // The table's own bytes: 34 of an older 2-byte table.
  const std::size_t size = TableSize(LayoutOf(table));
  std::string text = FormatHexDump(table.data(), size, kHexDumpBytesPerLine);
  const std::vector<long> aliasedBytes = AliasedByteIndices(table.data());
  // The blank after each byte's two digits; the columns stay aligned.
  if (options.mark)
    for (const long b : aliasedBytes) text[BytePosition(b, kHexDumpBytesPerLine) + 2] = '*';
  // The view pads its lines to one width; a terminal and a file want none.
  text = WithoutTrailingBlanks(text);
  if (options.json) {
    const nlohmann::ordered_json doc = {
        {"serial_number", target.id.serial},
        {"channel", std::string(1, target.id.channel)},
        {"key", AliasKeyPath(target.id)},
        {"bytes", std::vector<std::uint8_t>(table.begin(), table.begin() + size)},
        {"aliased_bytes", aliasedBytes},
        {"text", text}};
    PrintJson(doc);
  } else {
    std::cout << text << std::flush;
  }
  return kExitOk;
}

int RunExport(const TableOptions& options) {
  if (int status = OpenRegistryOrFail(options)) return status;
  ConverterPort target;
  if (int status = Resolve(options, &target)) return status;
  std::vector<std::uint8_t> configData;
  std::string error;
  if (!LoadConfigData(*options.registry, target.id, &configData, &error))
    return ReportFailure(error);
  const std::string text = ConfigDataRegFile(target.id, configData);
  if (options.outputFile.empty() || options.outputFile == "-") {
    if (WriteBytesToStdout(text)) return kExitOk;
    return ReportFailure(std::string("cannot write to standard output: ") + std::strerror(errno));
  }
  // The export holds one key; written over the registry file it would throw
  // away every other key.
  const std::string& registryFile = options.registry->Description().path;
  if (!registryFile.empty() && IsSameFile(options.outputFile, registryFile))
    return ReportFailure("will not export onto the registry file " + ShowText(registryFile) +
                         " itself");
  if (!files::WriteFileWhole(options.outputFile, text, &error)) return ReportFailure(error);
  return kExitOk;
}

CLI::Option* AddSerial(CLI::App& command, TableOptions& options) {
  return command
      .add_option("SERIAL", options.serial,
                  "Serial number of the converter (SERIAL:CHANNEL for a channel of a "
                  "multi-channel chip, e.g. FT4XK9QB:C)")
      ->required();
}

}  // namespace

void AddTableCommands(CommandSet& commands, RegistryAccess& registry) {
  {
    auto options = std::make_shared<TableOptions>();
    options->registry = &registry;
    CLI::App* show =
        commands.Add("show", "Print the converter's alias table as the grid shows it",
                     "show [--json] SERIAL", [options](CLI::App&) { return RunShow(*options); });
    AddSerial(*show, *options);
    AddJsonFlag(*show, &options->json);
  }
  {
    auto options = std::make_shared<TableOptions>();
    options->registry = &registry;
    CLI::App* set =
        commands.Add("set", "Alias standard rates to new rates and write the table once",
                     "set [--json] [--accept-far] SERIAL STD=RATE...",
                     [options](CLI::App& self) { return RunSet(self, *options); });
    AddSerial(*set, *options);
    set->add_option("STD=RATE", options->assignments,
                    "A standard rate (row label 300 ... 14400) and the rate it should run at, "
                    "e.g. 57600=45000")
        ->required();
    set->add_flag(
        "--accept-far", options->acceptFar,
        "Store a rate even when the chip would run it more than 3 % off (as the window does)");
    AddJsonFlag(*set, &options->json);
  }
  {
    auto options = std::make_shared<TableOptions>();
    options->registry = &registry;
    CLI::App* restore =
        commands.Add("restore", "Write the driver's factory table", "restore [--json] SERIAL",
                     [options](CLI::App&) { return RunRestore(*options); });
    AddSerial(*restore, *options);
    AddJsonFlag(*restore, &options->json);
  }
  {
    auto options = std::make_shared<TableOptions>();
    options->registry = &registry;
    CLI::App* convert = commands.Add(
        "convert", "Make an older 2-byte table a 4-byte one of the same divisors",
        "convert [--json] SERIAL", [options](CLI::App&) { return RunConvert(*options); });
    AddSerial(*convert, *options);
    AddJsonFlag(*convert, &options->json);
  }
  {
    auto options = std::make_shared<TableOptions>();
    options->registry = &registry;
    CLI::App* dump = commands.Add("dump", "Print the hex view's text of the converter's table",
                                  "dump [--json] [--mark] SERIAL",
                                  [options](CLI::App&) { return RunDump(*options); });
    AddSerial(*dump, *options);
    dump->add_flag("--mark", options->mark, "Put a \"*\" after each byte of an aliased slot");
    AddJsonFlag(*dump, &options->json);
  }
  {
    auto options = std::make_shared<TableOptions>();
    options->registry = &registry;
    CLI::App* exportCommand = commands.Add(
        "export", "Write a .reg file holding the converter's ConfigData, for regedit on Windows",
        "export [-o FILE] SERIAL", [options](CLI::App&) { return RunExport(*options); });
    AddSerial(*exportCommand, *options);
    exportCommand->add_option("-o,--output", options->outputFile,
                              "File to write (standard output when not given or \"-\")");
  }
}

}  // namespace qvl::cli
