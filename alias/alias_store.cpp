// Minimal store over the registry seam, enough for the main window; the
// registry layer brings the full one.
#include "alias/alias_store.h"

#include "platform/registry.h"

namespace qvl {

namespace {
constexpr const char* kRootPrefix = "HKLM\\";
constexpr const char* kValueName = "ConfigData";

// A backslash or NUL would address another key than the converter's.
bool UsableSerial(const std::string& serial) {
  return serial.find('\\') == std::string::npos && serial.find('\0') == std::string::npos;
}

std::string SubkeyPath(const std::string& serial) {
  return AliasKeyPath(serial).substr(std::string(kRootPrefix).size());
}
}  // namespace

std::string AliasKeyPath(const std::string& serialNumber) {
  return std::string(kRootPrefix) + "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6001+" +
         serialNumber + "A\\0000\\Device Parameters";
}

bool ReadAliasTable(const std::string& serialNumber, std::vector<std::uint8_t>& buffer) {
  if (!UsableSerial(serialNumber)) return false;
  reg::Registry& registry = reg::ActiveRegistry();
  reg::ScopedKey key(registry);
  if (registry.OpenKey(reg::Root::LocalMachine, SubkeyPath(serialNumber), reg::Access::Read, key.Out()) !=
      reg::kSuccess)
    return false;
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  if (registry.QueryValue(key.Get(), kValueName, &type, nullptr, &size) != reg::kSuccess) return false;
  // A short or non-binary value is no table: failing here keeps callers
  // from showing stale bytes.
  if (type != reg::kRegBinary || size < 64) return false;
  buffer.resize(size);
  if (registry.QueryValue(key.Get(), kValueName, &type, buffer.data(), &size) != reg::kSuccess)
    return false;
  buffer.resize(size);
  return true;
}

bool WriteAliasTable(const std::string& serialNumber, const std::vector<std::uint8_t>& buffer) {
  if (!UsableSerial(serialNumber)) return false;
  reg::Registry& registry = reg::ActiveRegistry();
  reg::ScopedKey key(registry);
  if (registry.OpenKey(reg::Root::LocalMachine, SubkeyPath(serialNumber), reg::Access::AllAccess,
                       key.Out()) != reg::kSuccess)
    return false;
  return registry.SetValue(key.Get(), kValueName, reg::kRegBinary, buffer.data(),
                           static_cast<std::uint32_t>(buffer.size())) == reg::kSuccess;
}

}  // namespace qvl
