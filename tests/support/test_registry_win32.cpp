// Windows: the tests run on the system registry. Before the first test of
// a fixture the fixture is written by our .reg writer and imported by the
// system's own "reg import", then read back key by key and value by value
// through the seam: this proves our writer against the system's importer.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/reg/registry.h"
#include "platform/reg/root_names.h"
#include "platform/reg/win32_registry.h"
#include "platform/regfile/reg_file_format.h"
#include "support/fixture_compare.h"
#include "support/test_registry.h"

namespace qvl::test {

const bool kOnSystemRegistry = true;

namespace {

HKEY RootHandle(reg::Root root) {
  switch (root) {
    case reg::Root::ClassesRoot: return HKEY_CLASSES_ROOT;
    case reg::Root::CurrentUser: return HKEY_CURRENT_USER;
    case reg::Root::LocalMachine: return HKEY_LOCAL_MACHINE;
    case reg::Root::Users: return HKEY_USERS;
    case reg::Root::CurrentConfig: return HKEY_CURRENT_CONFIG;
  }
  return HKEY_CLASSES_ROOT;
}

// Removes every value of a key that cannot be deleted and made again (a
// volatile key such as HARDWARE\DEVICEMAP\SERIALCOMM, which Wine fills
// with the host's serial ports). A missing key is fine.
bool ClearValues(const std::string& fullPath, std::string* error) {
  const auto slash = fullPath.find('\\');
  reg::Root root;
  if (slash == std::string::npos ||
      !reg::FindRootNameIgnoringCase(fullPath.substr(0, slash), &root)) {
    *error = "bad cleared key " + fullPath;
    return false;
  }
  HKEY key = nullptr;
  if (RegOpenKeyExA(RootHandle(root), fullPath.substr(slash + 1).c_str(), 0, KEY_ALL_ACCESS,
                    &key) != ERROR_SUCCESS)
    return true;
  bool ok = true;
  for (;;) {
    char name[16384];
    DWORD length = sizeof name;
    const LONG rc = RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS || RegDeleteValueA(key, name) != ERROR_SUCCESS) {
      *error = "cannot clear " + fullPath;
      ok = false;
      break;
    }
  }
  RegCloseKey(key);
  return ok;
}

// Runs the system's reg.exe with `arguments`; its output (standard output
// and error together) goes to `output`. Returns its exit code, or -1.
int RunRegTool(const std::string& arguments, std::string* output) {
  char system[MAX_PATH];
  const UINT length = GetSystemDirectoryA(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return -1;
  std::string command = "\"" + std::string(system) + "\\reg.exe\" " + arguments;

  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return -1;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = INVALID_HANDLE_VALUE;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION process = {};
  const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
  CloseHandle(writeEnd);  // the pipe ends when the child's copy closes
  if (!started) {
    CloseHandle(readEnd);
    return -1;
  }
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
    output->append(buffer, got);
  CloseHandle(readEnd);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

bool Import(const RegistryFixture& fixture, std::string* error) {
  for (const auto& key : fixture.clearedKeys)
    if (!ClearValues(key, error)) return false;

  char folder[MAX_PATH];
  const DWORD length = GetTempPathA(MAX_PATH, folder);
  if (length == 0 || length >= MAX_PATH) {
    *error = "no temporary folder";
    return false;
  }
  const std::string file =
      std::string(folder) + "qvl-fixture-" + std::to_string(GetCurrentProcessId()) + ".reg";
  const std::string text = qvl::regfile::FormatRegFile(fixture.tree, fixture.replacedKeys);
  std::FILE* out = std::fopen(file.c_str(), "wb");
  const bool written = out && std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (out && std::fclose(out) != 0) out = nullptr;
  if (!out || !written) {
    *error = "cannot write " + file;
    return false;
  }
  std::string output;
  const int code = RunRegTool("import \"" + file + "\"", &output);
  DeleteFileA(file.c_str());
  // reg import may exit with 0 even when it refuses a key; it is silent
  // only when everything went in.
  if (code != 0 || !output.empty()) {
    *error = "reg import refused the fixture (exit " + std::to_string(code) + "): " + output;
    return false;
  }
  return true;
}

}  // namespace

void RegistryTest::SetUp() {
  m_registry = &reg::Win32Registry();
  static FixtureBuilder imported = nullptr;
  if (imported == m_build) return;
  // The harness imported the binary's fixture before it started.
  static bool importedByHarness = [] {
    const char* flag = std::getenv("QVL_FIXTURE_IMPORTED");
    return flag && std::string(flag) == "1";
  }();
  const bool byHarness = importedByHarness && m_binaryFixture;
  importedByHarness = false;  // only until another fixture replaces it
  imported = nullptr;
  RegistryFixture fixture;
  m_build(fixture);
  std::string error;
  if (!byHarness && !Import(fixture, &error)) FAIL() << error;
  imported = m_build;
  for (const auto& p : FixtureDifferences(*m_registry, fixture))
    ADD_FAILURE() << "imported fixture: " << p;
}

void RegistryTest::TearDown() {}

}  // namespace qvl::test
