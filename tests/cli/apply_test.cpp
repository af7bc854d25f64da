// qvlctl apply: a desired-state file, as configuration engines run it.
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "platform/regfile/reg_file_format.h"
#include "tests/cli/qvlctl_fixture.h"
#include "tests/support/hive_builder.h"

namespace {

using namespace qvl::test::cli;
using qvl::reg::Root;
using qvl::test::ReadFile;
using qvl::test::WriteFile;

class ApplyTest : public QvlctlTest {};

// Modification time of a file in nanoseconds.
long long ModifiedNs(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// The first run writes each differing converter once and reports changed;
// the next finds everything so and touches nothing (bytes and time); an
// outside change is drift that --check reports without writing.
TEST_F(ApplyTest, BringsTablesToTheFileThenFindsThemSoAndChecksForDrift) {
  const std::string desired = m_dir + "/desired.json";
  WriteFile(desired, R"({"converters": [
      {"serial": "FT3XK9QA", "aliases": {"9600": 31250, "19200": 250000}},
      {"serial": "*", "aliases": {"57600": 45000}}]})");

  const Outcome first = Qvlctl({"apply", "--json", desired});
  ASSERT_EQ(first.status, 0) << first.err;
  const json report = json::parse(first.out);
  EXPECT_EQ(report["changed"], true);
  ASSERT_EQ(report["converters"].size(), 2u);
  EXPECT_EQ(report["converters"][0]["name"], "FT3XK9QA");
  EXPECT_EQ(report["converters"][0]["port"], "COM5");
  EXPECT_EQ(report["converters"][0]["state"], "changed");
  EXPECT_EQ(report["converters"][0]["entry"], "converters[0]");
  // The slots that changed, before and after: 9600, 19200, and 4800 whose
  // stray bit 31 the declared (factory) table does not have.
  std::vector<std::string> labels;
  for (const json& slot : report["converters"][0]["slots"]) labels.push_back(slot["label"]);
  EXPECT_EQ(labels, (std::vector<std::string>{"4800", "9600", "19200"}));
  EXPECT_EQ(report["converters"][0]["slots"][1]["before"]["rate"], 9600);
  EXPECT_EQ(report["converters"][0]["slots"][1]["after"]["rate"], 31250);
  // FT9ZZ1QB has 57600 at 45000 already: "*" finds it so.
  EXPECT_EQ(report["converters"][1]["name"], "FT9ZZ1QB");
  EXPECT_EQ(report["converters"][1]["state"], "ok");

  qvl::AliasTable declared = qvl::FactoryAliasTable();
  qvl::SetSlot(declared, 6, 0x60);  // 31250
  qvl::SetSlot(declared, 7, 0xC);   // 250000
  EXPECT_EQ(QvlctlJson({"dump", "--json", "FT3XK9QA"})["bytes"], json(Bytes(declared)));

  const std::string bytes = ReadFile(m_registry);
  const long long time = ModifiedNs(m_registry);
  const Outcome second = Qvlctl({"apply", "--json", desired});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(json::parse(second.out)["changed"], false);
  EXPECT_EQ(ReadFile(m_registry), bytes);
  EXPECT_EQ(ModifiedNs(m_registry), time) << "the file was written although nothing changed";

  ASSERT_EQ(Qvlctl({"set", "FT9ZZ1QB", "300=600"}).status, 0);
  const std::string drifted = ReadFile(m_registry);
  const Outcome check = Qvlctl({"apply", "--check", "--json", desired});
  EXPECT_EQ(check.status, 1) << "drift: something would change";
  const json checked = json::parse(check.out);
  EXPECT_EQ(checked["changed"], true);
  EXPECT_EQ(checked["check"], true);
  EXPECT_EQ(checked["converters"][1]["state"], "would change");
  EXPECT_EQ(ReadFile(m_registry), drifted) << "--check wrote";
  EXPECT_EQ(Qvlctl({"apply", desired}).status, 0);
  EXPECT_EQ(Qvlctl({"apply", "--check", desired}).status, 0);
}

