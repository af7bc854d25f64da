// Windows has neither setserial nor udev: the alias table is the way there.
#include "cli/commands.h"

namespace qvl::cli {

void AddSystemCommands(CommandSet&) {}

std::string AccessAdvice() {
  return "; run qvlctl from a Command Prompt started with \"Run as administrator\"";
}

}  // namespace qvl::cli
