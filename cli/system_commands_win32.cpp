// Windows has neither setserial nor udev: the alias table is the way there.
#include "cli/commands.h"

namespace qvl::cli {

void AddSystemCommands(CommandSet&) {}

}  // namespace qvl::cli
