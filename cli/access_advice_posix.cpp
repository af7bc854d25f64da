#include "cli/access_advice.h"

namespace qvl::cli {

// The file registry's own words name the file and its permissions.
std::string AccessAdvice() { return ""; }

}  // namespace qvl::cli
