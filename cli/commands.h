// Each qvlctl command adds itself to the command set.
#pragma once

#include "cli/command_line.h"

namespace qvl::cli {

void AddPortsCommand(CommandSet& commands);
void AddTableCommands(CommandSet& commands);  // show, set, restore, dump, export
void AddEncodeCommand(CommandSet& commands);
void AddQueryCommand(CommandSet& commands);       // query
void AddSetSerialCommands(CommandSet& commands);  // udev-rule, setserial

}  // namespace qvl::cli