// A file that cannot be applied as a whole is refused before anything is
// read or written, saying what and where.
TEST_F(ApplyTest, RefusesAWrongFileWholeAndWritesNothing) {
  const std::string before = ReadFile(m_registry);
  const struct {
    const char* file;
    const char* says;
  } cases[] = {
      {"{\"converters\": [", "not JSON: parse error at line 1"},
      {R"({"converters": [], "comment": "x"})", "the document: unknown key \"comment\""},
      {R"({"converters": [{"serial": "FT3XK9QA", "alias": {"9600": 31250}}]})",
       "converters[0]: unknown key \"alias\""},
      {R"({"converters": [{"serial": "FT3XK9QA", "aliases": {"9601": 31250}}]})",
       "converters[0].aliases.\"9601\": \"9601\" is not a standard rate"},
      {R"({"converters": [{"serial": "FT3XK9QA", "aliases": {"9600": "31250"}}]})",
       "converters[0].aliases.\"9600\": the rate is a text, not a number"},
      {R"({"converters": [{"serial": "FT3XK9QA", "aliases": {"9600": 31250, "9600": 300}}]})",
       "key \"9600\" is given twice"},
      {R"({"converters": [{"serial": "FT3XK9QA", "factory": true},
                          {"serial": "ft3xk9qa", "factory": true}]})",
       "converters[1].serial: \"ft3xk9qa\" is named in converters[0] already"},
      // One converter by two names would get both tables, on every run.
      {R"({"converters": [{"serial": "FT3XK9QA", "factory": true},
                          {"serial": "FT3XK9QA:A", "aliases": {"9600": 31250}}]})",
       "converters[1].serial: FT3XK9QA:A names converter FT3XK9QA, as converters[0] does"},
      {R"({"converters": [{"serial": "FT3XK9QA", "factory": false}]})",
       "converters[0].factory: only true is meaningful"},
      {R"({"converters": [{"serial": "FT3XK9QA", "factory": true, "aliases": {}}]})",
       "\"factory\" and \"aliases\" together"},
      {R"({"converters": [{"serial": "FT3XK9QA"}]})", "give \"aliases\" or \"factory\": true"},
      // The chip decides: a full-speed chip stops at 3 Mbaud, and a rate it
      // runs more than 3 % off is refused as set refuses it. The good
      // entry before it is not written either.
      {R"({"converters": [{"serial": "FT9ZZ1QB", "factory": true},
                          {"serial": "*", "aliases": {"9600": 6000000}}]})",
       "converters[1].aliases.\"9600\": rate 6000000 is outside 300 ... 3000000"},
      {R"({"converters": [{"serial": "FT9ZZ1QB", "factory": true},
                          {"serial": "FT3XK9QA", "aliases": {"14400": 2500000}}]})",
       "converters[1].aliases.\"14400\": rate 2500000 would run at 3000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFile(m_dir + "/desired.json", c.file);
    const Outcome run = Qvlctl({"apply", m_dir + "/desired.json"});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFile(m_registry), before);
  }
}

