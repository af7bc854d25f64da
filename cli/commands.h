// Each qvlctl command adds itself to the command set.
#pragma once

#include <string>

#include "cli/command_line.h"
#include "cli/registry_access.h"

namespace qvl::cli {

// Commands on converters' tables get the registry, opened when they run.
void AddPortsCommand(CommandSet& commands, RegistryAccess& registry);
void AddTableCommands(CommandSet& commands, RegistryAccess& registry);  // show, set, restore, ...
void AddEncodeCommand(CommandSet& commands);
void AddQueryCommand(CommandSet& commands, RegistryAccess& registry);  // query
void AddApplyCommand(CommandSet& commands, RegistryAccess& registry);  // apply
void AddSetSerialCommands(CommandSet& commands);                       // udev-rule, setserial
void AddTaskCommands(CommandSet& commands);                            // schedule, unschedule

// The commands of this system only: the setserial route on Linux and other
// systems with setserial and udev; none on Windows.
void AddSystemCommands(CommandSet& commands);

}  // namespace qvl::cli
