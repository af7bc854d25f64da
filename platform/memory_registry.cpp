/*
 * Keeps five trees of named keys and serves them two ways: builder calls take a root and a path,
 * while handle calls return status codes. OpenKey walks the path, checks the deny flags and stores
 * the node with its access in m_open; the later handle calls reach the node through Lookup. Both
 * ways work on the same nodes, so a builder's change shows at once through an open handle. Parents
 * own their children, so handles into a subtree must be dropped before it is destroyed, as
 * DeleteKey and Clear do.
 */
#include "platform/memory_registry.h"

#include <algorithm>
#include <cstring>

namespace qvl::reg {

namespace {

// Bytes outside A to Z pass unchanged, so the result does not depend on the locale.
unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Splits "A\B\C" into its components; empty components (doubled or
// trailing backslashes) are skipped, as RegOpenKeyEx tolerates them.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  // With A, two backslashes and B, the ends found are 1, 2 and 4: "A" is taken, the empty piece at
  // 2 is skipped, "B" is taken, and start becomes 5, past the size of 4. An empty path gives no
  // parts and so names the root itself.
  while (start <= path.size()) {
    auto end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.emplace_back(path, start, end - start);
    start = end + 1;
  }
  return parts;
}

// Copies a name into a caller's buffer with the Win32 length contract.
long CopyName(const std::string& src, char* dst, std::uint32_t* len) {
  if (!len) return kInvalidParameter;
  // On entry *len counts room for the NUL, on return it leaves it out: "COM5" needs a buffer of 5
  // and reports 4.
  if (!dst || src.size() + 1 > *len) {
    *len = static_cast<std::uint32_t>(src.size());
    return kMoreData;
  }
  std::memcpy(dst, src.data(), src.size());
  dst[src.size()] = '\0';
  *len = static_cast<std::uint32_t>(src.size());
  return kSuccess;
}

// Copies value data; a null buffer only reports the size.
long CopyData(const std::vector<std::uint8_t>& src, std::uint8_t* dst, std::uint32_t* len) {
  // With neither buffer nor length the caller wants no data, perhaps just the type; a buffer of
  // unknown size is refused.
  if (!len) return dst ? kInvalidParameter : kSuccess;
  const auto size = static_cast<std::uint32_t>(src.size());
  if (!dst) {
    *len = size;
    return kSuccess;
  }
  if (size > *len) {
    *len = size;
    return kMoreData;
  }
  // An empty vector may hand out a null pointer, which memcpy must not get even for zero bytes.
  if (size) std::memcpy(dst, src.data(), size);
  *len = size;
  return kSuccess;
}

}  // namespace

int CompareNames(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char ca = Lower(static_cast<unsigned char>(a[i]));
    const unsigned char cb = Lower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // When one name begins the other, the shorter sorts first. Digits compare as characters, so the
  // order is COM1, COM10, COM2.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CompareNames(a, b) == 0;
}

// ---- RegNode ----

namespace {
auto ChildPosition(const std::vector<std::unique_ptr<RegNode>>& children, const std::string& name) {
  // Gives the match or, without one, the place where the name belongs; this holds only while the
  // children stay sorted by CompareNames.
  return std::lower_bound(children.begin(), children.end(), name,
                          [](const std::unique_ptr<RegNode>& node, const std::string& key) {
                            return CompareNames(node->name, key) < 0;
                          });
}
}  // namespace

RegNode* RegNode::FindChild(const std::string& childName) const {
  auto it = ChildPosition(children, childName);
  // The position alone proves nothing: looking for COM2 among COM1 and COM3 lands on COM3.
  if (it != children.end() && CompareNames((*it)->name, childName) == 0) return it->get();
  return nullptr;
}

RegNode* RegNode::AddChild(const std::string& childName) {
  auto it = ChildPosition(children, childName);
  if (it != children.end() && CompareNames((*it)->name, childName) == 0) return it->get();
  auto node = std::make_unique<RegNode>();
  node->name = childName;
  node->parent = this;
  // Inserting at the found position keeps the order. The vector moves only the owning pointers, so
  // the nodes keep their addresses, which parent links and open handles rely on.
  return children.insert(it, std::move(node))->get();
}

bool RegNode::RemoveChild(const std::string& childName) {
  auto it = ChildPosition(children, childName);
  if (it == children.end() || CompareNames((*it)->name, childName) != 0) return false;
  // Destroys the whole subtree; handles into it must be gone by now.
  children.erase(it);
  return true;
}

namespace {
// Below this many values a linear search is cheaper than the index.
constexpr std::size_t kIndexedValueCount = 16;

std::string LowerName(const std::string& name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(Lower(static_cast<unsigned char>(c)));
  return lower;
}
}  // namespace

std::size_t RegNode::IndexedPosition(const std::string& valueName) {
  if (m_indexed > values.size()) {  // values were taken away (moved from)
    m_valueIndex.clear();
    m_indexed = 0;
  }
  // Takes in just the values appended since the last call, so a lookup after each push_back adds
  // one entry instead of rebuilding the index.
  for (; m_indexed < values.size(); ++m_indexed)
    m_valueIndex.emplace(LowerName(values[m_indexed].name), m_indexed);  // first one wins
  const auto it = m_valueIndex.find(LowerName(valueName));
  return it == m_valueIndex.end() ? values.size() : it->second;
}

// The result points into the values vector: the next push_back or removal may invalidate it.
RegValue* RegNode::FindValue(const std::string& valueName) {
  if (values.size() < kIndexedValueCount) {
    for (auto& v : values)
      if (SameName(v.name, valueName)) return &v;
    return nullptr;
  }
  const std::size_t i = IndexedPosition(valueName);
  return i < values.size() ? &values[i] : nullptr;
}

const RegValue* RegNode::FindValue(const std::string& valueName) const {
  // The search may extend the index, so it can write even through a const node; two threads must
  // not search one node at once.
  return const_cast<RegNode*>(this)->FindValue(valueName);
}

bool RegNode::RemoveValue(const std::string& valueName) {
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (SameName(it->name, valueName)) {
      values.erase(it);
      m_valueIndex.clear();  // positions behind it moved
      m_indexed = 0;
      return true;
    }
  }
  return false;
}

