/*
 * Translates between Root values and their names by scanning one table whose entries hold both
 * spellings. The two text lookups share a template and differ only in the comparison they hand it.
 */
#include "platform/reg/root_names.h"

#include "platform/text/ascii_case.h"

namespace qvl::reg {

namespace {

struct RootNames {
  const char* longName;
  const char* shortName;
  Root root;
};

// In the order of Root.
constexpr RootNames kRootNames[] = {
    {"HKEY_CLASSES_ROOT", "HKCR", Root::ClassesRoot},
    {"HKEY_CURRENT_USER", "HKCU", Root::CurrentUser},
    {"HKEY_LOCAL_MACHINE", "HKLM", Root::LocalMachine},
    {"HKEY_USERS", "HKU", Root::Users},
    {"HKEY_CURRENT_CONFIG", "HKCC", Root::CurrentConfig},
};

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return text::EqualIgnoringAsciiCase(a, b);
}

// The whole text has to match: "HKLM" gives Root::LocalMachine, "HKLM\Software" nothing, so a path
// is cut at its first backslash beforehand. `*root` stays untouched when nothing matches.
template <typename Same>
bool Find(std::string_view name, Root* root, Same same) {
  for (const RootNames& entry : kRootNames) {
    if (same(name, entry.longName) || same(name, entry.shortName)) {
      *root = entry.root;
      return true;
    }
  }
  return false;
}

}  // namespace

const char* RootName(Root root) {
  for (const RootNames& entry : kRootNames)
    if (entry.root == root) return entry.longName;
  // Reached only by a Root value outside the table, say from a cast integer; callers still get a
  // valid string.
  return "";
}

const char* ShortRootName(Root root) {
  for (const RootNames& entry : kRootNames)
    if (entry.root == root) return entry.shortName;
  return "";
}

bool FindRootName(std::string_view name, Root* root) {
  return Find(name, root, [](std::string_view a, std::string_view b) { return a == b; });
}

bool FindRootNameIgnoringCase(std::string_view name, Root* root) {
  return Find(name, root, SameIgnoringCase);
}

}  // namespace qvl::reg
