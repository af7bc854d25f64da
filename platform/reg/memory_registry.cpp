/*
 * Keeps keys and values in a tree of heap nodes under five roots and answers registry calls from
 * it. The builder calls walk a path from a root, while the handle calls go through m_open, which
 * maps a handle to a node and the access it was opened with. A node sorts its children, closes the
 * gaps of removed values and builds its name index only when a lookup or enumeration needs it, so
 * const calls can change the mutable members. Whatever removes a node must also drop the handles
 * that point into it, as DeleteKey and Clear do.
 */
#include "platform/reg/memory_registry.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "platform/reg/buffer_contract.h"
#include "platform/text/ascii_case.h"

namespace qvl::reg {

namespace {

// Splits "A\B\C" into its components; empty components (doubled or
// trailing backslashes) are skipped, as RegOpenKeyEx tolerates them.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  // KeyPathComponents returns views into `path`; copying them gives the std::string that FindChild
  // and AddChild take.
  for (std::string_view part : KeyPathComponents(path)) parts.emplace_back(part);
  return parts;
}

}  // namespace

int CompareNames(std::string_view a, std::string_view b) {
  return text::CompareIgnoringAsciiCase(a, b);
}

bool SameName(std::string_view a, std::string_view b) { return text::EqualIgnoringAsciiCase(a, b); }

// ---- RegNode ----

namespace {

// Below this many children or values a linear search is cheaper than an
// index.
constexpr std::size_t kIndexedCount = 16;

// A removed value's place until the holes are closed.
constexpr std::uint32_t kHole = 0xFFFFFFFFu;

// Folds case byte by byte so that names NoCaseEqual treats as equal hash alike, as unordered_map
// requires. The unsigned cast stops bytes from 0x80 up being sign-extended where char is signed.
struct NoCaseHash {
  std::size_t operator()(std::string_view s) const {
    std::size_t h = 1469598103934665603ull;
    for (char c : s) h = (h ^ static_cast<unsigned char>(text::AsciiLower(c))) * 1099511628211ull;
    return h;
  }
};
struct NoCaseEqual {
  bool operator()(std::string_view a, std::string_view b) const {
    return text::EqualIgnoringAsciiCase(a, b);
  }
};

// Heap blocks carry a header and are rounded up (glibc: 16 bytes each).
std::size_t HeapBlock(std::size_t bytes) { return bytes == 0 ? 0 : ((bytes + 8 + 15) / 16) * 16; }
// A name's own block; short names live inside the string.
std::size_t NameBlock(std::size_t length) { return length < 16 ? 0 : HeapBlock(length + 1); }

}  // namespace

// Keyed by views of the names the children and values own, so the index
// copies no name.
struct RegNode::Index {
  // The two halves are built separately, each on the first search of a list with at least 16
  // entries.
  bool childrenBuilt = false;
  bool valuesBuilt = false;
  std::unordered_map<std::string_view, RegNode*, NoCaseHash, NoCaseEqual> children;
  // Holds positions, since growing m_values moves the values; a child node keeps its address, so
  // the map above can hold pointers.
  std::unordered_map<std::string_view, std::size_t, NoCaseHash, NoCaseEqual> values;
};

RegNode::RegNode() = default;
RegNode::~RegNode() {
  // Deep trees: free children iteratively, so a hostile depth cannot
  // exhaust the stack.
  std::vector<std::unique_ptr<RegNode>> pending = std::move(m_children);
  // Each node hands its children to `pending` before it is freed, so its own destructor finds an
  // empty list and does not recurse further.
  while (!pending.empty()) {
    std::unique_ptr<RegNode> node = std::move(pending.back());
    pending.pop_back();
    for (auto& child : node->m_children) pending.push_back(std::move(child));
    node->m_children.clear();
  }
}

std::size_t RegNode::KeyCost(std::size_t nameLength) {
  // The node, its slot in the parent's list (which may stand half empty
  // after growing) and its share of an index.
  return HeapBlock(sizeof(RegNode)) + 2 * sizeof(std::unique_ptr<RegNode>) + 64 +
         NameBlock(nameLength);
}

