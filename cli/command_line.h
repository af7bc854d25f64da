// The frame every qvlctl command plugs into: subcommands with their usage
// lines, the exit statuses, and the one-line error reports.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

namespace qvl::cli {

// What the shell sees. Scripts rely on these three meanings.
enum ExitStatus : int {
  kExitOk = 0,
  kExitFailed = 1,  // the operation failed (converter not found, write refused, ...)
  kExitUsage = 2,   // the command line was wrong; nothing was done
};

constexpr char kProgramName[] = "qvlctl";

// The subcommands of the program. Each command is added with its usage line
// (shown by --help and after every usage error) and the function that runs
// it once the command line has been parsed.
class CommandSet {
 public:
  // `globalOptions`: the usage line's part for options every command takes
  // (" [--registry FILE]").
  CommandSet(CLI::App& app, const std::string& globalOptions);

  CLI::App* Add(const std::string& name, const std::string& description, const std::string& usage,
                std::function<int(CLI::App&)> run);

  // Parses argv and runs the chosen command; returns the exit status. Output
  // that could not be written (a full disk, a closed pipe) is a failure.
  int Run(int argc, const char* const* argv);

 private:
  int ParseAndRun(int argc, const char* const* argv);

  struct Command {
    CLI::App* app;
    std::function<int(CLI::App&)> run;
  };
  CLI::App& m_app;
  std::vector<Command> m_commands;
};

// What the running command has done that stays done (a table stored), for
// the message when its output then cannot be written.
void NoteDone(const std::string& what);

// "qvlctl: <message>" on standard error, on one line; returns kExitFailed.
int ReportFailure(const std::string& message);

// "qvlctl: <message>" and the command's usage line on standard error;
// returns kExitUsage.
int ReportUsageError(const CLI::App& command, const std::string& message);

// Adds --json to a command.
void AddJsonFlag(CLI::App& command, bool* json);

}  // namespace qvl::cli
