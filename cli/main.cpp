// qvlctl: what the qvl window does, from a terminal and from scripts, on
// the same registry and with the same arithmetic.
#include <CLI/CLI.hpp>

#include "cli/commands.h"
#include "cli/registry_access.h"
#include "platform/process/last_resort.h"
#include "release_info.h"

int main(int argc, char** argv) {
  // Whatever escapes a command ends as one line and a failure status, never
  // as an abort that leaves a half-printed answer.
  try {
    CLI::App app("qvlctl - baud-rate aliases of FTDI USB-serial converters, from the command line",
                 qvl::cli::kProgramName);
    app.set_version_flag("--version", QVL_VERSION, "Print the program's version and exit");
    // The registry, opened by the first command that needs it.
    qvl::cli::RegistryAccess registry;
    qvl::cli::CommandSet commands(app, registry.AddOption(app));
    qvl::cli::AddPortsCommand(commands, registry);
    qvl::cli::AddTableCommands(commands, registry);
    qvl::cli::AddEncodeCommand(commands);
    qvl::cli::AddQueryCommand(commands, registry);
    qvl::cli::AddApplyCommand(commands, registry);
    qvl::cli::AddTaskCommands(commands);
    qvl::cli::AddSystemCommands(commands);
    // After the commands, which would otherwise inherit it.
    app.footer("Run \"qvlctl COMMAND --help\" for the arguments of a command.");
    return commands.Run(argc, argv);
  } catch (...) {
    return qvl::cli::ReportFailure(qvl::process::CurrentExceptionText());
  }
}
