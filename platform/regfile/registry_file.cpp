#include "platform/regfile/registry_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "platform/files/file_helpers.h"
#include "platform/files/file_replacement.h"
#include "platform/reg/file_error_code.h"
#include "platform/reg/well_known_keys.h"
#include "platform/regfile/reg_file_format.h"
#include "platform/regfile/reg_file_patch.h"

namespace qvl::regfile {

// The registry seam's names are this file's vocabulary.
using namespace reg;

namespace {

using files::SystemError;

// Tries at one write when the file keeps changing under it.
constexpr int kWriteAttempts = 5;
// How long a write that read an unparsable file waits to see whether
// another program is still writing it.
constexpr auto kSettleTime = std::chrono::milliseconds(20);

// The file ends in LF (8-bit text or UTF-16LE), as a file written to its
// end does; an empty file counts as ended. A CR at the end may be the first
// half of a CR LF still to come.
bool EndsWithLineEnd(const std::string& bytes) {
  if (bytes.empty()) return true;
  if (bytes.back() == '\n') return true;
  return bytes.back() == '\0' && bytes.size() >= 2 && bytes[bytes.size() - 2] == '\n';
}

// The control set CurrentControlSet stands for in a tree read from a file:
// the one SYSTEM\Select's Current names, else ControlSet001; empty when the
// tree has no such key.
std::string CurrentControlSetOf(const MemoryRegistry& tree) {
  std::string named = kFirstControlSet;
  if (const RegNode* select = tree.FindKey(Root::LocalMachine, kSelectKey))
    if (const RegValue* current = select->FindValue(kSelectCurrentValue))
      if (current->type == kRegDword && current->data.size() == 4) {
        char name[32];
        std::snprintf(name, sizeof name, "ControlSet%03u",
                      static_cast<unsigned>(current->data[0] | current->data[1] << 8 |
                                            current->data[2] << 16 | current->data[3] << 24));
        named = name;
      }
  return tree.FindKey(Root::LocalMachine, std::string(kSystemKey) + "\\" + named) ? named : "";
}

}  // namespace

struct FileRegistry::FileState {
  Stamp stamp;
  files::FileOwnership ownership{};
};

FileRegistry::Stamp FileRegistry::StampOf(const struct stat& st) {
  Stamp stamp;
  stamp.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  stamp.size = static_cast<long long>(st.st_size);
  stamp.inode = static_cast<long long>(st.st_ino);
  stamp.device = static_cast<long long>(st.st_dev);
  return stamp;
}

FileRegistry::FileRegistry(std::string path) : m_path(std::move(path)) {}

bool FileRegistry::SetPath(std::string path) {
  if (OpenKeyCount() != 0) return false;
  m_path = std::move(path);
  m_usable = false;
  m_stamp = Stamp();
  return true;
}

// The file a save replaces: the file a link points at, never a file with
// other hard links (files::SaveTarget); empty with m_failure saying why.
std::string FileRegistry::Target() { return files::SaveTarget(m_path, &m_failure); }

FileRegistry::Stamp FileRegistry::CurrentStamp() const {
  struct stat st;
  return ::stat(m_path.c_str(), &st) == 0 ? StampOf(st) : Stamp();
}

bool FileRegistry::ReadBytes(std::string* bytes, FileState* state, std::string* error) const {
  // Not blocking: a FIFO in the file's place must not hang the open.
  const int fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = SystemError("cannot open registry file", m_path, errno);
    return false;
  }
  struct stat st;
  std::string problem;
  if (::fstat(fd, &st) != 0) {
    problem = SystemError("cannot read registry file", m_path, errno);
  } else if (!S_ISREG(st.st_mode)) {
    problem = "registry file " + m_path + " is not a regular file";
  } else if (static_cast<unsigned long long>(st.st_size) > kMaxFileBytes) {
    problem = "registry file " + m_path + " is larger than " + std::to_string(kMaxFileBytes >> 20) +
              " MiB; refusing to load it";
  } else if (!files::ReadWholeFile(fd, bytes, kMaxFileBytes)) {
    problem = errno == EFBIG ? "registry file " + m_path + " grew beyond " +
                                   std::to_string(kMaxFileBytes >> 20) + " MiB while being read"
                             : SystemError("cannot read registry file", m_path, errno);
  }
  ::close(fd);
  if (!problem.empty()) {
    if (error) *error = problem;
    return false;
  }
  if (state) {
    state->stamp = StampOf(st);
    state->ownership = {static_cast<mode_t>(st.st_mode & 07777), st.st_uid, st.st_gid};
  }
  return true;
}

