// Changing one value of a .reg file in its own text.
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
  std::string bytes;         // the whole changed file
  std::size_t offset = 0;    // where the old and the new file part ways
  std::size_t removed = 0;   // bytes of the old file replaced there
  std::size_t inserted = 0;  // bytes of the new file put in their place
};

// `bytes` with `value` set in key `keyPath` below `root`. The key must
// exist; the value is created when missing, keeping the name's case as the
// file has it when present.
// With `onlyWhereSet`, a key that does not exist or does not set the value
// is left alone (NotSet, `bytes` empty).
RegFilePatch PatchRegFileValue(const std::string& bytes, const std::string& fileName,
                               reg::Root root, const std::string& keyPath,
                               const reg::RegValue& value, bool onlyWhereSet = false);

}  // namespace qvl::regfile
