// Saving into the registry file: only the written value's lines change,
// the file keeps its owner and stays behind its link, the lock is never
// followed elsewhere nor waited for forever, and files that are no
// registry or that another program is writing are never written back
// wrong.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "alias/alias_store.h"
#include "discovery/converter_filter.h"
#include "discovery/serial_port_scan.h"
#include "platform/regfile/reg_file_format.h"
#include "platform/regfile/registry_file.h"
#include "tests/support/scratch.h"
#include "tests/support/whole_value.h"
#include "tree_equal.h"
#include "utf16_text.h"

namespace qvl::regfile {

using namespace reg;
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::Utf16;

const std::string kSerial = "AAAA0001";
const std::string kKey =
    "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6001+AAAA0001A\\0000\\Device "
    "Parameters";
const std::string kHeader5 = "Windows Registry Editor Version 5.00";

std::string ReadBytes(const std::string& path) { return test::ReadFile(path); }
void WriteBytes(const std::string& path, const std::string& bytes) { test::WriteFile(path, bytes); }

std::string Narrow16(const std::string& wide) {
  std::string out;
  for (std::size_t i = 0; i + 1 < wide.size(); i += 2) out += wide[i];
  return out;
}

Bytes NewTable() {
  Bytes table(64);
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(0xA0 + i);
  return table;
}

class RegistryFileSave : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_scratch.Path().empty());
    m_dir = m_scratch.Path();
    m_path = m_scratch.RegistryFile();
  }
  test::RegistryFileFolder m_scratch{"qvl-save"};

  // Writes the table through the store into a fresh file registry.
  StoreOutcome Save(FileRegistry& registry, const Bytes& table = NewTable()) {
    const StoreOutcome outcome =
        qvl::test::WriteWholeValue(registry, qvl::ConverterId{kSerial}, table);
    return outcome;
  }
  StoreOutcome Save(const std::string& path) {
    FileRegistry registry(path);
    return Save(registry);
  }

  // The regular files in a folder, by name.
  static std::vector<std::string> Files(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string m_dir;
  std::string m_path;
};

// ---------------------------------------------------------------------------
// A save changes only the value it writes.

enum class Form { Utf16Bom, Utf8, Utf8Bom, Ansi };

struct OddFile {
  const char* what;
  Form form;
  std::string before;  // text up to the lines of ConfigData (UTF-8, or ANSI bytes)
  std::string value;   // the lines that set ConfigData now; empty when none
  std::string after;   // the rest of the file
  std::string eol;     // the line end the new lines must use
  std::string added;   // text the save puts before the value line (a new section)
};

std::string Encode(Form form, const std::string& text) {
  return form == Form::Utf16Bom ? Utf16(text) : text;
}

std::string FileBytes(const OddFile& f, const std::string& middle) {
  const std::string bom = f.form == Form::Utf16Bom  ? "\xFF\xFE"
                          : f.form == Form::Utf8Bom ? "\xEF\xBB\xBF"
                                                    : "";
  return bom + Encode(f.form, f.before) + middle + Encode(f.form, f.after);
}

const std::string kWrapped =
    "\"ConfigData\"=hex:11,00,3f,3f,10,27,00,00,88,13,00,00,c4,09,00,00,e2,04,00,00,71,\\\r\n"
    "  02,00,00,38,41,00,00,9c,80,00,00,4e,c0,00,00,34,00,00,00,1a,00,00,00,0d,00,\\\r\n"
    "  00,00,06,40,00,00,03,80,00,00,00,00,00,00,d0,80,00,00\r\n";

std::string Unwrapped() {
  std::string line = "\"ConfigData\" =  hex:";
  for (int i = 0; i < 64; ++i) line += std::string(i ? "," : "") + "5a";
  return line + "\n";
}

