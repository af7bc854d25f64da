// The copies of a hive qvl keeps beside it before changing it.
//
// Restoring a copy undoes every change made to the hive since it was made,
// Windows' own included. So a copy made once and kept forever would, weeks
// later, also wipe every driver and setting Windows wrote since. A new copy
// is therefore made before the first write, and again before the first
// write after anything else changed the hive: a note beside it
// (<hive>.qvl-backups.txt) lists the copies and holds the hive's size and
// fingerprint after qvl's last write (and, while a write is landing, of the
// hive it writes, so a save killed just after its rename is not taken for
// a change made by someone else). The first copy is <hive>.qvl-backup,
// later ones <hive>.qvl-backup-YYYYMMDD-HHMMSS (UTC).
//
// A Windows partition that fills up stops Windows, and each copy is as
// large as the hive: only the first copy (the hive as it was before qvl
// ever wrote it) and the newest two later ones are kept. The note is
// written only once a write succeeded, and a copy made for a write that
// failed is removed again.
#pragma once

#include <string>
#include <vector>

#include "platform/files/file_helpers.h"

namespace qvl::hive {

// Later copies kept beside the first one.
inline constexpr int kNewestCopiesKept = 2;

// Size and FNV-1a of a hive's bytes: what the note keeps to tell whether
// anything else changed the hive since qvl wrote it. Computed once per
// hive a write handles.
std::string HiveFingerprint(const std::string& bytes);

// Before a write of the hive at `target`, whose bytes are `bytes` now (and
// `fingerprint` theirs):
// keeps a copy when there is none yet or the hive changed since qvl's last
// write. `made` gets the copy's path when one was made, else empty. False,
// with `error`, when a needed copy cannot be made (nothing is left behind).
bool KeepCopyIfNeeded(const std::string& target, const std::string& bytes,
                      const std::string& fingerprint, const files::FileOwnership& keep,
                      std::string* made, std::string* error);

// Just before the new hive replaces the hive, whose bytes a copy now
// accounts for: both fingerprints noted, so that a save killed before or
// after the rename leaves a hive the next save knows as qvl's.
void NoteWriting(const std::string& target, const std::string& originalFingerprint,
                 const std::string& writingFingerprint);

// The write noted by NoteWriting did not happen.
void ForgetWriting(const std::string& target);

// After a successful write: the hive now has `writtenFingerprint`; `made` is the copy
// made for this write (or empty). Removes the copies beyond those kept and
// returns the kept ones, oldest first, each "<path> (<when>)".
std::vector<std::string> NoteWrite(const std::string& target, const std::string& writtenFingerprint,
                                   const std::string& made);

// A copy made for a write that then failed.
void DropCopy(const std::string& made);

// The note's name beside `target`.
std::string CopiesNotePath(const std::string& target);

}  // namespace qvl::hive
