// A view of a registry in which the keys below HKEY_LOCAL_MACHINE\<base>
// stand in for HKEY_LOCAL_MACHINE itself. The scan reads fixed paths
// (HARDWARE\DEVICEMAP\SERIALCOMM, SYSTEM\CurrentControlSet\...), so this
// is how several scan registries live side by side in one fixture, and one
// import into the real registry serves them all. Every call still goes to
// the registry underneath; only the opened path gets the prefix.
#pragma once

#include <string>
#include <utility>

#include "platform/reg/registry.h"

namespace qvl::test {

class RelocatedRegistry : public reg::Registry {
 public:
  RelocatedRegistry(reg::Registry& inner, std::string base)
      : m_inner(inner), m_base(std::move(base)) {}

  long OpenKey(reg::Root root, const std::string& subkey, reg::Access access,
               reg::KeyHandle* out) override {
    if (root != reg::Root::LocalMachine) {  // nothing else is staged
      *out = reg::kNoKey;
      return reg::kFileNotFound;
    }
    return m_inner.OpenKey(root, subkey.empty() ? m_base : m_base + "\\" + subkey, access, out);
  }
  long QueryInfoKey(reg::KeyHandle key, reg::KeyInfo* info) override {
    return m_inner.QueryInfoKey(key, info);
  }
  long EnumKey(reg::KeyHandle key, std::uint32_t index, char* name,
               std::uint32_t* nameLen) override {
    return m_inner.EnumKey(key, index, name, nameLen);
  }
  long EnumValue(reg::KeyHandle key, std::uint32_t index, char* name, std::uint32_t* nameLen,
                 std::uint32_t* type, std::uint8_t* data, std::uint32_t* dataLen) override {
    return m_inner.EnumValue(key, index, name, nameLen, type, data, dataLen);
  }
  long QueryValue(reg::KeyHandle key, const std::string& name, std::uint32_t* type,
                  std::uint8_t* data, std::uint32_t* dataLen) override {
    return m_inner.QueryValue(key, name, type, data, dataLen);
  }
  long SetValue(reg::KeyHandle key, const std::string& name, std::uint32_t type,
                const std::uint8_t* data, std::uint32_t dataLen) override {
    return m_inner.SetValue(key, name, type, data, dataLen);
  }
  long CloseKey(reg::KeyHandle key) override { return m_inner.CloseKey(key); }

 private:
  reg::Registry& m_inner;
  std::string m_base;
};

}  // namespace qvl::test