const OddFile kOddFiles[] = {
    {"regedit's own export: UTF-16LE, BOM, CRLF, wrapped hex, values after the changed one",
     Form::Utf16Bom,
     kHeader5 +
         "\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n\"Text\"=\"x\"\r\n\r\n"
         "[HKEY_LOCAL_MACHINE\\" +
         kKey + "]\r\n\"PortName\"=\"COM5\"\r\n",
     kWrapped, "\"LatencyTimer\"=dword:00000010\r\n\r\n", "\r\n", ""},
    {"UTF-8 without BOM, LF, comments, odd spacing, unwrapped hex", Form::Utf8,
     kHeader5 + "\n; kept by hand\n[HKLM\\" + kKey + "]\n  \"PortName\" = \"COM5\"\n", Unwrapped(),
     "; a comment after it\n\"Zeta\"=\"z\"\n\n[hklm\\SOFTWARE\\After]\n@=\"d\"\n", "\n", ""},
    {"UTF-8 with BOM, CRLF, a hand-written string with \xC3\xA9", Form::Utf8Bom,
     kHeader5 + "\r\n\r\n[HKEY_LOCAL_MACHINE\\" + kKey +
         "]\r\n\"Hand\"=\"w\xC3\xA9rd \\\"q\\\"\"\r\n",
     kWrapped, "\"After\"=hex(2):25,00,41,00,00,00\r\n", "\r\n", ""},
    {"REGEDIT4 (ANSI) with \xE9 in a description", Form::Ansi,
     "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\" + kKey + "]\r\n\"DeviceDesc\"=\"Port s\xE9rie\"\r\n",
     "\"ConfigData\"=hex:01,02\r\n", "\"Path\"=hex(2):25,e9,00\r\n\r\n", "\r\n", ""},
    {"UTF-16 text no reader can hold exactly (lone surrogates U+DCC3 U+DCA9)", Form::Utf16Bom,
     kHeader5 + "\r\n\r\n[HKEY_LOCAL_MACHINE\\" + kKey +
         "]\r\n\"Odd\"=\"\xED\xB3\x83\xED\xB2\xA9\"\r\n",
     kWrapped, "\"Odd2\"=hex(1):c3,dc,a9,dc,00,00\r\n", "\r\n", ""},
    {"value set twice: the later lines decide and change", Form::Utf8,
     kHeader5 + "\n[HKLM\\" + kKey + "]\n\"ConfigData\"=hex:01\n\"PortName\"=\"COM5\"\n[HKLM\\" +
         kKey + "]\n",
     "\"configdata\"=hex:02\n", "\"Last\"=dword:1\n", "\n", ""},
    {"new value: after the last value of the key's last section", Form::Utf16Bom,
     kHeader5 + "\r\n\r\n[HKEY_LOCAL_MACHINE\\" + kKey + "]\r\n\"PortName\"=\"COM5\"\r\n", "",
     "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Next]\r\n@=\"n\"\r\n", "\r\n", ""},
    {"new value of a key deleted and made again", Form::Utf8,
     kHeader5 + "\n[HKLM\\" + kKey + "]\n\"ConfigData\"=hex:01\n[-HKLM\\" + kKey + "]\n[HKLM\\" +
         kKey + "]\n\"PortName\"=\"COM5\"\n",
     "", "; end\n", "\n", ""},
    {"key only made by a deeper key's section: a section of its own at the end", Form::Utf8,
     kHeader5 + "\n\n[HKLM\\" + kKey + "\\Sub]\n\"x\"=dword:1\n", "", "", "\n",
     "\n[HKEY_LOCAL_MACHINE\\" + kKey + "]\n"},
    {"the value on the file's last line, which has no line end", Form::Utf16Bom,
     kHeader5 + "\r\n\r\n[HKLM\\" + kKey + "]\r\n", "\"ConfigData\"=hex:01,02", "", "\r\n", ""},
    {"new value after the file's last line, which has no line end", Form::Utf8,
     kHeader5 + "\r\n[HKLM\\" + kKey + "]\r\n\"PortName\"=\"COM5\"", "", "", "\r\n", "\r\n"},
    {"lines ended by a CR alone", Form::Utf8,
     kHeader5 + "\r\r[HKLM\\" + kKey + "]\r\"PortName\"=\"COM5\"\r", "\"ConfigData\"=hex:01\r",
     "\"Last\"=dword:1\r", "\r", ""},
};

