#include "cli/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>

#include <memory>
#include "cli/terminal_text.h"

namespace qvl::cli {

namespace {

// CLI11 derives a usage line from the options, but cannot express "one of
// --divisor or --rate"; each command states its own line instead, and help
// and error reports both show that one.
std::map<const CLI::App*, std::string>& UsageLines() {
  static std::map<const CLI::App*, std::string> lines;
  return lines;
}

std::string UsageLine(const CLI::App& command) {
  auto found = UsageLines().find(&command);
  return found != UsageLines().end() ? found->second : std::string(kProgramName) + " --help";
}

class UsageFormatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App* app, std::string) const override {
    return "Usage: " + UsageLine(*app) + "\n";
  }
};

}  // namespace

CommandSet::CommandSet(CLI::App& app, const std::string& globalOptions) : m_app(app) {
  m_app.formatter(std::make_shared<UsageFormatter>());
  m_app.require_subcommand(1);
  UsageLines()[&m_app] =
      std::string(kProgramName) + " [--help] [--version]" + globalOptions + " COMMAND [ARGS...]";
}

CLI::App* CommandSet::Add(const std::string& name, const std::string& description,
                          const std::string& usage, std::function<int(CLI::App&)> run) {
  CLI::App* command = m_app.add_subcommand(name, description);
  UsageLines()[command] = std::string(kProgramName) + " " + usage;
  m_commands.push_back({command, std::move(run)});
  return command;
}

namespace {
std::string& DoneBeforeOutput() {
  static std::string done;
  return done;
}
}  // namespace

void NoteDone(const std::string& what) { DoneBeforeOutput() = what; }

int CommandSet::Run(int argc, const char* const* argv) {
  const int status = ParseAndRun(argc, argv);
  std::cout.flush();
  const bool written = std::cout.good() && std::fflush(stdout) == 0 && !std::ferror(stdout);
  // A command that failed has said why already.
  if (written || status != kExitOk) return status;
  // The output is lost, not what the command did: a script must not take
  // the failure for a table that was not stored.
  const std::string& done = DoneBeforeOutput();
  return ReportFailure(std::string("cannot write to standard output") +
                       (errno ? std::string(": ") + std::strerror(errno) : std::string()) +
                       (done.empty() ? std::string() : "; " + done));
}

int CommandSet::ParseAndRun(int argc, const char* const* argv) {
  try {
    m_app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return m_app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return m_app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return m_app.exit(e);
  } catch (const CLI::ParseError& e) {
    // Report against the command being parsed, so the usage line shown is
    // the one the user needs.
    const CLI::App* command = &m_app;
    for (const Command& c : m_commands)
      if (c.app->parsed()) command = c.app;
    if (command == &m_app) {
      // CLI11 reports a misspelt command or option as a missing command;
      // name the word instead.
      if (argc > 1) {
        const std::string word = argv[1];
        const bool option = !word.empty() && word[0] == '-';
        return ReportUsageError(m_app, std::string(option ? "unknown option" : "unknown command") +
                                           " \"" + word + "\"");
      }
    }
    return ReportUsageError(*command, e.what());
  }
  for (Command& c : m_commands)
    if (c.app->parsed()) return c.run(*c.app);
  return ReportUsageError(m_app, "no command given");
}

int ReportFailure(const std::string& message) {
  std::cerr << kProgramName << ": " << TerminalText(message) << std::endl;
  return kExitFailed;
}

int ReportUsageError(const CLI::App& command, const std::string& message) {
  std::cerr << kProgramName << ": " << TerminalText(message) << "\n"
            << "Usage: " << UsageLine(command) << std::endl;
  return kExitUsage;
}

void AddJsonFlag(CLI::App& command, bool* json) {
  command.add_flag("--json", *json, "Print one JSON document instead of columns");
}

}  // namespace qvl::cli