// The slot counts twice because the vector may stand half empty after growing. A 20-character name
// adds 32 bytes and 100 bytes of data add 112; a name under 16 characters adds nothing.
std::size_t RegNode::ValueCost(std::size_t nameLength, std::size_t dataSize) {
  return 2 * sizeof(RegValue) + 48 + NameBlock(nameLength) + HeapBlock(dataSize);
}

RegNode::Index& RegNode::Lookup() const {
  if (!m_index) m_index = std::make_unique<Index>();
  return *m_index;
}

void RegNode::SortChildren() const {
  if (m_childrenSorted) return;
  // Only the owning pointers move, so open handles and the child index stay valid. AddChild admits
  // no two names that differ only in case, so no ties arise.
  std::sort(m_children.begin(), m_children.end(),
            [](const std::unique_ptr<RegNode>& a, const std::unique_ptr<RegNode>& b) {
              return CompareNames(a->name, b->name) < 0;
            });
  m_childrenSorted = true;
}

const std::vector<std::unique_ptr<RegNode>>& RegNode::Children() const {
  SortChildren();
  return m_children;
}

RegNode* RegNode::FindChild(const std::string& childName) const {
  if (m_children.size() < kIndexedCount) {
    for (const auto& child : m_children)
      if (SameName(child->name, childName)) return child.get();
    return nullptr;
  }
  Index& index = Lookup();
  if (!index.childrenBuilt) {
    index.children.reserve(m_children.size());
    // The map keys point into each child's name, so renaming an indexed child would leave its
    // entry wrong.
    for (const auto& child : m_children) index.children.emplace(child->name, child.get());
    index.childrenBuilt = true;
  }
  const auto it = index.children.find(childName);
  return it == index.children.end() ? nullptr : it->second;
}

RegNode* RegNode::AddChild(const std::string& childName) {
  if (RegNode* existing = FindChild(childName)) return existing;
  auto node = std::make_unique<RegNode>();
  node->name = childName;
  node->parent = this;
  RegNode* added = node.get();
  // Comparing with the last child is enough: adding A, B, C keeps the flag set, adding A, C, B
  // clears it, and appending never sets it again.
  if (!m_children.empty() && CompareNames(m_children.back()->name, childName) > 0)
    m_childrenSorted = false;
  m_children.push_back(std::move(node));
  if (m_index && m_index->childrenBuilt) m_index->children.emplace(added->name, added);
  return added;
}

bool RegNode::RemoveChild(const std::string& childName) {
  RegNode* child = FindChild(childName);
  if (!child) return false;
  // Must come before the child is destroyed, because the index key is a view of its name.
  if (m_index && m_index->childrenBuilt) m_index->children.erase(child->name);
  // The last child takes its place; the order is mended when the children
  // are next enumerated, so removing many keys stays linear.
  auto it = std::find_if(m_children.begin(), m_children.end(),
                         [child](const std::unique_ptr<RegNode>& c) { return c.get() == child; });
  // From A, B, C, D, removing B leaves A, D, C and clears the flag. Removing the last child moves
  // nothing, so the order holds.
  if (it + 1 != m_children.end()) {
    *it = std::move(m_children.back());
    m_childrenSorted = false;
  }
  m_children.pop_back();
  return true;
}

void RegNode::CloseHoles() const {
  if (m_holes == 0) return;
  // remove_if keeps the remaining values in their creation order, which enumeration relies on.
  m_values.erase(std::remove_if(m_values.begin(), m_values.end(),
                                [](const RegValue& v) { return v.type == kHole; }),
                 m_values.end());
  m_holes = 0;
  if (m_index) {  // positions moved
    m_index->values.clear();
    m_index->valuesBuilt = false;
  }
}

const std::vector<RegValue>& RegNode::Values() const {
  CloseHoles();
  return m_values;
}

