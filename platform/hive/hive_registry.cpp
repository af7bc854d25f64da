/*
 * Reads a SYSTEM hive through libhivex and answers registry calls from it, leaving the storing of
 * values to WriteThrough. OpenKey takes the writers' lock when needed, opens the hive again if the
 * file changed, and has Resolve walk the path to a node kept under a new handle. The query and
 * enumeration methods look that handle up and answer from lists that List fills on first use. A
 * node is valid only in the hive it came from, so the hive is not reopened by these calls while a
 * handle is open. Between BeginWrites and EndWrites values are only queued, then stored in one
 * write.
 */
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

#include "platform/files/file_helpers.h"
#include "platform/hive/hive_registry_private.h"
#include "platform/hive/hivex_tree.h"
#include "platform/reg/buffer_contract.h"
#include "platform/reg/file_error_code.h"
#include "platform/reg/registry.h"
#include "platform/text/ascii_case.h"
#include "platform/text/encodings.h"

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

using detail::kMaxHiveBytes;
// Windows' own limit on key depth; a hostile hive goes no deeper.
constexpr std::size_t kMaxDepth = 512;

// String data as the seam gives it: UTF-16LE as UTF-8 (an undecodable unit
// as U+FFFD, an odd last byte kept), the rest as stored.
std::vector<std::uint8_t> SeamData(std::uint32_t type, const char* stored, std::size_t size) {
  // The returned size can differ from the stored size for strings only: "AB" with its NUL is 6
  // bytes as UTF-16LE and 3 bytes here.
  if (!reg::IsStringType(type)) return {stored, stored + size};
  const auto* units = reinterpret_cast<const unsigned char*>(stored);
  std::string narrow;
  // Utf16ToUtf8 reports how many units it took. If it stops before the end, the unit it stopped at
  // becomes U+FFFD and is stepped over, so the loop always advances. For 'A', a lone surrogate,
  // 'B', the first pass takes 1 unit and replaces the next, and the second pass starts at 'B'.
  for (std::size_t at = 0, count = size / 2; at < count;) {
    at += text::Utf16ToUtf8(units + 2 * at, count - at, narrow);
    if (at < count) {
      narrow += "\xEF\xBF\xBD";
      ++at;
    }
  }
  // With 5 stored bytes, count is 2 and the fifth byte is appended unconverted, so the result need
  // not be valid UTF-8.
  if (size % 2) narrow += stored[size - 1];
  return {narrow.begin(), narrow.end()};
}

// Opens a hive read whole into memory. libhivex maps a hive opened for
// reading only; a file copied over it meanwhile (what restoring a copy
// means) would then fault the program. Opened "for writing", it reads the
// file into memory instead; nothing is ever committed through this handle.
hive_h* OpenInMemory(const std::string& path) { return hivex_open(path.c_str(), HIVEX_OPEN_WRITE); }

}  // namespace

std::string detail::OpenError(const std::string& path, int error) {
  // Only these errors concern reaching the file or running short of memory. Everything else,
  // including the 0 that Reopen sets before opening, is reported as damage to the hive itself.
  switch (error) {
    case ENOENT:
    case EACCES:
    case EPERM:
    case EISDIR:
    case EIO:
    case ENOMEM: return files::SystemError("cannot open registry hive", path, error);
    default:
      return "registry hive " + path +
             " is damaged: its structure cannot be read (libhivex refuses it), so qvl neither "
             "reads nor writes it";
  }
}

HiveRegistry::HiveRegistry(std::string path) : m_path(std::move(path)) {}
HiveRegistry::~HiveRegistry() = default;

std::string HiveRegistry::Warning() const {
  return m_state.Dirty() ? DirtyHiveAdvice(m_path, m_state) : std::string();
}

std::string HiveRegistry::TakeBackupNotice() {
  std::string notice;
  // Swapping with an empty string hands the text over and clears the member, so the same notice is
  // not shown twice.
  notice.swap(m_backupNotice);
  return notice;
}

// The problem is also kept in m_loadError, because OpenKey and BeginWrites ignore the result here
// and refuse later with that text. A successful load leaves it empty.
bool HiveRegistry::Load(std::string* error) {
  std::string problem;
  const bool ok = Reopen(&problem);
  m_loadError = problem;
  if (!ok && error) *error = problem;
  return ok;
}

bool HiveRegistry::StampChanged() const {
  struct stat st;
  // A file that cannot be examined counts as changed, so the next open goes through Reopen and
  // reports the error instead of answering from the old view.
  if (::stat(m_path.c_str(), &st) != 0) return true;
  const long long ns =
      static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  // The inode catches a file renamed over the hive even when its size and time are the same, as a
  // restored copy's may be.
  return ns != m_stampNs || st.st_size != m_stampSize ||
         static_cast<long long>(st.st_ino) != m_stampInode;
}

