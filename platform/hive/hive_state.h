// What a registry hive file's own header and its transaction logs say
// about it, read without libhivex: is it a hive, and did Windows finish
// writing it.
//
// A hive starts with a 4 KiB base block: "regf", then the primary and the
// secondary sequence number. Windows raises the primary one before it
// writes and sets the secondary one equal after; different numbers mean a
// write never finished. Since Windows 8.1 the changes go first to the
// transaction logs beside the hive (SYSTEM.LOG1, SYSTEM.LOG2), and reach the
// hive itself only later: a log holding entries newer than the hive means
// the hive misses them (Fast Startup and hibernation leave it so).
#pragma once

#include <cstdint>
#include <string>

namespace qvl::hive {

// The first bytes of a hive file.
inline constexpr char kHiveSignature[] = "regf";

// True when `bytes` (at least the first four of a file) start a hive.
bool LooksLikeHive(const std::string& firstBytes);

struct HiveState {
  bool readable = false;  // the base block could be read
  std::uint32_t primarySequence = 0;
  std::uint32_t secondarySequence = 0;
  bool sequencesDiffer = false;  // a write of the hive never finished
  std::string newerLog;          // a transaction log with newer changes, or empty
  bool Dirty() const { return sequencesDiffer || !newerLog.empty(); }
};

// Reads the hive's base block and looks at "<path>.LOG1", "<path>.LOG2"
// and "<path>.LOG", in any letter case.
HiveState ReadHiveState(const std::string& path);

// Why such a hive must not be written, and what to do, in plain words.
std::string DirtyHiveAdvice(const std::string& path, const HiveState& state);
// The short form a refused write gives; the advice is said once, when the
// hive is opened.
std::string DirtyHiveRefusal(const std::string& path);

}  // namespace qvl::hive
