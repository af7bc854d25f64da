// The shell's "runas" verb on our own executable: Windows shows its
// elevation prompt, and a "no" there is ERROR_CANCELLED.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/process/elevated_start.h"

namespace qvl::process {

bool CanStartElevated() { return true; }

ElevatedStart StartElevated(const std::string& arguments, std::string* error) {
  std::vector<wchar_t> path(32768);
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) {
    if (error)
      *error =
          "the program's own file was not found (error " + std::to_string(GetLastError()) + ")";
    return ElevatedStart::Failed;
  }
  // The arguments are ASCII by contract.
  const std::wstring parameters(arguments.begin(), arguments.end());
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC;
  info.lpVerb = L"runas";
  info.lpFile = path.data();
  info.lpParameters = parameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (ShellExecuteExW(&info)) return ElevatedStart::Started;
  const DWORD code = GetLastError();
  if (code == ERROR_CANCELLED) return ElevatedStart::Declined;
  if (error)
    *error = "Windows did not start the program elevated (error " + std::to_string(code) + ")";
  return ElevatedStart::Failed;
}

}  // namespace qvl::process