// A desired-state file as Windows tools save it: with a UTF-8 mark
// (PowerShell's Set-Content -Encoding utf8), as UTF-16LE (Windows
// PowerShell's > and Out-File) or UTF-16BE; each is the same declaration.
TEST_F(ApplyTest, ReadsTheFileInTheEncodingsWindowsToolsWrite) {
  const std::string declaration =
      R"({"converters": [{"serial": "FT3XK9QA", "aliases": {"9600": 31250}}]})";
  std::string utf16le, utf16be;
  for (char c : declaration) {
    utf16le += {c, '\0'};
    utf16be += {'\0', c};
  }
  const std::string before = ReadFile(m_registry);
  const struct {
    const char* name;
    std::string file;
  } files[] = {{"UTF-8 with its mark", "\xEF\xBB\xBF" + declaration},
               {"UTF-16LE", "\xFF\xFE" + utf16le},
               {"UTF-16BE", "\xFE\xFF" + utf16be}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    WriteFile(m_dir + "/desired.json", f.file);
    const Outcome run = Qvlctl({"apply", "--check", "--json", m_dir + "/desired.json"});
    ASSERT_EQ(run.status, 1) << run.err;
    const json converter = json::parse(run.out)["converters"][0];
    EXPECT_EQ(converter["name"], "FT3XK9QA");
    EXPECT_EQ(converter["slots"].back()["label"], "9600");
    EXPECT_EQ(converter["slots"].back()["after"]["rate"], 31250);
  }
  // Half a UTF-16 unit, or a surrogate without its pair, is no text.
  for (const std::string& bad :
       {"\xFF\xFE" + utf16le + "x", "\xFF\xFE" + utf16le + std::string("\x00\xD8", 2)}) {
    WriteFile(m_dir + "/desired.json", bad);
    const Outcome run = Qvlctl({"apply", m_dir + "/desired.json"});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Contains(run.err, "UTF-16")) << run.err;
  }
  EXPECT_EQ(ReadFile(m_registry), before);
}

// A damaged table is reported, not replaced, unless the file says so for
// it; a converter the file names that this machine lacks is absent, no
// failure (one file serves many PCs).
TEST_F(ApplyTest, ReportsUnreadableTablesAndAbsentConverters) {
  const std::string before = ReadFile(m_registry);
  const std::string desired = m_dir + "/desired.json";
  WriteFile(desired, R"({"converters": [{"serial": "SHORT12", "factory": true},
                                        {"serial": "NOTHERE1", "factory": true}]})");
  const Outcome refused = Qvlctl({"apply", "--json", desired});
  EXPECT_EQ(refused.status, 1);
  const json report = json::parse(refused.out);
  EXPECT_EQ(report["converters"][0]["state"], "unreadable");
  EXPECT_TRUE(Contains(report["converters"][0]["error"].get<std::string>(), "holds 12 bytes"));
  EXPECT_EQ(report["converters"][1]["state"], "absent");
  EXPECT_EQ(report["converters"][1]["name"], "NOTHERE1");
  EXPECT_EQ(ReadFile(m_registry), before);
  EXPECT_EQ(Qvlctl({"apply", "--check", desired}).status, 3) << "the state cannot be told";

  WriteFile(desired, R"({"converters": [
      {"serial": "SHORT12", "factory": true, "overwrite_unreadable": true}]})");
  ASSERT_EQ(Qvlctl({"apply", desired}).status, 0);
  EXPECT_EQ(ShownRows("SHORT12")["9600"]["slot_value"], 0x4138);
}