// The result points into m_values, so it holds only until the list grows or CloseHoles shifts it.
// The size includes holes: 10 live values and 6 holes already use the index. The linear search
// tests the type because a hole's name is empty and would otherwise match a lookup of the empty
// name.
RegValue* RegNode::FindValue(const std::string& valueName) {
  if (m_values.size() < kIndexedCount) {
    for (auto& v : m_values)
      if (v.type != kHole && SameName(v.name, valueName)) return &v;
    return nullptr;
  }
  Index& index = Lookup();
  if (!index.valuesBuilt) {
    index.values.reserve(m_values.size());
    for (std::size_t i = 0; i < m_values.size(); ++i)
      if (m_values[i].type != kHole) index.values.emplace(m_values[i].name, i);  // first one wins
    index.valuesBuilt = true;
  }
  const auto it = index.values.find(valueName);
  return it == index.values.end() ? nullptr : &m_values[it->second];
}

const RegValue* RegNode::FindValue(const std::string& valueName) const {
  // The other overload changes only the mutable index, so a const caller sees no difference in the
  // key's contents.
  return const_cast<RegNode*>(this)->FindValue(valueName);
}

void RegNode::AddValue(RegValue value) {
  // The index holds views of the names: growing the list moves the short
  // names kept inside their strings, so it is rebuilt then.
  const bool moves = m_values.size() == m_values.capacity();
  m_values.push_back(std::move(value));
  if (!m_index || !m_index->valuesBuilt) return;
  if (moves) {
    m_index->values.clear();
    m_index->valuesBuilt = false;
  } else {
    m_index->values.emplace(m_values.back().name, m_values.size() - 1);
  }
}

bool RegNode::RemoveValue(const std::string& valueName) {
  RegValue* v = FindValue(valueName);
  if (!v) return false;
  // Erase while the name is still there to hash. The emptied slot stays in the list, so the
  // positions indexed for later values remain right.
  if (m_index && m_index->valuesBuilt) m_index->values.erase(v->name);
  v->type = kHole;
  v->name = std::string();
  v->data = std::vector<std::uint8_t>();
  ++m_holes;
  return true;
}

void RegNode::TakeContents(RegNode& other) {
  m_children = std::move(other.m_children);
  m_childrenSorted = other.m_childrenSorted;
  m_values = std::move(other.m_values);
  m_holes = other.m_holes;
  // Moving the vectors handed over their storage, so the names and nodes the index refers to have
  // kept their addresses.
  m_index = std::move(other.m_index);
  other.m_children.clear();
  other.m_values.clear();
  other.m_holes = 0;
  other.m_childrenSorted = true;
  // DeleteKey, PathOf and RootOf climb through `parent`, so it must name the new owner.
  for (auto& child : m_children) child->parent = this;
}

// ---- MemoryRegistry ----

MemoryRegistry::MemoryRegistry() { Clear(); }
MemoryRegistry::~MemoryRegistry() = default;

// Replacing the roots frees every node, so the handles go too. m_nextHandle is not reset, which
// keeps an old handle from matching a key opened afterwards.
void MemoryRegistry::Clear() {
  m_open.clear();
  for (int i = 0; i < 5; ++i) {
    m_roots[i] = std::make_unique<RegNode>();
    m_roots[i]->name = RootName(static_cast<Root>(i));
  }
}

// An empty path yields the root itself. The deny flags are not consulted; only OpenKey looks at
// them.
RegNode* MemoryRegistry::CreateKey(Root root, const std::string& path) {
  RegNode* node = &RootNode(root);
  for (const auto& part : SplitPath(path)) node = node->AddChild(part);
  return node;
}

RegNode* MemoryRegistry::FindKey(Root root, const std::string& path) const {
  const RegNode* node = &RootNode(root);
  for (const auto& part : SplitPath(path)) {
    node = node->FindChild(part);
    if (!node) return nullptr;
  }
  return const_cast<RegNode*>(node);
}