TEST_F(RegistryFileSave, ChangesOnlyTheLinesOfTheWrittenValue) {
  for (const OddFile& f : kOddFiles) {
    SCOPED_TRACE(f.what);
    const std::string original = FileBytes(f, Encode(f.form, f.value));
    WriteBytes(m_path, original);
    MemoryRegistry expected;
    std::string error;
    ASSERT_TRUE(ParseRegFile(original, m_path, expected, &error)) << error;
    expected.PutValue(Root::LocalMachine, kKey, "ConfigData", kRegBinary, NewTable());

    const StoreOutcome outcome = Save(m_path);
    ASSERT_TRUE(outcome.ok()) << DescribeStoreOutcome(outcome) << ": " << outcome.detail;
    const std::string saved = ReadBytes(m_path);

    // Every byte before and after the value's lines is the original's.
    const std::string head = FileBytes(f, "");
    const std::string tail = Encode(f.form, f.after);
    const std::size_t front = head.size() - tail.size();
    ASSERT_GE(saved.size(), head.size());
    ASSERT_EQ(saved.substr(0, front), head.substr(0, front));
    ASSERT_EQ(saved.substr(saved.size() - tail.size()), tail);
    // In their place: the new value's lines, with the file's line ends.
    std::string middle = saved.substr(front, saved.size() - front - tail.size());
    if (f.form == Form::Utf16Bom) middle = Narrow16(middle);
    EXPECT_EQ(middle.rfind(f.added + "\"ConfigData\"=hex:a0,a1,", 0), 0u) << middle;
    ASSERT_GE(middle.size(), f.eol.size());
    EXPECT_EQ(middle.substr(middle.size() - f.eol.size()), f.eol) << middle;
    if (f.eol == "\n") {
      EXPECT_EQ(middle.find('\r'), std::string::npos) << middle;
    } else {
      for (std::size_t i = middle.find('\n'); i != std::string::npos; i = middle.find('\n', i + 1))
        EXPECT_EQ(middle[i - 1], '\r') << middle;
    }

    MemoryRegistry loaded;
    ASSERT_TRUE(ParseRegFile(saved, m_path, loaded, &error)) << error;
    EXPECT_EQ(test::TreeDifference(loaded, expected), "");
  }
}

TEST_F(RegistryFileSave, AnsiFileIsReadAsWindows1252AndKeepsItsBytes) {
  const std::string original = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\" + kKey +
                               "]\r\n\"DeviceDesc\"=\"s\xE9rie \x80\"\r\n\"ConfigData\"=hex:01\r\n";
  WriteBytes(m_path, original);
  FileRegistry registry(m_path);
  ASSERT_TRUE(registry.Load(nullptr));
  const RegValue* desc = registry.FindKey(Root::LocalMachine, kKey)->FindValue("DeviceDesc");
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(std::string(desc->data.begin(), desc->data.end()),
            std::string("s\xC3\xA9rie \xE2\x82\xAC") + '\0');
  ASSERT_TRUE(Save(registry).ok());
  const std::string saved = ReadBytes(m_path);
  EXPECT_EQ(saved.substr(0, saved.find("\"ConfigData\"")),
            original.substr(0, original.find("\"ConfigData\"")));
}

// ---------------------------------------------------------------------------
// Owner, links, the lock.

class RegistryFileSaveWithFile : public RegistryFileSave {
 protected:
  void SetUp() override {
    RegistryFileSave::SetUp();
    m_original =
        kHeader5 + "\r\n\r\n[HKEY_LOCAL_MACHINE\\" + kKey + "]\r\n\"ConfigData\"=hex:01\r\n";
    WriteBytes(m_path, m_original);
  }
  bool Saved(const std::string& path) const { return ReadBytes(path) != m_original; }

