// The registry of a Windows installation that is not running: its SYSTEM
// hive file (Windows/System32/config/SYSTEM), read and written through
// Debian's libhivex, seen through the registry seam as HKLM\SYSTEM.
//
// CurrentControlSet does not exist on disk; it is the ControlSetNNN that the
// Select key's Current value names, as Windows resolves it at boot.
// HKLM\HARDWARE is built at boot and is absent offline, so nothing lists
// ports as connected: discovery lists the converters the device tree knows.
//
// The hive is read whole into memory (never mapped), so a file copied over
// it while qvl reads it can never fault the program.
//
// A write goes to a new file, never into the hive: under the writers' lock
// the hive is read again (once, into memory), the values set, the result
// committed to a temporary file beside it and read back once; then each of
// two readers that share no code (libhivex, libregf) reads the old and the
// new hive from memory and must find the written values and every other
// key and value as before (a reader is only ever held against itself: the
// two disagree on some values of every real hive). The new file is given
// the hive's owner, group, mode and, on an NTFS partition, its Windows
// security and attributes, flushed and renamed over the hive. A set that
// changes nothing writes nothing. A group of writes (BeginWrites) lands as
// one such write. A
// hive reached through a symbolic link is written where the link leads
// (lock, copy and temporary file beside it); one with other hard links is
// not written. A key holding a value libhivex cannot write back as Windows
// stores it is not written, nor one whose name differs from a sibling's
// only in letter case. A hive Windows did not close cleanly (hive_state.h)
// is read, with a warning, but never written.
//
// Copies (hive_backups.h): before the first write, and before the first
// write after anything else changed the hive (Windows, while it ran), a
// copy of the hive as it was is kept beside it; the first copy and the
// newest two stay. A note there lists them and how the hive looked after
// qvl's last write.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/files/file_lock.h"
#include "platform/files/file_replacement.h"
#include "platform/hive/hive_compare.h"
#include "platform/hive/hive_state.h"
#include "platform/reg/registry.h"

struct hive_h;  // libhivex's open hive

namespace qvl::hive {

class HiveHandle;

class HiveRegistry : public reg::Registry {
 public:
  explicit HiveRegistry(std::string path);
  ~HiveRegistry() override;

  const std::string& Path() const { return m_path; }
  // Opens the hive now: false, with a text naming the file, when it is no
  // hive, no SYSTEM hive, or cannot be read.
  bool Load(std::string* error);
  // The control set CurrentControlSet stands for ("ControlSet001").
  const std::string& ControlSet() const { return m_controlSet; }
  // Why the hive must not be written (not closed cleanly); empty when none.
  std::string Warning() const;
  // After a write: which copies of the hive are kept and where, once; then
  // empty.
  std::string TakeBackupNotice();

  void SetLockWait(std::chrono::milliseconds wait) { m_lockWait = wait; }

  long OpenKey(reg::Root root, const std::string& subkey, reg::Access access,
               reg::KeyHandle* out) override;
  long QueryInfoKey(reg::KeyHandle key, reg::KeyInfo* info) override;
  long EnumKey(reg::KeyHandle key, std::uint32_t index, char* name,
               std::uint32_t* nameLen) override;
  long EnumValue(reg::KeyHandle key, std::uint32_t index, char* name, std::uint32_t* nameLen,
                 std::uint32_t* type, std::uint8_t* data, std::uint32_t* dataLen) override;
  long EnumStoredValue(reg::KeyHandle key, std::uint32_t index, std::string* name,
                       std::uint32_t* type, std::vector<std::uint8_t>* data) override;
  long QueryValue(reg::KeyHandle key, const std::string& name, std::uint32_t* type,
                  std::uint8_t* data, std::uint32_t* dataLen) override;
  long SetValue(reg::KeyHandle key, const std::string& name, std::uint32_t type,
                const std::uint8_t* data, std::uint32_t dataLen) override;
  long CloseKey(reg::KeyHandle key) override;
  long BeginWrites() override;
  long EndWrites(bool store) override;
  std::string FailureDetail() const override { return m_failure; }

 protected:
  // Runs after the new hive is written and checked, before it replaces the
  // old one; tests kill or change things here.
  virtual void BeforeReplace() {}

 private:
  struct Value {
    std::string name;  // whole, a NUL inside it kept
    std::uint32_t type;
    std::vector<std::uint8_t> data;    // as the seam gives it: string data as UTF-8
    std::vector<std::uint8_t> stored;  // as the hive holds it
  };
  struct OpenKeyState {
    bool machineRoot = false;       // HKLM itself, whose one subkey is SYSTEM
    std::size_t node = 0;           // the hive's node
    std::vector<std::string> path;  // real key names below the hive's root
    std::string twin;  // a step of the path whose name a sibling has in other letter case
    reg::Access access = reg::Access::Read;
    bool listed = false;  // subkeys and values read
    std::vector<std::string> subkeys;
    std::vector<Value> values;
  };
  struct Child {
    std::string name;  // empty when the hive's record cannot be read
    std::size_t node;
  };

  // A value to store: the key's path as the hive names it, the value as the
  // seam gives it.
  struct PendingWrite {
    std::vector<std::string> path;
    Value value;
  };

  bool Reopen(std::string* error);
  bool StampChanged() const;
  OpenKeyState* Lookup(reg::KeyHandle key);
  const std::vector<Child>& ChildrenOf(std::size_t node);
  long Resolve(reg::Root root, const std::string& subkey, reg::Access access, reg::KeyHandle* out);
  bool List(OpenKeyState& state);
  long Refuse(long code, std::string detail);
  // Before the first key is opened for writing: the hive may be written,
  // and its writers' lock is taken.
  long PrepareWriting();
  long TakeLock(const std::string& target);
  // The steps of a write (hive_registry_write.cpp).
  long WriteThrough(std::vector<PendingWrite>& writes);
  long ReadUnderLock(const std::string& target, std::string* bytes);
  long SetValues(::hive_h* hive, std::uint32_t minorVersion, std::vector<PendingWrite>& writes,
                 std::vector<HiveWrite>* done);
  long CheckNewHive(const std::string& before, const std::string& now,
                    const std::vector<HiveWrite>& writes, HiveWalk* oldRegf);
  long ReplaceHive(files::FileReplacement& replacement, const std::string& original,
                   const std::string& written);
  // `why`, and that the hive was not changed.
  std::string NotChanged(const std::string& why) const;

  std::string m_path;
  std::unique_ptr<HiveHandle> m_hive;  // the open hive (libhivex)
  bool m_grouped = false;              // between BeginWrites and EndWrites
  std::vector<PendingWrite> m_pending;
  std::string m_loadError;
  std::string m_controlSet;
  HiveState m_state;
  long long m_stampNs = -1, m_stampSize = -1, m_stampInode = -1;
  // Each key's subkeys as first listed:
  // a walk of the whole hive then finds every key once, not again from the
  // root through its siblings. Dropped with the hive.
  std::unordered_map<std::size_t, std::vector<Child>> m_children;
  std::map<reg::KeyHandle, OpenKeyState> m_open;
  reg::KeyHandle m_nextHandle = 0x2000;
  int m_writeKeys = 0;
  files::FileLock m_lock;
  std::chrono::milliseconds m_lockWait{5000};
  std::string m_failure;
  std::string m_backupNotice;
};

}  // namespace qvl::hive
