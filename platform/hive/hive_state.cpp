#include "platform/hive/hive_state.h"

#include "platform/files/posix_file.h"

#include <vector>

namespace qvl::hive {

namespace {

constexpr std::size_t kBaseBlockSize = 4096;
// A new-format log: its own base block, then entries of 512-byte multiples
// that start "HvLE" and carry their sequence number at offset 12.
constexpr std::size_t kLogEntryAlignment = 512;
constexpr std::size_t kLogEntrySequence = 12;
constexpr std::size_t kLogEntrySize = 4;
// Logs are read this far at most: enough for every entry of a real log.
constexpr std::size_t kLogReadLimit = std::size_t{64} << 20;

std::uint32_t Word(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

// True when the log at `path` holds an entry at least as new as the hive's
// primary sequence number: changes the hive has not received.
bool LogIsNewer(const std::string& path, std::uint32_t hiveSequence) {
  const std::string log = files::ReadRegularFileStart(path, kLogReadLimit);
  if (log.size() < kBaseBlockSize + kLogEntryAlignment || !LooksLikeHive(log)) return false;
  for (std::size_t at = kBaseBlockSize; at + kLogEntryAlignment <= log.size();) {
    if (log.compare(at, 4, "HvLE") != 0) break;
    const std::uint32_t size = Word(log, at + kLogEntrySize);
    if (Word(log, at + kLogEntrySequence) >= hiveSequence) return true;
    if (size < kLogEntryAlignment || size % kLogEntryAlignment != 0) break;
    at += size;
  }
  return false;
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
  for (const char* suffix : {".LOG1", ".LOG2", ".LOG", ".log1", ".log2", ".log"}) {
    const std::string log = path + suffix;
    if (LogIsNewer(log, state.primarySequence)) {
      state.newerLog = log;
      break;
    }
  }
  return state;
}

std::string DirtyHiveAdvice(const std::string& path, const HiveState& state) {
  const std::string why = state.sequencesDiffer ? "its header says a write of it never finished"
                                                : "its transaction log " + state.newerLog +
                                                      " holds changes newer than the hive";
  return "Windows did not shut down fully: " + path + " is not closed cleanly (" + why +
         "). Fast Startup and hibernation leave it so. Start Windows, shut it down fully (or "
         "restart it), then try again.";
}

}  // namespace qvl::hive
