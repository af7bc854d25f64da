// ConfigData set to exactly some bytes, as a program that writes whole
// values does (qvl itself writes a table over the front of the value):
// straight through the registry given, its failures given as the store
// words them, so the registry layers' tests can write any value.
#pragma once

#include <cstdint>
#include <vector>

#include "alias/alias_store.h"
#include "platform/reg/registry.h"

namespace qvl::test {

inline StoreOutcome WriteWholeValue(reg::Registry& registry, const ConverterId& id,
                                    const std::vector<std::uint8_t>& bytes) {
  StoreOutcome outcome;
  if (id.serial.find('\\') != std::string::npos || id.serial.find('\0') != std::string::npos) {
    outcome.status = StoreStatus::InvalidSerial;
    return outcome;
  }
  reg::ScopedKey key(registry);
  long code = registry.OpenKey(reg::Root::LocalMachine, AliasSubkeyPath(id), reg::Access::AllAccess,
                               key.Out());
  if (code == reg::kSuccess)
    code = registry.SetValue(key.Get(), "ConfigData", reg::kRegBinary, bytes.data(),
                             static_cast<std::uint32_t>(bytes.size()));
  if (code == reg::kSuccess) return outcome;
  outcome.status = code == reg::kFileNotFound   ? StoreStatus::KeyNotFound
                   : code == reg::kAccessDenied ? StoreStatus::AccessRefused
                                                : StoreStatus::RegistryUnusable;
  outcome.systemError = code;
  outcome.detail = registry.FailureDetail();
  return outcome;
}

}  // namespace qvl::test
