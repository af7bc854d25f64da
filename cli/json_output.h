// JSON documents on standard output. Registry text need not be UTF-8 (an
// ANSI device description, a serial number typed in Latin-1): invalid
// bytes become U+FFFD instead of failing the whole document.
#pragma once

#include <nlohmann/json.hpp>

namespace qvl::cli {

void PrintJson(const nlohmann::ordered_json& doc);

}  // namespace qvl::cli
