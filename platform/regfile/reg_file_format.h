// The registry editor's export format (.reg files), read into and written
// from a MemoryRegistry.
//
// Read as Windows' import reads it (Wine's reg.exe is the reference): the
// header on the first line, blanks before it allowed; UTF-16LE after a
// byte-order mark, UTF-8 after its mark (which Windows does not take), ANSI
// (Windows-1252, as on Western systems) without one, whichever the header.
// Lines end at CR LF, LF or a CR alone; the last may have no line end.
// Key lines [ROOT\path] (what follows the last "]" is ignored, as Windows
// does), deletions [-ROOT\path] and "name"=-, values "name"="text" / @=...,
// dword:, hex:, hex(N): continued after ",\" over blank and ';' comment
// lines, ';' comments after data. The bytes of hex(1), hex(2) and hex(7)
// are UTF-16LE in a 5.00 file and ANSI in a REGEDIT4 file, with the NUL
// Windows adds where one is missing; the tree holds them as the narrow
// UTF-8 bytes the A functions give.
//
// Every line Windows skips or whose value it drops (a byte split across a
// continuation, no comma before "\", a blank line and then text where a
// continuation goes, "\0" in a string, an unknown type, stray text) fails
// the whole file with its line: qvl writes the file back and must never
// hold a tree that differs from the one Windows imports. So does a NUL in
// the text, a file whose keys and values would take far more memory than
// its size, and a last line without its line end that ends inside a hex
// list (after a comma or a "\", or in a byte's first digit): a file cut
// short, which Windows would read as a shorter value.
//
// Written: 5.00, UTF-16LE with BOM, CRLF, hex data wrapped as the registry
// editor wraps it. Reading what was written gives the same tree.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/reg/memory_registry.h"

namespace qvl::regfile {

// How a file's text is stored.
enum class RegTextEncoding { Utf16Le, Utf8, Utf8Bom, Ansi };

struct RegFileForm {
  RegTextEncoding encoding = RegTextEncoding::Utf16Le;
  bool unicodeHex = true;  // 5.00: hex(1), hex(2), hex(7) hold UTF-16LE
  // A hex list whose "\" asks for a continuation the file ends without
  // (only blank and comment lines follow it): its line (from 1; 0 when
  // there is none) and the "\"'s place on it in characters (code points)
  // from the line's start. Any line written after it would be read as
  // that list's next bytes.
  std::size_t openContinuationLine = 0;
  std::size_t openContinuationColumn = 0;
};

// Told about the file's lines as the reader applies them; line numbers
// count from 1, as in error texts.
class RegFileListener {
 public:
  virtual ~RegFileListener() = default;
  // [ROOT\subkey] or [-ROOT\subkey]; `subkey` as written in the file.
  virtual void OnKeyLine(std::size_t line, reg::Root root, std::string_view subkey,
                         bool deletion) = 0;
  // A value line and its continuation lines. `inKey` is false for lines
  // after a key deletion, which change nothing.
  virtual void OnValueLine(std::size_t firstLine, std::size_t lastLine, const std::string& name,
                           bool deletion, bool inKey) = 0;
};

// Two names for one key, as Windows has them: HKLM\SYSTEM\CurrentControlSet
// is the control set Select\Current names. Sections under `from` are read
// as sections under `to` (both below HKEY_LOCAL_MACHINE).
struct KeyAlias {
  std::string from;  // "SYSTEM\ControlSet001"
  std::string to;    // "SYSTEM\CurrentControlSet"
};

// Applies the file's contents (`bytes`) to `tree` in order. On failure
// `error` gets "<fileName>:<line>: <what went wrong>" and `tree` may hold
// part of the file: parse into a scratch tree when that matters. `form`,
// when given, receives how the file is stored.
// With `alias`, the tree is built as Windows imports into a registry where
// `from` and `to` are one key (the listener hears the lines as written).
bool ParseRegFile(const std::string& bytes, const std::string& fileName, reg::MemoryRegistry& tree,
                  std::string* error, RegFileListener* listener = nullptr,
                  RegFileForm* form = nullptr, const KeyAlias* alias = nullptr);

// Reads the file as ParseRegFile does, telling `listener` about its lines,
// without building a tree: what a save needs to find a value's lines costs
// no memory beyond the file.
bool FollowRegFile(const std::string& bytes, const std::string& fileName, RegFileListener& listener,
                   std::string* error, RegFileForm* form = nullptr);

// Whether a value's lines come back as the same value when Windows (or
// this reader) imports them: not with a NUL in its name, not string data
// (hex(1), hex(2), hex(7)) without its terminating NUL, which Windows adds.
bool IsWritableRegValue(const reg::RegValue& value);

// The whole tree as a 5.00 export; empty when a value is not writable
// (IsWritableRegValue). `deletedKeys` (full paths such as
// "HKEY_LOCAL_MACHINE\SOFTWARE\x") are written first as [-KEY] lines, so
// that importing the file replaces those subtrees instead of merging.
std::string FormatRegFile(const reg::MemoryRegistry& tree,
                          const std::vector<std::string>& deletedKeys = {});

// One value as the line (and continuation lines) a file holds it in, as
// UTF-8 text with `eol` between lines and none at the end. With
// `unicodeHex` false (REGEDIT4) string data in hex form is ANSI; false when
// such data has a character the code page lacks.
bool FormatRegValueLines(const reg::RegValue& value, bool unicodeHex, const std::string& eol,
                         std::string* text);

// UTF-8 text in a file's encoding (no byte-order mark). False when an ANSI
// file cannot hold a character of it.
bool EncodeRegText(const std::string& text, RegTextEncoding encoding, std::string* bytes);

}  // namespace qvl::regfile
