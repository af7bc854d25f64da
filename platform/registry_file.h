// The registry where Windows is absent: a MemoryRegistry kept in a .reg
// file that several qvl processes may share.
//
// Reads see what other processes wrote: when no key is open, an open checks
// whether the file changed and loads it again. A write takes an exclusive
// lock (registry.reg.lock beside the file), reads the file again, applies
// the one change, writes a temporary file in the same folder, flushes it to
// disk and renames it over the old one, so nothing another process saved is
// lost and a crash leaves the old file or the new one. A file that does not
// parse fails every read and write and is never overwritten. A file the
// user may not write (or one without any write permission bit) fails the
// write with access denied, as a user without administrator rights does on
// Windows.
#pragma once

#include <string>

#include "platform/memory_registry.h"

namespace qvl::reg {

// $QVL_REGISTRY; else $XDG_DATA_HOME/qvl/registry.reg; else
// ~/.local/share/qvl/registry.reg.
std::string RegistryFilePath();

// True when the path comes from $QVL_REGISTRY (and so is never replaced by
// the demo registry).
bool RegistryPathIsExplicit();

class FileRegistry : public MemoryRegistry {
 public:
  explicit FileRegistry(std::string path);

  const std::string& Path() const { return m_path; }
  // Points the registry at another file (loaded on the next open). False,
  // changing nothing, while a key is open.
  bool SetPath(std::string path);

  // Loads the file now. False, with a text naming the file, when it cannot
  // be read or does not parse; reads and writes fail until it loads.
  bool Load(std::string* error);

  long OpenKey(Root root, const std::string& subkey, Access access, KeyHandle* out) override;
  long SetValue(KeyHandle key, const std::string& name, std::uint32_t type,
                const std::uint8_t* data, std::uint32_t dataLen) override;

 private:
  struct Stamp {
    long long mtimeNs = -1, size = -1, inode = -1, device = -1;
    bool operator==(const Stamp& o) const {
      return mtimeNs == o.mtimeNs && size == o.size && inode == o.inode && device == o.device;
    }
  };
  bool MayWrite() const;
  bool ReadFile(MemoryRegistry& into, Stamp* stamp, std::string* error) const;
  void Adopt(MemoryRegistry& from);
  long WriteThrough(Root root, const std::string& path, const std::string& name,
                    std::uint32_t type, const std::uint8_t* data, std::uint32_t dataLen);

  std::string m_path;
  bool m_usable = false;
  Stamp m_stamp;  // of the file the tree was loaded from
};

// Writes the demo registry to `path` unless a file is there already, and
// creates the empty device files COM1, COM5 and COM7 in "dev" beside it.
// Creates missing folders.
bool CreateDemoRegistryFile(const std::string& path, std::string* error);

}  // namespace qvl::reg