bool HiveRegistry::Reopen(std::string* error) {
  // Cached children and the control set belong to the handle being dropped, so all three go before
  // anything can fail. After a failure m_hive is null, which makes OpenKey try again when no key
  // is open.
  m_hive.reset();
  m_children.clear();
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
  // Cleared so that an error left by an earlier call is not taken for the reason libhivex refused
  // the hive.
  errno = 0;
  hive_h* h = OpenInMemory(m_path);
  if (!h) {
    *error = detail::OpenError(m_path, errno);
    return false;
  }
  m_hive = std::make_unique<HiveHandle>(h);
  // The stamp comes from the stat made before the open. If the file changes between the two, the
  // stamp is already out of date and the next StampChanged asks for another reading, so at worst
  // the hive is read once too often.
  m_stampNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  m_stampSize = st.st_size;
  m_stampInode = static_cast<long long>(st.st_ino);
  m_state = ReadHiveState(m_path);
  // A SYSTEM hive: Select\Current names the control set Windows boots with.
  std::string named;
  const hive_node_h select = Find(h, {"Select"});
  if (select) {
    const hive_value_h current = hivex_node_get_value(h, select, "Current");
    if (current) {
      hive_type type = hive_t_REG_NONE;
      size_t size = 0;
      // Type and size are both checked before the number is read, since a damaged hive may hold
      // anything under this name. A Current of 1 gives "ControlSet001", and 12 gives
      // "ControlSet012".
      if (hivex_value_type(h, current, &type, &size) == 0 && TypeNumber(type) == hive_t_REG_DWORD &&
          size == 4) {
        char name[32];
        std::snprintf(name, sizeof name, "ControlSet%03u",
                      static_cast<unsigned>(hivex_value_dword(h, current)));
        // Kept even when no such key exists, so the error below can tell a hive lacking its
        // control set from one that has no usable Select key.
        named = name;
        if (Find(h, {name})) m_controlSet = name;
      }
    }
  }
  if (m_controlSet.empty()) {
    m_hive.reset();
    *error = !named.empty()
                 ? "registry hive " + m_path + " names " + named +
                       " as its current control set (Select\\Current), but has no such key: "
                       "the hive is damaged or incomplete"
                 : m_path +
                       " is a registry hive, but no SYSTEM hive: it has no Select key naming "
                       "its current control set (the SYSTEM hive is "
                       "Windows/System32/config/SYSTEM)";
    return false;
  }
  return true;
}

// Stores the text that FailureDetail returns and passes the code back, so a caller can refuse in
// one return statement.
long HiveRegistry::Refuse(long code, std::string detail) {
  m_failure = std::move(detail);
  return code;
}

// The pointer stays good while other keys are opened, since a map does not move its entries, but
// not after CloseKey erases this one.
HiveRegistry::OpenKeyState* HiveRegistry::Lookup(reg::KeyHandle key) {
  const auto it = m_open.find(key);
  return it == m_open.end() ? nullptr : &it->second;
}

// The returned reference survives later additions to the cache, because an unordered_map keeps its
// elements in place when it grows. It ends when Reopen clears the cache.
const std::vector<HiveRegistry::Child>& HiveRegistry::ChildrenOf(std::size_t node) {
  const auto found = m_children.find(node);
  if (found != m_children.end()) return found->second;
  std::vector<Child>& children = m_children[node];
  hive_h* h = m_hive->h;
  for (hive_node_h child : Children(h, node)) children.push_back({NodeName(h, child), child});
  return children;
}

long HiveRegistry::OpenKey(reg::Root root, const std::string& subkey, reg::Access access,
                           reg::KeyHandle* out) {
  m_failure.clear();
  if (!out) return kInvalidParameter;
  *out = reg::kNoKey;
  bool tookLock = false;
  // Only the first key opened for writing takes the lock. Later ones rely on m_writeKeys, and
  // within a group BeginWrites already holds it.
  if (access == reg::Access::AllAccess && m_writeKeys == 0 && !m_grouped) {
    const long prepared = PrepareWriting();
    if (prepared != kSuccess) return prepared;
    tookLock = true;
  }
  // Another program may have written the hive since (under the lock: what
  // another writer saved counts). Handles point into the open hive, so it
  // is only opened again between uses.
  if (m_open.empty() && !m_grouped && (!m_hive || StampChanged())) Load(nullptr);
  const long rc = Resolve(root, subkey, access, out);
  // Releases only a lock taken by this very call; one held for other write keys or a group must
  // stay.
  if (rc != kSuccess && tookLock) m_lock.Release();
  if (rc == kSuccess && access == reg::Access::AllAccess) ++m_writeKeys;
  return rc;
}