void MemoryRegistry::PutValue(Root root, const std::string& path, const std::string& name,
                              std::uint32_t type, std::vector<std::uint8_t> data) {
  RegNode* node = CreateKey(root, path);
  if (RegValue* v = node->FindValue(name)) {
    // An existing value keeps its position and the spelling of its name; leaving the name alone
    // also keeps the index's view of it valid.
    v->type = type;
    v->data = std::move(data);
    return;
  }
  node->AddValue(RegValue{name, type, std::move(data)});
}

void MemoryRegistry::PutString(Root root, const std::string& path, const std::string& name,
                               const std::string& text, std::uint32_t type) {
  std::vector<std::uint8_t> data(text.begin(), text.end());
  data.push_back(0);
  PutValue(root, path, name, type, std::move(data));
}

void MemoryRegistry::PutDword(Root root, const std::string& path, const std::string& name,
                              std::uint32_t value) {
  // Stored low byte first: 0x12345678 becomes 78 56 34 12.
  PutValue(root, path, name, kRegDword,
           {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)});
}

bool MemoryRegistry::DeleteKey(Root root, const std::string& path) {
  RegNode* node = FindKey(root, path);
  // Roots have no parent, so they cannot be deleted, and neither can an empty path, which resolves
  // to one.
  if (!node || !node->parent) return false;
  // Handles into the removed subtree would dangle; drop them.
  for (auto it = m_open.begin(); it != m_open.end();) {
    // Climbs from the handle's node towards the root; meeting `node` on the way means it lies in
    // the subtree. Deleting A\B drops handles on A\B and A\B\C but keeps one on A.
    const RegNode* n = it->second.node;
    while (n && n != node) n = n->parent;
    it = n ? m_open.erase(it) : std::next(it);
  }
  // The argument refers to the name inside the node being destroyed, so RemoveChild must not read
  // it after the child is gone.
  return node->parent->RemoveChild(node->name);
}

bool MemoryRegistry::DeleteValue(Root root, const std::string& path, const std::string& name) {
  RegNode* node = FindKey(root, path);
  return node && node->RemoveValue(name);
}

// The result points into m_open and is valid until that handle is closed or dropped.
const MemoryRegistry::OpenKeyState* MemoryRegistry::Lookup(KeyHandle key) const {
  auto it = m_open.find(key);
  return it == m_open.end() ? nullptr : &it->second;
}

std::string MemoryRegistry::PathOf(const RegNode* node) {
  std::vector<const RegNode*> chain;
  // Collects the names from the leaf upwards and stops before the root, whose name is left out; a
  // root gives an empty path.
  for (; node && node->parent; node = node->parent) chain.push_back(node);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) path += '\\';
    path += (*it)->name;
  }
  return path;
}

Root MemoryRegistry::RootOf(const RegNode* node) const {
  while (node && node->parent) node = node->parent;
  for (int i = 0; i < 5; ++i)
    if (m_roots[i].get() == node) return static_cast<Root>(i);
  // Reached for null or for a node that hangs under none of the roots.
  return Root::ClassesRoot;
}

// `*out` is kNoKey after any failure past the null check. The deny flags count only on the key the
// path ends at, so a denied parent does not block its subkeys.
long MemoryRegistry::OpenKey(Root root, const std::string& subkey, Access access, KeyHandle* out) {
  if (!out) return kInvalidParameter;
  *out = kNoKey;
  RegNode* node = &RootNode(root);
  for (const auto& part : SplitPath(subkey)) {
    node = node->FindChild(part);
    if (!node) return kFileNotFound;
  }
  if (node->denyRead) return kAccessDenied;
  if (access == Access::AllAccess && (node->denyWrite || m_writeDenied)) return kAccessDenied;
  const KeyHandle handle = m_nextHandle++;
  m_open.emplace(handle, OpenKeyState{node, access});
  *out = handle;
  return kSuccess;
}