// A converter plugged in after the first run (its key added by the driver)
// is brought to the declared table by the next run; the others are left.
TEST_F(ApplyTest, CatchesAConverterAddedAfterTheFirstRun) {
  const std::string desired = m_dir + "/desired.json";
  WriteFile(desired, R"({"converters": [{"serial": "*", "aliases": {"57600": 45000}}]})");
  ASSERT_EQ(Qvlctl({"apply", desired}).status, 0);

  qvl::reg::MemoryRegistry tree;
  std::string error;
  ASSERT_TRUE(qvl::regfile::ParseRegFile(ReadFile(m_registry), m_registry, tree, &error)) << error;
  const qvl::ConverterId later{"FTNEW001", 'B', 0x6010};
  const qvl::AliasTable factory = qvl::FactoryAliasTable();
  tree.PutString(Root::LocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM", "\\Device\\VCP9", "COM9");
  tree.PutString(Root::LocalMachine, qvl::AliasDeviceSubkeyPath(later), "Mfg", "FTDI");
  tree.PutString(Root::LocalMachine, qvl::AliasSubkeyPath(later), "PortName", "COM9");
  tree.PutValue(Root::LocalMachine, qvl::AliasSubkeyPath(later), "ConfigData", qvl::reg::kRegBinary,
                Bytes(factory));
  WriteFile(m_registry, qvl::regfile::FormatRegFile(tree));
  WriteFile(m_dir + "/dev/COM9", "");

  const json report = QvlctlJson({"apply", "--json", desired});
  EXPECT_EQ(report["changed"], true);
  std::map<std::string, std::string> states;
  for (const json& c : report["converters"]) states[c["name"]] = c["state"];
  EXPECT_EQ(states, (std::map<std::string, std::string>{
                        {"FT3XK9QA", "ok"}, {"FT9ZZ1QB", "ok"}, {"FTNEW001:B", "changed"}}));
  EXPECT_EQ(ShownRows("FTNEW001:B")["57600"]["slot_value"], 0x14042);
}

// On a Windows installation's SYSTEM hive: an image prepared before it is
// deployed. Written once, then found so with the hive untouched.
TEST_F(ApplyTest, WorksOnAHive) {
  qvl::reg::MemoryRegistry tree;
  BuildFixture(tree);
  const std::string hive = m_dir + "/SYSTEM";
  ASSERT_TRUE(qvl::test::WriteSystemHive(hive, tree));
  const std::map<std::string, std::string> onHive{{"QVL_REGISTRY", hive}};
  const std::string desired = m_dir + "/desired.json";
  WriteFile(desired, R"({"converters": [{"serial": "*", "aliases": {"9600": 31250}}]})");
  const Outcome first = Qvlctl({"apply", "--json", desired}, onHive);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(json::parse(first.out)["changed"], true);
  const std::string written = ReadFile(hive);
  const Outcome second = Qvlctl({"apply", "--json", desired}, onHive);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(json::parse(second.out)["changed"], false);
  EXPECT_EQ(ReadFile(hive), written);
  const Outcome shown = Qvlctl({"show", "--json", "FT9ZZ1QB"}, onHive);
  EXPECT_EQ(json::parse(shown.out)["rows"][6]["rate"], 31250);
}

// Keys the port listing calls not editable (a letter the chip lacks):
// listed with the reason, refused by set and by apply alike, nothing
// written. One rule decides for all of them.
TEST_F(ApplyTest, SetAndApplyRefuseWhatThePortListingCallsNotEditable) {
  const struct {
    const char* instance;
    const char* name;
  } keys[] = {{"VID_0403+PID_6001+ONEB", "ONE:B"},
              {"VID_0403+PID_6010+DUALC", "DUAL:C"},
              {"VID_0403+PID_6011+QUADE", "QUAD:E"}};
  Refixture([&](qvl::reg::MemoryRegistry& tree) {
    const std::string bus = "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\";
    int com = 20;
    for (const auto& k : keys) {
      const std::string dev = bus + k.instance + "\\0000";
      tree.PutString(Root::LocalMachine, dev, "Mfg", "FTDI");
      tree.PutString(Root::LocalMachine, dev + "\\Device Parameters", "PortName",
                     "COM" + std::to_string(com++));
      tree.PutValue(Root::LocalMachine, dev + "\\Device Parameters", "ConfigData",
                    qvl::reg::kRegBinary, Bytes(qvl::FactoryAliasTable()));
    }
  });
  const std::string before = ReadFile(m_registry);
  std::map<std::string, json> listed;
  const json ports = QvlctlJson({"ports", "--known", "--json"});
  for (const json& p : ports["ports"]) listed[p["port_name"].get<std::string>()] = p;
  const std::string desired = m_dir + "/desired.json";
  for (const auto& k : keys) {
    SCOPED_TRACE(k.name);
    const Outcome set = Qvlctl({"set", k.name, "9600=31250"});
    EXPECT_EQ(set.status, 1);
    EXPECT_TRUE(Contains(set.err, "is not editable: channel ")) << set.err;
    WriteFile(desired, std::string(R"({"converters": [{"serial": ")") + k.name +
                           R"(", "aliases": {"9600": 31250}}]})");
    const Outcome applied = Qvlctl({"apply", "--json", desired});
    EXPECT_EQ(applied.status, 1) << applied.err;
    const json report = json::parse(applied.out, nullptr, false);
    ASSERT_TRUE(report.is_object()) << applied.out << applied.err;
    EXPECT_EQ(report["converters"][0]["state"], "not editable") << applied.out;
    EXPECT_EQ(Qvlctl({"apply", "--check", desired}).status, 3);
    EXPECT_EQ(ReadFile(m_registry), before);
  }
  for (int com = 20; com < 23; ++com) {
    const json& p = listed["COM" + std::to_string(com)];
    EXPECT_EQ(p["editable"], false) << p.dump();
    EXPECT_TRUE(Contains(p["not_editable_reason"].get<std::string>(), "channel ")) << p.dump();
  }
}