long HiveRegistry::Resolve(reg::Root root, const std::string& subkey, reg::Access access,
                           reg::KeyHandle* out) {
  if (!m_hive) return Refuse(kBadFormat, m_loadError);
  // PrepareWriting judged the state from the previous reading. The hive may have been read again
  // since, so the fresh state is checked here too.
  if (access == reg::Access::AllAccess && m_state.Dirty())
    return Refuse(kWriteFault, DirtyHiveRefusal(m_path));
  if (root != reg::Root::LocalMachine)
    return kFileNotFound;  // a SYSTEM hive holds HKLM\SYSTEM only
  const std::vector<std::string_view> parts = reg::KeyPathComponents(subkey);
  // The limit counts levels below SYSTEM, and SYSTEM itself is the extra one: 513 components pass,
  // 514 do not.
  if (parts.size() > kMaxDepth + 1) return kFileNotFound;
  OpenKeyState state;
  state.access = access;
  if (parts.empty()) {
    state.machineRoot = true;
    if (access == reg::Access::AllAccess)
      return Refuse(kAccessDenied, "HKLM itself is not in the hive");
  } else {
    if (!text::EqualIgnoringAsciiCase(parts[0], "SYSTEM")) return kFileNotFound;
    hive_node_h node = hivex_root(m_hive->h);
    std::string walked;  // the path as asked, the cache's key
    // Starts at 1 because the first component, SYSTEM, is the hive's root. With ControlSet001
    // current, SYSTEM\CurrentControlSet\Enum walks ControlSet001, then Enum.
    for (std::size_t i = 1; i < parts.size(); ++i) {
      // CurrentControlSet is a link Windows makes at boot.
      const std::string_view part =
          i == 1 && text::EqualIgnoringAsciiCase(parts[i], "CurrentControlSet")
              ? std::string_view(m_controlSet)
              : parts[i];
      walked.append(part).push_back('\\');
      const std::vector<Child>& children = ChildrenOf(node);
      // The name as written wins; else the one that matches in another
      // letter case, as the registry finds names. Two keys whose names
      // differ only in letter case cannot exist on Windows; in a hive that
      // has them, each is read under its own name, and neither is written.
      const Child* exact = nullptr;
      const Child* other = nullptr;
      std::size_t alike = 0;
      for (const Child& child : children) {
        if (!text::EqualIgnoringAsciiCase(child.name, part)) continue;
        ++alike;
        if (!exact && child.name == part) exact = &child;
        if (!other) other = &child;
      }
      const Child* found = exact ? exact : other;
      if (!found) return kFileNotFound;
      // Remembers the first ambiguous step only. Given siblings "Enum" and "ENUM", asking for
      // "ENUM" finds that one, asking for "enum" finds whichever is listed first, and either way
      // the twin is noted.
      if (alike > 1 && state.twin.empty()) state.twin = found->name;
      // The hive's own spelling is kept, with the link already replaced, because a write opens the
      // hive afresh and finds the key again by this path, not by its node.
      state.path.push_back(found->name);
      node = found->node;
    }
    state.node = node;
  }
  // Checked after the whole walk, so a missing key is still reported as not found, and reading
  // such a path stays possible.
  if (access == reg::Access::AllAccess && !state.twin.empty())
    return Refuse(kWriteFault, "registry hive " + m_path + " has two keys named \"" + state.twin +
                                   "\" in different letter case below one key; Windows could "
                                   "take either for the other, so qvl writes neither");
  // Numbers count upward instead of being taken from closed keys, so a stale handle fails in
  // Lookup rather than reaching another key.
  const reg::KeyHandle handle = m_nextHandle++;
  m_open.emplace(handle, std::move(state));
  *out = handle;
  return kSuccess;
}

long HiveRegistry::PrepareWriting() {
  if (m_hive && m_state.Dirty()) return Refuse(kWriteFault, DirtyHiveRefusal(m_path));
  // Where a link leads: that file is written, its lock is taken.
  std::string why;
  const std::string target = files::SaveTarget(m_path, &why);
  if (target.empty()) return Refuse(kWriteFault, why);
  // One rule with the registry file: a hive without a write permission bit
  // is read-only, for root too.
  if (!files::MayReplace(target) || ::access(files::DirectoryOf(target).c_str(), W_OK) != 0) {
    // Saved at once, before building the messages can change errno.
    const int e = errno;
    // Rights cannot help on a read-only mount.
    if (e == EROFS)
      return Refuse(kWriteFault, files::SystemError("cannot write registry hive", target, e) +
                                     " (mount the Windows partition read-write)");
    return Refuse(kAccessDenied,
                  files::SystemError("the registry refused the write: registry hive", target, e));
  }
  return TakeLock(target);
}