// Takes over the content of a freshly parsed tree. Only while no key is
// open: handles point into the tree.
void FileRegistry::Adopt(MemoryRegistry& from) {
  Clear();
  for (int r = 0; r < 5; ++r) {
    RegNode& mine = RootNode(static_cast<Root>(r));
    RegNode& theirs = from.RootNode(static_cast<Root>(r));
    mine.TakeContents(theirs);
  }
}

bool FileRegistry::Load(std::string* error) {
  std::string bytes;
  FileState state;
  MemoryRegistry fresh;
  std::string problem;
  if (!ReadBytes(&bytes, &state, &problem) || !ParseRegFile(bytes, m_path, fresh, &problem)) {
    m_usable = false;
    m_stamp = Stamp();
    m_loadError = problem;
    if (error) *error = problem;
    return false;
  }
  // CurrentControlSet is what Select\Current names, as at boot.
  const std::string controlSet = CurrentControlSetOf(fresh);
  const std::string system = std::string(kSystemKey) + "\\";
  if (!controlSet.empty() && fresh.FindKey(Root::LocalMachine, system + kCurrentControlSet)) {
    // Both names in one file: for Windows one key, whose sections apply
    // in the file's order whichever name they use. Read it so.
    const KeyAlias alias{system + controlSet, system + kCurrentControlSet};
    MemoryRegistry merged;
    if (!ParseRegFile(bytes, m_path, merged, &problem, nullptr, nullptr, &alias)) {
      m_usable = false;
      m_stamp = Stamp();
      m_loadError = problem;
      if (error) *error = problem;
      return false;
    }
    Adopt(merged);
  } else {
    Adopt(fresh);
  }
  m_controlSet = controlSet;
  m_usable = true;
  m_stamp = state.stamp;
  m_loadError.clear();
  return true;
}

long FileRegistry::TakeLock() {
  const std::string target = Target();
  if (target.empty()) return kWriteFault;
  struct stat st {};
  ::stat(target.c_str(), &st);
  const files::FileOwnership like{static_cast<mode_t>(st.st_mode & 07777), st.st_uid, st.st_gid};
  const files::FileError error = m_lock.Acquire(target + ".lock", like, m_lockWait);
  m_failure = error.words;
  return CodeOf(error);
}

