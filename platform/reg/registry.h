// The one seam through which qvl reaches the Windows registry.
//
// The operations mirror the handful of Win32 calls the store and the
// discovery reader use (RegOpenKeyEx, RegQueryInfoKey, RegEnumKeyEx,
// RegEnumValue, RegQueryValueEx, RegSetValueEx, RegCloseKey) in their A
// form, with UTF-8 as the narrow text, and keep their contracts: buffers
// and lengths are passed the same way, and every call returns the system's
// error code (0 on success) instead of throwing.
// On Windows the build links the Win32 backend; elsewhere a registry kept
// in a .reg file stands in for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvl::reg {

// Win32 error codes the backends produce and the logic may look at.
enum : long {
  kSuccess = 0,
  kFileNotFound = 2,       // ERROR_FILE_NOT_FOUND: key or value missing
  kAccessDenied = 5,       // ERROR_ACCESS_DENIED
  kInvalidHandle = 6,      // ERROR_INVALID_HANDLE
  kInvalidParameter = 87,  // ERROR_INVALID_PARAMETER
  kMoreData = 234,         // ERROR_MORE_DATA: buffer too small
  kNoMoreItems = 259,      // ERROR_NO_MORE_ITEMS: index past the last entry
  kBadFormat = 1010,       // ERROR_BADKEY: the backing store is unusable
  kWriteFault = 29,        // ERROR_WRITE_FAULT: the backing store refused a write
  kTimeout = 1460,         // ERROR_TIMEOUT: another writer held the store too long
};

// Registry value types (winnt.h numbering).
enum : std::uint32_t {
  kRegNone = 0,
  kRegSz = 1,
  kRegExpandSz = 2,
  kRegBinary = 3,
  kRegDword = 4,
  kRegMultiSz = 7,
  kRegQword = 11,
};

enum class Root { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };
inline constexpr int kRootCount = 5;
inline constexpr Root kRoots[kRootCount] = {Root::ClassesRoot, Root::CurrentUser,
                                            Root::LocalMachine, Root::Users, Root::CurrentConfig};

// "A\B\\C\" as {"A", "B", "C"}: empty components (doubled or trailing
// backslashes) do not count, as RegOpenKeyEx tolerates them. The views
// point into `path`.
std::vector<std::string_view> KeyPathComponents(std::string_view path);

// A subkey name a path can address: not empty, no backslash. Windows makes
// no others; a damaged or hostile hive can hold them, and a path built from
// one names the parent or another key.
bool IsAddressableKeyName(std::string_view name);

// REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ: data the seam gives as narrow text.
bool IsStringType(std::uint32_t type);

enum class Access { Read, AllAccess };

// Longest subkey path Wine's RegOpenKeyExA accepts (characters, without
// NUL); it converts the path in a fixed buffer. The W functions qvl uses,
// Windows and the in-memory registry have no such limit; Wine's own import
// is kept within it by the test fixtures.
constexpr std::size_t kMaxSubkeyPath = 260;

using KeyHandle = std::uintptr_t;  // 0: no key
constexpr KeyHandle kNoKey = 0;

// RegQueryInfoKey's answers. Lengths are without the terminating NUL, in
// UTF-8 bytes; a backend that counts otherwise (Windows counts UTF-16)
// reports an upper bound.
struct KeyInfo {
  std::uint32_t subkeyCount = 0;
  std::uint32_t valueCount = 0;
  std::uint32_t maxSubkeyNameLen = 0;
  std::uint32_t maxValueNameLen = 0;
  std::uint32_t maxValueDataLen = 0;
};

class Registry {
 public:
  virtual ~Registry() = default;

  // Opens an existing key; never creates one. `subkey` uses single
  // backslashes as separators; an empty subkey opens the root itself.
  virtual long OpenKey(Root root, const std::string& subkey, Access access, KeyHandle* out) = 0;

  virtual long QueryInfoKey(KeyHandle key, KeyInfo* info) = 0;

  // `*nameLen` is the buffer's capacity in bytes on entry (room for the NUL
  // included) and the name's length without NUL on success. A name that
  // does not fit gives kMoreData.
  virtual long EnumKey(KeyHandle key, std::uint32_t index, char* name, std::uint32_t* nameLen) = 0;

  // As EnumKey for the name; `data` may be null to skip the data, else
  // `*dataLen` is its capacity on entry and the data's size on success.
  virtual long EnumValue(KeyHandle key, std::uint32_t index, char* name, std::uint32_t* nameLen,
                         std::uint32_t* type, std::uint8_t* data, std::uint32_t* dataLen) = 0;

  // With `data` null only the size (and type) is reported. String data of
  // REG_SZ / REG_EXPAND_SZ / REG_MULTI_SZ comes back as narrow bytes with
  // its terminating NUL, as the A functions return it.
  virtual long QueryValue(KeyHandle key, const std::string& name, std::uint32_t* type,
                          std::uint8_t* data, std::uint32_t* dataLen) = 0;

  virtual long SetValue(KeyHandle key, const std::string& name, std::uint32_t type,
                        const std::uint8_t* data, std::uint32_t dataLen) = 0;

  virtual long CloseKey(KeyHandle key) = 0;

  // Beyond Win32: the value at `index` as the registry holds it, for output
  // that must show exactly what is stored: its whole name (a NUL inside it
  // kept) and its bytes in their stored encoding (string data as UTF-16LE,
  // as Windows keeps it). The default builds it from EnumValue; an offline
  // hive gives its own bytes, odd lengths and 8-bit strings included.
  virtual long EnumStoredValue(KeyHandle key, std::uint32_t index, std::string* name,
                               std::uint32_t* type, std::vector<std::uint8_t>* data);

  // Beyond Win32: a group of writes that lands as one. From BeginWrites on,
  // a backend kept in a file holds its writers' lock (what keys read is the
  // file as it is under it) and SetValue changes only what its keys read;
  // EndWrites(true) stores every value set since in one write of the file
  // (one new file, one copy of a hive) and lets go of the lock, and
  // EndWrites(false) drops them. A failure of that write fails the whole
  // group, FailureDetail saying why; nothing of it is stored then.
  // Registries that store each value as it comes (Windows', the in-memory
  // tree) take every SetValue at once; for them the group changes nothing.
  virtual long BeginWrites() { return 0; }
  virtual long EndWrites(bool store) {
    (void)store;
    return 0;
  }

  // Beyond Win32: what the last failed call ran into, in words naming the
  // file or lock concerned ("No space left on device", a lock held by
  // process 123, ...), for messages that give the real reason. Empty when
  // the backend has nothing to add.
  virtual std::string FailureDetail() const { return {}; }
};

// Closes a key when it goes out of scope, so every exit path releases it.
class ScopedKey {
 public:
  explicit ScopedKey(Registry& registry) : m_registry(registry) {}
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;
  ~ScopedKey() {
    if (m_key != kNoKey) m_registry.CloseKey(m_key);
  }
  KeyHandle* Out() { return &m_key; }
  KeyHandle Get() const { return m_key; }

 private:
  Registry& m_registry;
  KeyHandle m_key = kNoKey;
};

}  // namespace qvl::reg
