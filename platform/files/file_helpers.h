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

// Whether this user may replace the file at `path` with a new one: it has
// a write permission bit and the user may write it. A file without any
// write bit counts as read-only even for root, as a read-only file does on
// Windows for an administrator. False with errno set.
bool MayReplace(const std::string& path);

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

// The file a save of `path` replaces: `path` itself, or, when it is a
// symbolic link, the file it leads to (through any number of links), so the
// link stays and its target changes; the lock, the temporary file and any
// copy then sit beside the target. Empty, with `error` saying why, when the
// file has more than one hard link: a new file renamed into its place would
// leave the other names with the old content.
std::string SaveTarget(const std::string& path, std::string* error);

// Makes a new, empty file "<path>.tmp<pid>-<n>" beside `path` that only
// this user may read, for a writer that fills it itself; `*fd` is open for
// writing. Returns its name, empty on failure with errno kept.
std::string CreateTemporary(const std::string& path, int* fd);

// Writes `bytes` to a new file "<path>.tmp<pid>-<n>" beside `path` and
// flushes it to disk. The file is made readable by this user alone; with
// `keep` it then takes over from the file now at `path` (TakeOver; from
// `attributesOf` when given: a copy made beside another file), without it
// gets the mode a new file gets. Returns the file's name, empty on failure
// with errno kept.
std::string WriteTemporary(const std::string& path, const std::string& bytes,
                           const FileOwnership* keep, const std::string* attributesOf = nullptr);

// Gives the open file `fd` what a replacement takes over from the file it
// replaces (`like`): `keep`'s owner (as far as this process may give it),
// group and mode, and `like`'s extended attributes and Windows attributes.
// Call it once the content is written. False, with errno, when the mode or
// the Windows security cannot be set.
bool TakeOver(int fd, const std::string& like, const FileOwnership& keep);

// What ntfs-3g shows of a file on an NTFS partition and never lists: its
// Windows security descriptor, its attributes (hidden, system, ...) and its
// creation time. A new file written there gets ntfs-3g's defaults
// (Everyone: full control) unless they are copied. Copied from `from` to
// the open file `to` once its content is written (a read-only attribute or
// a narrower security would stop the writing); false, with errno, when one
// that `from` has cannot be set. Elsewhere these do not exist and nothing
// is done.
bool CopyWindowsAttributes(const std::string& from, int to);

// Removes "<path>.tmp<pid>-<n>" files whose writer no longer runs (a
// writer killed between writing and renaming leaves one behind).
void RemoveStaleTemporaries(const std::string& path);

}  // namespace qvl::files