// ---- MemoryRegistry ----

MemoryRegistry::MemoryRegistry() { Clear(); }
MemoryRegistry::~MemoryRegistry() = default;

void MemoryRegistry::Clear() {
  // Handles go before the nodes they point to. m_nextHandle is not reset, so a handle from before
  // is answered as invalid and does not name a new key.
  m_open.clear();
  for (int i = 0; i < 5; ++i) {
    m_roots[i] = std::make_unique<RegNode>();
    // Roots keep a null parent, which is how PathOf and RootOf know where to stop and DeleteKey
    // knows what to refuse.
    m_roots[i]->name = RootName(static_cast<Root>(i));
  }
}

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
  // A replaced value keeps its place in the order and the case of its stored name.
  if (RegValue* v = node->FindValue(name)) {
    v->type = type;
    v->data = std::move(data);
    return;
  }
  node->values.push_back(RegValue{name, type, std::move(data)});
}

void MemoryRegistry::PutString(Root root, const std::string& path, const std::string& name,
                               const std::string& text, std::uint32_t type) {
  std::vector<std::uint8_t> data(text.begin(), text.end());
  // The NUL counts as data: "COM5" is stored as 5 bytes.
  data.push_back(0);
  PutValue(root, path, name, type, std::move(data));
}

void MemoryRegistry::PutDword(Root root, const std::string& path, const std::string& name,
                              std::uint32_t value) {
  // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
  PutValue(root, path, name, kRegDword,
           {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)});
}

bool MemoryRegistry::DeleteKey(Root root, const std::string& path) {
  RegNode* node = FindKey(root, path);
  if (!node || !node->parent) return false;
  // Handles into the removed subtree would dangle; drop them.
  for (auto it = m_open.begin(); it != m_open.end();) {
    // Climbs from the handle's node: meeting the doomed node means it lies in that subtree,
    // running out at null means it does not.
    const RegNode* n = it->second.node;
    while (n && n != node) n = n->parent;
    it = n ? m_open.erase(it) : std::next(it);
  }
  // The name passed belongs to the node being destroyed, so RemoveChild must not read it after its
  // erase.
  return node->parent->RemoveChild(node->name);
}