// "*" covers every converter the listing shows: one it cannot bring to the
// declared table (keys in two letter cases on a hive, a letter the chip
// lacks) is in the report with its state and fails the run; the others
// are still brought.
TEST_F(ApplyTest, EveryConverterStarCoversIsReportedAndOneLeftAloneFailsTheRun) {
  qvl::reg::MemoryRegistry tree;
  BuildFixture(tree);
  const std::string bus = "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\";
  for (const char* instance :
       {"VID_0403+PID_6001+TWINSA", "VID_0403+PID_6001+TWINZA", "VID_0403+PID_6001+ONEB"}) {
    const std::string params = bus + instance + "\\0000\\Device Parameters";
    tree.PutString(Root::LocalMachine, bus + instance + "\\0000", "Mfg", "FTDI");
    tree.PutString(Root::LocalMachine, params, "PortName", std::string("COM4") + instance[18]);
    tree.PutValue(Root::LocalMachine, params, "ConfigData", qvl::reg::kRegBinary,
                  Bytes(qvl::FactoryAliasTable()));
  }
  const std::string hive = m_dir + "/SYSTEM";
  ASSERT_TRUE(qvl::test::WriteSystemHive(hive, tree));
  // TWINZA becomes twinsA: two keys whose names differ only in letter case.
  std::string bytes = ReadFile(hive);
  const std::size_t at = bytes.find("VID_0403+PID_6001+TWINZA");
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at + 18, 6, "twinsA");
  WriteFile(hive, bytes);
  const std::map<std::string, std::string> onHive{{"QVL_REGISTRY", hive}};
  const std::string desired = m_dir + "/desired.json";
  WriteFile(desired, R"({"converters": [{"serial": "*", "aliases": {"9600": 31250}}]})");

  const Outcome check = Qvlctl({"apply", "--check", "--json", desired}, onHive);
  EXPECT_EQ(check.status, 3) << check.err;
  const Outcome run = Qvlctl({"apply", "--json", desired}, onHive);
  EXPECT_EQ(run.status, 1) << run.err;
  ASSERT_TRUE(json::parse(run.out, nullptr, false).is_object()) << run.out << run.err;
  std::map<std::string, std::string> states;
  const json report = json::parse(run.out);
  for (const json& c : report["converters"]) states[c["name"].get<std::string>()] = c["state"];
  EXPECT_EQ(states, (std::map<std::string, std::string>{{"FT3XK9QA", "changed"},
                                                        {"FT9ZZ1QB", "changed"},
                                                        {"TWINS", "not editable"},
                                                        {"twins", "not editable"},
                                                        {"ONE:B", "not editable"}}))
      << run.out;
  const Outcome shown = Qvlctl({"show", "--json", "FT9ZZ1QB"}, onHive);
  EXPECT_EQ(json::parse(shown.out)["rows"][6]["rate"], 31250);
}

