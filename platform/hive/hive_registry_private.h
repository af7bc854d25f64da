// What the hive registry's reading half (hive_registry.cpp) and its
// writing half (hive_registry_write.cpp) share.
#pragma once

#include <sys/types.h>

#include <string>

namespace qvl::hive::detail {

// Real SYSTEM hives are 10 to 100 MB; far larger is no hive to edit here.
constexpr off_t kMaxHiveBytes = off_t{1} << 30;

// The hive's words for a hive libhivex cannot open (errno `error`).
std::string OpenError(const std::string& path, int error);

}  // namespace qvl::hive::detail
