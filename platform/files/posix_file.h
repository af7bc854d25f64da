// Small file-system helpers of the POSIX backends: whole-file reads and
// writes that keep errno, folders, and the message texts for failures.
#pragma once

#include <sys/stat.h>

#include <string>

namespace qvl::files {

// "a/b/c.reg" -> "a/b"; "c.reg" -> "."; "/c.reg" -> "/".
std::string DirectoryOf(const std::string& path);
// "a/b/c.reg" -> "c.reg".
std::string BaseNameOf(const std::string& path);

// "<what> <path>: <strerror(error)>".
std::string SystemError(const std::string& what, const std::string& path, int error);

// Reads the rest of `fd`, at most `limit` bytes (a larger file fails with
// EFBIG); false with errno kept on failure.
bool ReadWholeFile(int fd, std::string* bytes, std::size_t limit);
bool WriteAll(int fd, const std::string& bytes);

// The first `limit` bytes of the regular file at `path`; empty when it is
// missing, unreadable or not a regular file. Never waits: a FIFO or device
// named there is not opened for a blocking read.
std::string ReadRegularFileStart(const std::string& path, std::size_t limit);

// Creates `dir` and the folders above it that are missing.
bool MakeDirectories(const std::string& dir);

// Makes a rename in `dir` durable.
void SyncDirectory(const std::string& dir);

// What a replacement file takes over from the file it replaces.
struct FileOwnership {
  mode_t mode;
  uid_t owner;
  gid_t group;
};

// Writes `bytes` to a new file "<path>.tmp<pid>-<n>" beside `path` and
// flushes it to disk; with `keep` the file gets that mode, owner and group
// and the extended attributes (ACLs among them) of the file now at `path`,
// as far as this process may give them. A hard link to the old file is not
// kept: the new file is a file of its own. Returns the file's name, empty
// on failure with errno kept.
std::string WriteTemporary(const std::string& path, const std::string& bytes,
                           const FileOwnership* keep);

// Removes "<path>.tmp<pid>-<n>" files whose writer no longer runs (a
// writer killed between writing and renaming leaves one behind).
void RemoveStaleTemporaries(const std::string& path);

}  // namespace qvl::files
