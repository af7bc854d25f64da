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
#include <string_view>
#include <vector>

#include "platform/reg/registry.h"
#include "platform/reg/root_names.h"

namespace qvl::reg {

struct RegValue {
  std::string name;
  std::uint32_t type = kRegNone;
  std::vector<std::uint8_t> data;
};

// One key. Children and values are reached through the calls below, which
// keep loading a file of any shape near-linear: a child or value is found
// through a hash index once a key has many, children are sorted once when
// first enumerated rather than at every insert, and a removed value leaves a
// hole that the next enumeration closes instead of moving the values
// behind it at once.
struct RegNode {
  RegNode();
  ~RegNode();
  RegNode(const RegNode&) = delete;
  RegNode& operator=(const RegNode&) = delete;

  std::string name;
  RegNode* parent = nullptr;
  bool denyRead = false;   // opening fails with access denied
  bool denyWrite = false;  // opening with full access fails with access denied

  // Subkeys in case-insensitive order.
  const std::vector<std::unique_ptr<RegNode>>& Children() const;
  RegNode* FindChild(const std::string& childName) const;
  RegNode* AddChild(const std::string& childName);  // or the existing one
  bool RemoveChild(const std::string& childName);

  // Values in creation order.
  const std::vector<RegValue>& Values() const;
  RegValue* FindValue(const std::string& valueName);
  const RegValue* FindValue(const std::string& valueName) const;
  // Appends a value; the name must not be taken (FindValue first).
  void AddValue(RegValue value);
  bool RemoveValue(const std::string& valueName);

  // Takes `other`'s children and values, leaving it without any.
  void TakeContents(RegNode& other);

  // Heap bytes one more key or value costs beside its name and data, for
  // loaders that bound what a file may take.
  static std::size_t KeyCost(std::size_t nameLength);
  static std::size_t ValueCost(std::size_t nameLength, std::size_t dataSize);

 private:
  struct Index;
  void SortChildren() const;
  void CloseHoles() const;
  Index& Lookup() const;

  mutable std::vector<std::unique_ptr<RegNode>> m_children;
  mutable bool m_childrenSorted = true;
  mutable std::vector<RegValue> m_values;  // removed ones are holes until closed
  mutable std::size_t m_holes = 0;
  mutable std::unique_ptr<Index> m_index;  // only for keys with many children or values
};

// ASCII case-insensitive comparison as the registry does it for names.
int CompareNames(std::string_view a, std::string_view b);
bool SameName(std::string_view a, std::string_view b);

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