// Whatever keeps the file from being read or understood exits 2, naming
// the file, with --check too (1 would mean drift to a detection script);
// nothing is written.
TEST_F(ApplyTest, AFileThatCannotBeReadOrUnderstoodExitsTwo) {
  const std::string before = ReadFile(m_registry);
  const std::string big = m_dir + "/big.json";
  WriteFile(big, R"({"converters": [)" + std::string(2 << 20, ' ') + "]}");
  WriteFile(m_dir + "/huge.json",
            R"({"converters": [{"serial": "*", "aliases": {"9600": 1e400}}]})");
  WriteFile(m_dir + "/fraction.json",
            R"({"converters": [{"serial": "*", "aliases": {"9600": 31250.5}}]})");
  const struct {
    std::string file;
    const char* says;
  } cases[] = {
      {m_dir + "/missing.json", "missing.json: No such file or directory"},
      {m_dir + "/dev", "dev is a folder"},
      {"/dev/zero", "/dev/zero is larger than 1 MiB"},
      {big, "big.json is larger than 1 MiB"},
      {m_dir + "/huge.json", "huge.json: not JSON: number overflow"},
      {m_dir + "/fraction.json", "rate 31250.5 is not a whole number of bit/s"},
  };
  for (const auto& c : cases)
    for (const bool check : {false, true}) {
      SCOPED_TRACE(c.file + (check ? " --check" : ""));
      std::vector<std::string> args{"apply"};
      if (check) args.push_back("--check");
      args.push_back(c.file);
      const Outcome run = Qvlctl(args);
      EXPECT_EQ(run.status, 2);
      EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
      EXPECT_EQ(run.out, "");
    }
  // Standard input without an end.
  const Outcome endless =
      Qvlctl({"apply", "-"}, {}, {{}, [] { ::dup2(::open("/dev/zero", O_RDONLY), 0); }});
  EXPECT_EQ(endless.status, 2);
  EXPECT_TRUE(Contains(endless.err, "(standard input) is larger than 1 MiB")) << endless.err;
  EXPECT_EQ(ReadFile(m_registry), before);
}