bool MemoryRegistry::DeleteValue(Root root, const std::string& path, const std::string& name) {
  RegNode* node = FindKey(root, path);
  return node && node->RemoveValue(name);
}

const MemoryRegistry::OpenKeyState* MemoryRegistry::Lookup(KeyHandle key) const {
  auto it = m_open.find(key);
  return it == m_open.end() ? nullptr : &it->second;
}

std::string MemoryRegistry::PathOf(const RegNode* node) {
  std::vector<const RegNode*> chain;
  // Collects names from the node upwards, leaving out the root, so they are joined in reverse; a
  // root itself gives an empty path.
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
  return Root::ClassesRoot;
}

long MemoryRegistry::OpenKey(Root root, const std::string& subkey, Access access, KeyHandle* out) {
  if (!out) return kInvalidParameter;
  *out = kNoKey;
  RegNode* node = &RootNode(root);
  for (const auto& part : SplitPath(subkey)) {
    node = node->FindChild(part);
    if (!node) return kFileNotFound;
  }
  // The flags of the target key alone count; a denied key higher up does not block the way to it.
  if (node->denyRead) return kAccessDenied;
  // Checked at opening only: a handle that already has full access keeps it when writing is denied
  // later.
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
  KeyInfo result;
  const RegNode& node = *state->node;
  result.subkeyCount = static_cast<std::uint32_t>(node.children.size());
  result.valueCount = static_cast<std::uint32_t>(node.values.size());
  // The name maxima leave out the NUL, so a buffer for EnumKey or EnumValue needs one more.
  for (const auto& child : node.children)
    result.maxSubkeyNameLen =
        std::max(result.maxSubkeyNameLen, static_cast<std::uint32_t>(child->name.size()));
  for (const auto& v : node.values) {
    result.maxValueNameLen = std::max(result.maxValueNameLen, static_cast<std::uint32_t>(v.name.size()));
    result.maxValueDataLen = std::max(result.maxValueDataLen, static_cast<std::uint32_t>(v.data.size()));
  }
  *info = result;
  return kSuccess;
}

long MemoryRegistry::EnumKey(KeyHandle key, std::uint32_t index, char* name, std::uint32_t* nameLen) {
  const OpenKeyState* state = Lookup(key);
  if (!state) return kInvalidHandle;
  if (index >= state->node->children.size()) return kNoMoreItems;
  return CopyName(state->node->children[index]->name, name, nameLen);
}

long MemoryRegistry::EnumValue(KeyHandle key, std::uint32_t index, char* name,
                               std::uint32_t* nameLen, std::uint32_t* type, std::uint8_t* data,
                               std::uint32_t* dataLen) {
  const OpenKeyState* state = Lookup(key);
  if (!state) return kInvalidHandle;
  if (index >= state->node->values.size()) return kNoMoreItems;
  const RegValue& v = state->node->values[index];
  // The name goes first: if it does not fit, type and data stay untouched. If only the data does
  // not fit, name and type are already filled in.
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
  // Set before the data is copied, so the caller learns the type even when the buffer is too
  // small.
  if (type) *type = v->type;
  return CopyData(v->data, data, dataLen);
}

long MemoryRegistry::SetValue(KeyHandle key, const std::string& name, std::uint32_t type,
                              const std::uint8_t* data, std::uint32_t dataLen) {
  const OpenKeyState* state = Lookup(key);
  if (!state) return kInvalidHandle;
  if (state->access != Access::AllAccess) return kAccessDenied;
  if (dataLen && !data) return kInvalidParameter;
  // Copied before the old value is touched, so `data` may point into the very value being
  // replaced.
  std::vector<std::uint8_t> bytes(data, data + dataLen);
  if (RegValue* v = state->node->FindValue(name)) {
    v->type = type;
    v->data = std::move(bytes);
  } else {
    state->node->values.push_back(RegValue{name, type, std::move(bytes)});
  }
  return kSuccess;
}

long MemoryRegistry::CloseKey(KeyHandle key) {
  // A second close of the same handle finds nothing to erase and reports it as invalid.
  return m_open.erase(key) ? kSuccess : kInvalidHandle;
}

}  // namespace qvl::reg
