/*
 * Lets the registry fixture and the read-back test agree on one converter.
 */
#pragma once

#include <cstdint>
#include <vector>

namespace qvl::test {

constexpr char kExportedSerial[] = "EXPORT01";
std::vector<std::uint8_t> ExportedConfigData();

}  // namespace qvl::test
