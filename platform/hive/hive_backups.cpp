#include "platform/hive/hive_backups.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <sstream>

namespace qvl::hive {

namespace {

constexpr char kCopySuffix[] = ".qvl-backup";
constexpr char kCopyLine[] = "copy ";
constexpr char kWrittenLine[] = "written ";
constexpr char kWritingLine[] = "writing ";

}  // namespace

std::string HiveFingerprint(const std::string& bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  char text[64];
  std::snprintf(text, sizeof text, "%zu %016llx", bytes.size(),
                static_cast<unsigned long long>(hash));
  return text;
}

namespace {

std::string UtcText(std::time_t when, const char* format) {
  std::tm tm{};
  gmtime_r(&when, &tm);
  char text[64];
  std::strftime(text, sizeof text, format, &tm);
  return text;
}

std::string Now() { return UtcText(std::time(nullptr), "%Y-%m-%d %H:%M:%S UTC"); }

struct Note {
  std::vector<std::string> copies;  // "<name> <when>", oldest first
  std::string written;              // fingerprint after qvl's last write
  std::string writing;              // fingerprint of the hive a write was landing
};

Note ReadNote(const std::string& target) {
  Note note;
  const std::string text = files::ReadRegularFileStart(CopiesNotePath(target), 1 << 20);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(kCopyLine, 0) == 0) note.copies.push_back(line.substr(sizeof kCopyLine - 1));
    if (line.rfind(kWrittenLine, 0) == 0) note.written = line.substr(sizeof kWrittenLine - 1);
    if (line.rfind(kWritingLine, 0) == 0) note.writing = line.substr(sizeof kWritingLine - 1);
  }
  return note;
}

void WriteNote(const std::string& target, const Note& note) {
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
                     hive + ";\n# it keeps the first copy and the newest " +
                     std::to_string(kNewestCopiesKept) + " others.\n";
  for (const std::string& copy : note.copies) text += kCopyLine + copy + "\n";
  if (!note.written.empty()) text += kWrittenLine + note.written + "\n";
  if (!note.writing.empty()) text += kWritingLine + note.writing + "\n";
  struct stat st {};
  ::stat(target.c_str(), &st);
  const files::FileOwnership keep{static_cast<mode_t>(st.st_mode & 0666), st.st_uid, st.st_gid};
  const std::string notePath = CopiesNotePath(target);
  const std::string temp = files::WriteTemporary(notePath, text, &keep, &target);
  // Without the note the next write keeps one more copy than needed; the
  // hive itself is written already.
  if (temp.empty()) return;
  if (::rename(temp.c_str(), notePath.c_str()) != 0) ::unlink(temp.c_str());
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Whether the file at `path` holds exactly `bytes`.
bool Holds(const std::string& path, const std::string& bytes) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || static_cast<std::size_t>(st.st_size) != bytes.size())
    return false;
  return files::ReadRegularFileStart(path, bytes.size() + 1) == bytes;
}

// "<name> <when>" -> "<name>"
std::string CopyName(const std::string& entry) { return entry.substr(0, entry.find(' ')); }

}  // namespace

std::string CopiesNotePath(const std::string& target) { return target + ".qvl-backups.txt"; }

bool KeepCopyIfNeeded(const std::string& target, const std::string& bytes,
                      const std::string& fingerprint, const files::FileOwnership& keep,
                      std::string* made, std::string* error) {
  made->clear();
  const std::string first = target + kCopySuffix;
  // A copy made by a qvl killed before it was named.
  files::RemoveStaleTemporaries(first);
  const Note note = ReadNote(target);
  // Unchanged since qvl's last write (or since the one a killed save was
  // landing): the newest copy still undoes exactly qvl's changes.
  const std::string& now = fingerprint;
  if (Exists(first) && ((!note.written.empty() && note.written == now) ||
                        (!note.writing.empty() && note.writing == now)))
    return true;
  // A save killed after it kept its copy: the newest copy is the hive.
  const std::string newest =
      note.copies.empty() ? first : files::DirectoryOf(target) + "/" + CopyName(note.copies.back());
  if (Holds(newest, bytes)) return true;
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
    *error = files::SystemError("cannot keep a copy of the hive as", name, e);
    return false;
  }
  ::unlink(temp.c_str());
  files::SyncDirectory(files::DirectoryOf(name));
  *made = name;
  return true;
}

void NoteWriting(const std::string& target, const std::string& originalFingerprint,
                 const std::string& writingFingerprint) {
  Note note = ReadNote(target);
  note.written = originalFingerprint;
  note.writing = writingFingerprint;
  WriteNote(target, note);
}

void ForgetWriting(const std::string& target) {
  Note note = ReadNote(target);
  note.writing.clear();
  // A note that lists no copy goes: there was none before.
  if (note.copies.empty())
    ::unlink(CopiesNotePath(target).c_str());
  else
    WriteNote(target, note);
}

void DropCopy(const std::string& made) {
  if (!made.empty()) ::unlink(made.c_str());
}

std::vector<std::string> NoteWrite(const std::string& target, const std::string& writtenFingerprint,
                                   const std::string& made) {
  Note note = ReadNote(target);
  const std::string first = target + kCopySuffix;
  // A copy an earlier qvl made before it kept a note.
  if (note.copies.empty() && Exists(first) && made != first) {
    struct stat st {};
    ::stat(first.c_str(), &st);
    note.copies.push_back(files::BaseNameOf(first) + " " +
                          UtcText(st.st_mtime, "%Y-%m-%d %H:%M:%S UTC"));
  }
  if (!made.empty()) note.copies.push_back(files::BaseNameOf(made) + " " + Now());
  // The first copy and the newest later ones stay; older ones go.
  const std::string firstName = files::BaseNameOf(first);
  int later = 0;
  for (const std::string& copy : note.copies) later += CopyName(copy) != firstName ? 1 : 0;
  std::vector<std::string> kept;
  const std::string dir = files::DirectoryOf(target);
  // The copies' paths as the hive's path is given.
  const std::string folder = target.substr(0, target.size() - files::BaseNameOf(target).size());
  for (const std::string& copy : note.copies) {
    const std::string name = CopyName(copy);
    if (name != firstName && later-- > kNewestCopiesKept) {
      // Only a name of the form qvl gives its copies, in the hive's folder.
      if (name.rfind(firstName + "-", 0) == 0 && name.find('/') == std::string::npos)
        ::unlink((dir + "/" + name).c_str());
      continue;
    }
    kept.push_back(copy);
  }
  note.copies = kept;
  note.written = writtenFingerprint;
  note.writing.clear();
  WriteNote(target, note);
  std::vector<std::string> shown;
  for (const std::string& copy : kept) {
    const std::size_t blank = copy.find(' ');
    shown.push_back(folder + copy.substr(0, blank) +
                    (blank == std::string::npos ? "" : " (" + copy.substr(blank + 1) + ")"));
  }
  return shown;
}

}  // namespace qvl::hive
