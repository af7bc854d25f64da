/*
 * Tests a registry that lives in a .reg text file: where the file is looked for, how single values
 * are saved, and what happens when it is damaged, read-only or missing. The fixture writes a small
 * sample tree into a scratch folder, a FileRegistry acts on it, and the outcome is judged from the
 * bytes on disk, often parsed again into a plain MemoryRegistry. Cases that open the process-wide
 * registry do so in a forked child, which reports through its exit code, so only files carry over
 * to the parent. The last test uses no file and checks the demo tree in memory.
 */
#include "platform/regfile/registry_file.h"
#include "demo/demo_registry_file.h"
#include "platform/registry/registry_location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "alias/alias_store.h"
#include "alias/alias_table.h"
#include "alias/slot_arithmetic.h"
#include "demo/demo_registry.h"
#include "demo/demo_registry_file.h"
#include "platform/regfile/reg_file_format.h"
#include "platform/registry/open_registry.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch.h"
#include "tests/support/whole_value.h"
#include "tree_equal.h"

namespace qvl::regfile {

using namespace reg;
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The letter A after %s belongs to the key name, not to the serial: AAAA0001 is stored under
// ...+AAAA0001A. Reads through ConverterId pass the serial without that letter.
constexpr char kParams[] =
    "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6001+%sA\\0000\\Device Parameters";

std::string ParamsKey(const std::string& serial) {
  char buffer[160];
  // The fixed text takes 80 characters, so serials of up to 79 fit beside the terminator; snprintf
  // would cut a longer one short and the key would name something else.
  std::snprintf(buffer, sizeof buffer, kParams, serial.c_str());
  return buffer;
}

std::string ReadBytes(const std::string& path) { return test::ReadFile(path); }
void WriteBytes(const std::string& path, const std::string& bytes) { test::WriteFile(path, bytes); }

using test::ScopedEnv;

// Runs `body` in a child process and returns its exit status (the child's
// process-wide state, such as the system registry, dies with it).
template <typename F>
int InChild(F body) {
  // The child leaves through _exit, which skips static destructors, exit handlers and the flushing
  // of stdio buffers inherited from the parent. Without it the child would also return into the
  // test runner and go on with the remaining tests.
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status of its own; 128 stands in for it and differs from
  // the codes 0 to 3 the bodies return.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

class RegistryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_scratch.Path().empty());
    m_dir = m_scratch.Path();
    m_path = m_scratch.RegistryFile();
  }
  void TearDown() override {
    // A case may leave the folder read-only; the scratch folder must go.
    std::error_code ec;
    // The rights are added to those already there, and the error_code overload keeps a failure
    // here from throwing. This runs before m_scratch is destroyed, since TearDown comes before the
    // fixture's destructor.
    fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add, ec);
  }
  test::RegistryFileFolder m_scratch{"qvl-regfile"};

  // Two converters and an unrelated key, saved as the registry file.
  MemoryRegistry& Sample() {
    // The two tables are filled with different bytes, 1 and 2, so a test can tell an untouched
    // value from a changed one and one converter from the other.
    const Root hklm = Root::LocalMachine;
    m_sample.PutString(hklm, "HARDWARE\\DEVICEMAP\\SERIALCOMM", "\\Device\\VCP0", "COM5");
    m_sample.PutValue(hklm, ParamsKey("AAAA0001"), "ConfigData", kRegBinary, Bytes(64, 1));
    m_sample.PutString(hklm, ParamsKey("AAAA0001"), "PortName", "COM5");
    m_sample.PutValue(hklm, ParamsKey("BBBB0002"), "ConfigData", kRegBinary, Bytes(64, 2));
    return m_sample;
  }
  void SaveSample() { WriteBytes(m_path, FormatRegFile(Sample())); }

  // Parses the file afresh, independent of what a FileRegistry holds in memory. A parse error is
  // recorded as a failure but the tree is still returned, so the caller's comparisons go on.
  std::unique_ptr<MemoryRegistry> FileTree() {
    auto tree = std::make_unique<MemoryRegistry>();
    std::string error;
    EXPECT_TRUE(ParseRegFile(ReadBytes(m_path), m_path, *tree, &error)) << error;
    return tree;
  }

  // Opens the key anew for each call, so a refusal can come from the open or from the write; the
  // first code that isn't kSuccess is what the caller sees.
  static long SetConfigData(Registry& registry, const std::string& serial, const Bytes& data) {
    ScopedKey key(registry);
    long rc = registry.OpenKey(Root::LocalMachine, ParamsKey(serial), Access::AllAccess, key.Out());
    if (rc != kSuccess) return rc;
    return registry.SetValue(key.Get(), "ConfigData", kRegBinary, data.data(),
                             static_cast<std::uint32_t>(data.size()));
  }

  // A missing key or value gives empty bytes, so a comparison with 64 expected bytes fails cleanly
  // and no null pointer is followed.
  static Bytes ConfigData(const MemoryRegistry& tree, const std::string& serial) {
    const RegNode* node = tree.FindKey(Root::LocalMachine, ParamsKey(serial));
    const RegValue* value = node ? node->FindValue("ConfigData") : nullptr;
    return value ? value->data : Bytes{};
  }

  std::string m_dir;
  std::string m_path;
  MemoryRegistry m_sample;
};

