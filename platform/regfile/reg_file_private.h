// What the .reg reader and writer share: the headers and which value
// types hold text.
#pragma once

#include <cstdint>

#include "platform/reg/registry.h"

namespace qvl::regfile {

inline constexpr char kHeader5[] = "Windows Registry Editor Version 5.00";
inline constexpr char kHeader4[] = "REGEDIT4";

// REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ: the tree holds their text as
// UTF-8, a file as UTF-16LE or ANSI.
inline bool IsUnicodeStringType(std::uint32_t type) {
  return type == reg::kRegSz || type == reg::kRegExpandSz || type == reg::kRegMultiSz;
}

}  // namespace qvl::regfile
