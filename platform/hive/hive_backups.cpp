#include "platform/hive/hive_backups.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <vector>

namespace qvl::hive {

namespace {

constexpr char kCopySuffix[] = ".qvl-backup";
constexpr char kCopyLine[] = "copy ";
constexpr char kWrittenLine[] = "written ";

// Size and FNV-1a of the bytes: enough to tell whether anything else
// changed the hive since qvl wrote it.
std::string Fingerprint(const std::string& bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  char text[64];
  std::snprintf(text, sizeof text, "%zu %016llx", bytes.size(),
                static_cast<unsigned long long>(hash));
  return text;
}

std::string UtcText(std::time_t when, const char* format) {
  std::tm tm{};
  gmtime_r(&when, &tm);
  char text[64];
  std::strftime(text, sizeof text, format, &tm);
  return text;
}

struct Note {
  std::vector<std::string> copies;  // "<name> <when>", oldest first
  std::string written;              // fingerprint after qvl's last write
};

Note ReadNote(const std::string& target) {
  Note note;
  const std::string text = files::ReadRegularFileStart(CopiesNotePath(target), 1 << 20);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(kCopyLine, 0) == 0) note.copies.push_back(line.substr(sizeof kCopyLine - 1));
    if (line.rfind(kWrittenLine, 0) == 0) note.written = line.substr(sizeof kWrittenLine - 1);
  }
  return note;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string CopiesNotePath(const std::string& target) { return target + ".qvl-backups.txt"; }

bool KeepCopyIfNeeded(const std::string& target, const std::string& bytes,
                      const files::FileOwnership& keep, std::string* made, std::string* error) {
  made->clear();
  const std::string first = target + kCopySuffix;
  // A copy made by a qvl killed before it was named.
  files::RemoveStaleTemporaries(first);
  const Note note = ReadNote(target);
  // Unchanged since qvl's last write: the newest copy still undoes exactly
  // qvl's changes.
  if (Exists(first) && !note.written.empty() && note.written == Fingerprint(bytes)) return true;
  std::string name = first;
  if (Exists(name)) {
    const std::string stamp = UtcText(std::time(nullptr), "%Y%m%d-%H%M%S");
    name = first + "-" + stamp;
    for (int n = 2; Exists(name); ++n) name = first + "-" + stamp + "-" + std::to_string(n);
  }
  // Written under a temporary name, then linked: never over a copy another
  // writer made meanwhile. The copy holds what the hive holds (the boot
  // key among it): it gets the hive's owner, mode and Windows security.
  const std::string temp = files::WriteTemporary(first, bytes, &keep, &target);
  if (temp.empty() || ::link(temp.c_str(), name.c_str()) != 0) {
    const int e = errno;
    if (!temp.empty()) ::unlink(temp.c_str());
    *error = files::SystemError("cannot keep a copy of the hive as", name, e) +
             "; the hive was not changed";
    return false;
  }
  ::unlink(temp.c_str());
  files::SyncDirectory(files::DirectoryOf(name));
  *made = name;
  return true;
}

void DropCopy(const std::string& made) {
  if (!made.empty()) ::unlink(made.c_str());
}

void NoteWrite(const std::string& target, const std::string& written, const std::string& made) {
  Note note = ReadNote(target);
  const std::string first = target + kCopySuffix;
  // A copy an earlier qvl made before it kept a note.
  if (note.copies.empty() && Exists(first) && made != first) {
    struct stat st {};
    ::stat(first.c_str(), &st);
    note.copies.push_back(files::BaseNameOf(first) + " " +
                          UtcText(st.st_mtime, "%Y-%m-%d %H:%M:%S UTC"));
  }
  if (!made.empty())
    note.copies.push_back(files::BaseNameOf(made) + " " +
                          UtcText(std::time(nullptr), "%Y-%m-%d %H:%M:%S UTC"));
  const std::string hive = files::BaseNameOf(target);
  std::string text = "# Copies of " + hive +
                     " that qvl kept before changing it, oldest first.\n"
                     "# Copying one back over " +
                     hive +
                     " (with Windows shut down) undoes every change made\n"
                     "# to " +
                     hive +
                     " since that copy was made: qvl's, and whatever Windows wrote since.\n"
                     "# qvl makes a new copy before its first change after Windows changed " +
                     hive + ".\n";
  for (const std::string& copy : note.copies) text += kCopyLine + copy + "\n";
  text += kWrittenLine + Fingerprint(written) + "\n";
  struct stat st {};
  ::stat(target.c_str(), &st);
  const files::FileOwnership keep{static_cast<mode_t>(st.st_mode & 0666), st.st_uid, st.st_gid};
  const std::string note_path = CopiesNotePath(target);
  const std::string temp = files::WriteTemporary(note_path, text, &keep, &target);
  // Without the note the next write keeps one more copy than needed; the
  // hive itself is written already.
  if (temp.empty()) return;
  if (::rename(temp.c_str(), note_path.c_str()) != 0) ::unlink(temp.c_str());
}

}  // namespace qvl::hive