// Each row tests one step of the fallback: QVL_REGISTRY is taken as it stands, an empty one counts
// like an unset one, and a relative XDG_DATA_HOME is passed over in favour of .local/share below
// HOME.
TEST_F(RegistryFileTest, FileLocationFollowsTheEnvironment) {
  const struct {
    const char* qvlRegistry;
    const char* xdgDataHome;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/etc/qvl.reg", "/xdg", "/home/u", "/etc/qvl.reg"},
      {nullptr, "/xdg", "/home/u", "/xdg/qvl/registry.reg"},
      {"", "/xdg", "/home/u", "/xdg/qvl/registry.reg"},
      {nullptr, nullptr, "/home/u", "/home/u/.local/share/qvl/registry.reg"},
      {nullptr, "relative/ignored", "/home/u", "/home/u/.local/share/qvl/registry.reg"},
  };
  for (const auto& c : cases) {
    ScopedEnv env{
        {"QVL_REGISTRY", c.qvlRegistry}, {"XDG_DATA_HOME", c.xdgDataHome}, {"HOME", c.home}};
    EXPECT_EQ(registry::RegistryFilePath(), c.expected);
  }
}

TEST_F(RegistryFileTest, WriteChangesOneValueAndKeepsTheRest) {
  SaveSample();
  FileRegistry registry(m_path);
  std::string error;
  ASSERT_TRUE(registry.Load(&error)) << error;
  ASSERT_EQ(SetConfigData(registry, "AAAA0001", Bytes(64, 0x77)), kSuccess);

  // The expected tree goes through the same format and parse steps as the file, so a difference
  // can only come from the save itself and not from how the text form represents a tree.
  MemoryRegistry expected;
  std::string ignored;
  ParseRegFile(FormatRegFile(Sample()), "", expected, &ignored);
  expected.PutValue(Root::LocalMachine, ParamsKey("AAAA0001"), "ConfigData", kRegBinary,
                    Bytes(64, 0x77));
  EXPECT_EQ(test::TreeDifference(*FileTree(), expected), "");
  EXPECT_EQ(ConfigData(registry, "AAAA0001"), Bytes(64, 0x77));
  // Nothing but the registry file (and its lock) is left in the folder.
  for (const auto& entry : fs::directory_iterator(m_dir)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "registry.reg" || name == "registry.reg.lock") << name;
  }
}

TEST_F(RegistryFileTest, ReadsPickUpWhatAnotherProcessSaved) {
  SaveSample();
  FileRegistry reader(m_path);
  ASSERT_TRUE(reader.Load(nullptr));
  // The writer is never loaded explicitly, so opening a key has to bring in the file by itself.
  // The reader loaded before this write and still held the bytes 2; it must deliver 0x42 without
  // another Load.
  FileRegistry writer(m_path);
  ASSERT_EQ(SetConfigData(writer, "BBBB0002", Bytes(64, 0x42)), kSuccess);

  std::vector<std::uint8_t> buffer;
  EXPECT_TRUE(qvl::ReadConfigData(reader, qvl::ConverterId{"BBBB0002"}, buffer).ok());
  EXPECT_EQ(buffer, Bytes(64, 0x42));
}

