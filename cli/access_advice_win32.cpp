/*
 * Text that continues qvlctl's error message, hence the leading semicolon.
 */
#include "cli/access_advice.h"

namespace qvl::cli {

std::string AccessAdvice() {
  return "; run qvlctl from a Command Prompt started with \"Run as administrator\"";
}

}  // namespace qvl::cli
