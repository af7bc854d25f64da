// The setserial route belongs to systems with setserial and udev.
#include "cli/commands.h"

namespace qvl::cli {

void AddSystemCommands(CommandSet& commands) { AddSetSerialCommands(commands); }

}  // namespace qvl::cli
