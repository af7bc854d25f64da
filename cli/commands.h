// Each qvlctl command adds itself to the command set.
#pragma once

#include <string>

#include "cli/command_line.h"

namespace qvl::cli {

void AddPortsCommand(CommandSet& commands);
void AddTableCommands(CommandSet& commands);  // show, set, restore, dump, export
void AddEncodeCommand(CommandSet& commands);
void AddQueryCommand(CommandSet& commands);       // query
void AddApplyCommand(CommandSet& commands);       // apply
void AddSetSerialCommands(CommandSet& commands);  // udev-rule, setserial

// The commands of this system only: the setserial route on Linux and other
// systems with setserial and udev; none on Windows.
void AddSystemCommands(CommandSet& commands);

}  // namespace qvl::cli
