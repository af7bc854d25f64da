#include "platform/hive/hive_registry.h"

#include <fcntl.h>
#include <hivex.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/files/posix_file.h"
#include "platform/reg/registry.h"
#include "platform/regfile/reg_text.h"
#include "platform/text/ascii_case.h"

namespace qvl::hive {

namespace {

using reg::kAccessDenied;
using reg::kBadFormat;
using reg::kFileNotFound;
using reg::kInvalidHandle;
using reg::kInvalidParameter;
using reg::kMoreData;
using reg::kNoMoreItems;
using reg::kSuccess;
using reg::kWriteFault;

// Real SYSTEM hives are 10 to 100 MB; far larger is no hive to edit here.
constexpr off_t kMaxHiveBytes = off_t{1} << 30;
// Windows' own limit on key depth; a hostile hive goes no deeper.
constexpr std::size_t kMaxDepth = 512;

bool IsStringType(std::uint32_t type) {
  return type == reg::kRegSz || type == reg::kRegExpandSz || type == reg::kRegMultiSz;
}

// What libhivex hands out is the caller's to free.
struct Freed {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Freed>;

std::string NodeName(hive_h* h, hive_node_h node) {
  Owned<char> name(hivex_node_name(h, node));
  return name ? std::string(name.get()) : std::string();
}

// String data as the seam gives it: UTF-16LE as UTF-8 (an undecodable unit
// as U+FFFD, an odd last byte kept), the rest as stored.
std::vector<std::uint8_t> SeamData(std::uint32_t type, const char* stored, std::size_t size) {
  if (!IsStringType(type)) return {stored, stored + size};
  const auto* units = reinterpret_cast<const unsigned char*>(stored);
  std::string narrow;
  for (std::size_t at = 0, count = size / 2; at < count;) {
    at += regfile::Utf16ToUtf8(units + 2 * at, count - at, narrow);
    if (at < count) {
      narrow += "\xEF\xBF\xBD";
      ++at;
    }
  }
  if (size % 2) narrow += stored[size - 1];
  return {narrow.begin(), narrow.end()};
}

std::string StoredData(std::uint32_t type, const std::vector<std::uint8_t>& data) {
  std::string bytes(data.begin(), data.end());
  return IsStringType(type) ? regfile::Utf8ToUtf16(bytes) : bytes;
}

// The children a node really has: those whose own record names it as their
// parent. A hostile hive can list a node under several parents or under its
// own child; walking that would never end.
std::vector<hive_node_h> Children(hive_h* h, hive_node_h node) {
  std::vector<hive_node_h> out;
  Owned<hive_node_h> list(hivex_node_children(h, node));
  if (!list) return out;
  for (const hive_node_h* child = list.get(); *child; ++child)
    if (hivex_node_parent(h, *child) == node &&
        std::find(out.begin(), out.end(), *child) == out.end())
      out.push_back(*child);
  return out;
}

struct RawValue {
  std::string name;
  std::uint32_t type = 0;
  std::string bytes;
};

// A value's type as the hive stores it: any 32-bit number, most of which
// hive_type does not name, so it is never read as that enum.
std::uint32_t TypeNumber(const hive_type& type) {
  std::uint32_t number = 0;
  static_assert(sizeof(type) == sizeof(number));
  std::memcpy(&number, &type, sizeof number);
  return number;
}

std::vector<RawValue> RawValues(hive_h* h, hive_node_h node) {
  std::vector<RawValue> out;
  Owned<hive_value_h> list(hivex_node_values(h, node));
  if (!list) return out;
  for (const hive_value_h* value = list.get(); *value; ++value) {
    Owned<char> key(hivex_value_key(h, *value));
    hive_type type = hive_t_REG_NONE;
    size_t size = 0;
    Owned<char> bytes(hivex_value_value(h, *value, &type, &size));
    if (!key || !bytes) continue;
    out.push_back({key.get(), TypeNumber(type), std::string(bytes.get(), size)});
  }
  return out;
}

// Finds `path` below the hive's root, names compared as the registry does.
hive_node_h Find(hive_h* h, const std::vector<std::string>& path) {
  hive_node_h node = hivex_root(h);
  for (const std::string& part : path) {
    hive_node_h next = 0;
    for (hive_node_h child : Children(h, node))
      if (text::EqualIgnoringAsciiCase(NodeName(h, child), part)) {
        next = child;
        break;
      }
    if (!next) return 0;
    node = next;
  }
  return node;
}

// The written hive against the one it replaces: the same keys in the same
// order, the same values (name, type, bytes) everywhere, except the one
// value written, which holds what was written.
bool SameButForOneValue(hive_h* old, hive_h* now, const std::vector<std::string>& path,
                        const RawValue& written, std::string* why) {
  struct Pair {
    hive_node_h a, b;
    std::size_t depth;
    bool onPath;
  };
  std::vector<Pair> pending{{hivex_root(old), hivex_root(now), 0, true}};
  while (!pending.empty()) {
    const Pair at = pending.back();
    pending.pop_back();
    if (NodeName(old, at.a) != NodeName(now, at.b)) return *why = "a key's name differs", false;
    const bool target = at.onPath && at.depth == path.size();
    std::vector<RawValue> before = RawValues(old, at.a), after = RawValues(now, at.b);
    if (target) {
      const auto same = [&](const RawValue& v) {
        return text::EqualIgnoringAsciiCase(v.name, written.name);
      };
      before.erase(std::remove_if(before.begin(), before.end(), same), before.end());
      const auto found = std::find_if(after.begin(), after.end(), same);
      if (found == after.end() || found->type != written.type || found->bytes != written.bytes)
        return *why = "the written value does not read back", false;
      after.erase(found);
    }
    const auto byName = [](const RawValue& x, const RawValue& y) { return x.name < y.name; };
    std::sort(before.begin(), before.end(), byName);
    std::sort(after.begin(), after.end(), byName);
    if (before.size() != after.size()) return *why = "a key's values differ", false;
    for (std::size_t i = 0; i < before.size(); ++i)
      if (before[i].name != after[i].name || before[i].type != after[i].type ||
          before[i].bytes != after[i].bytes)
        return *why = "a value other than the written one differs", false;
    const std::vector<hive_node_h> ca = Children(old, at.a), cb = Children(now, at.b);
    if (ca.size() != cb.size()) return *why = "a key's subkeys differ", false;
    for (std::size_t i = ca.size(); i-- > 0;) {
      const bool onPath = at.onPath && at.depth < path.size() &&
                          text::EqualIgnoringAsciiCase(NodeName(old, ca[i]), path[at.depth]);
      pending.push_back({ca[i], cb[i], at.depth + 1, onPath});
    }
  }
  return true;
}

}  // namespace

struct HiveRegistry::Handle {
  hive_h* h = nullptr;
  explicit Handle(hive_h* hive) : h(hive) {}
  ~Handle() {
    if (h) hivex_close(h);
  }
};

HiveRegistry::HiveRegistry(std::string path) : m_path(std::move(path)) {}
HiveRegistry::~HiveRegistry() = default;

std::string HiveRegistry::Warning() const {
  return m_state.Dirty() ? DirtyHiveAdvice(m_path, m_state) : std::string();
}

std::string HiveRegistry::TakeBackupNotice() {
  std::string notice;
  notice.swap(m_backupNotice);
  return notice;
}

bool HiveRegistry::Load(std::string* error) {
  std::string problem;
  const bool ok = Reopen(&problem);
  m_loadError = problem;
  if (!ok && error) *error = problem;
  return ok;
}

bool HiveRegistry::StampChanged() const {
  struct stat st;
  if (::stat(m_path.c_str(), &st) != 0) return true;
  const long long ns =
      static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return ns != m_stampNs || st.st_size != m_stampSize ||
         static_cast<long long>(st.st_ino) != m_stampInode;
}

bool HiveRegistry::Reopen(std::string* error) {
  m_hive.reset();
  m_controlSet.clear();
  struct stat st;
  if (::stat(m_path.c_str(), &st) != 0) {
    *error = files::SystemError("cannot open registry hive", m_path, errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = "registry hive " + m_path + " is not a regular file";
    return false;
  }
  if (st.st_size > kMaxHiveBytes) {
    *error = "registry hive " + m_path + " is larger than 1 GiB; refusing to open it";
    return false;
  }
  errno = 0;
  hive_h* h = hivex_open(m_path.c_str(), 0);
  if (!h) {
    const int e = errno;
    *error = "cannot open registry hive " + m_path + ": " +
             (e ? std::string(std::strerror(e)) : std::string("not a valid hive")) +
             " (the file is damaged or no registry hive)";
    return false;
  }
  m_hive = std::make_unique<Handle>(h);
  m_stampNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  m_stampSize = st.st_size;
  m_stampInode = static_cast<long long>(st.st_ino);
  m_state = ReadHiveState(m_path);
  // A SYSTEM hive: Select\Current names the control set Windows boots with.
  const hive_node_h select = Find(h, {"Select"});
  if (select) {
    const hive_value_h current = hivex_node_get_value(h, select, "Current");
    if (current) {
      hive_type type = hive_t_REG_NONE;
      size_t size = 0;
      if (hivex_value_type(h, current, &type, &size) == 0 && TypeNumber(type) == hive_t_REG_DWORD &&
          size == 4) {
        char name[32];
        std::snprintf(name, sizeof name, "ControlSet%03u",
                      static_cast<unsigned>(hivex_value_dword(h, current)));
        if (Find(h, {name})) m_controlSet = name;
      }
    }
  }
  if (m_controlSet.empty()) {
    m_hive.reset();
    *error = m_path +
             " is a registry hive, but no SYSTEM hive: it has no Select key naming an existing "
             "control set (the SYSTEM hive is Windows/System32/config/SYSTEM)";
    return false;
  }
  return true;
}

long HiveRegistry::Refuse(long code, std::string detail) {
  m_failure = std::move(detail);
  return code;
}

HiveRegistry::OpenKeyState* HiveRegistry::Lookup(reg::KeyHandle key) {
  const auto it = m_open.find(key);
  return it == m_open.end() ? nullptr : &it->second;
}

long HiveRegistry::OpenKey(reg::Root root, const std::string& subkey, reg::Access access,
                           reg::KeyHandle* out) {
  m_failure.clear();
  if (!out) return kInvalidParameter;
  *out = reg::kNoKey;
  bool tookLock = false;
  if (access == reg::Access::AllAccess && m_writeKeys == 0) {
    if (m_hive && m_state.Dirty()) return Refuse(kAccessDenied, DirtyHiveAdvice(m_path, m_state));
    if (::access(m_path.c_str(), W_OK) != 0 ||
        ::access(files::DirectoryOf(m_path).c_str(), W_OK) != 0) {
      const int e = errno;
      return Refuse(kAccessDenied,
                    files::SystemError("the registry refused the write: registry hive", m_path, e) +
                        (e == EROFS ? " (the file system is mounted read-only: mount the Windows "
                                      "partition read-write)"
                                    : ""));
    }
    const long locked = TakeLock();
    if (locked != kSuccess) return locked;
    tookLock = true;
  }
  // Another program may have written the hive since (under the lock: what
  // another writer saved counts). Handles point into the open hive, so it
  // is only opened again between uses.
  if (m_open.empty() && (!m_hive || StampChanged())) Load(nullptr);
  const long rc = Resolve(root, subkey, access, out);
  if (rc != kSuccess && tookLock) m_lock.Release();
  if (rc == kSuccess && access == reg::Access::AllAccess) ++m_writeKeys;
  return rc;
}

long HiveRegistry::Resolve(reg::Root root, const std::string& subkey, reg::Access access,
                           reg::KeyHandle* out) {
  if (!m_hive) return Refuse(kBadFormat, m_loadError);
  if (access == reg::Access::AllAccess && m_state.Dirty())
    return Refuse(kAccessDenied, DirtyHiveAdvice(m_path, m_state));
  if (root != reg::Root::LocalMachine)
    return kFileNotFound;  // a SYSTEM hive holds HKLM\SYSTEM only
  const std::vector<std::string_view> parts = reg::KeyPathComponents(subkey);
  if (parts.size() > kMaxDepth + 1) return kFileNotFound;
  OpenKeyState state;
  state.access = access;
  if (parts.empty()) {
    state.machineRoot = true;
    if (access == reg::Access::AllAccess)
      return Refuse(kAccessDenied, "HKLM itself is not in the hive");
  } else {
    if (!text::EqualIgnoringAsciiCase(parts[0], "SYSTEM")) return kFileNotFound;
    hive_h* h = m_hive->h;
    hive_node_h node = hivex_root(h);
    for (std::size_t i = 1; i < parts.size(); ++i) {
      // CurrentControlSet is a link Windows makes at boot.
      const std::string_view part =
          i == 1 && text::EqualIgnoringAsciiCase(parts[i], "CurrentControlSet")
              ? std::string_view(m_controlSet)
              : parts[i];
      hive_node_h next = 0;
      for (hive_node_h child : Children(h, node)) {
        std::string name = NodeName(h, child);
        if (text::EqualIgnoringAsciiCase(name, part)) {
          next = child;
          state.path.push_back(std::move(name));
          break;
        }
      }
      if (!next) return kFileNotFound;
      node = next;
    }
    state.node = node;
  }
  const reg::KeyHandle handle = m_nextHandle++;
  m_open.emplace(handle, std::move(state));
  *out = handle;
  return kSuccess;
}

long HiveRegistry::TakeLock() {
  std::string error;
  struct stat st {};
  ::stat(m_path.c_str(), &st);
  const files::FileOwnership like{static_cast<mode_t>(st.st_mode & 07777), st.st_uid, st.st_gid};
  switch (m_lock.Acquire(m_path + ".lock", like, m_lockWait, &error)) {
    case regfile::LockFailure::None: return kSuccess;
    case regfile::LockFailure::Refused: return Refuse(kAccessDenied, error);
    case regfile::LockFailure::Busy: return Refuse(reg::kTimeout, error);
    case regfile::LockFailure::Unusable: break;
  }
  return Refuse(kWriteFault, error);
}

bool HiveRegistry::List(OpenKeyState& state) {
  if (state.listed) return true;
  state.listed = true;
  if (state.machineRoot) {
    state.subkeys = {"SYSTEM"};
    return true;
  }
  hive_h* h = m_hive->h;
  if (state.path.size() < kMaxDepth)
    for (hive_node_h child : Children(h, state.node)) state.subkeys.push_back(NodeName(h, child));
  for (RawValue& v : RawValues(h, state.node))
    state.values.push_back(
        {std::move(v.name), v.type, SeamData(v.type, v.bytes.data(), v.bytes.size())});
  return true;
}

long HiveRegistry::QueryInfoKey(reg::KeyHandle key, reg::KeyInfo* info) {
  OpenKeyState* state = Lookup(key);
  if (!state) return kInvalidHandle;
  if (!info) return kInvalidParameter;
  List(*state);
  reg::KeyInfo result;
  result.subkeyCount = static_cast<std::uint32_t>(state->subkeys.size());
  result.valueCount = static_cast<std::uint32_t>(state->values.size());
  for (const auto& s : state->subkeys)
    result.maxSubkeyNameLen =
        std::max(result.maxSubkeyNameLen, static_cast<std::uint32_t>(s.size()));
  for (const auto& v : state->values) {
    result.maxValueNameLen =
        std::max(result.maxValueNameLen, static_cast<std::uint32_t>(v.name.size()));
    result.maxValueDataLen =
        std::max(result.maxValueDataLen, static_cast<std::uint32_t>(v.data.size()));
  }
  *info = result;
  return kSuccess;
}

namespace {

long CopyName(const std::string& name, char* buffer, std::uint32_t* len) {
  if (!len) return kInvalidParameter;
  if (!buffer || name.size() + 1 > *len) {
    *len = static_cast<std::uint32_t>(name.size());
    return kMoreData;
  }
  std::memcpy(buffer, name.data(), name.size());
  buffer[name.size()] = '\0';
  *len = static_cast<std::uint32_t>(name.size());
  return kSuccess;
}

long CopyData(const std::vector<std::uint8_t>& data, std::uint8_t* buffer, std::uint32_t* len) {
  if (!len) return buffer ? kInvalidParameter : kSuccess;
  const auto size = static_cast<std::uint32_t>(data.size());
  if (!buffer) {
    *len = size;
    return kSuccess;
  }
  if (size > *len) {
    *len = size;
    return kMoreData;
  }
  if (size) std::memcpy(buffer, data.data(), size);
  *len = size;
  return kSuccess;
}

}  // namespace

long HiveRegistry::EnumKey(reg::KeyHandle key, std::uint32_t index, char* name,
                           std::uint32_t* nameLen) {
  OpenKeyState* state = Lookup(key);
  if (!state) return kInvalidHandle;
  List(*state);
  if (index >= state->subkeys.size()) return kNoMoreItems;
  return CopyName(state->subkeys[index], name, nameLen);
}

long HiveRegistry::EnumValue(reg::KeyHandle key, std::uint32_t index, char* name,
                             std::uint32_t* nameLen, std::uint32_t* type, std::uint8_t* data,
                             std::uint32_t* dataLen) {
  OpenKeyState* state = Lookup(key);
  if (!state) return kInvalidHandle;
  List(*state);
  if (index >= state->values.size()) return kNoMoreItems;
  const Value& v = state->values[index];
  const long rc = CopyName(v.name, name, nameLen);
  if (rc != kSuccess) return rc;
  if (type) *type = v.type;
  return CopyData(v.data, data, dataLen);
}

long HiveRegistry::QueryValue(reg::KeyHandle key, const std::string& name, std::uint32_t* type,
                              std::uint8_t* data, std::uint32_t* dataLen) {
  OpenKeyState* state = Lookup(key);
  if (!state) return kInvalidHandle;
  List(*state);
  for (const Value& v : state->values) {
    if (!text::EqualIgnoringAsciiCase(v.name, name)) continue;
    if (type) *type = v.type;
    return CopyData(v.data, data, dataLen);
  }
  return kFileNotFound;
}

long HiveRegistry::SetValue(reg::KeyHandle key, const std::string& name, std::uint32_t type,
                            const std::uint8_t* data, std::uint32_t dataLen) {
  m_failure.clear();
  OpenKeyState* state = Lookup(key);
  if (!state) return kInvalidHandle;
  if (state->access != reg::Access::AllAccess || state->machineRoot) return kAccessDenied;
  if (dataLen && !data) return kInvalidParameter;
  Value value{name, type, std::vector<std::uint8_t>(data, data + dataLen)};
  const long rc = WriteThrough(state->path, value);
  if (rc != kSuccess) return rc;
  // The key's view follows the write.
  bool replaced = false;
  for (Value& v : state->values)
    if (text::EqualIgnoringAsciiCase(v.name, name)) {
      v.type = type;
      v.data = value.data;
      replaced = true;
    }
  if (!replaced && state->listed) state->values.push_back(std::move(value));
  return kSuccess;
}

long HiveRegistry::CloseKey(reg::KeyHandle key) {
  const auto it = m_open.find(key);
  if (it == m_open.end()) return kInvalidHandle;
  if (it->second.access == reg::Access::AllAccess && --m_writeKeys == 0) m_lock.Release();
  m_open.erase(it);
  return kSuccess;
}

bool HiveRegistry::KeepBackup(std::string* error) {
  const std::string backup = m_path + ".qvl-backup";
  struct stat st;
  if (::lstat(backup.c_str(), &st) == 0) return true;  // the first copy stays the original
  std::ifstream in(m_path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    *error = files::SystemError("cannot read registry hive", m_path, errno);
    return false;
  }
  struct stat hive {};
  ::stat(m_path.c_str(), &hive);
  const files::FileOwnership keep{static_cast<mode_t>(hive.st_mode & 07777), hive.st_uid,
                                  hive.st_gid};
  const std::string temp = files::WriteTemporary(backup, bytes, &keep);
  // link(): never over a copy another writer made meanwhile.
  if (temp.empty() || (::link(temp.c_str(), backup.c_str()) != 0 && errno != EEXIST)) {
    const int e = errno;
    if (!temp.empty()) ::unlink(temp.c_str());
    *error = files::SystemError("cannot keep a copy of the hive as", backup, e);
    return false;
  }
  ::unlink(temp.c_str());
  files::SyncDirectory(files::DirectoryOf(backup));
  m_backupNotice = "Before changing it, qvl kept a copy of the hive as it was: " + backup +
                   " (copy it back over " + m_path + " to undo every change).";
  return true;
}

long HiveRegistry::WriteThrough(const std::vector<std::string>& path, const Value& value) {
  files::RemoveStaleTemporaries(m_path);
  std::string error;
  if (!KeepBackup(&error)) return Refuse(kWriteFault, error);
  errno = 0;
  Handle writable(hivex_open(m_path.c_str(), HIVEX_OPEN_WRITE));
  if (!writable.h)
    return Refuse(kWriteFault, files::SystemError("cannot open registry hive", m_path, errno));
  const hive_node_h node = Find(writable.h, path);
  if (!node)
    return Refuse(kFileNotFound, "the key was removed from registry hive " + m_path + " meanwhile");
  const std::string stored = StoredData(value.type, value.data);
  hive_set_value set{};
  std::string name = value.name;
  set.key = name.data();
  set.t = static_cast<hive_type>(value.type);
  set.len = stored.size();
  set.value = const_cast<char*>(stored.data());
  if (hivex_node_set_value(writable.h, node, &set, 0) != 0)
    return Refuse(kWriteFault,
                  files::SystemError("cannot set the value in registry hive", m_path, errno));

  // The new hive goes to a file of our own making beside the old one.
  struct stat hive {};
  ::stat(m_path.c_str(), &hive);
  const files::FileOwnership keep{static_cast<mode_t>(hive.st_mode & 07777), hive.st_uid,
                                  hive.st_gid};
  const std::string temp = files::WriteTemporary(m_path, std::string(), &keep);
  if (temp.empty()) {
    const int e = errno;
    return Refuse(
        e == EACCES || e == EROFS || e == EPERM ? kAccessDenied : kWriteFault,
        files::SystemError("cannot write a new hive in folder", files::DirectoryOf(m_path), e));
  }
  const auto fail = [&](long code, const std::string& why) {
    ::unlink(temp.c_str());
    return Refuse(code, why + "; registry hive " + m_path + " was not changed");
  };
  if (hivex_commit(writable.h, temp.c_str(), 0) != 0)
    return fail(kWriteFault, files::SystemError("cannot write the new hive", temp, errno));
  // Read back, and held against the hive it replaces.
  {
    Handle old(hivex_open(m_path.c_str(), 0));
    Handle now(hivex_open(temp.c_str(), 0));
    std::string why;
    if (!old.h || !now.h) return fail(kWriteFault, "the new hive does not open again");
    if (!SameButForOneValue(old.h, now.h, path, {value.name, value.type, stored}, &why))
      return fail(kWriteFault, "the new hive does not read back as written (" + why + ")");
  }
  const int fd = ::open(temp.c_str(), O_RDWR | O_CLOEXEC);
  const bool flushed = fd >= 0 && ::fchmod(fd, keep.mode) == 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (!flushed)
    return fail(kWriteFault, files::SystemError("cannot flush the new hive", temp, errno));
  BeforeReplace();
  if (::rename(temp.c_str(), m_path.c_str()) != 0)
    return fail(kWriteFault, files::SystemError("cannot replace registry hive", m_path, errno));
  files::SyncDirectory(files::DirectoryOf(m_path));
  // Keys stay open on the old view; the next open with none open reads the
  // new file.
  return kSuccess;
}

}  // namespace qvl::hive