long MemoryRegistry::QueryInfoKey(KeyHandle key, KeyInfo* info) {
  const OpenKeyState* state = Lookup(key);
  if (!state) return kInvalidHandle;
  if (!info) return kInvalidParameter;
  // Filled locally, so `*info` is written only with complete results. The lengths are in bytes and
  // leave out the NUL, so a caller must add one for a name buffer.
  KeyInfo result;
  const RegNode& node = *state->node;
  result.subkeyCount = static_cast<std::uint32_t>(node.Children().size());
  result.valueCount = static_cast<std::uint32_t>(node.Values().size());
  for (const auto& child : node.Children())
    result.maxSubkeyNameLen =
        std::max(result.maxSubkeyNameLen, static_cast<std::uint32_t>(child->name.size()));
  for (const auto& v : node.Values()) {
    result.maxValueNameLen =
        std::max(result.maxValueNameLen, static_cast<std::uint32_t>(v.name.size()));
    result.maxValueDataLen =
        std::max(result.maxValueDataLen, static_cast<std::uint32_t>(v.data.size()));
  }
  *info = result;
  return kSuccess;
}

// The index refers to the list as it stands now: after the key at 0 is deleted, the former key at
// 1 is found at 0.
long MemoryRegistry::EnumKey(KeyHandle key, std::uint32_t index, char* name,
                             std::uint32_t* nameLen) {
  const OpenKeyState* state = Lookup(key);
  if (!state) return kInvalidHandle;
  const auto& children = state->node->Children();
  if (index >= children.size()) return kNoMoreItems;
  return CopyName(children[index]->name, name, nameLen);
}

long MemoryRegistry::EnumValue(KeyHandle key, std::uint32_t index, char* name,
                               std::uint32_t* nameLen, std::uint32_t* type, std::uint8_t* data,
                               std::uint32_t* dataLen) {
  const OpenKeyState* state = Lookup(key);
  if (!state) return kInvalidHandle;
  const auto& values = state->node->Values();
  if (index >= values.size()) return kNoMoreItems;
  const RegValue& v = values[index];
  // The name goes first, and a failure here returns before `type` and `dataLen` are touched. A
  // call with a null name buffer therefore learns the name's length but not the data's size.
  long rc = CopyName(v.name, name, nameLen);
  if (rc != kSuccess) return rc;
  if (type) *type = v.type;
  return CopyData(v.data, data, dataLen);
}

long MemoryRegistry::QueryValue(KeyHandle key, const std::string& name, std::uint32_t* type,
                                std::uint8_t* data, std::uint32_t* dataLen) {
  const OpenKeyState* state = Lookup(key);
  if (!state) return kInvalidHandle;
  const RegValue* v = state->node->FindValue(name);
  if (!v) return kFileNotFound;
  // Set before the copy, so the caller learns the type even when the data does not fit.
  if (type) *type = v->type;
  return CopyData(v->data, data, dataLen);
}

long MemoryRegistry::SetValue(KeyHandle key, const std::string& name, std::uint32_t type,
                              const std::uint8_t* data, std::uint32_t dataLen) {
  const OpenKeyState* state = Lookup(key);
  if (!state) return kInvalidHandle;
  // Rights were settled in OpenKey; a later SetWriteDenied does not affect handles already open.
  if (state->access != Access::AllAccess) return kAccessDenied;
  if (dataLen && !data) return kInvalidParameter;
  // Copied before the old data is replaced, so `data` may point into the value's own bytes. Null
  // with length 0 stores an empty value.
  std::vector<std::uint8_t> bytes(data, data + dataLen);
  if (RegValue* v = state->node->FindValue(name)) {
    v->type = type;
    v->data = std::move(bytes);
  } else {
    state->node->AddValue(RegValue{name, type, std::move(bytes)});
  }
  return kSuccess;
}

long MemoryRegistry::CloseKey(KeyHandle key) {
  return m_open.erase(key) ? kSuccess : kInvalidHandle;
}

}  // namespace qvl::reg
