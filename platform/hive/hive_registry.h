// The registry of a Windows installation that is not running: its SYSTEM
// hive file (Windows/System32/config/SYSTEM), read and written through
// Debian's libhivex, seen through the registry seam as HKLM\SYSTEM.
//
// CurrentControlSet does not exist on disk; it is the ControlSetNNN that the
// Select key's Current value names, as Windows resolves it at boot.
// HKLM\HARDWARE is built at boot and is absent offline, so nothing lists
// ports as connected: discovery lists the converters the device tree knows.
//
// A write goes to a new file, never into the hive: under the writers' lock
// the hive is read again, the value set, the result committed to a
// temporary file beside it, that file opened again and compared with the
// hive (the new value, and every other key and value as before), flushed,
// given the hive's owner, group and mode, and renamed over the hive. Before
// the first write a copy of the hive is kept beside it (<hive>.qvl-backup)
// unless one is there. A hive Windows did not close cleanly (hive_state.h)
// is read, with a warning, but never written.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/hive/hive_state.h"
#include "platform/reg/registry.h"
#include "platform/regfile/file_lock.h"

namespace qvl::hive {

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
  // The copy kept before the first write, once per copy made; then empty.
  std::string TakeBackupNotice();

  void SetLockWait(std::chrono::milliseconds wait) { m_lockWait = wait; }

  long OpenKey(reg::Root root, const std::string& subkey, reg::Access access,
               reg::KeyHandle* out) override;
  long QueryInfoKey(reg::KeyHandle key, reg::KeyInfo* info) override;
  long EnumKey(reg::KeyHandle key, std::uint32_t index, char* name,
               std::uint32_t* nameLen) override;
  long EnumValue(reg::KeyHandle key, std::uint32_t index, char* name, std::uint32_t* nameLen,
                 std::uint32_t* type, std::uint8_t* data, std::uint32_t* dataLen) override;
  long QueryValue(reg::KeyHandle key, const std::string& name, std::uint32_t* type,
                  std::uint8_t* data, std::uint32_t* dataLen) override;
  long SetValue(reg::KeyHandle key, const std::string& name, std::uint32_t type,
                const std::uint8_t* data, std::uint32_t dataLen) override;
  long CloseKey(reg::KeyHandle key) override;
  std::string FailureDetail() const override { return m_failure; }

 protected:
  // Runs after the new hive is written and checked, before it replaces the
  // old one; tests kill or change things here.
  virtual void BeforeReplace() {}

 private:
  struct Value {
    std::string name;
    std::uint32_t type;
    std::vector<std::uint8_t> data;  // as the seam gives it: string data as UTF-8
  };
  struct OpenKeyState {
    bool machineRoot = false;       // HKLM itself, whose one subkey is SYSTEM
    std::size_t node = 0;           // the hive's node
    std::vector<std::string> path;  // real key names below the hive's root
    reg::Access access = reg::Access::Read;
    bool listed = false;  // subkeys and values read
    std::vector<std::string> subkeys;
    std::vector<Value> values;
  };

  bool Reopen(std::string* error);
  bool StampChanged() const;
  OpenKeyState* Lookup(reg::KeyHandle key);
  long Resolve(reg::Root root, const std::string& subkey, reg::Access access, reg::KeyHandle* out);
  bool List(OpenKeyState& state);
  long Refuse(long code, std::string detail);
  long TakeLock();
  long WriteThrough(const std::vector<std::string>& path, const Value& value);
  bool KeepBackup(std::string* error);

  std::string m_path;
  struct Handle;  // the open hive (libhivex)
  std::unique_ptr<Handle> m_hive;
  std::string m_loadError;
  std::string m_controlSet;
  HiveState m_state;
  long long m_stampNs = -1, m_stampSize = -1, m_stampInode = -1;
  std::map<reg::KeyHandle, OpenKeyState> m_open;
  reg::KeyHandle m_nextHandle = 0x2000;
  int m_writeKeys = 0;
  regfile::FileLock m_lock;
  std::chrono::milliseconds m_lockWait{5000};
  std::string m_failure;
  std::string m_backupNotice;
};

}  // namespace qvl::hive