  std::string m_original;
};

TEST_F(RegistryFileSaveWithFile, KeepsTheFilesOwnerGroupAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  ASSERT_EQ(::chown(m_path.c_str(), 4242, 4343), 0);
  ASSERT_EQ(::chmod(m_path.c_str(), 0640), 0);
  ASSERT_TRUE(Save(m_path).ok());
  struct stat st;
  ASSERT_EQ(::stat(m_path.c_str(), &st), 0);
  EXPECT_TRUE(Saved(m_path));
  EXPECT_EQ(st.st_uid, 4242u);
  EXPECT_EQ(st.st_gid, 4343u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Root saving a user's registry must not lock the user out: the lock file
// root makes is the user's, and one an older run left as root's 0644 is
// still taken (read-only), with no "cannot create" about a file that is
// there.
// A user who may write the file only through an ACL keeps that right, and
// other extended attributes stay too.
TEST_F(RegistryFileSaveWithFile, KeepsTheFilesAclAndExtendedAttributes) {
  // An access ACL as the kernel stores it: version 2, then (tag, permissions,
  // id) entries: owner rw, user 4242 rw, group r, mask rw, others r.
  const auto entry = [](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    std::string e(8, '\0');
    std::memcpy(&e[0], &tag, 2);
    std::memcpy(&e[2], &perm, 2);
    std::memcpy(&e[4], &id, 4);
    return e;
  };
  const std::uint32_t version = 2, none = 0xFFFFFFFFu;
  std::string acl(reinterpret_cast<const char*>(&version), 4);
  acl += entry(0x01, 6, none) + entry(0x02, 6, 4242) + entry(0x04, 4, none) + entry(0x10, 6, none) +
         entry(0x20, 4, none);
  if (::setxattr(m_path.c_str(), "user.qvl-note", "kept", 4, 0) != 0)
    GTEST_SKIP() << "this file system keeps no extended attributes";
  const bool haveAcl =
      ::setxattr(m_path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  ASSERT_TRUE(Save(m_path).ok());
  ASSERT_TRUE(Saved(m_path));
  char note[16] = {};
  EXPECT_EQ(::getxattr(m_path.c_str(), "user.qvl-note", note, sizeof note), 4);
  EXPECT_STREQ(note, "kept");
  if (haveAcl) {
    std::string stored(64, '\0');
    const ssize_t n =
        ::getxattr(m_path.c_str(), "system.posix_acl_access", stored.data(), stored.size());
    ASSERT_GT(n, 0);
    stored.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(stored, acl);
  }
}

TEST_F(RegistryFileSaveWithFile, TheOwnerStillSavesAfterRootSaved) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as root and as the file's owner";
  const uid_t user = 65534;
  ASSERT_EQ(::chown(m_dir.c_str(), user, user), 0);
  ASSERT_EQ(::chown(m_path.c_str(), user, user), 0);
  ASSERT_EQ(::chmod(m_path.c_str(), 0644), 0);
  const std::string lock = m_path + ".lock";
  const auto saveAsUser = [&] {
    const pid_t child = ::fork();
    if (child == 0) {
      if (::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(3);
      const StoreOutcome outcome = Save(m_path);
      if (!outcome.ok()) std::fprintf(stderr, "%s\n", outcome.detail.c_str());
      ::_exit(outcome.ok() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };

  const mode_t umaskBefore = ::umask(022);
  ASSERT_TRUE(Save(m_path).ok());  // as root
  ::umask(umaskBefore);
  struct stat st {};
  ASSERT_EQ(::stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, user);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(saveAsUser(), 0);

  // A lock file an older run left behind as root's.
  ASSERT_EQ(::chown(lock.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(lock.c_str(), 0644), 0);
  EXPECT_EQ(saveAsUser(), 0);
}

TEST_F(RegistryFileSaveWithFile, ALinkStaysALinkAndItsTargetIsReplaced) {
  ASSERT_EQ(::mkdir((m_dir + "/real").c_str(), 0777), 0);
  const std::string target = m_dir + "/real/registry.reg";
  ASSERT_EQ(::rename(m_path.c_str(), target.c_str()), 0);
  ASSERT_EQ(::symlink("real/registry.reg", m_path.c_str()), 0);

  ASSERT_TRUE(Save(m_path).ok());
  EXPECT_TRUE(fs::is_symlink(m_path));
  EXPECT_EQ(fs::read_symlink(m_path), "real/registry.reg");
  EXPECT_TRUE(Saved(target));
  EXPECT_EQ(Files(m_dir), (std::vector<std::string>{"real", "registry.reg"}));
  EXPECT_EQ(Files(m_dir + "/real"),
            (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));
}

// A file with a second hard link is not written: the new file would leave
// the other name with the old content (the hive store has the same rule).
TEST_F(RegistryFileSaveWithFile, AFileWithASecondHardLinkIsNotWritten) {
  const std::string other = m_dir + "/other.reg";
  ASSERT_EQ(::link(m_path.c_str(), other.c_str()), 0);
  const std::string before = ReadBytes(m_path);
  const StoreOutcome outcome = Save(m_path);
  EXPECT_EQ(outcome.status, StoreStatus::RegistryUnusable);
  EXPECT_NE(outcome.detail.find("has 2 hard links"), std::string::npos) << outcome.detail;
  EXPECT_EQ(ReadBytes(m_path), before);
  EXPECT_EQ(ReadBytes(other), before);
}

TEST_F(RegistryFileSaveWithFile, AnUnusableLockPathFailsTheSaveAndNamesIt) {
  const std::string lock = m_path + ".lock";
  const std::string elsewhere = m_dir + "/elsewhere";
  const struct {
    const char* what;
    std::function<void()> make;
    const char* says;
  } cases[] = {
      {"dangling link", [&] { ::symlink(elsewhere.c_str(), lock.c_str()); }, "is a symbolic link"},
      {"link to a file",
       [&] {
         WriteBytes(elsewhere, "x");
         ::symlink(elsewhere.c_str(), lock.c_str());
       },
       "is a symbolic link"},
      {"folder", [&] { ::mkdir(lock.c_str(), 0777); }, "is a folder"},
      {"FIFO", [&] { ::mkfifo(lock.c_str(), 0666); }, "is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove_all(lock, ec);
    fs::remove(elsewhere, ec);
    c.make();
    const StoreOutcome outcome = Save(m_path);
    EXPECT_EQ(outcome.status, StoreStatus::RegistryUnusable);
    EXPECT_NE(outcome.detail.find("lock file " + lock + " " + c.says), std::string::npos)
        << outcome.detail;
    EXPECT_FALSE(Saved(m_path));
    // Nothing made or touched where a link points.
    if (std::string(c.what) == "link to a file")
      EXPECT_EQ(ReadBytes(elsewhere), "x");
    else
      EXPECT_FALSE(fs::exists(elsewhere));
  }
}

TEST_F(RegistryFileSaveWithFile, AStoppedLockHolderIsWaitedForABoundedTime) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    const int fd = ::open((m_path + ".lock").c_str(), O_RDWR | O_CREAT, 0666);
    ::flock(fd, LOCK_EX);
    const std::string pid = std::to_string(::getpid());
    (void)::pwrite(fd, pid.data(), pid.size(), 0);
    (void)::write(ready[1], "x", 1);
    ::raise(SIGSTOP);
    ::_exit(0);
  }
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);

  FileRegistry registry(m_path);
  registry.SetLockWait(std::chrono::milliseconds(300));
  const auto start = std::chrono::steady_clock::now();
  const StoreOutcome outcome = Save(registry);
  const auto waited = std::chrono::steady_clock::now() - start;
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);

  EXPECT_EQ(outcome.status, StoreStatus::RegistryUnusable);
  EXPECT_EQ(outcome.systemError, kTimeout);
  EXPECT_NE(outcome.detail.find("lock file " + m_path + ".lock, which names process " +
                                std::to_string(holder)),
            std::string::npos)
      << outcome.detail;
  EXPECT_GE(waited, std::chrono::milliseconds(300));
  EXPECT_FALSE(Saved(m_path));
  // Once the holder is gone the save goes through.
  EXPECT_TRUE(Save(registry).ok());
}

TEST_F(RegistryFileSaveWithFile, ASaveRemovesTemporaryFilesOfWritersThatNoLongerRun) {
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string stale = m_path + ".tmp" + std::to_string(dead) + "-3";
  const std::string live = m_path + ".tmp" + std::to_string(::getppid()) + "-3";
  const std::string foreign = m_path + ".tmp-notes";
  for (const auto& file : {stale, live, foreign}) WriteBytes(file, m_original);
  ASSERT_TRUE(Save(m_path).ok());
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(foreign));
}

// ---------------------------------------------------------------------------
// Another program writing the file meanwhile.

// Plays a program that rewrites the file (adding a comment line) while a
// save is under way, `times` times.
class BusyFile : public FileRegistry {
 public:
  BusyFile(const std::string& path, int times) : FileRegistry(path), m_times(times) {}
  int Rewrites() const { return m_done; }

 protected:
  void BeforeReplace() override {
    if (m_done >= m_times) return;
    ++m_done;
    std::ofstream(Path(), std::ios::binary | std::ios::app) << "; outside " << m_done << "\r\n";
  }

 private:
  int m_times;
  int m_done = 0;
};

TEST_F(RegistryFileSaveWithFile, AFileChangedWhileSavingIsReadAgainOrLeftAlone) {
  {
    BusyFile registry(m_path, 2);
    ASSERT_TRUE(Save(registry).ok());
    const std::string saved = ReadBytes(m_path);
    EXPECT_NE(saved.find("; outside 2"), std::string::npos) << "the outside change was undone";
    EXPECT_NE(saved.find("a0,a1,"), std::string::npos) << "the save was lost";
  }
  {
    WriteBytes(m_path, m_original);
    BusyFile registry(m_path, 1000);
    const StoreOutcome outcome = Save(registry);
    EXPECT_EQ(outcome.status, StoreStatus::RegistryUnusable);
    EXPECT_NE(outcome.detail.find("kept changing"), std::string::npos) << outcome.detail;
    EXPECT_EQ(ReadBytes(m_path), m_original +
                                     "; outside 1\r\n; outside 2\r\n; outside 3\r\n"
                                     "; outside 4\r\n; outside 5\r\n");
  }
  // Nothing but the file and its lock is left behind.
  EXPECT_EQ(Files(m_dir), (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));
}

// Counts the files that replace the registry file.
class CountingFile : public FileRegistry {
 public:
  using FileRegistry::FileRegistry;
  int Replacements() const { return m_replacements; }

 protected:
  void BeforeReplace() override { ++m_replacements; }

 private:
  int m_replacements = 0;
};

// A group of writes (qvlctl apply over many converters) lands as one
// replacement of the file, every table compared as the file is under the
// lock; dropped, it leaves the file as it was. A table set to what is
// stored writes nothing at all.
TEST_F(RegistryFileSave, AGroupOfWritesLandsAsOneWriteAndNothingChangedWritesNothing) {
  reg::MemoryRegistry tree;
  std::vector<ConverterId> ids;
  for (int i = 0; i < 5; ++i) {
    ids.push_back(ConverterId{"GROUP00" + std::to_string(i)});
    const AliasTable factory = FactoryAliasTable();
    tree.PutValue(reg::Root::LocalMachine, AliasSubkeyPath(ids.back()), "ConfigData",
                  reg::kRegBinary, Bytes(factory.begin(), factory.end()));
  }
  WriteBytes(m_path, regfile::FormatRegFile(tree));
  AliasTable declared = FactoryAliasTable();
  SetSlot(declared, 6, 0x60);
  const std::string original = ReadBytes(m_path);
  CountingFile file(m_path);
  for (const bool keep : {false, true}) {
    ASSERT_EQ(file.BeginWrites(), reg::kSuccess) << file.FailureDetail();
    for (const ConverterId& id : ids) {
      AliasTable before{};
      bool changed = false;
      ASSERT_TRUE(EnsureTable(file, id, declared, false, &before, &changed).ok());
      EXPECT_TRUE(changed);
    }
    EXPECT_EQ(file.Replacements(), 0) << "nothing lands before the group ends";
    ASSERT_EQ(file.EndWrites(keep), reg::kSuccess) << file.FailureDetail();
    if (!keep) {
      EXPECT_EQ(ReadBytes(m_path), original) << "a dropped group wrote";
    }
  }
  EXPECT_EQ(file.Replacements(), 1);
  for (const ConverterId& id : ids) {
    AliasTable stored{};
    ASSERT_TRUE(LoadTable(file, id, stored).ok());
    EXPECT_EQ(stored, declared);
  }
  // The same table again, and the whole group again: not one write.
  const std::string written = ReadBytes(m_path);
  EXPECT_TRUE(SaveTable(file, ids[0], declared).ok());
  ASSERT_EQ(file.BeginWrites(), reg::kSuccess);
  for (const ConverterId& id : ids) {
    AliasTable before{};
    bool changed = true;
    ASSERT_TRUE(EnsureTable(file, id, declared, false, &before, &changed).ok());
    EXPECT_FALSE(changed);
  }
  ASSERT_EQ(file.EndWrites(true), reg::kSuccess);
  EXPECT_EQ(file.Replacements(), 1);
  EXPECT_EQ(ReadBytes(m_path), written);
}

// ---------------------------------------------------------------------------
// Bad files.

TEST_F(RegistryFileSave, OnlyARegularFileOfBoundedSizeIsRead) {
  const std::string fifo = m_dir + "/fifo.reg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  const std::string sparse = m_dir + "/sparse.reg";
  {
    const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 3LL << 30), 0);
    ::close(fd);
  }
  // Keys made two bytes at a time: far more memory than file.
  const std::string manyKeys = m_dir + "/many-keys.reg";
  {
    std::string text = kHeader5 + "\n";
    std::string path;
    for (int level = 0; level < 500; ++level) path += "\\" + std::to_string(level % 10);
    for (int line = 0; line < 400; ++line) text += "[HKLM\\K" + std::to_string(line) + path + "]\n";
    WriteBytes(manyKeys, text);
  }
  const struct {
    std::string path;
    std::string says;
  } cases[] = {
      {"/dev/zero", "registry file /dev/zero is not a regular file"},
      {fifo, "registry file " + fifo + " is not a regular file"},
      {m_dir, "registry file " + m_dir + " is not a regular file"},
      {sparse, "registry file " + sparse + " is larger than 128 MiB"},
      {manyKeys, "would take more than 12 times the file's size in memory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    FileRegistry registry(c.path);
    std::string error;
    EXPECT_FALSE(registry.Load(&error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    Bytes buffer;
    const StoreOutcome read = ReadConfigData(registry, qvl::ConverterId{kSerial}, buffer);
    EXPECT_EQ(read.status, StoreStatus::RegistryUnusable);
    EXPECT_NE(read.detail.find(c.says), std::string::npos) << read.detail;
  }
}

// The memory bound counts the tree as it is: a value set again and again
// (200,000 assignments, 2 MB of file) frees what it held each time.
TEST_F(RegistryFileSaveWithFile, AValueSetAgainAndAgainFitsTheMemoryBound) {
  std::string text = kHeader5 + "\n[HKLM\\SOFTWARE\\Again]\n";
  for (int i = 0; i < 200000; ++i) text += "\"v\"=hex:" + std::string(i % 2 ? "1" : "2") + "\n";
  WriteBytes(m_path, text);
  FileRegistry registry(m_path);
  std::string error;
  EXPECT_TRUE(registry.Load(&error)) << error;
}

// Files that set the converter's key below a control set instead of
// CurrentControlSet (vendor how-tos, exports of an offline system): read
// where Select\Current points (else ControlSet001), saved in place; where
// both names set the value, every section gets the new table, so Windows'
// import keeps it whatever their order.
TEST_F(RegistryFileSave, ControlSetsAreReadAndSavedAsWindowsImportsThem) {
  const auto section = [](const std::string& set, const std::string& table) {
    return "[HKEY_LOCAL_MACHINE\\system\\" + set +
           "\\enum\\FTDIBUS\\VID_0403+PID_6001+AAAA0001A\\0000\\Device Parameters]\r\n"
           "\"PortName\"=\"COM5\"\r\n\"ConfigData\"=hex:" +
           table + "\r\n\r\n";
  };
  const auto table = [](int first) {
    std::string hex;
    for (int i = 0; i < 64; ++i) {
      char byte[4];
      std::snprintf(byte, sizeof byte, "%02x", (first + i) & 0xFF);
      hex += (i ? "," : "") + std::string(byte);
    }
    return hex;
  };
  const std::string select =
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\Select]\r\n\"Current\"=dword:00000002\r\n\r\n";
  const struct {
    const char* what;
    std::string body;
    int reads;              // the first byte of the table read
    std::size_t newTables;  // sections holding the saved table afterwards
    std::size_t oldTables;  // and those that keep theirs (another control set)
  } cases[] = {
      {"ControlSet001 alone", section("controlset001", table(0x10)), 0x10, 1, 0},
      {"the set Select names",
       select + section("ControlSet001", table(0x10)) + section("ControlSet002", table(0x20)), 0x20,
       1, 1},
      {"both names, the control set last",
       section("CurrentControlSet", table(0x10)) + section("ControlSet001", table(0x30)), 0x30, 2,
       0},
      {"both names, CurrentControlSet last",
       section("ControlSet001", table(0x30)) + section("CurrentControlSet", table(0x10)), 0x10, 2,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(m_path, kHeader5 + "\r\n\r\n" + c.body);
    FileRegistry registry(m_path);
    std::vector<discovery::SerialPortInfo> none, known;
    discovery::SerialPortScanner scanner(registry);
    ASSERT_EQ(scanner.ScanKnownConverters(none, known), 1u);
    EXPECT_EQ(known[0].serialNumber, kSerial);
    EXPECT_EQ(discovery::NotEditableReason(known[0]), "");
    AliasTable read{};
    ASSERT_TRUE(LoadTable(registry, qvl::ConverterId{kSerial}, read).ok());
    EXPECT_EQ(read[0], c.reads);
    AliasTable wanted{};
    for (std::size_t i = 0; i < wanted.size(); ++i) wanted[i] = static_cast<std::uint8_t>(0xA0 + i);
    ASSERT_TRUE(SaveTable(registry, qvl::ConverterId{kSerial}, wanted).ok());

    const std::string saved = ReadBytes(m_path);
    EXPECT_EQ(saved.find("CurrentControlSet") != std::string::npos,
              c.body.find("CurrentControlSet") != std::string::npos)
        << "no section of another name added";
    // Every section of the converter's key, under either name, sets the
    // new table; another control set's keeps its own.
    std::size_t newTables = 0, oldTables = 0;
    for (std::size_t at = saved.find("\"ConfigData\"=hex:"); at != std::string::npos;
         at = saved.find("\"ConfigData\"=hex:", at + 1))
      ++(saved.compare(at, 25, "\"ConfigData\"=hex:a0,a1,a2") == 0 ? newTables : oldTables);
    EXPECT_EQ(newTables, c.newTables) << saved;
    EXPECT_EQ(oldTables, c.oldTables) << saved;
  }
}

}  // namespace
}  // namespace qvl::regfile
