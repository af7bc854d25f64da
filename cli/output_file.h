// Which files qvlctl is given: an output that is its input is refused.
#pragma once

#include <string>

namespace qvl::cli {

// True when both names lead to one existing file (links followed).
bool IsSameFile(const std::string& a, const std::string& b);

}  // namespace qvl::cli
