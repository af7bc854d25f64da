/*
 * Builds the outcome of a store operation and words it for the user. A registry code is sorted
 * into a status by StoreOutcomeOfCall, which adds the registry's own words unless the key was
 * simply not found. DescribeStoreOutcome later picks the sentence by status and fills in the
 * sizes, type or code that the outcome carries.
 */
#include "alias/store_outcome.h"

#include "platform/text/translation.h"

#include <iterator>

#include "alias/alias_table.h"

namespace qvl {

namespace {

// A failure of the registry itself, with its own words.
StoreOutcome RegistryFailed(const reg::Registry& registry, StoreStatus status, long code) {
  StoreOutcome outcome = StoreFailure(status, code);
  outcome.detail = registry.FailureDetail();
  return outcome;
}

// The result is set into the middle of the NotBinary sentence, hence the articles. A type without
// a case is shown by its number.
std::string TypeName(std::uint32_t type) {
  switch (type) {
    case reg::kRegNone: return "REG_NONE";
    case reg::kRegSz: return text::Tr("a text (REG_SZ)");
    case reg::kRegExpandSz: return text::Tr("a text (REG_EXPAND_SZ)");
    case reg::kRegDword: return text::Tr("a number (REG_DWORD)");
    case reg::kRegMultiSz: return text::Tr("a list of texts (REG_MULTI_SZ)");
    case reg::kRegQword: return text::Tr("a number (REG_QWORD)");
    default: return text::Fill(text::Tr("registry type %s"), {std::to_string(type)});
  }
}

}  // namespace

// Sizes, type and detail keep their defaults. Whoever reports TooShort or NotBinary has to fill in
// the value fields, since DescribeStoreOutcome prints them.
StoreOutcome StoreFailure(StoreStatus status, long code) {
  StoreOutcome outcome;
  outcome.status = status;
  outcome.systemError = code;
  return outcome;
}

// For failures only: there is no case for success, and a code other than the two named ends as
// RegistryUnusable. ValueMissing never comes from here, so a caller that found the key but not the
// value must set that status itself.
StoreOutcome StoreOutcomeOfCall(const reg::Registry& registry, long code) {
  switch (code) {
    case reg::kFileNotFound: return StoreFailure(StoreStatus::KeyNotFound, code);
    case reg::kAccessDenied: return RegistryFailed(registry, StoreStatus::AccessRefused, code);
    default: return RegistryFailed(registry, StoreStatus::RegistryUnusable, code);
  }
}

std::string DescribeStoreOutcome(const StoreOutcome& outcome) {
  using text::Fill;
  using text::Tr;
  switch (outcome.status) {
    case StoreStatus::Ok: return Tr("no error");
    case StoreStatus::InvalidSerial:
      return Tr(
          "the serial number contains a backslash or a NUL (or the channel is no letter), "
          "which would address another registry key");
    case StoreStatus::KeyNotFound: return Tr("the converter's registry key does not exist");
    case StoreStatus::ValueMissing: return Tr("the converter's key has no ConfigData value");
    case StoreStatus::TooShort:
      // A tableSize of 0 means the layout's size was not given, and the full table size stands in:
      // valueSize 40 with tableSize 0 reads "40 bytes instead of 64", with 34 set it would end in
      // 34.
      return Fill(Tr("the ConfigData value holds %s bytes instead of %s"),
                  {std::to_string(outcome.valueSize),
                   std::to_string(outcome.tableSize ? outcome.tableSize : kAliasTableSize)});
    case StoreStatus::NotBinary:
      return Fill(Tr("the ConfigData value is %s, not binary data"), {TypeName(outcome.valueType)});
    case StoreStatus::AccessRefused:
      // The registry's own words say why (a file without write permission,
      // a lock another user holds); without them, what Windows means.
      if (!outcome.detail.empty()) return outcome.detail;
      return Tr(
          "access to the converter's registry key was refused (it needs administrator "
          "rights)");
    case StoreStatus::RegistryUnusable:
      // The code is shown only when the registry gave no words of its own.
      if (!outcome.detail.empty()) return outcome.detail;
      return Fill(Tr("the registry could not be used (error %s)"),
                  {std::to_string(outcome.systemError)});
    case StoreStatus::Changed:
      return Tr("the stored table was changed by another program since it was read");
  }
  // Reached only by a value outside the enum, as each status returns above.
  return Tr("unknown error");
}

// The separator goes between lines, not after the last, and must not be null. Each line is
// translated on its own, so the separator is never part of a text to look up.
std::string ReplugReminder(const char* separator) {
  // The driver reads ConfigData only when the converter is attached.
  const char* const lines[] = {QVL_N("PLEASE NOTE!"), QVL_N("You must disconnect and connect the"),
                               QVL_N("device before you can use the new"),
                               QVL_N("baud rate alias!")};
  std::string text = text::Tr(lines[0]);
  for (std::size_t i = 1; i < std::size(lines); ++i) text += separator + text::Tr(lines[i]);
  return text;
}

}  // namespace qvl
