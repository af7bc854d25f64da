// qvlctl apply FILE [--check]: the converters' tables as a desired-state
// file declares them, for configuration engines (Ansible, Intune, Group
// Policy scripts). The file is read and every declared table worked out
// for its converter's chip before anything is written; then each converter
// whose stored table differs is written once, compared under the lock.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "alias/alias_store.h"
#include "alias/alias_table.h"
#include "cli/commands.h"
#include "cli/desired_state.h"
#include "cli/json_output.h"
#include "cli/registry_access.h"
#include "cli/terminal_text.h"
#include "cli/text_table.h"
#include "discovery/converter_filter.h"
#include "discovery/converter_lookup.h"
#include "discovery/serial_port_scan.h"
#include "platform/text/ascii_case.h"

namespace qvl::cli {

namespace {

struct ApplyOptions {
  std::string file;
  bool check = false;
  bool json = false;
};

// --check: the state could not be told (the other statuses as elsewhere).
constexpr int kExitCheckFailed = 3;

// What became of one converter.
enum class State {
  Ok,           // its table already is the declared one
  Changed,      // written now
  WouldChange,  // --check: it differs
  Absent,       // a converter the file names that this registry does not know
  Unreadable,   // its table cannot be read, and the file does not say to replace it
  Failed,       // reading or writing failed
};

const char* StateText(State state) {
  switch (state) {
    case State::Ok: return "ok";
    case State::Changed: return "changed";
    case State::WouldChange: return "would change";
    case State::Absent: return "absent";
    case State::Unreadable: return "unreadable";
    case State::Failed: return "failed";
  }
  return "";
}

// One converter the file declares a table for.
struct Target {
  ConverterId id;
  chips::Speed speed = chips::Speed::Full;
  std::string chip;  // empty when it cannot be told
  std::string port;  // empty when the scan found no port for it
  const DesiredEntry* entry = nullptr;
  AliasTable declared{};
  // The outcome.
  State state = State::Ok;
  bool haveBefore = false;
  AliasTable before{};
  std::string error;
};

std::string KeyOf(const ConverterId& id) { return AliasKeyPath(id); }

// As the report names it: the file's own name for one it does not find.
std::string NameOf(const Target& t) {
  return t.state == State::Absent ? t.entry->serial : ConverterName(t.id);
}
bool SameConverter(const ConverterId& a, const ConverterId& b) {
  return text::EqualIgnoringAsciiCase(KeyOf(a), KeyOf(b));
}

bool ReadFileText(const std::string& path, std::string* text, std::string* error) {
  if (path == "-") {
    text->assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read desired-state file " + ShowText(path) + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *text = buffer.str();
  return true;
}

// Every converter this registry knows (plugged in or not) that qvl can
// edit, each once.
std::vector<discovery::SerialPortInfo> KnownConverters() {
  std::vector<discovery::SerialPortInfo> scanned;
  discovery::SerialPortScanner scanner;
  scanner.ScanPorts(scanned);
  scanner.ScanKnownConverters(std::vector<discovery::SerialPortInfo>(scanned), scanned);
  std::vector<discovery::SerialPortInfo> editable;
  for (const discovery::SerialPortInfo& p : scanned)
    if (discovery::IsOfferedConverter(p) && discovery::NotEditableReason(p).empty())
      editable.push_back(p);
  return editable;
}

// The converters each entry means, named ones before "*"; false, with
// `error`, for a name that means no one converter.
bool MatchTargets(const DesiredState& state, const std::vector<discovery::SerialPortInfo>& known,
                  std::vector<Target>* targets, std::string* error) {
  const auto portOf = [&](const ConverterId& id) -> const discovery::SerialPortInfo* {
    for (const discovery::SerialPortInfo& p : known)
      if (const auto pid = discovery::ConverterIdOf(p); pid && SameConverter(*pid, id)) return &p;
    return nullptr;
  };
  const DesiredEntry* all = nullptr;
  for (const DesiredEntry& entry : state.entries) {
    if (entry.all) {
      all = &entry;
      continue;
    }
    const discovery::Lookup found = discovery::LookUpConverter(entry.serial);
    if (!found.match) {
      *error = entry.where + ".serial: " + found.problem;
      return false;
    }
    // "FTXAB" and "FTXAB:A", or two spellings of one serial: two tables
    // for one converter would have each run write both, the last winning.
    for (const Target& t : *targets) {
      if (!SameConverter(t.id, found.match->id)) continue;
      *error = entry.where + ".serial: " + ShowText(entry.serial) + " names converter " +
               ShowText(ConverterName(t.id)) + ", as " + t.entry->where + " does";
      return false;
    }
    Target target;
    target.id = found.match->id;
    target.speed = found.match->Speed();
    target.chip = found.match->Chip();
    target.entry = &entry;
    if (const discovery::SerialPortInfo* port = portOf(target.id)) target.port = port->portName;
    targets->push_back(target);
  }
  if (!all) return true;
  for (const discovery::SerialPortInfo& p : known) {
    const std::optional<ConverterId> id = discovery::ConverterIdOf(p);
    bool named = false;
    for (const Target& t : *targets) named = named || SameConverter(t.id, *id);
    if (named) continue;  // an entry naming a converter wins over "*"
    Target target;
    target.id = *id;
    target.speed = discovery::SpeedOf(p);
    target.chip = discovery::ChipTextOf(p);
    target.port = p.portName;
    target.entry = all;
    targets->push_back(target);
  }
  return true;
}

// The chip's name for what the file says about a rate it cannot store.
bool DeclareTables(std::vector<Target>* targets, std::string* error) {
  for (Target& t : *targets) {
    std::string why;
    if (DeclaredTable(*t.entry, SlotCoding{TableLayout::FourByte, t.speed}, &t.declared, &why)) {
      continue;
    }
    *error = why + " for converter " + ShowText(ConverterName(t.id)) +
             (t.chip.empty() ? "" : " (" + t.chip + ")");
    return false;
  }
  return true;
}

// Reads, and (unless checking) writes where the table differs.
void Bring(Target* t, bool check) {
  AliasTable stored{};
  const StoreOutcome read = LoadTable(t->id, stored);
  if (read.ok()) {
    t->haveBefore = true;
    t->before = stored;
    if (stored == t->declared) {
      t->state = State::Ok;
      return;
    }
  } else if (read.status == StoreStatus::KeyNotFound && !t->entry->all) {
    // A converter this machine does not have (the same file serves many):
    // nothing is known of it but the name the file gives.
    t->state = State::Absent;
    t->chip.clear();
    return;
  } else {
    const bool replaceable = read.status == StoreStatus::ValueMissing || read.valueDamaged();
    if (!t->entry->overwriteUnreadable || !replaceable) {
      t->state = replaceable ? State::Unreadable : State::Failed;
      t->error = ExplainStoreOutcome(t->id, read, false);
      return;
    }
  }
  if (check) {
    t->state = State::WouldChange;
    return;
  }
  // Compared again under the lock: another writer may have been first.
  bool changed = false;
  AliasTable before{};
  if (!EnsureAliasTable(t->id, t->declared, t->entry->overwriteUnreadable, &before, &changed,
                        &t->error)) {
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

// The slots that differ between the table before and the declared one.
std::vector<int> DifferingSlots(const Target& t) {
  std::vector<int> slots;
  for (int i = 0; i < kAliasSlotCount; ++i)
    if (!t.haveBefore || GetSlot(t.before, i) != GetSlot(t.declared, i)) slots.push_back(i);
  return slots;
}

bool Differs(const Target& t) { return t.state == State::Changed || t.state == State::WouldChange; }

void PrintJsonReport(const std::vector<Target>& targets, bool check) {
  bool anyChange = false;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Target& t : targets) {
    anyChange = anyChange || Differs(t);
    const SlotCoding coding{TableLayout::FourByte, t.speed};
    nlohmann::ordered_json slots = nlohmann::ordered_json::array();
    if (Differs(t))
      for (int i : DifferingSlots(t))
        slots.push_back({{"label", SlotLabel(i)},
                         {"before", t.haveBefore ? SlotJson(GetSlot(t.before, i), coding)
                                                 : nlohmann::ordered_json()},
                         {"after", SlotJson(GetSlot(t.declared, i), coding)}});
    const nlohmann::ordered_json none;
    list.push_back(
        {{"entry", t.entry->where},
         {"port", t.port.empty() ? none : nlohmann::ordered_json(t.port)},
         {"name", NameOf(t)},
         {"serial_number", t.id.serial},
         {"channel", std::string(1, t.id.channel)},
         {"chip", t.chip.empty() ? none : nlohmann::ordered_json(t.chip)},
         {"key", t.state == State::Absent ? none : nlohmann::ordered_json(AliasKeyPath(t.id))},
         {"state", StateText(t.state)},
         {"changed", Differs(t)},
         {"slots", slots},
         {"error", t.error.empty() ? none : nlohmann::ordered_json(t.error)}});
  }
  nlohmann::ordered_json doc = {{"changed", anyChange}, {"check", check}, {"converters", list}};
  if (anyChange && !check) doc["reminder"] = ReplugReminder(" ");
  PrintJson(doc);
}

std::string RateText(AliasSlot value, const SlotCoding& coding) {
  return SlotRateText(value, coding);
}

void PrintTextReport(const std::vector<Target>& targets, bool check) {
  if (targets.empty()) {
    std::cout << "No converter matches the file.\n";
    return;
  }
  TextTable text;
  for (const char* title : {"port", "converter", "chip", "state", "slots"}) text.AddColumn(title);
  bool anyChange = false;
  for (const Target& t : targets) {
    anyChange = anyChange || (Differs(t) && !check);
    const SlotCoding coding{TableLayout::FourByte, t.speed};
    std::string slots;
    if (Differs(t))
      for (int i : DifferingSlots(t))
        slots += (slots.empty() ? "" : ", ") + std::string(SlotLabel(i)) + ": " +
                 (t.haveBefore ? RateText(GetSlot(t.before, i), coding) : "?") + " -> " +
                 RateText(GetSlot(t.declared, i), coding);
    text.AddRow({t.port.empty() ? "-" : t.port, NameOf(t), t.chip.empty() ? "-" : t.chip,
                 StateText(t.state), slots});
  }
  text.Print(std::cout);
  for (const Target& t : targets)
    if (!t.error.empty()) std::cout << TerminalText(t.error) << '\n';
  if (anyChange) std::cout << '\n' << ReplugReminder(" ") << '\n';
}

int Run(CLI::App& command, const ApplyOptions& options) {
  std::string text, error;
  if (!ReadFileText(options.file, &text, &error)) return ReportFailure(error);
  DesiredState state;
  if (!ParseDesiredState(text, &state, &error))
    return ReportUsageError(command, ShowText(options.file) + ": " + error);
  if (!OpenRegistry(&error)) return ReportFailure(error);
  std::vector<Target> targets;
  if (!MatchTargets(state, KnownConverters(), &targets, &error) || !DeclareTables(&targets, &error))
    return ReportUsageError(command, ShowText(options.file) + ": " + error);

  bool failed = false, differs = false;
  for (Target& t : targets) {
    Bring(&t, options.check);
    failed = failed || t.state == State::Failed || t.state == State::Unreadable;
    differs = differs || t.state == State::WouldChange;
  }
  if (options.json)
    PrintJsonReport(targets, options.check);
  else
    PrintTextReport(targets, options.check);
  std::cout.flush();
  if (options.check) {
    if (failed) {
      std::cerr << kProgramName << ": the state of some converters could not be told" << std::endl;
      return kExitCheckFailed;
    }
    return differs ? kExitFailed : kExitOk;
  }
  if (failed) return ReportFailure("some converters are not in the declared state (see above)");
  return kExitOk;
}

}  // namespace

void AddApplyCommand(CommandSet& commands) {
  auto options = std::make_shared<ApplyOptions>();
  CLI::App* command = commands.Add(
      "apply", "Bring the converters' tables to the state a desired-state file declares",
      "apply FILE [--check] [--json]", [options](CLI::App& self) { return Run(self, *options); });
  command
      ->add_option("FILE", options->file, "The desired-state file (JSON); - reads standard input")
      ->required();
  command->add_flag("--check", options->check,
                    "Write nothing; exit 1 when a converter's table differs from the file's");
  AddJsonFlag(*command, &options->json);
}

}  // namespace qvl::cli
