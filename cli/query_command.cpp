// qvlctl query KEY [--recursive]: what a registry holds below a key, in the
// style of Windows' "reg query", on whatever registry qvl works on (the
// registry file, Windows' own registry). Reads only.
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/json_output.h"
#include "cli/registry_access.h"
#include "cli/terminal_text.h"
#include "platform/reg/registry.h"
#include "platform/reg/root_names.h"

namespace qvl::cli {

namespace {

struct QueryOptions {
  RegistryAccess* registry = nullptr;
  std::string key;
  bool recursive = false;
  bool json = false;
};

struct Value {
  std::string name;
  std::uint32_t type = 0;
  // As the registry seam gives it (text); as the registry stores it (JSON).
  std::vector<std::uint8_t> data;
};

struct Key {
  std::string path;  // "HKLM\SYSTEM\..."
  std::vector<Value> values;
  std::vector<std::string> subkeys;  // names, in the registry's order
};

// Reads one key's values and subkey names; false with `error` when it
// cannot be opened.
bool ReadKey(reg::Registry& registry, reg::Root root, const std::string& subkey,
             const std::string& path, bool stored, Key* key, std::string* error) {
  reg::ScopedKey handle(registry);
  const long opened = registry.OpenKey(root, subkey, reg::Access::Read, handle.Out());
  if (opened != reg::kSuccess) {
    *error = opened == reg::kFileNotFound
                 ? "key " + ShowText(path) + " not found"
                 : "cannot open key " + ShowText(path) + " (error " + std::to_string(opened) + ")";
    return false;
  }
  key->path = path;
  reg::KeyInfo info;
  if (registry.QueryInfoKey(handle.Get(), &info) != reg::kSuccess) info = {};
  std::vector<char> name(info.maxValueNameLen + 1);
  std::vector<std::uint8_t> data(info.maxValueDataLen);
  for (std::uint32_t i = 0; stored; ++i) {
    Value v;
    if (registry.EnumStoredValue(handle.Get(), i, &v.name, &v.type, &v.data) != reg::kSuccess)
      break;
    key->values.push_back(std::move(v));
  }
  for (std::uint32_t i = 0; !stored; ++i) {
    std::uint32_t nameLen = static_cast<std::uint32_t>(name.size());
    std::uint32_t dataLen = static_cast<std::uint32_t>(data.size());
    std::uint32_t type = 0;
    const long rc = registry.EnumValue(handle.Get(), i, name.data(), &nameLen, &type,
                                       data.empty() ? nullptr : data.data(), &dataLen);
    if (rc == reg::kMoreData) {  // grew since the key was asked
      name.resize(std::max<std::size_t>(name.size(), nameLen + 1) * 2);
      data.resize(std::max<std::size_t>(data.size(), dataLen) * 2 + 1);
      --i;
      continue;
    }
    if (rc != reg::kSuccess) break;
    key->values.push_back({std::string(name.data(), nameLen), type,
                           std::vector<std::uint8_t>(data.begin(), data.begin() + dataLen)});
  }
  std::vector<char> subName(info.maxSubkeyNameLen + 1);
  for (std::uint32_t i = 0;; ++i) {
    std::uint32_t len = static_cast<std::uint32_t>(subName.size());
    const long rc = registry.EnumKey(handle.Get(), i, subName.data(), &len);
    if (rc == reg::kMoreData) {
      subName.resize(std::max<std::size_t>(subName.size(), len + 1) * 2);
      --i;
      continue;
    }
    if (rc != reg::kSuccess) break;
    key->subkeys.emplace_back(subName.data(), len);
  }
  return true;
}

std::string Hex(const std::vector<std::uint8_t>& bytes, bool upper) {
  static const char* const kDigits[] = {"0123456789abcdef", "0123456789ABCDEF"};
  std::string out;
  for (std::uint8_t b : bytes) {
    out += kDigits[upper][b >> 4];
    out += kDigits[upper][b & 15];
  }
  return out;
}

const char* TypeName(std::uint32_t type) {
  switch (type) {
    case reg::kRegNone: return "REG_NONE";
    case reg::kRegSz: return "REG_SZ";
    case reg::kRegExpandSz: return "REG_EXPAND_SZ";
    case reg::kRegBinary: return "REG_BINARY";
    case reg::kRegDword: return "REG_DWORD";
    case reg::kRegMultiSz: return "REG_MULTI_SZ";
    case reg::kRegQword: return "REG_QWORD";
    default: return nullptr;
  }
}

// The data as "reg query" shows it.
std::string DataText(const Value& v) {
  const auto number = [&](std::size_t size) {
    unsigned long long n = 0;
    for (std::size_t i = 0; i < size; ++i)
      n |= static_cast<unsigned long long>(v.data[i]) << (8 * i);
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", n);
    return std::string(text);
  };
  if (v.type == reg::kRegDword && v.data.size() == 4) return number(4);
  if (v.type == reg::kRegQword && v.data.size() == 8) return number(8);
  if (reg::IsStringType(v.type)) {
    std::string text(v.data.begin(), v.data.end());
    while (!text.empty() && text.back() == '\0') text.pop_back();
    if (v.type != reg::kRegMultiSz) return text.substr(0, text.find('\0'));
    std::string joined;
    for (char c : text) joined += c == '\0' ? std::string("\\0") : std::string(1, c);
    return joined;
  }
  return Hex(v.data, true);
}

// "reg query" names the root in full.
std::string LongPath(const std::string& path) {
  const std::size_t slash = path.find('\\');
  reg::Root root;
  if (!reg::FindRootName(path.substr(0, slash), &root)) return path;
  return reg::RootName(root) + (slash == std::string::npos ? std::string() : path.substr(slash));
}

void PrintKeyText(const Key& key, bool withSubkeys) {
  std::cout << '\n' << TerminalText(LongPath(key.path)) << '\n';
  for (const Value& v : key.values) {
    const char* type = TypeName(v.type);
    char unknown[24];
    std::snprintf(unknown, sizeof unknown, "0x%x", static_cast<unsigned>(v.type));
    std::cout << "    " << (v.name.empty() ? std::string("(Default)") : TerminalText(v.name))
              << "    " << (type ? type : unknown) << "    " << TerminalText(DataText(v)) << '\n';
  }
  if (withSubkeys) {
    if (!key.subkeys.empty()) std::cout << '\n';
    for (const std::string& sub : key.subkeys)
      std::cout << TerminalText(LongPath(key.path) + "\\" + sub) << '\n';
  }
}

nlohmann::ordered_json KeyJson(const Key& key) {
  nlohmann::ordered_json values = nlohmann::ordered_json::array();
  for (const Value& v : key.values)
    values.push_back({{"name", v.name}, {"type", v.type}, {"data", Hex(v.data, false)}});
  return {{"path", key.path}, {"values", values}};
}

int Run(const QueryOptions& options) {
  // "HKLM\SYSTEM\..." or "HKEY_LOCAL_MACHINE\SYSTEM\..."; blank and doubled
  // separators do not count, as in the registry's own paths.
  const std::size_t slash = options.key.find('\\');
  reg::Root root;
  if (!reg::FindRootNameIgnoringCase(options.key.substr(0, slash), &root))
    return ReportFailure(
        "\"" + ShowText(options.key.substr(0, slash)) +
        "\" is no registry root (HKLM, HKCU, HKCR, HKU, HKCC or their long names)");
  std::vector<std::string> parts;
  for (std::size_t at = slash; at != std::string::npos && at < options.key.size();) {
    const std::size_t next = options.key.find('\\', at + 1);
    const std::string part =
        options.key.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    if (!part.empty()) parts.push_back(part);
    at = next;
  }
  std::string subkey;
  for (const std::string& part : parts) subkey += (subkey.empty() ? "" : "\\") + part;

  std::string error;
  if (!options.registry->Open(&error)) return ReportFailure(error);
  reg::Registry& registry = options.registry->Registry();
  // Depth first, pre-order, with a stack of its own: a deep tree costs
  // heap, not call stack.
  struct Pending {
    std::string subkey;
    std::string path;
  };
  std::vector<Pending> pending{
      {subkey, std::string(reg::ShortRootName(root)) + (subkey.empty() ? "" : "\\" + subkey)}};
  // The JSON document is printed as the walk goes: a hive of 50 MB is one
  // key in memory at a time, never the whole document.
  JsonListPrinter keys("keys");
  bool first = true;
  while (!pending.empty()) {
    const Pending at = std::move(pending.back());
    pending.pop_back();
    Key key;
    if (!ReadKey(registry, root, at.subkey, at.path, options.json, &key, &error)) {
      if (first) return ReportFailure(error);
      continue;  // removed meanwhile
    }
    first = false;
    if (options.json)
      keys.Add(KeyJson(key));
    else
      PrintKeyText(key, !options.recursive);
    if (!options.recursive) break;
    // A key no path can name (an empty name, a backslash in it) is listed
    // with its parent but not entered: its path would name the parent, or
    // another key, and the walk would never end.
    for (auto it = key.subkeys.rbegin(); it != key.subkeys.rend(); ++it)
      if (reg::IsAddressableKeyName(*it))
        pending.push_back({at.subkey.empty() ? *it : at.subkey + "\\" + *it, at.path + "\\" + *it});
  }
  if (options.json) keys.End();
  return kExitOk;
}

}  // namespace

void AddQueryCommand(CommandSet& commands, RegistryAccess& registry) {
  auto options = std::make_shared<QueryOptions>();
  options->registry = &registry;
  CLI::App* command = commands.Add(
      "query",
      "Print a registry key's values (and with --recursive every key below it), as reg query does",
      "query [--recursive] [--json] KEY", [options](CLI::App&) { return Run(*options); });
  command
      ->add_option("KEY", options->key,
                   "The key, e.g. HKLM\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS")
      ->required();
  command->add_flag("--recursive,-s", options->recursive, "Every key below it too, depth first");
  AddJsonFlag(*command, &options->json);
}

}  // namespace qvl::cli
