// Windows starts a program with one command line that the program splits
// again (the C runtime's rules, CommandLineToArgvW's rules): each argument
// is quoted here so that it comes back exactly as given.
#include <windows.h>

#include "platform/process/process_runner.h"

namespace qvl::process {

namespace {

// One argument as the C runtime reads it back: in quotes, a quote escaped,
// and the backslashes before a quote (or before the closing one) doubled.
std::string Quoted(const std::string& argument) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, '\\');
  return out + "\"";
}

std::string CommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& argument : argv) line += (line.empty() ? "" : " ") + Quoted(argument);
  return line;
}

// Reads the child's output until it closes its end.
void Collect(HANDLE pipe, std::string* output) {
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
    output->append(buffer, got);
}

}  // namespace

int RunProcess(const std::vector<std::string>& argv, std::string* output) {
  if (output) output->clear();
  if (argv.empty() || !IsExecutableFile(argv[0])) return -1;
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (output && !CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return -1;
  if (readEnd) SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  if (output) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
  }
  std::string line = CommandLine(argv);
  PROCESS_INFORMATION child{};
  const bool started =
      CreateProcessA(argv[0].c_str(), line.data(), nullptr, nullptr, output != nullptr,
                     CREATE_NO_WINDOW, nullptr, nullptr, &startup, &child);
  if (writeEnd) CloseHandle(writeEnd);
  if (!started) {
    if (readEnd) CloseHandle(readEnd);
    return -1;
  }
  if (readEnd) {
    Collect(readEnd, output);
    CloseHandle(readEnd);
  }
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return static_cast<int>(status & 0xFF);
}

bool IsExecutableFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace qvl::process
