// How to get the rights a refused write needs, on this system: added to
// qvlctl's message (on Windows, an elevated Command Prompt); empty where
// the registry's own words say it.
#pragma once

#include <string>

namespace qvl::cli {

std::string AccessAdvice();

}  // namespace qvl::cli
