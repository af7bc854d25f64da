#include "platform/hive/hive_state.h"

#include "platform/text/translation.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/files/file_helpers.h"
#include "platform/text/ascii_case.h"

namespace qvl::hive {

namespace {

constexpr std::size_t kBaseBlockSize = 4096;
// A new-format log (Windows 8.1 and later): a 512-byte base block, then
// entries of 512-byte multiples, each starting "HvLE" with its own size at
// offset 4 and its sequence number at offset 12.
constexpr std::size_t kLogBaseBlockSize = 512;
constexpr std::size_t kLogEntryAlignment = 512;
constexpr std::size_t kLogEntrySize = 4;
constexpr std::size_t kLogEntrySequence = 12;
constexpr std::size_t kLogEntryHeader = 16;

std::uint32_t Word(const char* bytes) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[3])) << 24;
}

std::uint32_t Word(const std::string& bytes, std::size_t at) { return Word(bytes.data() + at); }

// True when the log at `path` holds an entry at least as new as the hive's
// primary sequence number: changes the hive has not received. Only each
// entry's header is read, stepping by the size the entry states, as far as
// the file goes.
bool LogIsNewer(const std::string& path, std::uint32_t hiveSequence) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  bool newer = false;
  struct stat st;
  char base[4];
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::pread(fd, base, 4, 0) == 4 &&
      LooksLikeHive(std::string(base, 4))) {
    const auto size = static_cast<std::size_t>(st.st_size);
    for (std::size_t at = kLogBaseBlockSize; at + kLogEntryHeader <= size;) {
      char header[kLogEntryHeader];
      if (::pread(fd, header, sizeof header, static_cast<off_t>(at)) !=
              static_cast<ssize_t>(sizeof header) ||
          std::string(header, 4) != "HvLE")
        break;
      const std::uint32_t entrySize = Word(header + kLogEntrySize);
      if (entrySize < kLogEntryAlignment || entrySize % kLogEntryAlignment != 0 ||
          entrySize > size - at)
        break;  // the rest is no entry (a log written only this far)
      if (Word(header + kLogEntrySequence) >= hiveSequence) {
        newer = true;
        break;
      }
      at += entrySize;
    }
  }
  ::close(fd);
  return newer;
}

// The logs beside a hive: "<hive>.LOG1", ".LOG2" and ".LOG", the whole
// name in whatever letter case the folder has it (Windows writes
// "SYSTEM.LOG1"; copies and other tools give "system.log1",
// "System.Log1", ...; a hive copied as "system" keeps "SYSTEM.LOG1").
std::vector<std::string> LogsOf(const std::string& path) {
  std::vector<std::string> logs;
  const std::string dir = files::DirectoryOf(path);
  const std::string base = files::BaseNameOf(path);
  DIR* folder = ::opendir(dir.c_str());
  if (!folder) return logs;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    for (const char* log : {".LOG1", ".LOG2", ".LOG"})
      if (text::EqualIgnoringAsciiCase(name, base + log)) logs.push_back(dir + "/" + name);
  }
  ::closedir(folder);
  return logs;
}

}  // namespace

bool LooksLikeHive(const std::string& firstBytes) {
  return firstBytes.compare(0, 4, kHiveSignature) == 0;
}

HiveState ReadHiveState(const std::string& path) {
  HiveState state;
  const std::string base = files::ReadRegularFileStart(path, kBaseBlockSize);
  if (base.size() < kBaseBlockSize || !LooksLikeHive(base)) return state;
  state.readable = true;
  state.primarySequence = Word(base, 4);
  state.secondarySequence = Word(base, 8);
  state.sequencesDiffer = state.primarySequence != state.secondarySequence;
  for (const std::string& log : LogsOf(path)) {
    if (LogIsNewer(log, state.primarySequence)) {
      state.newerLog = log;
      break;
    }
  }
  return state;
}

std::string DirtyHiveAdvice(const std::string& path, const HiveState& state) {
  using text::Fill;
  using text::Tr;
  const std::string why =
      state.sequencesDiffer
          ? Tr("its header says a write of it never finished")
          : Fill(Tr("its transaction log %s holds changes newer than the hive"), {state.newerLog});
  return Fill(Tr("Windows did not shut down fully: %s is not closed cleanly (%s). Fast Startup and "
                 "hibernation leave it so. Start Windows, shut it down fully (or restart it), then "
                 "try again."),
              {path, why});
}

std::string DirtyHiveRefusal(const std::string& path) {
  return text::Fill(text::Tr("registry hive %s is not closed cleanly by Windows, so it is not "
                             "written (shut Windows down fully, then try again)"),
                    {path});
}

}  // namespace qvl::hive