long HiveRegistry::TakeLock(const std::string& target) {
  struct stat st {};
  ::stat(target.c_str(), &st);
  // The mask drops the file type and keeps the permission bits: 0100600 becomes 0600. The lock
  // file is thus asked for with the hive's own mode, owner and group.
  const files::FileOwnership like{static_cast<mode_t>(st.st_mode & 07777), st.st_uid, st.st_gid};
  // Nothing of qvl's stays in Windows' folder after a save.
  m_lock.SetRemoveOnRelease(true);
  // Named after the file a link leads to, so writers that reach one hive by different paths meet
  // at the same lock.
  const files::FileError error = m_lock.Acquire(target + ".lock", like, m_lockWait);
  if (error.ok()) return kSuccess;
  return Refuse(reg::CodeOf(error), error.words);
}

// Fills the key's lists once. Later calls on the handle use the same lists, so indexes do not
// shift while a caller enumerates.
bool HiveRegistry::List(OpenKeyState& state) {
  if (state.listed) return true;
  state.listed = true;
  if (state.machineRoot) {
    state.subkeys = {"SYSTEM"};
    return true;
  }
  hive_h* h = m_hive->h;
  // A key at the depth limit shows no subkeys, matching Resolve, which would refuse to open them.
  // A caller walking down the tree therefore stops even if damaged records lead back to a parent.
  if (state.path.size() < kMaxDepth)
    for (const Child& child : ChildrenOf(state.node)) state.subkeys.push_back(child.name);
  for (RawValue& v : RawValues(h, state.node))
    state.values.push_back({std::move(v.name), v.type,
                            SeamData(v.type, v.bytes.data(), v.bytes.size()),
                            std::vector<std::uint8_t>(v.bytes.begin(), v.bytes.end())});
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
  // Name lengths are counted in bytes and leave out a terminating NUL.
  for (const auto& s : state->subkeys)
    result.maxSubkeyNameLen =
        std::max(result.maxSubkeyNameLen, static_cast<std::uint32_t>(s.size()));
  for (const auto& v : state->values) {
    result.maxValueNameLen =
        std::max(result.maxValueNameLen, static_cast<std::uint32_t>(v.name.size()));
    // Measured on the converted data, which EnumValue and QueryValue hand out, not on the stored
    // bytes that EnumStoredValue gives.
    result.maxValueDataLen =
        std::max(result.maxValueDataLen, static_cast<std::uint32_t>(v.data.size()));
  }
  *info = result;
  return kSuccess;
}

long HiveRegistry::EnumKey(reg::KeyHandle key, std::uint32_t index, char* name,
                           std::uint32_t* nameLen) {
  OpenKeyState* state = Lookup(key);
  if (!state) return kInvalidHandle;
  List(*state);
  if (index >= state->subkeys.size()) return kNoMoreItems;
  return reg::CopyName(state->subkeys[index], name, nameLen);
}

long HiveRegistry::EnumValue(reg::KeyHandle key, std::uint32_t index, char* name,
                             std::uint32_t* nameLen, std::uint32_t* type, std::uint8_t* data,
                             std::uint32_t* dataLen) {
  OpenKeyState* state = Lookup(key);
  if (!state) return kInvalidHandle;
  List(*state);
  if (index >= state->values.size()) return kNoMoreItems;
  const Value& v = state->values[index];
  const long rc = reg::CopyName(v.name, name, nameLen);
  // The name goes first: if it cannot be copied, type and data are left untouched.
  if (rc != kSuccess) return rc;
  if (type) *type = v.type;
  return reg::CopyData(v.data, data, dataLen);
}

// Gives the bytes as the hive holds them, without the UTF-8 conversion. Unlike in EnumValue, all
// three output pointers must be non-null.
long HiveRegistry::EnumStoredValue(reg::KeyHandle key, std::uint32_t index, std::string* name,
                                   std::uint32_t* type, std::vector<std::uint8_t>* data) {
  OpenKeyState* state = Lookup(key);
  if (!state) return kInvalidHandle;
  List(*state);
  if (index >= state->values.size()) return kNoMoreItems;
  const Value& v = state->values[index];
  *name = v.name;
  *type = v.type;
  *data = v.stored;
  return kSuccess;
}

