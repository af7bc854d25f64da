#include "cli/json_output.h"

#include <iostream>

namespace qvl::cli {

void PrintJson(const nlohmann::ordered_json& doc) {
  std::cout << doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
            << std::endl;
}

}  // namespace qvl::cli
