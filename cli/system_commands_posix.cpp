// The setserial route belongs to systems with setserial and udev.
#include "cli/commands.h"

namespace qvl::cli {

void AddSystemCommands(CommandSet& commands) { AddSetSerialCommands(commands); }

// The file registry's own words name the file and its permissions.
std::string AccessAdvice() { return ""; }

}  // namespace qvl::cli
