/*
 * Writes the bytes to a new file beside the path, flushes and closes it, then moves it over the
 * path. A failure once that file exists deletes it again, and the path itself is touched only by
 * the final move.
 */
#include <windows.h>

#include <fstream>
#include <random>

#include "platform/files/whole_file.h"

namespace qvl::files {

bool WriteFileWhole(const std::string& path, const std::string& bytes, std::string* error) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *error = "cannot write " + path + ": it is a folder";
    return false;
  }
  const std::string temp = path + ".tmp-qvl-" + std::to_string(std::random_device{}() & 0xFFFFFF);
  // CREATE_NEW fails if the random name is already taken, so a collision ends in an error and the
  // other file stays untouched.
  HANDLE file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = "cannot write a new file beside " + path + " (error " +
             std::to_string(GetLastError()) + ")";
    return false;
  }
  DWORD written = 0;
  const bool ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size() && FlushFileBuffers(file);
  const DWORD writeError = GetLastError();
  // Opened with share mode 0, the file must be closed before it can be moved or deleted.
  CloseHandle(file);
  if (!ok || !MoveFileExA(temp.c_str(), path.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD e = ok ? GetLastError() : writeError;
    DeleteFileA(temp.c_str());
    *error = "cannot write " + path + " (error " + std::to_string(e) + ")";
    return false;
  }
  return true;
}

}  // namespace qvl::files
