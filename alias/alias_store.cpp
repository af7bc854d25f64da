#include "alias/alias_store.h"

#include "platform/registry.h"

namespace qvl {

namespace {

constexpr char kValueName[] = "ConfigData";
constexpr char kKeyPrefix[] = "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6001+";
constexpr char kKeySuffix[] = "A\\0000\\Device Parameters";

// The sub-key below HKEY_LOCAL_MACHINE.
std::string SubkeyPath(const std::string& serialNumber) {
  return kKeyPrefix + serialNumber + kKeySuffix;
}

// A backslash would step into another key and a NUL would cut the path short
// inside the registry API; either way the address would not be this
// converter's key, so such a serial is refused outright.
bool IsUsableSerial(const std::string& serialNumber) {
  return serialNumber.find('\\') == std::string::npos &&
         serialNumber.find('\0') == std::string::npos;
}

}  // namespace

std::string AliasKeyPath(const std::string& serialNumber) {
  return "HKLM\\" + SubkeyPath(serialNumber);
}

bool ReadAliasTable(const std::string& serialNumber, std::vector<std::uint8_t>& buffer) {
  if (!IsUsableSerial(serialNumber)) return false;
  reg::Registry& registry = reg::ActiveRegistry();
  reg::ScopedKey key(registry);
  if (registry.OpenKey(reg::Root::LocalMachine, SubkeyPath(serialNumber), reg::Access::Read,
                       key.Out()) != reg::kSuccess)
    return false;

  std::uint32_t type = reg::kRegNone;
  std::uint32_t size = 0;
  if (registry.QueryValue(key.Get(), kValueName, &type, nullptr, &size) != reg::kSuccess)
    return false;
  // Callers copy a whole table out of the buffer; a short value or one that
  // is not binary would hand them bytes that were never stored.
  if (type != reg::kRegBinary || size < kAliasTableBytes) return false;

  buffer.resize(size);
  std::uint32_t got = size;
  if (registry.QueryValue(key.Get(), kValueName, &type, buffer.data(), &got) != reg::kSuccess)
    return false;
  // The value may have changed between the two queries.
  if (type != reg::kRegBinary || got < kAliasTableBytes) return false;
  buffer.resize(got);
  return true;
}

bool WriteAliasTable(const std::string& serialNumber, const std::vector<std::uint8_t>& buffer) {
  if (!IsUsableSerial(serialNumber)) return false;
  reg::Registry& registry = reg::ActiveRegistry();
  reg::ScopedKey key(registry);
  // Opened, never created: a converter the driver has not registered has no
  // key, and without administrator rights this open fails.
  if (registry.OpenKey(reg::Root::LocalMachine, SubkeyPath(serialNumber), reg::Access::AllAccess,
                       key.Out()) != reg::kSuccess)
    return false;
  return registry.SetValue(key.Get(), kValueName, reg::kRegBinary, buffer.data(),
                           static_cast<std::uint32_t>(buffer.size())) == reg::kSuccess;
}

}  // namespace qvl