long HiveRegistry::QueryValue(reg::KeyHandle key, const std::string& name, std::uint32_t* type,
                              std::uint8_t* data, std::uint32_t* dataLen) {
  OpenKeyState* state = Lookup(key);
  if (!state) return kInvalidHandle;
  List(*state);
  // The name as written wins over one in other letter case.
  const Value* found = nullptr;
  // An exact match ends the search. Until one turns up, the first name that differs only in letter
  // case is held as the fallback.
  for (const Value& v : state->values) {
    if (v.name == name) {
      found = &v;
      break;
    }
    if (!found && text::EqualIgnoringAsciiCase(v.name, name)) found = &v;
  }
  if (!found) return kFileNotFound;
  if (type) *type = found->type;
  return reg::CopyData(found->data, data, dataLen);
}

long HiveRegistry::SetValue(reg::KeyHandle key, const std::string& name, std::uint32_t type,
                            const std::uint8_t* data, std::uint32_t dataLen) {
  m_failure.clear();
  OpenKeyState* state = Lookup(key);
  if (!state) return kInvalidHandle;
  if (state->access != reg::Access::AllAccess || state->machineRoot) return kAccessDenied;
  if (dataLen && !data) return kInvalidParameter;
  PendingWrite write{state->path,
                     {name, type, std::vector<std::uint8_t>(data, data + dataLen), {}}};
  // Inside a group the value is only queued, so success here does not mean it can be stored; that
  // shows in EndWrites.
  if (m_grouped) {
    m_pending.push_back(write);
  } else {
    std::vector<PendingWrite> one{write};
    const long rc = WriteThrough(one);
    if (rc != kSuccess) return rc;
    // WriteThrough fills in the stored bytes and, for an existing value, the name as the hive
    // spells it. Both are taken back for the view.
    write = one.front();
  }
  // The key's view follows the write.
  const Value& value = write.value;
  // Only this handle's lists follow the write; another handle open on the same key keeps what it
  // listed.
  bool replaced = false;
  for (Value& v : state->values)
    if (text::EqualIgnoringAsciiCase(v.name, name)) {
      v.type = type;
      v.data = value.data;
      v.stored = value.stored;
      replaced = true;
    }
  if (!replaced && state->listed) state->values.push_back(value);
  return kSuccess;
}

long HiveRegistry::CloseKey(reg::KeyHandle key) {
  const auto it = m_open.find(key);
  if (it == m_open.end()) return kInvalidHandle;
  // The order of the tests matters: the count must drop for each closed write key, also within a
  // group, so the decrement stands before the m_grouped test. In a group the lock stays until
  // EndWrites.
  if (it->second.access == reg::Access::AllAccess && --m_writeKeys == 0 && !m_grouped)
    m_lock.Release();
  m_open.erase(it);
  return kSuccess;
}

long HiveRegistry::BeginWrites() {
  m_failure.clear();
  // Groups do not nest: a second call joins the open group, and the first EndWrites ends it.
  if (m_grouped) return kSuccess;
  if (m_writeKeys == 0) {
    const long prepared = PrepareWriting();
    if (prepared != kSuccess) return prepared;
  }
  // What the group compares is the hive as it is under the lock.
  if (m_open.empty() && (!m_hive || StampChanged())) Load(nullptr);
  if (!m_hive) {
    // With no write key open, the lock was taken just above and has to be given back; otherwise it
    // belongs to those keys.
    if (m_writeKeys == 0) m_lock.Release();
    return Refuse(kBadFormat, m_loadError);
  }
  m_grouped = true;
  m_pending.clear();
  return kSuccess;
}

long HiveRegistry::EndWrites(bool store) {
  if (!m_grouped) return kSuccess;
  // The group ends and its queue is emptied before anything is written, so a failed write leaves
  // no group open and no values behind for the next one.
  m_grouped = false;
  std::vector<PendingWrite> pending;
  pending.swap(m_pending);
  long rc = kSuccess;
  // Without `store` the queued values are dropped and the file is not touched.
  if (store && !pending.empty()) {
    m_failure.clear();
    rc = WriteThrough(pending);
  }
  // Open keys show the group's values; whatever happened, the next open
  // with none open reads the file as it is.
  if (!pending.empty()) m_stampNs = -1;
  // Released only after the write is done. If write keys are still open, the last CloseKey
  // releases it instead.
  if (m_writeKeys == 0) m_lock.Release();
  return rc;
}

}  // namespace qvl::hive