TEST_F(RegistryFileTest, TwoProcessesSavingAtOnceBothKeepTheirChange) {
  SaveSample();
  constexpr int kRounds = 100;
  auto saver = [this](const char* serial) {
    return [this, serial] {
      FileRegistry registry(m_path);
      // Every save fills the table with the round's number, so after the last round each converter
      // must hold 100 in all 64 bytes. A save that wrote back an outdated copy of the other
      // converter could leave an earlier number there.
      for (int i = 1; i <= kRounds; ++i)
        if (SetConfigData(registry, serial, Bytes(64, static_cast<std::uint8_t>(i))) != kSuccess)
          return 1;
      return 0;
    };
  };
  // The first saver is forked by hand because InChild waits for its child to end; using it for
  // both would run them one after the other and nothing would overlap.
  const pid_t first = ::fork();
  if (first == 0) ::_exit(saver("AAAA0001")());
  const int second = InChild(saver("BBBB0002"));
  int status = 0;
  ::waitpid(first, &status, 0);
  ASSERT_EQ(second, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const auto tree = FileTree();
  EXPECT_EQ(ConfigData(*tree, "AAAA0001"), Bytes(64, kRounds));
  EXPECT_EQ(ConfigData(*tree, "BBBB0002"), Bytes(64, kRounds));
}

TEST_F(RegistryFileTest, FileThatDoesNotParseIsNeitherReadNorOverwritten) {
  const std::string header = "Windows Registry Editor Version 5.00\r\n\r\n";
  const struct {
    const char* what;
    std::string bytes;
    const char* where;
  } cases[] = {
      {"truncated", header + "[HKLM\\SOFTWARE]\r\n\"v\"=hex:01,02,", ":4: "},
      {"unknown header", "REGEDIT5\r\n", ":1: "},
      {"bad hex", header + "[HKLM\\SOFTWARE]\r\n\"v\"=hex:1x\r\n", ":4: "},
      {"odd UTF-16 length",
       "\xFF\xFE"
       "R\0E\0G\0",
       ":1: "},
      {"key line without closing bracket", header + "[HKLM\\SOFTWARE\r\n", ":3: "},
      {"value outside any key", header + "\"v\"=\"x\"\r\n", ":3: "},
      {"garbage", std::string(10 << 20, '\x9c'), ":1: "},
  };
  // The odd-length row is built from a C string, which ends at the first NUL, so the file is the
  // byte-order mark plus a single R: three bytes, one short of a whole code unit.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(m_path, c.bytes);
    FileRegistry registry(m_path);
    std::string error;
    EXPECT_FALSE(registry.Load(&error));
    // Searching backwards from position 0 can only match at the very start, so this demands that
    // the message begins with the path and line; the wording after it is left open.
    EXPECT_EQ(error.rfind(m_path + c.where, 0), 0u) << error;
    KeyHandle key = kNoKey;
    EXPECT_NE(registry.OpenKey(Root::LocalMachine, "", Access::AllAccess, &key), kSuccess);
    EXPECT_EQ(ReadBytes(m_path), c.bytes);
  }
}

TEST_F(RegistryFileTest, FileSpoiledWhileAKeyIsOpenIsNotOverwritten) {
  SaveSample();
  FileRegistry registry(m_path);
  ASSERT_TRUE(registry.Load(nullptr));
  ScopedKey key(registry);
  ASSERT_EQ(
      registry.OpenKey(Root::LocalMachine, ParamsKey("AAAA0001"), Access::AllAccess, key.Out()),
      kSuccess);
  // The key was opened while the file was still good, so the refusal has to come from SetValue
  // looking at the file again before it saves. The key line lacks its closing bracket, which makes
  // the file unreadable.
  const std::string spoiled = "Windows Registry Editor Version 5.00\r\n[HKLM\\broken\r\n";
  WriteBytes(m_path, spoiled);
  const Bytes table(64, 9);
  EXPECT_NE(registry.SetValue(key.Get(), "ConfigData", kRegBinary, table.data(), 64), kSuccess);
  EXPECT_EQ(ReadBytes(m_path), spoiled);
}

TEST_F(RegistryFileTest, ReadOnlyFileFailsTheWriteLikeAUserWithoutRights) {
  SaveSample();
  ::chmod(m_path.c_str(), 0444);
  // Taken after the chmod and compared at the end, so it covers every refused write in this test,
  // whichever step refused it.
  const std::string before = ReadBytes(m_path);
  FileRegistry registry(m_path);
  ASSERT_TRUE(registry.Load(nullptr));
  EXPECT_EQ(SetConfigData(registry, "AAAA0001", Bytes(64, 5)), kAccessDenied);  // at the open
  // A file made read-only while the key is open fails at the write.
  ::chmod(m_path.c_str(), 0644);
  {
    ScopedKey key(registry);
    ASSERT_EQ(
        registry.OpenKey(Root::LocalMachine, ParamsKey("AAAA0001"), Access::AllAccess, key.Out()),
        kSuccess);
    ::chmod(m_path.c_str(), 0444);
    const Bytes table(64, 5);
    EXPECT_EQ(registry.SetValue(key.Get(), "ConfigData", kRegBinary, table.data(), 64),
              kAccessDenied);
  }
  EXPECT_FALSE(
      qvl::test::WriteWholeValue(registry, qvl::ConverterId{"AAAA0001"}, Bytes(64, 5)).ok());
  Bytes buffer;
  EXPECT_TRUE(qvl::ReadConfigData(registry, qvl::ConverterId{"AAAA0001"}, buffer)
                  .ok());  // reading still works
  // The refused writes carried the byte 5. Reading 1 shows that they did not linger in the
  // registry's memory either.
  EXPECT_EQ(buffer, Bytes(64, 1));
  EXPECT_EQ(ReadBytes(m_path), before);
}