long FileRegistry::OpenKey(Root root, const std::string& subkey, Access access, KeyHandle* out) {
  m_failure.clear();
  if (out) *out = kNoKey;
  bool tookLock = false;
  if (access == Access::AllAccess && m_writeKeys.empty() && !m_grouped) {
    struct stat st;
    // A missing file, or one that is no file, fails below as unusable; no
    // lock file is made beside it.
    if (::stat(m_path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      // As on Windows, a user who may not write is refused at the open for
      // full access already.
      if (!MayWrite()) return ReadOnly();
      const long locked = TakeLock();
      if (locked != kSuccess) return locked;
      tookLock = true;
    }
  }
  // Another process may have saved since the last load. Handles point into
  // the tree, so it is only replaced between uses; a group of writes keeps
  // the tree it holds, its values not yet stored.
  if (OpenKeyCount() == 0 && !m_grouped && (!m_usable || !(CurrentStamp() == m_stamp)))
    Load(nullptr);
  long rc = kBadFormat;
  if (!m_usable) {
    m_failure = m_loadError;
  } else if (access == Access::AllAccess && !MayWrite()) {
    rc = ReadOnly();
  } else {
    rc = MemoryRegistry::OpenKey(root, Resolved(root, subkey), access, out);
  }
  if (rc == kSuccess && access == Access::AllAccess) {
    m_writeKeys.insert(*out);
  } else if (tookLock) {
    m_lock.Release();
  }
  return rc;
}

namespace {
// The path's components, and whether the second is `name` (SYSTEM\<name>).
bool UnderSystem(Root root, const std::vector<std::string_view>& parts, std::string_view name) {
  return root == Root::LocalMachine && parts.size() >= 2 && SameName(parts[0], kSystemKey) &&
         SameName(parts[1], name);
}
std::string Joined(const std::vector<std::string_view>& parts, std::string_view second) {
  std::string path(parts[0]);
  path += "\\";
  path += second;
  for (std::size_t i = 2; i < parts.size(); ++i) path += "\\" + std::string(parts[i]);
  return path;
}
}  // namespace

std::string FileRegistry::Resolved(Root root, const std::string& subkey) const {
  if (m_controlSet.empty() || FindKey(root, subkey)) return subkey;
  const std::vector<std::string_view> parts = KeyPathComponents(subkey);
  std::string there;
  if (UnderSystem(root, parts, kCurrentControlSet)) there = Joined(parts, m_controlSet);
  if (UnderSystem(root, parts, m_controlSet)) there = Joined(parts, kCurrentControlSet);
  return !there.empty() && FindKey(root, there) ? there : subkey;
}

std::string FileRegistry::Twin(Root root, const std::string& path) const {
  if (m_controlSet.empty()) return {};
  const std::vector<std::string_view> parts = KeyPathComponents(path);
  if (UnderSystem(root, parts, kCurrentControlSet)) return Joined(parts, m_controlSet);
  if (UnderSystem(root, parts, m_controlSet)) return Joined(parts, kCurrentControlSet);
  return {};
}

long FileRegistry::CloseKey(KeyHandle key) {
  const long rc = MemoryRegistry::CloseKey(key);
  if (m_writeKeys.erase(key) && m_writeKeys.empty() && !m_grouped) m_lock.Release();
  return rc;
}

long FileRegistry::BeginWrites() {
  m_failure.clear();
  if (m_grouped) return kSuccess;
  struct stat st;
  if (::stat(m_path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (!MayWrite()) return ReadOnly();
    if (!m_lock.Held()) {
      const long locked = TakeLock();
      if (locked != kSuccess) return locked;
    }
  }
  // What the group compares is the file as it is under the lock.
  if (OpenKeyCount() == 0 && (!m_usable || !(CurrentStamp() == m_stamp))) Load(nullptr);
  if (!m_usable) {
    m_failure = m_loadError;
    if (m_writeKeys.empty()) m_lock.Release();
    return kBadFormat;
  }
  m_grouped = true;
  m_pending.clear();
  return kSuccess;
}

long FileRegistry::EndWrites(bool store) {
  if (!m_grouped) return kSuccess;
  m_grouped = false;
  std::vector<RegValueEdit> pending;
  pending.swap(m_pending);
  long rc = kSuccess;
  if (store && !pending.empty()) {
    m_failure.clear();
    rc = WriteThrough(pending);
  }
  if (rc == kSuccess && store)
    m_stamp = CurrentStamp();
  else if (!pending.empty())
    m_stamp = Stamp();  // the tree holds values the file does not: read it again
  if (m_writeKeys.empty()) m_lock.Release();
  return rc;
}

// The file is replaced by a rename, which only asks the folder; ask the
// file itself (files::MayReplace).
bool FileRegistry::MayWrite() const { return files::MayReplace(m_path); }

long FileRegistry::ReadOnly() {
  m_failure =
      "the registry refused the write: registry file " + m_path + " has no write permission";
  return kAccessDenied;
}

long FileRegistry::SetValue(KeyHandle key, const std::string& name, std::uint32_t type,
                            const std::uint8_t* data, std::uint32_t dataLen) {
  m_failure.clear();
  const OpenKeyState* state = Lookup(key);
  if (!state) return kInvalidHandle;
  if (state->access != Access::AllAccess) return kAccessDenied;
  if (dataLen && !data) return kInvalidParameter;
  RegValue value{name, type, std::vector<std::uint8_t>(data, data + dataLen)};
  if (m_grouped) {
    if (!MayWrite()) return ReadOnly();
    m_pending.push_back(Edit(RootOf(state->node), PathOf(state->node), value));
    return MemoryRegistry::SetValue(key, name, type, data, dataLen);
  }
  const long rc = WriteThrough({Edit(RootOf(state->node), PathOf(state->node), value)});
  if (rc != kSuccess) return rc;
  // The file now also holds whatever other processes saved; the next open
  // with no key open loads it (the stamp no longer matches).
  m_stamp = Stamp();
  return MemoryRegistry::SetValue(key, name, type, data, dataLen);
}

RegValueEdit FileRegistry::Edit(Root root, const std::string& path, const RegValue& value) const {
  // The key, and its twin under the control set's other name: every
  // section that sets the value gets the new one, so importing the file
  // keeps it whichever comes last; where none sets it, the value goes into
  // the first of them the file has.
  RegValueEdit edit{root, {path}, value};
  if (const std::string twin = Twin(root, path); !twin.empty()) edit.keys.push_back(twin);
  return edit;
}

long FileRegistry::WriteThrough(const std::vector<RegValueEdit>& edits) {
  if (!MayWrite()) return ReadOnly();
  // Every key open for writing, and a group of writes, holds the lock already.
  const bool ownLock = !m_lock.Held();
  if (ownLock) {
    const long locked = TakeLock();
    if (locked != kSuccess) return locked;
  }
  const long rc = ReplaceFile(edits);
  if (ownLock) m_lock.Release();
  return rc;
}

long FileRegistry::ReplaceFile(const std::vector<RegValueEdit>& edits) {
  const std::string target = Target();
  if (target.empty()) return kWriteFault;
  files::FileReplacement replacement(target, m_lock, "registry file");
  for (int attempt = 1;; ++attempt) {
    const bool lastAttempt = attempt == kWriteAttempts;
    std::string bytes;
    FileState read;
    if (!ReadBytes(&bytes, &read, &m_failure)) return kBadFormat;
    const auto unchanged = [&] { return CurrentStamp() == read.stamp; };
    // A last line without its line end (or with a CR alone) is also what a
    // program writing the file in place leaves for a moment: saving then
    // would drop what it has still to write. A file that stays so is one
    // written that way.
    if (!EndsWithLineEnd(bytes)) {
      std::this_thread::sleep_for(kSettleTime);
      if (!unchanged()) {
        if (!lastAttempt) continue;
        return KeptChanging();
      }
    }
    RegFilePatch patch = PatchRegFileValues(bytes, m_path, edits);
    if (patch.status == PatchStatus::Unparsable) {
      // Another program may be in the middle of writing the file.
      std::this_thread::sleep_for(kSettleTime);
      if (!lastAttempt && !unchanged()) continue;
    }
    if (const long rc = PatchFailure(patch); rc != kSuccess) return rc;
    files::FileError error = replacement.Write(patch.bytes, read.ownership);
    if (error.ok()) error = replacement.Commit(unchanged, [this] { BeforeReplace(); });
    if (error.kind == files::FileError::Kind::Changed) {
      if (!lastAttempt) continue;
      return KeptChanging();
    }
    m_failure = error.words;
    return reg::CodeOf(error);
  }
}

long FileRegistry::KeptChanging() {
  m_failure = "registry file " + m_path + " kept changing while it was being saved (" +
              std::to_string(kWriteAttempts) + " tries); another program is writing it";
  return kWriteFault;
}

long FileRegistry::PatchFailure(const RegFilePatch& patch) {
  switch (patch.status) {
    case PatchStatus::Ok: return kSuccess;
    case PatchStatus::Unparsable:
      m_failure = patch.error + " (the file was not written)";
      return kBadFormat;
    case PatchStatus::KeyNotFound:
      m_failure = "the key was removed from registry file " + m_path + " meanwhile";
      return kFileNotFound;  // deleted by someone else
    case PatchStatus::NotSet:
    case PatchStatus::NotRepresentable: break;
  }
  m_failure = patch.error;
  return kWriteFault;
}

}  // namespace qvl::regfile
