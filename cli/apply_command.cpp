// qvlctl apply FILE [--check]: the converters' tables as a desired-state
// file declares them, for configuration engines (Ansible, Intune, Group
// Policy scripts). The file is read and checked whole; then, holding the
// registry's writers' lock for the whole run, every converter's table is
// read and its declared table worked out for its chip and layout before
// anything is written; then the differing tables are set and stored in one
// write of the registry (one new file, one copy of a hive).
#include <cmath>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "alias/alias_store.h"
#include "alias/alias_table.h"
#include "alias/converter_port.h"
#include "alias/slot_arithmetic.h"
#include "alias/slot_text.h"
#include "cli/apply_log.h"
#include "cli/commands.h"
#include "cli/desired_state.h"
#include "cli/input_file.h"
#include "cli/json_output.h"
#include "cli/registry_access.h"
#include "cli/terminal_text.h"
#include "cli/text_table.h"
#include "discovery/converter_filter.h"
#include "discovery/converter_lookup.h"
#include "discovery/serial_port_scan.h"
#include "platform/reg/registry.h"
#include "release_info.h"

namespace qvl::cli {

namespace {

struct ApplyOptions {
  RegistryAccess* registry = nullptr;
  std::string file;
  bool check = false;
  bool json = false;
  std::string log;  // --log: the report goes there instead
};

// --check: the state could not be told (the other statuses as elsewhere).
constexpr int kExitCheckFailed = 3;

// A desired-state file is kilobytes; anything far larger is no such file.
constexpr std::size_t kMaxDesiredStateBytes = std::size_t{1} << 20;

// What became of one converter.
enum class State {
  Pending,      // read; its declared table not compared yet
  Ok,           // its table already is the declared one
  Changed,      // written now
  WouldChange,  // --check: it differs
  Absent,       // a converter the file names that this registry does not know
  Unreadable,   // its table cannot be read, and the file does not say to replace it
  NotEditable,  // qvl cannot edit its table (the rule the port listing states)
  Failed,       // reading or writing failed
};

const char* StateText(State state) {
  switch (state) {
    case State::Pending: return "pending";
    case State::Ok: return "ok";
    case State::Changed: return "changed";
    case State::WouldChange: return "would change";
    case State::Absent: return "absent";
    case State::Unreadable: return "unreadable";
    case State::NotEditable: return "not editable";
    case State::Failed: return "failed";
  }
  return "";
}

bool IsFailure(State state) {
  return state == State::Unreadable || state == State::NotEditable || state == State::Failed;
}

// One converter the file declares a table for.
struct Declared {
  std::optional<ConverterPort> port;  // none for a listed port that is no FTDIBUS instance
  std::string name;                   // as the report names it
  std::string portName;               // COMx; empty when the scan found no port for it
  const DesiredEntry* entry = nullptr;
  AliasTable declared{};
  // The outcome.
  State state = State::Pending;
  bool haveBefore = false;
  AliasTable before{};
  std::string error;
};

// The converters the scan lists (plugged in or not), as "*" covers them:
// every one the port listing shows, editable or not, each once.
std::vector<discovery::SerialPortInfo> ListedConverters(reg::Registry& registry) {
  std::vector<discovery::SerialPortInfo> scanned;
  discovery::SerialPortScanner scanner(registry);
  scanner.ScanPorts(scanned);
  scanner.ScanKnownConverters(std::vector<discovery::SerialPortInfo>(scanned), scanned);
  std::vector<discovery::SerialPortInfo> listed;
  for (discovery::SerialPortInfo& p : scanned)
    if (discovery::IsOfferedConverter(p)) listed.push_back(std::move(p));
  return listed;
}

// The converters each entry means, named ones before "*"; false, with
// `error`, for a name that means no one converter or one named twice.
bool MatchTargets(reg::Registry& registry, const DesiredState& state,
                  std::vector<Declared>* targets, std::string* error) {
  const std::vector<discovery::SerialPortInfo> listed = ListedConverters(registry);
  std::unordered_map<std::string, const discovery::SerialPortInfo*> listedByKey;
  for (const discovery::SerialPortInfo& p : listed)
    if (const auto id = discovery::ConverterIdOf(p)) listedByKey.emplace(PortKey(*id), &p);
  const discovery::ConverterIndex index(registry);
  std::unordered_map<std::string, const DesiredEntry*> named;  // by PortKey
  const DesiredEntry* all = nullptr;
  for (const DesiredEntry& entry : state.entries) {
    if (entry.all) {
      all = &entry;
      continue;
    }
    const discovery::Lookup found = index.Find(entry.serial);
    if (!found.match) {
      *error = entry.where + ".serial: " + found.problem;
      return false;
    }
    // "FTXAB" and "FTXAB:A", or two spellings of one serial: two tables
    // for one converter would have each run write both, the last winning.
    const auto [before, fresh] = named.emplace(PortKey(found.match->id), &entry);
    if (!fresh) {
      *error = entry.where + ".serial: " + ShowText(entry.serial) + " names converter " +
               ShowText(found.match->Name()) + ", as " + before->second->where + " does";
      return false;
    }
    Declared target;
    target.port = found.match;
    target.name = found.match->Name();
    target.entry = &entry;
    if (const auto p = listedByKey.find(PortKey(found.match->id)); p != listedByKey.end())
      target.portName = p->second->portName;
    targets->push_back(std::move(target));
  }
  if (!all) return true;
  // Each port once, by its key exactly: keys in two letter cases are two
  // ports, each reported.
  std::unordered_map<std::string, bool> covered;
  for (const discovery::SerialPortInfo& p : listed) {
    Declared target;
    target.entry = all;
    target.portName = p.portName;
    target.port = discovery::PortOf(p);
    if (target.port) {
      const ConverterId& id = target.port->id;
      // An entry naming a converter wins over "*"; a port listed twice is
      // one converter.
      const std::string exact = chips::IdText(id.productId) + id.serial + ":" + id.channel;
      if (named.count(PortKey(id)) || !covered.emplace(exact, true).second) continue;
      target.name = target.port->Name();
      if (!target.port->Editable()) {
        target.state = State::NotEditable;
        target.error = "not editable: " + target.port->notEditable;
      }
    } else {
      target.name = p.serialNumber.empty() ? p.portName : p.serialNumber;
      target.state = State::NotEditable;
      target.error = "not editable: " + discovery::NotEditableReason(p);
    }
    targets->push_back(std::move(target));
  }
  return true;
}

// Reads the stored table and works out the declared one for the chip and
// the table's layout; false, with `error` naming the entry and the
// converter, for a declaration the chip cannot store.
bool ReadAndDeclare(reg::Registry& registry, Declared* t, std::string* error) {
  if (t->state != State::Pending) return true;
  if (!t->port->Editable()) {
    t->state = State::NotEditable;
    t->error = "not editable: " + t->port->notEditable;
    return true;
  }
  AliasTable stored{};
  const StoreOutcome read = LoadTable(registry, t->port->id, stored);
  TableLayout layout = TableLayout::FourByte;
  if (read.ok()) {
    t->haveBefore = true;
    t->before = stored;
    layout = LayoutOf(stored);
  } else if (read.status == StoreStatus::KeyNotFound && !t->entry->all) {
    // A converter this machine does not have (the same file serves many):
    // nothing is known of it but the name the file gives.
    t->state = State::Absent;
    t->name = t->entry->serial;
    return true;
  } else {
    const bool replaceable = read.status == StoreStatus::ValueMissing || read.valueDamaged();
    if (!t->entry->overwriteUnreadable || !replaceable) {
      t->state = replaceable ? State::Unreadable : State::Failed;
      t->error = ExplainStoreOutcome(t->port->id, read, false);
      return true;
    }
  }
  std::string why;
  if (DeclaredTable(*t->entry, SlotCoding{layout, t->port->Speed()}, &t->declared, &why))
    return true;
  const std::string chip = t->port->Chip();
  *error = why + " for converter " + ShowText(t->name) + (chip.empty() ? "" : " (" + chip + ")") +
           (layout == TableLayout::TwoByte ? ", whose table is an older 2-byte one" : "");
  return false;
}

// Compares, and (unless checking) sets the declared table: stored when the
// group of writes ends.
void Bring(RegistryAccess& registry, Declared* t, bool check) {
  if (t->state != State::Pending) return;
  if (t->haveBefore && t->before == t->declared) {
    t->state = State::Ok;
    return;
  }
  if (check) {
    t->state = State::WouldChange;
    return;
  }
  bool changed = false;
  AliasTable before{};
  if (!EnsureAliasTable(registry, t->port->id, t->declared, t->entry->overwriteUnreadable, &before,
                        &changed, &t->error)) {
    t->state = State::Failed;
    return;
  }
  t->state = changed ? State::Changed : State::Ok;
}

nlohmann::ordered_json SlotJson(AliasSlot value, const SlotCoding& coding) {
  const double rate = SlotRate(value, coding);
  return {{"slot_value", value},
          {"hex", SlotHexText(value, coding)},
          {"rate", std::isnan(rate) ? nlohmann::ordered_json()
                                    : nlohmann::ordered_json(static_cast<long>(rate))}};
}

bool Differs(const Declared& t) {
  return t.state == State::Changed || t.state == State::WouldChange;
}

// How the target's declared table makes rates: its layout and its chip.
SlotCoding TargetCoding(const Declared& t) {
  return CodingOf(t.declared, t.port ? t.port->Speed() : chips::Speed::Unknown);
}

// The slots that differ between the table before and the declared one.
std::vector<int> DifferingSlots(const Declared& t) {
  std::vector<int> slots;
  for (int i = 0; i < kAliasSlotCount; ++i)
    if (!t.haveBefore || GetSlot(t.before, i) != GetSlot(t.declared, i)) slots.push_back(i);
  return slots;
}

void PrintJsonReport(const std::vector<Declared>& targets, bool check) {
  bool anyChange = false;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  const nlohmann::ordered_json none;
  for (const Declared& t : targets) {
    anyChange = anyChange || Differs(t);
    const SlotCoding coding = TargetCoding(t);
    nlohmann::ordered_json slots = nlohmann::ordered_json::array();
    if (Differs(t))
      for (int i : DifferingSlots(t))
        slots.push_back({{"label", SlotLabel(i)},
                         {"before", t.haveBefore ? SlotJson(GetSlot(t.before, i), coding) : none},
                         {"after", SlotJson(GetSlot(t.declared, i), coding)}});
    const bool known = t.port && t.state != State::Absent;
    const std::string chip = known ? t.port->ChipName() : std::string();
    list.push_back(
        {{"entry", t.entry->where},
         {"port", t.portName.empty() ? none : nlohmann::ordered_json(t.portName)},
         {"name", t.name},
         {"serial_number", known ? nlohmann::ordered_json(t.port->id.serial) : none},
         {"channel", known ? nlohmann::ordered_json(std::string(1, t.port->id.channel)) : none},
         {"chip", chip.empty() ? none : nlohmann::ordered_json(chip)},
         {"key", known ? nlohmann::ordered_json(AliasKeyPath(t.port->id)) : none},
         {"state", StateText(t.state)},
         {"changed", Differs(t)},
         {"slots", slots},
         {"error", t.error.empty() ? none : nlohmann::ordered_json(t.error)}});
  }
  nlohmann::ordered_json doc = {{"changed", anyChange}, {"check", check}, {"converters", list}};
  if (anyChange && !check) doc["reminder"] = ReplugReminder(" ");
  PrintJson(doc);
}

void PrintTextReport(const std::vector<Declared>& targets, bool check) {
  if (targets.empty()) {
    std::cout << "No converter matches the file.\n";
    return;
  }
  TextTable text;
  for (const char* title : {"port", "converter", "chip", "state", "slots"}) text.AddColumn(title);
  bool anyChange = false;
  for (const Declared& t : targets) {
    anyChange = anyChange || (Differs(t) && !check);
    const SlotCoding coding = TargetCoding(t);
    std::string slots;
    if (Differs(t))
      for (int i : DifferingSlots(t))
        slots += (slots.empty() ? "" : ", ") + std::string(SlotLabel(i)) + ": " +
                 (t.haveBefore ? SlotRateText(GetSlot(t.before, i), coding) : "?") + " -> " +
                 SlotRateText(GetSlot(t.declared, i), coding);
    const std::string chip = t.port && t.state != State::Absent ? t.port->Chip() : "";
    text.AddRow({t.portName.empty() ? "-" : t.portName, t.name, chip.empty() ? "-" : chip,
                 StateText(t.state), slots});
  }
  text.Print(std::cout);
  for (const Declared& t : targets)
    if (!t.error.empty()) std::cout << TerminalText(t.name + ": " + t.error) << '\n';
  if (anyChange) std::cout << '\n' << ReplugReminder(" ") << '\n';
}

// A desired-state file that cannot be read or understood: nothing was done.
int RefuseFile(const ApplyOptions& options, const std::string& message) {
  std::cerr << kProgramName << ": "
            << TerminalText(options.file == "-" ? message : ShowText(options.file) + ": " + message)
            << std::endl;
  return kExitUsage;
}

int Run(const ApplyOptions& options) {
  std::string text, error;
  if (!ReadBoundedFile(options.file, kMaxDesiredStateBytes, &text, &error, "desired-state file")) {
    std::cerr << kProgramName << ": " << TerminalText(error) << std::endl;
    return kExitUsage;
  }
  DesiredState state;
  if (!ParseDesiredState(text, &state, &error)) return RefuseFile(options, error);
  // Under --check a registry that cannot be opened leaves the state untold.
  const int failed = options.check ? kExitCheckFailed : kExitFailed;
  if (!options.registry->Open(&error)) {
    ReportFailure(error);
    return failed;
  }
  std::vector<Declared> targets;
  reg::Registry& registry = options.registry->Registry();
  if (!MatchTargets(registry, state, &targets, &error)) return RefuseFile(options, error);

  // The whole run under the writers' lock: every table read, compared and
  // written as it is under it, and all written at once.
  std::string groupError;
  const bool grouped = !options.check && registry.BeginWrites() == reg::kSuccess;
  if (!options.check && !grouped) groupError = registry.FailureDetail();
  for (Declared& t : targets)
    if (!ReadAndDeclare(registry, &t, &error)) {
      if (grouped) registry.EndWrites(false);
      return RefuseFile(options, error);
    }
  for (Declared& t : targets) {
    if (!options.check && !grouped && t.state == State::Pending &&
        !(t.haveBefore && t.before == t.declared) && !groupError.empty()) {
      t.state = State::Failed;
      t.error = "cannot store data for converter " + t.name + ": " + groupError;
      continue;
    }
    Bring(*options.registry, &t, options.check);
  }
  if (grouped && registry.EndWrites(true) != reg::kSuccess) {
    const std::string why = registry.FailureDetail();
    for (Declared& t : targets)
      if (t.state == State::Changed) {
        t.state = State::Failed;
        t.error = "cannot store data for converter " + t.name + ": " + why;
      }
  }
  options.registry->ReportNotice();

  bool anyFailure = false, differs = false;
  for (const Declared& t : targets) {
    anyFailure = anyFailure || IsFailure(t.state);
    differs = differs || t.state == State::WouldChange;
  }
  if (options.json)
    PrintJsonReport(targets, options.check);
  else
    PrintTextReport(targets, options.check);
  std::cout.flush();
  if (options.check) {
    if (anyFailure) {
      std::cerr << kProgramName << ": the state of some converters could not be told" << std::endl;
      return kExitCheckFailed;
    }
    return differs ? kExitFailed : kExitOk;
  }
  if (anyFailure) return ReportFailure("some converters are not in the declared state (see above)");
  return kExitOk;
}

}  // namespace

void AddApplyCommand(CommandSet& commands, RegistryAccess& registry) {
  auto options = std::make_shared<ApplyOptions>();
  options->registry = &registry;
  CLI::App* command = commands.Add(
      "apply", "Bring the converters' tables to the state a desired-state file declares",
      "apply FILE [--check] [--json] [--log LOG]", [options](CLI::App&) {
        if (options->log.empty()) return Run(*options);
        const std::string title = std::string(kProgramName) + " " + QVL_VERSION + " apply " +
                                  options->file + (options->check ? " --check" : "");
        return RunWithLog(options->log, title, [options] { return Run(*options); });
      });
  command
      ->add_option("FILE", options->file, "The desired-state file (JSON); - reads standard input")
      ->required();
  command->add_flag("--check", options->check,
                    "Write nothing; exit 1 when a converter's table differs from the file's");
  AddJsonFlag(*command, &options->json);
  command->add_option("--log", options->log,
                      "Append the report to this file (made where missing) instead of printing it");
}

}  // namespace qvl::cli