// Restore and "factory": true write the factory table in the stored
// table's layout: an older 2-byte table stays one (34 bytes), and bytes a
// longer value holds after it stay, as set keeps them.
TEST_F(ApplyTest, TheFactoryTableKeepsATwoByteTablesLayoutAndTail) {
  qvl::AliasTable twoByte = qvl::FactoryAliasTable(qvl::TableLayout::TwoByte);
  qvl::SetSlot(twoByte, 6, 0x60);  // 9600 aliased to 31250
  std::vector<std::uint8_t> value(twoByte.begin(), twoByte.begin() + 34);
  value.push_back(0xAB);
  value.push_back(0xCD);
  Refixture([&](qvl::reg::MemoryRegistry& tree) {
    for (const char* serial : {"OLDA", "OLDB"})
      tree.PutValue(Root::LocalMachine, qvl::AliasSubkeyPath(qvl::ConverterId{serial}),
                    "ConfigData", qvl::reg::kRegBinary, value);
  });
  std::vector<std::uint8_t> expected = value;
  const qvl::AliasTable factory = qvl::FactoryAliasTable(qvl::TableLayout::TwoByte);
  std::copy_n(factory.begin(), 34, expected.begin());

  ASSERT_EQ(Qvlctl({"restore", "OLDA"}).status, 0);
  const std::string desired = m_dir + "/desired.json";
  WriteFile(desired, R"({"converters": [{"serial": "OLDB", "factory": true}]})");
  const Outcome applied = Qvlctl({"apply", desired});
  ASSERT_EQ(applied.status, 0) << applied.err << applied.out;
  // The whole value as stored.
  const auto Stored = [&](const char* serial) {
    const json doc = QvlctlJson({"query", "--json", qvl::AliasKeyPath(qvl::ConverterId{serial})});
    for (const json& v : doc["keys"][0]["values"])
      if (v["name"] == "ConfigData") return v["data"].get<std::string>();
    return std::string();
  };
  std::string hex;
  for (std::uint8_t b : expected) {
    const char digits[] = "0123456789abcdef";
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  for (const char* serial : {"OLDA", "OLDB"}) {
    SCOPED_TRACE(serial);
    EXPECT_EQ(Stored(serial), hex);
    EXPECT_EQ(QvlctlJson({"show", "--json", serial})["layout"], "2-byte");
  }
  // A rate declared for such a table is worked out in its layout.
  WriteFile(desired, R"({"converters": [{"serial": "OLDB", "aliases": {"9600": 31250}}]})");
  ASSERT_EQ(Qvlctl({"apply", desired}).status, 0);
  EXPECT_EQ(Stored("OLDB").size(), 72u) << "36 bytes";
  EXPECT_EQ(Stored("OLDB").substr(68), "abcd");
  EXPECT_EQ(QvlctlJson({"show", "--json", "OLDB"})["rows"][6]["rate"], 31250);
}

// A key below FTDIBUS without Mfg, in a hive or a .reg file (an image
// prepared by hand, a driver that wrote none): listed as the FTDI driver's
// converter it is, and covered by "*". And a 6014 whose USB node names a
// revision no FT232H has gets one chip answer from ports and from apply.
TEST_F(ApplyTest, ConvertersAreListedAndCoveredAlikeWhateverTheirKeysHold) {
  Refixture([](qvl::reg::MemoryRegistry& tree) {
    const std::string bus = "SYSTEM\\CurrentControlSet\\Enum\\";
    const std::string plain = bus + "FTDIBUS\\VID_0403+PID_6001+NOMFG001A\\0000";
    tree.PutString(Root::LocalMachine, plain + "\\Device Parameters", "PortName", "COM30");
    tree.PutValue(Root::LocalMachine, plain + "\\Device Parameters", "ConfigData",
                  qvl::reg::kRegBinary, Bytes(qvl::FactoryAliasTable()));
    const std::string odd = bus + "FTDIBUS\\VID_0403+PID_6014+ODDREV01A\\0000";
    tree.PutString(Root::LocalMachine, odd, "Mfg", "FTDI");
    tree.PutString(Root::LocalMachine, odd + "\\Device Parameters", "PortName", "COM31");
    tree.PutValue(Root::LocalMachine, odd + "\\Device Parameters", "ConfigData",
                  qvl::reg::kRegBinary, Bytes(qvl::FactoryAliasTable()));
    static const char kMulti[] = "USB\\VID_0403&PID_6014&REV_0700\0USB\\VID_0403&PID_6014\0";
    const std::string multi(kMulti, sizeof kMulti);  // the array's own NUL ends the list
    tree.PutValue(Root::LocalMachine, bus + "USB\\VID_0403&PID_6014\\ODDREV01", "HardwareID",
                  qvl::reg::kRegMultiSz, std::vector<std::uint8_t>(multi.begin(), multi.end()));
  });
  const json ports = QvlctlJson({"ports", "--known", "--json"});
  std::map<std::string, json> listed;
  for (const json& p : ports["ports"]) listed[p["serial_number"].get<std::string>()] = p;
  ASSERT_EQ(listed.count("NOMFG001"), 1u) << ports.dump();
  EXPECT_EQ(listed["NOMFG001"]["editable"], true);
  ASSERT_EQ(listed.count("ODDREV01"), 1u) << ports.dump();

  const std::string desired = m_dir + "/desired.json";
  WriteFile(desired, R"({"converters": [{"serial": "*", "factory": true}]})");
  const Outcome check = Qvlctl({"apply", "--check", "--json", desired});
  const json report = json::parse(check.out, nullptr, false);
  ASSERT_TRUE(report.is_object()) << check.out << check.err;
  std::map<std::string, json> covered;
  for (const json& c : report["converters"]) covered[c["name"].get<std::string>()] = c;
  EXPECT_EQ(covered.count("NOMFG001"), 1u) << check.out;
  ASSERT_EQ(covered.count("ODDREV01"), 1u) << check.out;
  EXPECT_EQ(covered["ODDREV01"]["chip"], listed["ODDREV01"]["chip"]);
}

}  // namespace

