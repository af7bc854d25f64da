// An in-memory registry: a tree of keys and typed values that answers the
// Registry seam the way Windows does wherever qvl's logic can tell:
//  - key and value names match case-insensitively (ASCII) but enumerate
//    with the case they were stored with;
//  - subkeys enumerate in case-insensitive alphabetical order;
//  - values enumerate in the order they were created;
//  - indexes are dense from 0; string data is stored as narrow bytes.
// Tests build trees with the builder calls; the .reg file backend loads
// into one.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/registry.h"
#include "platform/root_names.h"

namespace qvl::reg {

struct RegValue {
  std::string name;
  std::uint32_t type = kRegNone;
  std::vector<std::uint8_t> data;
};

struct RegNode {
  std::string name;
  RegNode* parent = nullptr;
  std::vector<std::unique_ptr<RegNode>> children;  // sorted, case-insensitive
  std::vector<RegValue> values;                    // creation order
  bool denyRead = false;   // opening fails with access denied
  bool denyWrite = false;  // opening with full access fails with access denied

  RegNode* FindChild(const std::string& childName) const;
  RegNode* AddChild(const std::string& childName);  // or the existing one
  bool RemoveChild(const std::string& childName);
  // Found through an index on the names once a key has many values, so
  // loading a key of n values takes time in n, not n squared. Values are
  // added with push_back and removed with RemoveValue only.
  RegValue* FindValue(const std::string& valueName);
  const RegValue* FindValue(const std::string& valueName) const;
  bool RemoveValue(const std::string& valueName);

 private:
  std::size_t IndexedPosition(const std::string& valueName);

  std::unordered_map<std::string, std::size_t> m_valueIndex;  // lower-case name
  std::size_t m_indexed = 0;  // values[0, m_indexed) are in the index
};

// ASCII case-insensitive comparison as the registry does it for names.
int CompareNames(const std::string& a, const std::string& b);
bool SameName(const std::string& a, const std::string& b);

class MemoryRegistry : public Registry {
 public:
  MemoryRegistry();
  ~MemoryRegistry() override;

  // --- builders (never fail; intermediate keys are created) ---
  RegNode* CreateKey(Root root, const std::string& path);
  void PutValue(Root root, const std::string& path, const std::string& name, std::uint32_t type,
                std::vector<std::uint8_t> data);
  void PutString(Root root, const std::string& path, const std::string& name,
                 const std::string& text, std::uint32_t type = kRegSz);  // adds the NUL
  void PutDword(Root root, const std::string& path, const std::string& name, std::uint32_t value);
  bool DeleteKey(Root root, const std::string& path);  // with everything below it
  bool DeleteValue(Root root, const std::string& path, const std::string& name);
  // Lookups without opening (nullptr when absent).
  RegNode* FindKey(Root root, const std::string& path) const;
  RegNode& RootNode(Root root) { return *m_roots[static_cast<int>(root)]; }
  const RegNode& RootNode(Root root) const { return *m_roots[static_cast<int>(root)]; }
  void Clear();
  std::size_t OpenKeyCount() const { return m_open.size(); }
  // Makes every open with full access fail, as for a user without
  // administrator rights.
  void SetWriteDenied(bool denied) { m_writeDenied = denied; }

  // --- the seam ---
  long OpenKey(Root root, const std::string& subkey, Access access, KeyHandle* out) override;
  long QueryInfoKey(KeyHandle key, KeyInfo* info) override;
  long EnumKey(KeyHandle key, std::uint32_t index, char* name, std::uint32_t* nameLen) override;
  long EnumValue(KeyHandle key, std::uint32_t index, char* name, std::uint32_t* nameLen,
                 std::uint32_t* type, std::uint8_t* data, std::uint32_t* dataLen) override;
  long QueryValue(KeyHandle key, const std::string& name, std::uint32_t* type, std::uint8_t* data,
                  std::uint32_t* dataLen) override;
  long SetValue(KeyHandle key, const std::string& name, std::uint32_t type,
                const std::uint8_t* data, std::uint32_t dataLen) override;
  long CloseKey(KeyHandle key) override;

 protected:
  struct OpenKeyState {
    RegNode* node;
    Access access;
  };
  // Lets a subclass see which key a handle names (for write-through).
  const OpenKeyState* Lookup(KeyHandle key) const;
  // The path of a node below its root, "A\B\C".
  static std::string PathOf(const RegNode* node);
  Root RootOf(const RegNode* node) const;

 private:
  std::unique_ptr<RegNode> m_roots[5];
  std::map<KeyHandle, OpenKeyState> m_open;
  KeyHandle m_nextHandle = 0x1000;
  bool m_writeDenied = false;
};

}  // namespace qvl::reg
