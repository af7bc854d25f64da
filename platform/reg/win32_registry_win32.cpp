// The registry on Windows: the Win32 API, one call per seam operation. It
// goes through the wide (W) calls and hands names and string data to the
// rest of the program as UTF-8, so a localized description ("Périphérique
// série USB") reads as it is written whatever the system's ANSI code page;
// binary data passes untouched.
#include "platform/reg/win32_registry.h"

#include <windows.h>

#include <string>
#include <vector>

#include "platform/reg/buffer_contract.h"
#include "platform/text/encodings.h"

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

HKEY Handle(KeyHandle key) { return reinterpret_cast<HKEY>(key); }

// UTF-8 (with the stray bytes the reader keeps as U+DC80..U+DCFF) as a
// wide string with its NUL.
std::wstring Wide(const std::string& text) {
  const std::string bytes = text::Utf8ToUtf16(text);
  std::wstring wide(bytes.size() / 2, L'\0');
  for (std::size_t i = 0; i < wide.size(); ++i)
    wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return wide;
}

// UTF-16LE units as UTF-8; a unit that cannot be decoded becomes U+FFFD.
std::string Narrow(const unsigned char* units, std::size_t count) {
  std::string out;
  for (std::size_t at = 0; at < count;) {
    const std::size_t done = text::Utf16ToUtf8(units + 2 * at, count - at, out);
    at += done;
    if (at < count) {
      out += "\xEF\xBF\xBD";
      ++at;
    }
  }
  return out;
}

std::string Narrow(const std::wstring& wide) {
  std::string bytes;
  for (wchar_t c : wide) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  return Narrow(reinterpret_cast<const unsigned char*>(bytes.data()), wide.size());
}

// Value data as the seam gives it: string data as narrow UTF-8 with its
// NULs (an odd last byte kept as it is), the rest as stored.
std::vector<std::uint8_t> SeamData(DWORD type, const std::vector<BYTE>& stored) {
  if (!IsStringType(type)) return {stored.begin(), stored.end()};
  std::string narrow = Narrow(stored.data(), stored.size() / 2);
  if (stored.size() % 2) narrow += static_cast<char>(stored.back());
  return {narrow.begin(), narrow.end()};
}

// The seam's length contract for a name: `*len` is the capacity with room
// for the NUL on entry, the length without it on success.
long CopyName(const std::string& name, char* buffer, std::uint32_t* len) {
  if (!buffer || name.size() + 1 > *len) {
    *len = static_cast<std::uint32_t>(name.size());
    return kMoreData;
  }
  name.copy(buffer, name.size());
  buffer[name.size()] = '\0';
  *len = static_cast<std::uint32_t>(name.size());
  return kSuccess;
}

class Win32RegistryBackend : public Registry {
 public:
  long OpenKey(Root root, const std::string& subkey, Access access, KeyHandle* out) override {
    if (!out) return kInvalidParameter;
    *out = kNoKey;
    HKEY key = nullptr;
    const LONG rc = RegOpenKeyExW(RootHandle(root), Wide(subkey).c_str(), 0,
                                  access == Access::AllAccess ? KEY_ALL_ACCESS : KEY_READ, &key);
    if (rc == ERROR_SUCCESS) *out = reinterpret_cast<KeyHandle>(key);
    return Noted(rc);
  }

  long QueryInfoKey(KeyHandle key, KeyInfo* info) override {
    if (!info) return kInvalidParameter;
    DWORD subkeys = 0, maxSubkey = 0, values = 0, maxValueName = 0, maxValueData = 0;
    const LONG rc =
        RegQueryInfoKeyW(Handle(key), nullptr, nullptr, nullptr, &subkeys, &maxSubkey, nullptr,
                         &values, &maxValueName, &maxValueData, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) return Noted(rc);
    // In UTF-8 a character takes up to three bytes where UTF-16 takes two.
    info->subkeyCount = subkeys;
    info->valueCount = values;
    info->maxSubkeyNameLen = 3 * maxSubkey;
    info->maxValueNameLen = 3 * maxValueName;
    info->maxValueDataLen = maxValueData + maxValueData / 2 + 1;
    return kSuccess;
  }

