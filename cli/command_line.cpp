#include "cli/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>

#include "cli/registry_access.h"
#include "demo/program_registry.h"
#include "platform/text/utf8_text.h"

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

CommandSet::CommandSet(CLI::App& app) : m_app(app) {
  m_app.formatter(std::make_shared<UsageFormatter>());
  m_app.require_subcommand(1);
  CLI::Option* registry =
      m_app.add_option("--registry", m_registry,
                       "The registry to work on, where Windows is absent: a .reg file or a Windows "
                       "installation's SYSTEM hive (told from its content); default $QVL_REGISTRY");
  // On Windows it is still taken, to be refused with the reason, but not
  // offered.
  const bool offered = demo::TakesRegistryFile();
  if (!offered) registry->group("");
  UsageLines()[&m_app] = std::string(kProgramName) + " [--help] [--version]" +
                         (offered ? " [--registry FILE]" : "") + " COMMAND [ARGS...]";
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
  if (!m_registry.empty()) SetRegistryFileOption(m_registry);
  for (Command& c : m_commands)
    if (c.app->parsed()) return c.run(*c.app);
  return ReportUsageError(m_app, "no command given");
}

namespace {

// A C0 control, DEL, or the first byte of a C1 control (U+0080..U+009F,
// "\xC2\x80".."\xC2\x9F"): what a terminal may act on instead of showing.
std::size_t ControlLength(const std::string& text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x20 || c == 0x7F) return 1;
  if (c == 0xC2 && i + 1 < text.size()) {
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if (next >= 0x80 && next <= 0x9F) return 2;
  }
  return 0;
}

// Control characters as C escapes.
std::string Escaped(const std::string& text, bool quotes) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '"': out += quotes ? "\\\"" : "\""; break;
      case '\\': out += quotes ? "\\\\" : "\\"; break;
      default: {
        char hex[12];
        const std::size_t control = ControlLength(text, i);
        if (control == 1) {
          std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
          out += hex;
        } else if (control == 2) {
          std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned char>(text[i + 1]));
          out += hex;
          ++i;
        } else {
          out += c;
        }
      }
    }
  }
  return out;
}

bool HasControl(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (ControlLength(text, i)) return true;
  return false;
}

}  // namespace

std::string ShowText(const std::string& text) {
  const std::string shown = text::WithReplacementCharacters(text);
  return HasControl(shown) ? "\"" + Escaped(shown, true) + "\"" : shown;
}

std::string TerminalText(const std::string& text) {
  const std::string shown = text::WithReplacementCharacters(text);
  return HasControl(shown) ? Escaped(shown, false) : shown;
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