// For a scheduled task nobody watches: the report goes to the log, under a
// line per run with its exit status, and nothing to the terminal; a log
// past its limit is kept once as .old and a new one starts.
TEST_F(ApplyTest, LogTakesEachRunsReportAndStaysSmall) {
  const std::string desired = m_dir + "/desired.json";
  WriteFile(desired, R"({"converters": [{"serial": "*", "aliases": {"57600": 45000}}]})");
  const std::string log = m_dir + "/logs/qvl/apply.log";

  const Outcome first = Qvlctl({"apply", desired, "--log", log});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out + first.err, "");
  const Outcome missing = Qvlctl({"apply", m_dir + "/none.json", "--log", log});
  EXPECT_EQ(missing.status, 2);
  const std::string text = ReadFile(log);
  EXPECT_NE(text.find(" apply " + desired + ": exit 0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("FT3XK9QA"), std::string::npos) << text;
  EXPECT_NE(text.find("none.json: exit 2\nqvlctl: cannot read desired-state file"),
            std::string::npos)
      << text;

  WriteFile(log, std::string(1 << 20, 'x'));
  ASSERT_EQ(Qvlctl({"apply", desired, "--log", log}).status, 0);
  EXPECT_EQ(ReadFile(log + ".old").size(), std::size_t{1} << 20);
  EXPECT_EQ(ReadFile(log).rfind("=== ", 0), 0u) << "a new log starts with the run";

  // A log that cannot be written: the report is not lost and the run fails.
  mkdir((m_dir + "/folder.log").c_str(), 0777);
  const Outcome unwritable = Qvlctl({"apply", desired, "--log", m_dir + "/folder.log"});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.err.find("FT3XK9QA"), std::string::npos) << unwritable.err;
  EXPECT_NE(unwritable.err.find("cannot write the log"), std::string::npos) << unwritable.err;
}

// The task's definition: the program, the file and the log as given, each
// escaped for XML; a path its command line cannot carry is refused.
TEST_F(ApplyTest, ScheduleWritesTheTasksDefinitionAndRefusesPathsItCannotCarry) {
  const Outcome printed =
      Qvlctl({"schedule", "/srv/R&D <tables>.json", "--log", "/var/log/a.log", "--print"});
  ASSERT_EQ(printed.status, 0) << printed.err;
  for (const char* part : {"<Arguments>apply &quot;/srv/R&amp;D &lt;tables&gt;.json&quot; --log "
                           "&quot;/var/log/a.log&quot;</Arguments>",
                           "<BootTrigger>", "*[System[(EventID=400)]]", "<UserId>S-1-5-18</UserId>",
                           "<MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>"})
    EXPECT_NE(printed.out.find(part), std::string::npos) << part << "\n" << printed.out;
  EXPECT_NE(printed.out.find("<Command>" + std::string(QVLCTL_PATH) + "</Command>"),
            std::string::npos)
      << printed.out;

  // Whole names stay as typed (a share among them); a relative one is made
  // whole, since the task starts elsewhere.
  for (const auto& [given, kept] : std::vector<std::pair<std::string, std::string>>{
           {"\\\\server\\qvl$\\tables.json", "\\\\server\\qvl$\\tables.json"},
           {"C:\\ProgramData\\qvl\\t.json", "C:\\ProgramData\\qvl\\t.json"},
           {"tables.json", m_dir + "/tables.json"}}) {
    const Outcome out = Qvlctl({"schedule", given, "--print"});
    EXPECT_NE(out.out.find("apply &quot;" + kept + "&quot;"), std::string::npos) << given;
  }

  for (const std::string bad : {"a\"b.json", "C:\\tables\\", "a\nb.json"}) {
    const Outcome refused = Qvlctl({"schedule", bad, "--print"});
    EXPECT_EQ(refused.status, 2) << bad;
    EXPECT_EQ(refused.out, "") << bad;
  }
  const Outcome here = Qvlctl({"schedule", "tables.json"});
  EXPECT_EQ(here.status, 1);
  EXPECT_NE(here.err.find("scheduled tasks are Windows' own"), std::string::npos) << here.err;
}