  long EnumKey(KeyHandle key, std::uint32_t index, char* name, std::uint32_t* nameLen) override {
    if (!nameLen) return kInvalidParameter;
    wchar_t buffer[256];  // a key name has at most 255 characters
    DWORD len = 256;
    const LONG rc =
        RegEnumKeyExW(Handle(key), index, buffer, &len, nullptr, nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) return Noted(rc);
    return CopyName(Narrow(std::wstring(buffer, len)), name, nameLen);
  }

  long EnumValue(KeyHandle key, std::uint32_t index, char* name, std::uint32_t* nameLen,
                 std::uint32_t* type, std::uint8_t* data, std::uint32_t* dataLen) override {
    if (!nameLen) return kInvalidParameter;
    std::wstring valueName(16384, L'\0');  // the longest value name Windows allows, and its NUL
    std::vector<BYTE> stored(256);
    DWORD valueType = 0;
    LONG rc;
    for (;;) {
      DWORD len = static_cast<DWORD>(valueName.size());
      DWORD size = static_cast<DWORD>(stored.size());
      rc = RegEnumValueW(Handle(key), index, valueName.data(), &len, nullptr, &valueType,
                         stored.data(), &size);
      if (rc == ERROR_MORE_DATA) {
        stored.resize(size > stored.size() ? size : 2 * stored.size());
        continue;
      }
      if (rc != ERROR_SUCCESS) return Noted(rc);
      valueName.resize(len);
      stored.resize(size);
      break;
    }
    if (type) *type = valueType;
    const long copied = CopyName(Narrow(valueName), name, nameLen);
    const long sized =
        data || dataLen ? CopyData(SeamData(valueType, stored), data, dataLen) : kSuccess;
    return copied != kSuccess ? copied : sized;
  }

  long QueryValue(KeyHandle key, const std::string& name, std::uint32_t* type, std::uint8_t* data,
                  std::uint32_t* dataLen) override {
    const std::wstring wide = Wide(name);
    std::vector<BYTE> stored(256);
    DWORD valueType = 0;
    for (;;) {
      DWORD size = static_cast<DWORD>(stored.size());
      const LONG rc =
          RegQueryValueExW(Handle(key), wide.c_str(), nullptr, &valueType, stored.data(), &size);
      if (rc == ERROR_MORE_DATA) {
        stored.resize(size > stored.size() ? size : 2 * stored.size());
        continue;
      }
      if (rc != ERROR_SUCCESS) return Noted(rc);
      stored.resize(size);
      break;
    }
    if (type) *type = valueType;
    return CopyData(SeamData(valueType, stored), data, dataLen);
  }

  long SetValue(KeyHandle key, const std::string& name, std::uint32_t type,
                const std::uint8_t* data, std::uint32_t dataLen) override {
    if (dataLen && !data) return kInvalidParameter;
    std::string bytes(reinterpret_cast<const char*>(data), dataLen);
    if (IsStringType(type)) bytes = text::Utf8ToUtf16(bytes);
    return Noted(RegSetValueExW(Handle(key), Wide(name).c_str(), 0, type,
                                reinterpret_cast<const BYTE*>(bytes.data()),
                                static_cast<DWORD>(bytes.size())));
  }

  long CloseKey(KeyHandle key) override { return RegCloseKey(Handle(key)); }

  std::string FailureDetail() const override { return m_failure; }

 private:
  // Keeps the system's own words for a failure, as a message may give them.
  // A missing key or value and the end of a list are answers, no failures.
  long Noted(LONG rc) {
    m_failure.clear();
    if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND || rc == ERROR_NO_MORE_ITEMS) return rc;
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(rc), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length && text) {
      std::wstring words(text, length);
      while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' ||
                                words.back() == L' ' || words.back() == L'.'))
        words.pop_back();
      m_failure = "the registry answered: " + Narrow(words) + " (error " + std::to_string(rc) + ")";
    }
    if (text) LocalFree(text);
    return rc;
  }

  std::string m_failure;
};

}  // namespace

Registry& Win32Registry() {
  static Win32RegistryBackend registry;
  return registry;
}

}  // namespace qvl::reg
