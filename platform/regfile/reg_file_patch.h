// Changing values of a .reg file in its own text.
//
// A save must not rewrite what it was not asked to change: comments,
// spacing, the file's encoding, byte-order mark and line ends, values the
// reader cannot represent exactly. So a save replaces only the line(s) of
// the value it writes (the last ones that set it), or inserts a line for a
// new value at the end of the key's last section (or a new section at the
// end of the file when the key has none that still counts), and leaves
// every other byte as it was. One exception: a hex list the file ends in
// the middle of (its last line ends in ",\") would take lines written after
// it as its own, so its "\" is taken out; the list holds what it held.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/reg/memory_registry.h"

namespace qvl::regfile {

enum class PatchStatus {
  Ok,
  NotSet,            // only where set: the file does not set the value there
  Unparsable,        // the file does not parse (error says where)
  KeyNotFound,       // the key is not in the file
  NotRepresentable,  // an ANSI (REGEDIT4) file cannot hold the value's text
};

struct RegFilePatch {
  PatchStatus status = PatchStatus::Ok;
  std::string error;
  std::string bytes;           // the whole changed file
  std::size_t offset = 0;      // where the old and the new file part ways
  std::size_t removed = 0;     // bytes of the old file replaced there (up to the last change)
  std::size_t inserted = 0;    // bytes of the new file put in their place
  std::size_t failedEdit = 0;  // PatchRegFileValues: the edit that failed
};

// One value to set. `keys` are names of one key (a key below
// CurrentControlSet and the same key below the control set it stands
// for): every section of them that sets the value gets the new one, so
// importing the file keeps it whichever comes last; where none sets it,
// the value goes into the first of them the file has.
struct RegValueEdit {
  reg::Root root = reg::Root::LocalMachine;
  std::vector<std::string> keys;
  reg::RegValue value;
};

// `bytes` with every edit made, the file read once: what a save of many
// values costs is one reading and one writing of the file. An edit whose
// key the file lacks fails the whole patch (KeyNotFound, `failedEdit`
// naming it). Two edits of one value: the later one counts.
RegFilePatch PatchRegFileValues(const std::string& bytes, const std::string& fileName,
                                const std::vector<RegValueEdit>& edits);

// `bytes` with `value` set in key `keyPath` below `root`. The key must
// exist; the value is created when missing, keeping the name's case as the
// file has it when present.
// With `onlyWhereSet`, a key that does not exist or does not set the value
// is left alone (NotSet, `bytes` empty).
RegFilePatch PatchRegFileValue(const std::string& bytes, const std::string& fileName,
                               reg::Root root, const std::string& keyPath,
                               const reg::RegValue& value, bool onlyWhereSet = false);

}  // namespace qvl::regfile
