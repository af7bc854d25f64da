// How the registry calls hand names and data to a caller's buffer, as the
// Win32 functions do; one copy for every backend that keeps its own tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvl::reg {

// A name into `buffer` of `*len` bytes (room for the NUL included); on
// success `*len` is the name's length. A buffer too small gives kMoreData
// and the length needed (without NUL).
long CopyName(const std::string& name, char* buffer, std::uint32_t* len);

// Data into `buffer` of `*len` bytes; a null buffer only reports the size,
// a buffer too small gives kMoreData and the size needed.
long CopyData(const std::vector<std::uint8_t>& data, std::uint8_t* buffer, std::uint32_t* len);

}  // namespace qvl::reg