TEST_F(RegistryFileTest, MissingFileFailsReadsAndWrites) {
  FileRegistry registry(m_path);
  std::string error;
  EXPECT_FALSE(registry.Load(&error));
  EXPECT_EQ(error, "cannot open registry file " + m_path + ": No such file or directory");
  Bytes buffer;
  EXPECT_FALSE(qvl::ReadConfigData(registry, qvl::ConverterId{"AAAA0001"}, buffer).ok());
  EXPECT_FALSE(
      qvl::test::WriteWholeValue(registry, qvl::ConverterId{"AAAA0001"}, Bytes(64, 1)).ok());
  // A write to a missing file must not bring one into being, or a mistyped path would quietly turn
  // into a new registry.
  EXPECT_FALSE(fs::exists(m_path));
}

TEST_F(RegistryFileTest, NamedFileThatIsMissingIsAnErrorNeverTheDemo) {
  const std::string missing = m_dir + "/nowhere/registry.reg";
  // The exit code says which check failed: 1 when a registry opened after all, 2 when the error
  // text differs. HOME points into the scratch folder so that a demo created by mistake would show
  // up there as .local.
  const int status = InChild([&] {
    ScopedEnv env{{"QVL_REGISTRY", missing.c_str()}, {"HOME", m_dir.c_str()}};
    std::string error;
    if (qvl::registry::OpenRegistry({{}, qvl::demo::CreateDemoRegistryFile}, &error)) return 1;
    return error == "cannot open registry file " + missing + ": No such file or directory" ? 0 : 2;
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_FALSE(fs::exists(m_dir + "/.local"));
}

TEST_F(RegistryFileTest, FirstStartCreatesTheDemoRegistry) {
  const struct {
    const char* xdgDataHome;  // relative to the temp folder
    const char* file;
  } cases[] = {
      {nullptr, "/home/.local/share/qvl/registry.reg"},
      {"/xdg", "/xdg/qvl/registry.reg"},
  };
  // Both rounds share the scratch folder but name different files, so the second is a first start
  // too.
  for (const auto& c : cases) {
    const std::string home = m_dir + "/home";
    const std::string xdg = c.xdgDataHome ? m_dir + c.xdgDataHome : "";
    // Exit code 1 means nothing opened, 3 that the registry was not reported as the demo, and 2
    // that a demo converter could not be read. The created files outlive the child and are checked
    // by the parent below.
    const int status = InChild([&] {
      ScopedEnv env{{"QVL_REGISTRY", nullptr},
                    {"HOME", home.c_str()},
                    {"XDG_DATA_HOME", c.xdgDataHome ? xdg.c_str() : nullptr}};
      std::string error;
      const auto opened =
          qvl::registry::OpenRegistry({{}, qvl::demo::CreateDemoRegistryFile}, &error);
      if (!opened) return 1;
      // qvl's own registry, made from the demo: named as such.
      if (opened->Description().kind != qvl::registry::RegistryKind::Demo) return 3;
      Bytes buffer;
      return qvl::ReadConfigData(opened->Registry(), qvl::ConverterId{"FT5X2KQ9"}, buffer).ok() ? 0
                                                                                                : 2;
    });
    EXPECT_EQ(status, 0);
    const std::string file = m_dir + c.file;
    ASSERT_TRUE(fs::exists(file)) << file;
    const std::string dir = fs::path(file).parent_path().string();
    for (const char* port : {"COM1", "COM5", "COM7"})
      EXPECT_TRUE(fs::is_regular_file(dir + "/dev/" + port)) << port;

    // A later start keeps the user's file as it is.
    MemoryRegistry editedTree;
    // The edited tree shares nothing with the demo, so any rewrite or merge at the next start
    // would change the bytes compared below.
    editedTree.PutString(Root::LocalMachine, "SOFTWARE\\Edited", "by", "the user");
    WriteBytes(file, FormatRegFile(editedTree));
    const std::string edited = ReadBytes(file);
    EXPECT_EQ(InChild([&] {
                ScopedEnv env{{"QVL_REGISTRY", nullptr},
                              {"HOME", home.c_str()},
                              {"XDG_DATA_HOME", c.xdgDataHome ? xdg.c_str() : nullptr}};
                return qvl::registry::OpenRegistry({{}, qvl::demo::CreateDemoRegistryFile}, nullptr)
                           ? 0
                           : 1;
              }),
              0);
    EXPECT_EQ(ReadBytes(file), edited);
  }
}

TEST(DemoRegistry, HoldsThreePortsAsTheScanReadsThem) {
  MemoryRegistry demo;
  demo::BuildDemoRegistry(demo);
  const Root hklm = Root::LocalMachine;
  const RegNode* serialComm = demo.FindKey(hklm, "HARDWARE\\DEVICEMAP\\SERIALCOMM");
  ASSERT_NE(serialComm, nullptr);
  ASSERT_EQ(serialComm->Values().size(), 3u);

  const struct {
    const char* port;
    const char* deviceKey;  // below Enum
  } ports[] = {
      {"COM1", "ACPI\\PNP0501\\1"},
      {"COM5", "FTDIBUS\\VID_0403+PID_6001+FT5X2KQ9A\\0000"},
      {"COM7", "FTDIBUS\\VID_0403+PID_6001+FTB3M8ZDA\\0000"},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(ports[i].port);
    // Registry strings are stored with their terminating NUL, hence the + 1: COM1 is five bytes.
    // Values are matched by index, so their order in SERIALCOMM counts as well.
    EXPECT_EQ(serialComm->Values()[i].data,
              Bytes(ports[i].port, ports[i].port + std::strlen(ports[i].port) + 1));
    const std::string device =
        std::string("SYSTEM\\CurrentControlSet\\Enum\\") + ports[i].deviceKey;
    const RegNode* key = demo.FindKey(hklm, device);
    ASSERT_NE(key, nullptr);
    for (const char* name :
         {"DeviceDesc", "FriendlyName", "Driver", "HardwareID", "Mfg", "Service"})
      EXPECT_NE(key->FindValue(name), nullptr) << name;
    const RegNode* params = key->FindChild("Device Parameters");
    ASSERT_NE(params, nullptr);
    ASSERT_NE(params->FindValue("PortName"), nullptr);
    EXPECT_EQ(params->FindValue("PortName")->data, serialComm->Values()[i].data);
    // The driver's class key the Driver value names.
    const auto& driver = key->FindValue("Driver")->data;
    // The stored Driver string ends in a NUL; end() - 1 drops it, since inside the path it would
    // keep the class key from being found.
    const std::string classKey = "SYSTEM\\CurrentControlSet\\Control\\Class\\" +
                                 std::string(driver.begin(), driver.end() - 1);
    const RegNode* cls = demo.FindKey(hklm, classKey);
    ASSERT_NE(cls, nullptr) << classKey;
    for (const char* name : {"ProviderName", "DriverVersion", "DriverDate"})
      EXPECT_NE(cls->FindValue(name), nullptr) << name;
  }

  // COM5 has the factory table; COM7 the same with 57600 running 45000.
  const AliasTable factory = FactoryAliasTable();
  const auto config = [&](const char* serial) {
    const RegNode* node =
        demo.FindKey(hklm, "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6001+" +
                               std::string(serial) + "A\\0000\\Device Parameters");
    return node && node->FindValue("ConfigData") ? node->FindValue("ConfigData")->data : Bytes{};
  };
  EXPECT_EQ(config("FT5X2KQ9"), Bytes(factory.begin(), factory.end()));
  const Bytes aliased = config("FTB3M8ZD");
  // The size is asserted before the copy below, because std::copy does not check that the
  // destination has room.
  ASSERT_EQ(aliased.size(), 64u);
  AliasTable table;
  std::copy(aliased.begin(), aliased.end(), table.begin());
  // The mask has one bit per slot, so equality with 1u << 9 (512) means slot 9 is aliased and no
  // other slot is.
  EXPECT_EQ(AliasedSlotMask(table), 1u << 9);
  EXPECT_EQ(GetSlot(table, 9), 0x14042u);
  // Rounding down to thousands accepts a rate that only comes near the target: anything from 45000
  // to just below 46000 gives 45.
  EXPECT_EQ(std::floor(SlotRate(GetSlot(table, 9)) / 1000), 45);
  // The product string sits on the converters' USB keys.
  const RegNode* usb =
      demo.FindKey(hklm, "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0403&PID_6001\\FT5X2KQ9");
  ASSERT_NE(usb, nullptr);
  EXPECT_NE(usb->FindValue("LocationInformation"), nullptr);
}

}  // namespace
}  // namespace qvl::regfile
