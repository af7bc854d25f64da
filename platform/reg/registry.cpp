// What every registry backend shares: the key-path split, the buffer
// contract, and the stored form of a value for backends that keep none of
// their own.
#include "platform/reg/registry.h"

#include <algorithm>
#include <cstring>

#include "platform/reg/buffer_contract.h"
#include "platform/text/encodings.h"

namespace qvl::reg {

// The parts are views, so the text behind `path` must outlive them. For "A\\B\" the empty
// stretches between and after the backslashes are skipped, leaving A and B.
std::vector<std::string_view> KeyPathComponents(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// KeyPathComponents would drop an empty name and split one with a backslash, so no path could
// reach such a key.
bool IsAddressableKeyName(std::string_view name) {
  return !name.empty() && name.find('\\') == std::string_view::npos;
}

long CopyName(const std::string& name, char* buffer, std::uint32_t* len) {
  if (!len) return kInvalidParameter;
  // The NUL needs room too: "Path" fits when `*len` is 5, but with 4 it gives kMoreData and
  // reports 4, to which the caller must add one.
  if (!buffer || name.size() + 1 > *len) {
    *len = static_cast<std::uint32_t>(name.size());
    return kMoreData;
  }
  std::memcpy(buffer, name.data(), name.size());
  buffer[name.size()] = '\0';
  *len = static_cast<std::uint32_t>(name.size());
  return kSuccess;
}

long CopyData(const std::vector<std::uint8_t>& data, std::uint8_t* buffer, std::uint32_t* len) {
  // Without a length only a call that asks for no data can succeed.
  if (!len) return buffer ? kInvalidParameter : kSuccess;
  const auto size = static_cast<std::uint32_t>(data.size());
  if (!buffer) {
    *len = size;
    return kSuccess;
  }
  if (size > *len) {
    *len = size;
    return kMoreData;
  }
  // An empty vector may return a null pointer, which memcpy does not accept even for zero bytes.
  if (size) std::memcpy(buffer, data.data(), size);
  *len = size;
  return kSuccess;
}

bool IsStringType(std::uint32_t type) {
  return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz;
}

// `name`, `type` and `data` must not be null; on failure `data` may hold leftover bytes.
long Registry::EnumStoredValue(KeyHandle key, std::uint32_t index, std::string* name,
                               std::uint32_t* type, std::vector<std::uint8_t>* data) {
  std::uint32_t nameLen = 0, dataLen = 0;
  long rc = EnumValue(key, index, nullptr, &nameLen, type, nullptr, &dataLen);
  if (rc != kSuccess && rc != kMoreData) return rc;
  // The value may grow between the calls: ask again with room to spare.
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::vector<char> nameBuffer(std::size_t{nameLen} + 1);
    data->assign(std::size_t{dataLen} + 1, 0);
    std::uint32_t nameSize = nameLen + 1, dataSize = dataLen + 1;
    rc = EnumValue(key, index, nameBuffer.data(), &nameSize, type, data->data(), &dataSize);
    if (rc == kMoreData) {
      // Also covers a backend that reports no data size on the first call, as MemoryRegistry does.
      // For "Path" with 10 bytes, the first attempt offers 1 byte and learns 10, and the second
      // offers 21.
      nameLen = std::max(nameLen, nameSize) * 2;
      dataLen = std::max(dataLen, dataSize) * 2;
      continue;
    }
    if (rc != kSuccess) return rc;
    name->assign(nameBuffer.data(), nameSize);
    data->resize(dataSize);
    // String data arrives as UTF-8 and is returned as UTF-16; other types keep their bytes.
    if (IsStringType(*type)) {
      const std::string wide = text::Utf8ToUtf16(
          std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
      data->assign(wide.begin(), wide.end());
    }
    return kSuccess;
  }
  return kMoreData;
}

}  // namespace qvl::reg
