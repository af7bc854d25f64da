// schtasks.exe registers the task from its XML, which it reads as UTF-16.
#include <windows.h>

#include <fstream>
#include <vector>

#include "cli/task_scheduler.h"
#include "platform/process/process_runner.h"
#include "platform/text/encodings.h"

namespace qvl::cli {

namespace {

// The full path makes RunProcess start the system's own schtasks.exe, not one found on the search
// path. A too small buffer makes the call return the size needed, so n must also be below
// MAX_PATH.
std::string SystemFolder() {
  char path[MAX_PATH];
  const UINT n = GetSystemDirectoryA(path, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string("C:\\Windows\\System32");
}

// schtasks with these arguments; false with its exit status and words.
bool Schtasks(const std::vector<std::string>& arguments, std::string* error) {
  std::vector<std::string> argv{SystemFolder() + "\\schtasks.exe"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::string output;
  // A negative status means the program never started; a positive one is schtasks' own exit code,
  // reported with its output.
  const int status = process::RunProcess(argv, &output);
  if (status == 0) return true;
  *error = status < 0 ? "cannot start " + argv[0]
                      : "schtasks " + arguments[0] + " failed (exit " + std::to_string(status) +
                            ")" + (output.empty() ? "" : ": " + process::TrimmedOutput(output));
  return false;
}

}  // namespace

std::string OwnProgramPath() {
  char path[MAX_PATH];
  // A path that was cut short returns MAX_PATH itself, which the check below turns into the bare
  // name.
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string("qvlctl.exe");
}

std::string DefaultApplyLog() {
  char data[MAX_PATH];
  const DWORD n = GetEnvironmentVariableA("ProgramData", data, MAX_PATH);
  const std::string folder = n > 0 && n < MAX_PATH ? std::string(data, n) : "C:\\ProgramData";
  return folder + "\\qvl\\apply.log";
}

bool RegisterTask(const std::string& name, const std::string& xml, std::string* error) {
  char temp[MAX_PATH];
  const DWORD n = GetTempPathA(MAX_PATH, temp);
  // The process id keeps two qvlctl runs from writing the same file. If GetTempPathA fails, the
  // length 0 leaves a name relative to the current folder.
  const std::string file = std::string(temp, n > 0 && n < MAX_PATH ? n : 0) + "qvl-task-" +
                           std::to_string(GetCurrentProcessId()) + ".xml";
  {
    // Binary mode matters: text mode would put a 0D byte before each 0A and shift the UTF-16
    // pairs. FF FE is the little-endian byte order mark.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "\xFF\xFE" << text::Utf8ToUtf16(xml);
    // Flushing brings out write errors before schtasks runs, and the end of this block closes the
    // file so that schtasks can open it.
    if (!out.flush()) {
      *error = "cannot write the task's definition to " + file;
      return false;
    }
  }
  // /F replaces a task of the same name without asking.
  const bool registered = Schtasks({"/Create", "/TN", name, "/XML", file, "/F"}, error);
  DeleteFileA(file.c_str());
  return registered;
}

bool DeleteTask(const std::string& name, std::string* error) {
  return Schtasks({"/Delete", "/TN", name, "/F"}, error);
}

}  // namespace qvl::cli
