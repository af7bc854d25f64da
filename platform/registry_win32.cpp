// The registry on Windows: the Win32 API, one call per seam operation.
#include <windows.h>

#include "platform/registry.h"
#include "platform/system_registry.h"

namespace qvl::reg {

namespace {

HKEY RootHandle(Root root) {
  switch (root) {
    case Root::ClassesRoot: return HKEY_CLASSES_ROOT;
    case Root::CurrentUser: return HKEY_CURRENT_USER;
    case Root::LocalMachine: return HKEY_LOCAL_MACHINE;
    case Root::Users: return HKEY_USERS;
    case Root::CurrentConfig: return HKEY_CURRENT_CONFIG;
  }
  return HKEY_CLASSES_ROOT;
}

// KeyHandle carries the HKEY itself, not an index into a table, so nothing has to be looked up or
// kept here.
HKEY Handle(KeyHandle key) { return reinterpret_cast<HKEY>(key); }

// Holds no state: the caller owns each opened handle and must pass it to CloseKey(). Win32 error
// codes go back unchanged, and kInvalidParameter answers a missing required pointer before Windows
// is called.
class Win32Registry : public Registry {
 public:
  long OpenKey(Root root, const std::string& subkey, Access access, KeyHandle* out) override {
    if (!out) return kInvalidParameter;
    *out = kNoKey;
    HKEY key = nullptr;
    // KEY_READ does not include the right to set values, so a key meant for SetValue() must be
    // opened with Access::AllAccess, which can be denied where reading would succeed.
    const LONG rc = RegOpenKeyExA(RootHandle(root), subkey.c_str(), 0,
                                  access == Access::AllAccess ? KEY_ALL_ACCESS : KEY_READ, &key);
    if (rc == ERROR_SUCCESS) *out = reinterpret_cast<KeyHandle>(key);
    return rc;
  }

  long QueryInfoKey(KeyHandle key, KeyInfo* info) override {
    if (!info) return kInvalidParameter;
    DWORD subkeys = 0, maxSubkey = 0, values = 0, maxValueName = 0, maxValueData = 0;
    const LONG rc = RegQueryInfoKeyA(Handle(key), nullptr, nullptr, nullptr, &subkeys, &maxSubkey,
                                     nullptr, &values, &maxValueName, &maxValueData, nullptr,
                                     nullptr);
    // On failure the caller's info stays untouched. On success the name lengths leave out the
    // terminating null, so a name buffer needs one character more.
    if (rc != ERROR_SUCCESS) return rc;
    info->subkeyCount = subkeys;
    info->valueCount = values;
    info->maxSubkeyNameLen = maxSubkey;
    info->maxValueNameLen = maxValueName;
    info->maxValueDataLen = maxValueData;
    return rc;
  }

  long EnumKey(KeyHandle key, std::uint32_t index, char* name, std::uint32_t* nameLen) override {
    if (!nameLen) return kInvalidParameter;
    // DWORD is a different type from std::uint32_t, so the length passes through a local. It goes
    // in as the buffer size, null included, and comes back as the name's length without it.
    DWORD len = *nameLen;
    const LONG rc = RegEnumKeyExA(Handle(key), index, name, &len, nullptr, nullptr, nullptr, nullptr);
    *nameLen = len;
    return rc;
  }

  long EnumValue(KeyHandle key, std::uint32_t index, char* name, std::uint32_t* nameLen,
                 std::uint32_t* type, std::uint8_t* data, std::uint32_t* dataLen) override {
    if (!nameLen) return kInvalidParameter;
    // Without dataLen the API gets a null size pointer, not a pointer to zero; data must then be
    // null too.
    DWORD len = *nameLen, valueType = 0, size = dataLen ? *dataLen : 0;
    const LONG rc = RegEnumValueA(Handle(key), index, name, &len, nullptr, &valueType, data,
                                  dataLen ? &size : nullptr);
    *nameLen = len;
    if (type) *type = valueType;
    if (dataLen) *dataLen = size;
    return rc;
  }

  long QueryValue(KeyHandle key, const std::string& name, std::uint32_t* type, std::uint8_t* data,
                  std::uint32_t* dataLen) override {
    DWORD valueType = 0, size = dataLen ? *dataLen : 0;
    const LONG rc = RegQueryValueExA(Handle(key), name.c_str(), nullptr, &valueType, data,
                                     dataLen ? &size : nullptr);
    if (type) *type = valueType;
    // Copied back on failure as well: with ERROR_MORE_DATA it is the size needed, so the caller
    // can enlarge the buffer and ask again.
    if (dataLen) *dataLen = size;
    return rc;
  }

  long SetValue(KeyHandle key, const std::string& name, std::uint32_t type,
                const std::uint8_t* data, std::uint32_t dataLen) override {
    // For string types dataLen must count the terminating null.
    return RegSetValueExA(Handle(key), name.c_str(), 0, type, data, dataLen);
  }

  long CloseKey(KeyHandle key) override { return RegCloseKey(Handle(key)); }
};

}  // namespace

Registry& SystemRegistry() {
  static Win32Registry registry;
  return registry;
}

// The system registry needs no preparing.
bool InitSystemRegistry(std::string*) { return true; }

std::string SystemRegistryFile() { return {}; }

}  // namespace qvl::reg
