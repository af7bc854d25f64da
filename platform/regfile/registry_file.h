// The registry where Windows is absent: a MemoryRegistry kept in a .reg
// file that several qvl processes, and people with an editor, may share.
//
// Reads see what other processes wrote: when no key is open (and no group
// of writes is under way, see reg::Registry::BeginWrites), an open checks
// whether the file changed and loads it again. Opening a key with full
// access takes the writers' lock (registry.reg.lock beside the file; see
// platform/file_lock.h) until the last such key is closed, and loads the file
// again under it when no other key is open, so a read, change and write
// through one open key is not interleaved with another writer's. A write
// changes the file's text only where the value is (reg_file_patch.h),
// writes the result to a temporary file in the same folder with the old
// file's mode, owner and group, flushes it and renames it over the old one:
// a crash leaves the old file or the new one. A registry file that is a
// symbolic link stays one; its target is replaced. One with other hard
// links is not written (files::SaveTarget). When the file changed between reading and
// replacing (another program writing it), the write starts over a few
// times, then fails.
//
// Control sets: a file that sets HKLM\SYSTEM\ControlSetNNN (as vendor
// how-tos and exports of an offline system do) but not the key asked for
// below CurrentControlSet is read there, as Windows would: in the control
// set SYSTEM\Select's Current names, else ControlSet001. A save sets the
// value in the key opened and also wherever the file sets it in that key's
// twin (CurrentControlSet and the control set it stands for), so importing
// the file keeps the new value whichever section comes last.
//
// Only a regular file of at most 128 MiB is read. A file that does not
// parse fails every read and write and is never overwritten. A file the
// user may not write (or one without any write permission bit) fails the
// write with access denied, as a user without administrator rights does on
// Windows. FailureDetail says what went wrong, naming the file.
#pragma once

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "platform/files/file_lock.h"
#include "platform/reg/memory_registry.h"
#include "platform/regfile/reg_file_patch.h"

struct stat;

namespace qvl::regfile {

class FileRegistry : public reg::MemoryRegistry {
 public:
  explicit FileRegistry(std::string path);

  const std::string& Path() const { return m_path; }
  // Points the registry at another file (loaded on the next open). False,
  // changing nothing, while a key is open.
  bool SetPath(std::string path);

  // Loads the file now. False, with a text naming the file, when it cannot
  // be read or does not parse; reads and writes fail until it loads.
  bool Load(std::string* error);

  // How long an open for writing waits for another writer's lock.
  void SetLockWait(std::chrono::milliseconds wait) { m_lockWait = wait; }

  long OpenKey(reg::Root root, const std::string& subkey, reg::Access access,
               reg::KeyHandle* out) override;
  long SetValue(reg::KeyHandle key, const std::string& name, std::uint32_t type,
                const std::uint8_t* data, std::uint32_t dataLen) override;
  long CloseKey(reg::KeyHandle key) override;
  long BeginWrites() override;
  long EndWrites(bool store) override;
  std::string FailureDetail() const override { return m_failure; }

  // The file is read up to this size.
  static constexpr std::size_t kMaxFileBytes = std::size_t{128} << 20;

 protected:
  // Runs after the new file is written and before it replaces the old one;
  // tests change the file here as another program would.
  virtual void BeforeReplace() {}

 private:
  struct Stamp {
    long long mtimeNs = -1, size = -1, inode = -1, device = -1;
    bool operator==(const Stamp& o) const {
      return mtimeNs == o.mtimeNs && size == o.size && inode == o.inode && device == o.device;
    }
  };
  struct FileState;

  static Stamp StampOf(const struct stat& st);
  std::string Target();
  Stamp CurrentStamp() const;
  bool MayWrite() const;
  long ReadOnly();  // access denied, saying why
  bool ReadBytes(std::string* bytes, FileState* state, std::string* error) const;
  void Adopt(reg::MemoryRegistry& from);
  long TakeLock();
  // The key `subkey` below `root` names in the tree: below
  // CurrentControlSet, the control set it stands for when only that has it.
  std::string Resolved(reg::Root root, const std::string& subkey) const;
  // The same key under the control set's other name; empty when none.
  std::string Twin(reg::Root root, const std::string& path) const;
  // The value set at `path`, as the file's patch takes it (the key and its
  // twin).
  RegValueEdit Edit(reg::Root root, const std::string& path, const reg::RegValue& value) const;
  long WriteThrough(const std::vector<RegValueEdit>& edits);
  long ReplaceFile(const std::vector<RegValueEdit>& edits);
  long KeptChanging();
  // The code and words of a patch that failed; kSuccess for one that did not.
  long PatchFailure(const RegFilePatch& patch);

  std::string m_path;
  std::string m_controlSet;  // what CurrentControlSet stands for in the tree; empty: none
  bool m_usable = false;
  std::string m_loadError;
  Stamp m_stamp;  // of the file the tree was loaded from
  files::FileLock m_lock;
  std::set<reg::KeyHandle> m_writeKeys;  // open with full access; the lock is held while any is
  bool m_grouped = false;                // between BeginWrites and EndWrites
  std::vector<RegValueEdit> m_pending;   // the group's values, stored at its end
  std::chrono::milliseconds m_lockWait{5000};
  std::string m_failure;
};

}  // namespace qvl::regfile
