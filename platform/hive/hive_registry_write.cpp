// The hive registry's writes: a few named steps, each failure refused with
// the hive left as it was.
#include <fcntl.h>

#include <hivex.h>
#include <sys/stat.h>
#include <unistd.h>
#include "platform/text/translation.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <optional>

#include "platform/files/file_helpers.h"
#include "platform/hive/hive_backups.h"
#include "platform/hive/hive_registry.h"
#include "platform/hive/hive_registry_private.h"
#include "platform/hive/hivex_tree.h"
#include "platform/reg/file_error_code.h"
#include "platform/reg/registry.h"
#include "platform/text/ascii_case.h"
#include "platform/text/encodings.h"

namespace qvl::hive {

namespace {

using reg::kFileNotFound;
using reg::kSuccess;
using reg::kWriteFault;

// The largest value data Windows keeps in one cell in hives of format 1.4
// and later; larger data goes into a big-data record, which libhivex does
// not write: it would write the value back as one cell, which other
// readers (and Windows) misread.
constexpr std::size_t kMaxPlainValueBytes = 16344;
// Where the base block holds the format's minor version.
constexpr std::size_t kMinorVersionOffset = 0x18;

std::string StoredData(std::uint32_t type, const std::vector<std::uint8_t>& data) {
  std::string bytes(data.begin(), data.end());
  return reg::IsStringType(type) ? text::Utf8ToUtf16(bytes) : bytes;
}

// The format's minor version, from the base block (1.3 .. 1.6).
std::uint32_t MinorVersion(const std::string& hive) {
  if (hive.size() < kMinorVersionOffset + 4) return 0;
  std::uint32_t minor = 0;
  std::memcpy(&minor, hive.data() + kMinorVersionOffset, 4);
  return minor;
}

// Why libhivex would not write this key back as Windows stores it; empty
// when it would. Setting one value makes it write every value of the key
// again.
std::string UnwritableValue(hive_h* h, hive_node_h node, std::uint32_t minorVersion) {
  for (const RawValue& v : RawValues(h, node)) {
    if (v.name.find('\0') != std::string::npos)
      return "its value \"" + v.name.substr(0, v.name.find('\0')) +
             "\\0...\" has a NUL in its name, which the hive library would cut short";
    if (minorVersion >= 4 && v.bytes.size() > kMaxPlainValueBytes)
      return "its value \"" + v.name + "\" holds " + std::to_string(v.bytes.size()) +
             " bytes, which Windows stores as big data; the hive library would write it back "
             "in a form Windows misreads";
  }
  return {};
}

std::string PathText(const std::vector<std::string>& path) {
  std::string text;
  for (const std::string& part : path) text += (text.empty() ? "" : "\\") + part;
  return text;
}

// Reads the file at `path` whole; false with errno on failure.
bool ReadFileBytes(const std::string& path, std::string* bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const bool read = fd >= 0 && files::ReadWholeFile(fd, bytes, detail::kMaxHiveBytes);
  const int e = errno;
  if (fd >= 0) ::close(fd);
  errno = e;
  return read;
}

}  // namespace

long HiveRegistry::WriteThrough(std::vector<PendingWrite>& writes) {
  std::string error;
  const std::string target = files::SaveTarget(m_path, &error);
  if (target.empty()) return Refuse(kWriteFault, error);
  files::FileReplacement replacement(target, m_lock, "registry hive");
  // The hive as it is now, under the lock, read once: what the copy keeps,
  // what the values are set in and what the new hive is held against.
  std::string original;
  if (const long rc = ReadUnderLock(target, &original); rc != kSuccess) return rc;
  // libregf, the slow reader, starts on the hive as it is at once, while
  // libhivex sets the values and writes the new hive.
  std::unique_ptr<HiveReader> oldRegf = ReadWithRegf(original);
  std::optional<HiveWalk> oldRegfWalk;
  if (oldRegf) oldRegfWalk.emplace(std::move(oldRegf), true);
  errno = 0;
  HiveHandle writable(OpenHiveBytes(original));
  if (!writable.h) {
    const int e = errno;
    if (e == EFBIG || e == ENOSPC || e == ENOMEM || e == EMFILE || e == ENFILE)
      return Refuse(kWriteFault, "registry hive " + m_path +
                                     " was not changed: it cannot be held in memory to be "
                                     "changed (" +
                                     std::strerror(e) + ")");
    return Refuse(kWriteFault, detail::OpenError(target, e));
  }
  std::vector<HiveWrite> done;
  if (const long rc = SetValues(writable.h, MinorVersion(original), writes, &done); rc != kSuccess)
    return rc;
  if (done.empty()) return kSuccess;  // every value holds what it is set to: nothing to write

  // The new hive goes to a file of our own making beside the old one,
  // readable by nobody else until it has the hive's owner and security;
  // libhivex writes it by its name.
  if (const files::FileError made = replacement.Create(); !made.ok())
    return Refuse(reg::CodeOf(made), made.words);
  const std::string& temp = replacement.TemporaryPath();
  std::string written;
  if (hivex_commit(writable.h, temp.c_str(), 0) != 0 || !ReadFileBytes(temp, &written))
    return Refuse(kWriteFault,
                  NotChanged(files::SystemError("cannot write the new hive", temp, errno)));
  if (const long rc = CheckNewHive(original, written, done, oldRegfWalk ? &*oldRegfWalk : nullptr);
      rc != kSuccess)
    return rc;
  return ReplaceHive(replacement, original, written);
}

std::string HiveRegistry::NotChanged(const std::string& why) const {
  return why + "; registry hive " + m_path + " was not changed";
}

long HiveRegistry::ReadUnderLock(const std::string& target, std::string* bytes) {
  if (!ReadFileBytes(target, bytes))
    return Refuse(kWriteFault, files::SystemError("cannot read registry hive", target, errno));
  return kSuccess;
}

long HiveRegistry::SetValues(hive_h* h, std::uint32_t minorVersion,
                             std::vector<PendingWrite>& writes, std::vector<HiveWrite>* done) {
  for (std::size_t i = 0; i < writes.size(); ++i) {
    PendingWrite& w = writes[i];
    // A later write of the same value in the group wins.
    bool later = false;
    for (std::size_t j = i + 1; j < writes.size() && !later; ++j)
      later = text::EqualIgnoringAsciiCase(PathText(writes[j].path), PathText(w.path)) &&
              text::EqualIgnoringAsciiCase(writes[j].value.name, w.value.name);
    const hive_node_h node = Find(h, w.path);
    if (!node)
      return Refuse(kFileNotFound,
                    "the key was removed from registry hive " + m_path + " meanwhile");
    // An existing value keeps its name as stored ("configdata" stays so),
    // as Windows keeps it.
    const RawValue* existing = nullptr;
    const std::vector<RawValue> values = RawValues(h, node);
    for (const RawValue& v : values)
      if (text::EqualIgnoringAsciiCase(v.name, w.value.name)) existing = &v;
    if (existing) w.value.name = existing->name;
    const std::string stored = StoredData(w.value.type, w.value.data);
    w.value.stored.assign(stored.begin(), stored.end());
    if (later || (existing && existing->type == w.value.type && existing->bytes == stored))
      continue;
    const std::string unwritable = UnwritableValue(h, node, minorVersion);
    if (!unwritable.empty())
      return Refuse(kWriteFault,
                    "registry hive " + m_path + " was not changed: the key " + PathText(w.path) +
                        " cannot be written back as it is stored (" + unwritable + ")");
    hive_set_value set{};
    std::string name = w.value.name;
    set.key = name.data();
    set.t = static_cast<hive_type>(w.value.type);
    set.len = stored.size();
    set.value = const_cast<char*>(stored.data());
    if (hivex_node_set_value(h, node, &set, 0) != 0)
      return Refuse(kWriteFault,
                    files::SystemError("cannot set the value in registry hive", m_path, errno));
    done->push_back({w.path, w.value.name, w.value.type, stored});
  }
  return kSuccess;
}

long HiveRegistry::CheckNewHive(const std::string& before, const std::string& now,
                                const std::vector<HiveWrite>& writes, HiveWalk* oldRegf) {
  // Each reader holds the new hive against the old one as it reads both:
  // libhivex, which wrote it, and libregf, which shares no code with it.
  // The two checks run at once; libregf, five times slower, reads the two
  // hives on threads of their own (its walk of the old hive started early).
  std::future<HiveDifference> hivex = std::async(std::launch::async, [&] {
    std::unique_ptr<HiveReader> old = ReadWithHivex(before), fresh = ReadWithHivex(now);
    if (!old) return HiveDifference{HiveDifference::Kind::OldUnreadable, "libhivex cannot open it"};
    if (!fresh)
      return HiveDifference{HiveDifference::Kind::NewUnreadable, "libhivex cannot open it"};
    HiveWalk a(std::move(old), false), b(std::move(fresh), false);
    return CompareHives(a, b, writes);
  });
  HiveDifference regf;
  if (!oldRegf) {
    regf = {HiveDifference::Kind::OldUnreadable, "libregf cannot open it"};
  } else if (std::unique_ptr<HiveReader> fresh = ReadWithRegf(now)) {
    HiveWalk b(std::move(fresh), true);
    regf = CompareHives(*oldRegf, b, writes);
  } else {
    regf = {HiveDifference::Kind::NewUnreadable, "libregf cannot open it"};
  }
  const HiveDifference first = hivex.get();
  const HiveDifference* const results[] = {&first, &regf};
  for (const HiveDifference* difference : results) {
    switch (difference->kind) {
      case HiveDifference::Kind::None: continue;
      case HiveDifference::Kind::OldUnreadable:
        return Refuse(kWriteFault, "registry hive " + m_path +
                                       " is not written: a hive reader used to check each change "
                                       "cannot read it as it is (" +
                                       difference->what + "), so a change cannot be checked");
      case HiveDifference::Kind::NewUnreadable:
      case HiveDifference::Kind::Differs:
        return Refuse(kWriteFault, "the new hive does not read back as written (" +
                                       difference->what + "); registry hive " + m_path +
                                       " was not changed");
    }
  }
  return kSuccess;
}

long HiveRegistry::ReplaceHive(files::FileReplacement& replacement, const std::string& original,
                               const std::string& written) {
  const std::string& target = replacement.Target();
  struct stat hive {};
  ::stat(target.c_str(), &hive);
  const files::FileOwnership keep{static_cast<mode_t>(hive.st_mode & 07777), hive.st_uid,
                                  hive.st_gid};
  if (const files::FileError sealed = replacement.Seal(keep); !sealed.ok())
    return Refuse(kWriteFault, NotChanged(sealed.words));
  std::string copy, error;
  const std::string originalFingerprint = HiveFingerprint(original);
  const std::string writtenFingerprint = HiveFingerprint(written);
  if (!KeepCopyIfNeeded(target, original, originalFingerprint, keep, &copy, &error))
    return Refuse(kWriteFault, NotChanged(error));
  // Told before the rename lands, so a save killed right after it is not
  // taken for another program's change.
  const auto before = [&] {
    BeforeReplace();
    NoteWriting(target, originalFingerprint, writtenFingerprint);
  };
  if (const files::FileError replaced = replacement.Commit({}, before); !replaced.ok()) {
    ForgetWriting(target);
    DropCopy(copy);
    return Refuse(kWriteFault, NotChanged(replaced.words));
  }
  const std::vector<std::string> kept = NoteWrite(target, writtenFingerprint, copy);
  std::string list;
  for (const std::string& k : kept) list += (list.empty() ? "" : ", ") + k;
  using text::Fill;
  using text::Tr;
  m_backupNotice =
      (copy.empty()
           ? std::string()
           : Fill(Tr("Before changing it, qvl kept a copy of the hive as it was: %s."), {copy}) +
                 " ") +
      Fill(Tr("Copies of the hive kept: %s (copy one back over %s, with Windows shut down, to undo "
              "every change made since it was made; the list is %s)."),
           {list, target, CopiesNotePath(target)});
  // Keys stay open on the old view; the next open with none open reads the
  // new file.
  return kSuccess;
}

}  // namespace qvl::hive
