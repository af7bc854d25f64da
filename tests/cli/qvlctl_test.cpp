// End-to-end tests of qvlctl: the built program runs against a registry
// file made for each test (QVL_REGISTRY), and its exit status, standard
// output, standard error and the file's bytes afterwards are checked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <hivex.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "alias/alias_store.h"
#include "alias/alias_table.h"
#include "platform/reg/memory_registry.h"
#include "platform/regfile/reg_file_format.h"
#include "release_info.h"
#include "tests/setserial/fake_sysfs.h"
#include "tests/support/hive_builder.h"
#include "tests/support/scratch.h"

#include "tests/cli/qvlctl_fixture.h"

namespace {

using namespace qvl::test::cli;
using nlohmann::json;
using qvl::reg::Root;
using qvl::test::ReadFile;
using qvl::test::WriteFile;

// ---------------------------------------------------------------------------
// Failures: exit status, one line naming what and why, nothing printed on
// standard output and not one byte of the registry file changed.

struct FailureCase {
  // What follows the program name on the command line. An empty list, as in the first row of the
  // table, runs qvlctl with no argument at all.
  std::vector<std::string> args;
  // The expected exit status also tells how many lines standard error must hold: two for 2 (reason
  // and usage), one for 1.
  int status;
  // Matched as a substring, so a row can leave out text that varies, such as the rest of a
  // registry path.
  const char* message;  // part of the first line on standard error
};

// The rows run one after the other on the same registry file, and none may change it, so their
// order does not matter. A row that succeeds does not belong here. In the set rows 57600=45000 is
// valid and comes first, so a program that stored each argument as it read it would be caught by
// the comparison of the file.
const FailureCase kFailures[] = {
    // Usage errors (2): unknown words, missing or malformed arguments.
    {{}, 2, "A subcommand is required"},
    {{"frob"}, 2, "unknown command \"frob\""},
    {{"--frob"}, 2, "unknown option \"--frob\""},
    {{"show"}, 2, "SERIAL is required"},
    {{"show", "--frob", "FT3XK9QA"}, 2, "--frob"},
    {{"encode", "45000", "fast"}, 2, "\"fast\" is not a number"},
    {{"encode", "--chip", "", "45000"}, 2, "\"\" is no chip qvl knows"},
    // set: one bad argument among good ones; nothing may be written.
    {{"set", "FT3XK9QA", "57600=45000", "9601=31250"}, 2, "\"9601\" is not a standard rate"},
    {{"set", "FT3XK9QA", "57600=45000", "HEADER=300"}, 2, "\"HEADER\" is not a standard rate"},
    {{"set", "FT3XK9QA", "57600=45000", "9600=299"}, 2, "outside 300 ... 3000000"},
    {{"set", "FT3XK9QA", "57600=45000", "9600=3000001"}, 2, "outside 300 ... 3000000"},
    {{"set", "FT3XK9QA", "57600=45000", "9600=31k"}, 2, "\"31k\" in \"9600=31k\" is not a number"},
    {{"set", "FT3XK9QA", "57600=45000", "9600"}, 2, "not of the form STD=RATE"},
    {{"set", "FT3XK9QA", "57600=45000", "57600=50000"}, 2, "57600 is given twice"},
    {{"set", "FT3XK9QA"}, 2, "STD=RATE is required"},
    {{"udev-rule"}, 2, "give --divisor N or --rate R"},
    {{"udev-rule", "--divisor", "625", "--rate", "38400"}, 2, "excludes"},
    {{"udev-rule", "--divisor", "23"}, 2, "divisor 23 is outside 24 ... 40000"},
    {{"udev-rule", "--rate", "1000001"}, 2, "rate 1000001 is outside 600 ... 1000000"},
    {{"udev-rule", "--rate", "fast"}, 2, "--rate"},
    {{"udev-rule", "--divisor", "625", "--serial", "X\", RUN+=\"/bin/sh"}, 2, "may hold only"},
    {{"setserial", "/dev/ttyUSB0"}, 2, "give --divisor N or --rate R"},
    {{"setserial", "/dev/ttyUSB0", "--reset", "--divisor", "625"}, 2, "excludes"},
    {{"setserial", "--reset", "--", "-G"}, 2, "\"-G\" is not a device path"},
    // The operation fails (1).
    {{"show", "NOSUCH"},
     1,
     "converter NOSUCH: the converter's registry key does not exist (HKLM\\"},
    {{"show", "SHORT12"},
     1,
     "converter SHORT12: the ConfigData value holds 12 bytes instead of 64"},
    {{"dump", "SHORT12"}, 1, "holds 12 bytes"},
    {{"export", "SHORT12"}, 1, "holds 12 bytes"},
    {{"show", "TEXTDATA"}, 1, "not binary data"},
    {{"show", "A\\B"}, 1, "contains a backslash"},
    {{"set", "SHORT12", "57600=45000"}, 1, "holds 12 bytes"},
    {{"set", "NOSUCH", "57600=45000"},
     1,
     "cannot store data for converter NOSUCH: the converter's registry key does not exist"},
    {{"restore", "NOSUCH"},
     1,
     "cannot store data for converter NOSUCH: the converter's registry key does not exist"},
};

// The file is compared once, after the whole table. A mismatch there shows that some row wrote,
// but not which one; the trace only names rows whose own checks fail.
TEST_F(QvlctlTest, FailuresReportOneLineAndChangeNothing) {
  const std::string before = ReadFile(m_registry);
  for (const FailureCase& c : kFailures) {
    std::string shown;
    // Builds the label of the trace only. An empty argument shows up as two blanks in a row, as in
    // the row with the empty chip name.
    for (const std::string& a : c.args) shown += " " + a;
    SCOPED_TRACE("qvlctl" + shown);
    const Outcome run = Qvlctl(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> lines = Lines(run.err);
    // Ends the test instead of going on, because lines[0] is read next and does not exist for
    // empty output.
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(Contains(lines[0], c.message)) << run.err;
    // A search backwards from position 0 can only match at the very start, so this is a test for
    // the prefix and not for the word somewhere in the line.
    EXPECT_EQ(lines[0].rfind("qvlctl: ", 0), 0u) << run.err;
    // Usage errors add the usage line, failures say no more than one line.
    if (c.status == 2) {
      // Has to be fatal: the next check reads lines[1].
      ASSERT_EQ(lines.size(), 2u) << run.err;
      EXPECT_EQ(lines[1].rfind("Usage: qvlctl", 0), 0u) << run.err;
    } else {
      EXPECT_EQ(lines.size(), 1u) << run.err;
    }
  }
  // Covers the set and restore rows above, including those with a valid change in front of the bad
  // argument.
  EXPECT_EQ(ReadFile(m_registry), before);
}

// Each case names its own registry through the environment. The fixture applies these entries
// after its own QVL_REGISTRY, so the normal registry file of the test plays no part here.
TEST_F(QvlctlTest, RegistryProblemsFailWithTheReason) {
  struct Case {
    const char* name;
    // The path handed to qvlctl as QVL_REGISTRY. It need not exist, as the first case shows.
    std::string registry;
    std::vector<std::string> args;
    // Either the file's name or the reason. The name is enough where the wording of the parser or
    // the system is not what is being tested.
    const char* message;
  };
  const std::string unparsable = m_dir + "/broken.reg";
  // The heading line is well formed; the root key name is what cannot be parsed.
  WriteFile(unparsable, "Windows Registry Editor Version 5.00\n\n[HKEY_NOWHERE\\X]\n");
  const std::string before = ReadFile(unparsable);
  const std::string fifo = m_dir + "/fifo.reg";
  // Nobody ever opens this FIFO for writing. A plain blocking open for reading would wait forever,
  // and the fixture's waitpid has no time limit, so a program that tried it would hang the test
  // run.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  const std::string sparse = m_dir + "/sparse.reg";
  WriteFile(sparse, "");
  // Sets the length without writing data: 3 << 30 is 3221225472 bytes, 24 times the limit of 128
  // MiB. The LL suffix matters, since the product does not fit a 32-bit int.
  ASSERT_EQ(truncate(sparse.c_str(), 3LL << 30), 0);
  for (const Case& c :
       {Case{"missing file", m_dir + "/none.reg", {"show", "FT3XK9QA"}, "none.reg"},
        Case{"unparsable file", unparsable, {"show", "FT3XK9QA"}, "broken.reg"},
        Case{"unparsable file", unparsable, {"restore", "FT3XK9QA"}, "broken.reg"},
        Case{"unparsable file", unparsable, {"ports"}, "broken.reg"},
        // No abort, no hang: only a regular file of bounded size is read.
        Case{"device", "/dev/zero", {"show", "FT3XK9QA"}, "is not a regular file"},
        Case{"FIFO", fifo, {"set", "FT3XK9QA", "300=300"}, "is not a regular file"},
        Case{"3 GB sparse file", sparse, {"show", "FT3XK9QA"}, "larger than 128 MiB"}}) {
    SCOPED_TRACE(c.name);
    // Both reading and writing commands take this path, so the checks on the file have to come
    // before either kind of work starts.
    const Outcome run = Qvlctl(c.args, {{"QVL_REGISTRY", c.registry}});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
    // One line only: these are failures of the operation (status 1), which carry no usage line.
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
  }
  // The restore case ran on this file, and a writing command must not replace a registry it could
  // not parse with a new one.
  EXPECT_EQ(ReadFile(unparsable), before);
}

TEST_F(QvlctlTest, WriteRefusedByTheRegistryIsAFailure) {
  // A registry file without write permission stands for a user without
  // administrator rights, also for root.
  ASSERT_EQ(chmod(m_registry.c_str(), 0444), 0);
  // Read after the chmod; mode 0444 still allows reading, so the test can compare the bytes at the
  // end.
  const std::string before = ReadFile(m_registry);
  // Both commands name a converter that exists and pass valid arguments, so the mode of the file
  // is the only thing left to stop them.
  for (const auto& args : {std::vector<std::string>{"set", "FT3XK9QA", "57600=45000"},
                           std::vector<std::string>{"restore", "FT9ZZ1QB"}}) {
    const Outcome run = Qvlctl(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(Contains(run.err, "refused the write")) << run.err;
  }
  // Compared after both commands, so neither may have put a new file in place of the read-only
  // one.
  EXPECT_EQ(ReadFile(m_registry), before);
}

// ---------------------------------------------------------------------------
// Program-wide switches.

TEST_F(QvlctlTest, VersionAndHelp) {
  const Outcome version = Qvlctl({"--version"});
  EXPECT_EQ(version.status, 0);
  // QVL_VERSION is a string literal that the compiler joins with the line break. The comparison is
  // exact, so a program name in front of the number would fail it.
  EXPECT_EQ(version.out, QVL_VERSION "\n");  // the project version CMake holds

  const Outcome help = Qvlctl({"--help"});
  EXPECT_EQ(help.status, 0);
  // The line break and two blanks in front and the blank behind tie each name to the start of an
  // entry in the command list. Without the blank behind, "set" would already be found in the entry
  // of "setserial".
  for (const char* command : {"ports", "show", "set", "restore", "encode", "dump", "export",
                              "query", "udev-rule", "setserial"})
    EXPECT_TRUE(Contains(help.out, std::string("\n  ") + command + " ")) << command;

  const Outcome setHelp = Qvlctl({"set", "--help"});
  EXPECT_EQ(setHelp.status, 0);
  // Pins the order of the usage line: options first, then the serial, then one or more
  // assignments.
  EXPECT_TRUE(Contains(setHelp.out, "Usage: qvlctl set [--json] [--accept-far] SERIAL STD=RATE..."))
      << setHelp.out;
}

// ---------------------------------------------------------------------------
// show, set, restore.

TEST_F(QvlctlTest, ShowPrintsTheGridRows) {
  const Outcome run = Qvlctl({"show", "FT9ZZ1QB"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  // Fatal because lines up to index 17 are read below.
  ASSERT_EQ(lines.size(), 18u) << run.out;  // title, column heads, 16 rows
  EXPECT_TRUE(Contains(lines[0], "FT9ZZ1QB"));
  // Columns line up under their heads; header and reserved rows stay empty
  // as in the grid.
  EXPECT_EQ(lines[1], "row         rate  divisor  deviation  hex          aliased");
  // The comparison is with the whole line, so a row without values must also end without padding
  // blanks.
  EXPECT_EQ(lines[2], "HEADER");
  // Slot value 0x14042 holds the integer part 66 in its low bits and fraction code 5 (0.625) above
  // them: 3000000 / 66.625 = 45028.1, shown as 45028. The deviation of an aliased row is not
  // measured against its label; 45028 is almost 22 % below 57600 and still shows 0.00%.
  EXPECT_EQ(lines[11], "57600      45028   66.625      0.00%  42 40 01 00  yes");
  // 3000000 / 26 = 115384.6. The rate is cut to 115384, not rounded up.
  EXPECT_EQ(lines[12], "115200    115384       26      0.16%  1A 00 00 00  no");
  EXPECT_EQ(lines[16], "RESERVED");
  // 0x80D0 is 208 with fraction code 2 (0.25): 3000000 / 208.25 = 14405.8, cut to 14405. The hex
  // column gives the bytes in the order they are stored, lowest first.
  EXPECT_EQ(lines[17], "14400      14405   208.25      0.04%  D0 80 00 00  no");

  const json doc = QvlctlJson({"show", "--json", "FT9ZZ1QB"});
  EXPECT_EQ(doc["serial_number"], "FT9ZZ1QB");
  EXPECT_EQ(doc["key"], qvl::AliasKeyPath(qvl::ConverterId{"FT9ZZ1QB"}));
  ASSERT_EQ(doc["rows"].size(), 16u);
  // Compared as a whole object, so a field added to or dropped from a row shows here. 81986 is
  // 0x14042, the value the fixture puts into this slot.
  EXPECT_EQ(doc["rows"][9],
            json::parse(R"({"slot":9,"label":"57600","slot_value":81986,"rate":45028,)"
                        R"("divisor":66.625,"base":3000000,"deviation":0.0,"hex":"42 40 01 00",)"
                        R"("aliased":true})"));
  // The header keeps its raw value (1061093393 is 0x3F3F0011), but each field that would need a
  // rate is null and not 0, so a reader cannot take it for a rate.
  EXPECT_EQ(
      doc["rows"][0],
      json::parse(R"({"slot":0,"label":"HEADER","slot_value":1061093393,"rate":null,)"
                  R"("divisor":null,"base":null,"deviation":null,"hex":null,"aliased":null})"));
  // Tells whether the deviation comes from the exact rate: 115384.6 against 115200 is 0.1603 %,
  // while the cut rate 115384 would give 0.1597 % and fall outside the tolerance.
  EXPECT_NEAR(doc["rows"][10]["deviation"].get<double>(), 0.1603, 1e-4);
}

TEST_F(QvlctlTest, ShowUsesTheFirst64BytesOfALongerValue) {
  // LONGER stores the factory table and four more bytes, DE AD BE EF. Slot 15 takes bytes 60 to
  // 63, so reading the table from the end of the value would show those four bytes in this row.
  const json doc = QvlctlJson({"show", "--json", "LONGER"});
  EXPECT_EQ(doc["rows"][15]["hex"], "D0 80 00 00");
}

// Two slots change in one call. The rest of the test checks that the other words survive, first in
// the same run and then across later runs.
TEST_F(QvlctlTest, SetWritesOnceAndKeepsWhatItDoesNotChange) {
  // The order of the arguments is not the order of the slots: 57600 is slot 9 and 9600 is slot 6.
  const Outcome run = Qvlctl({"set", "FT3XK9QA", "57600=45000", "9600=31250"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "57600      45028   66.625      0.00%  42 40 01 00  yes"))
      << run.out;
  // Part of the output on success: the stored table takes effect for the device only once it is
  // connected again.
  EXPECT_TRUE(Contains(run.out, "disconnect and connect the device")) << run.out;

  // Read back through the store, not through qvlctl's own output.
  std::map<std::string, json> rows = ShownRows("FT3XK9QA");
  // These rows come from a new show process that parses the registry file again, so they tell what
  // was saved. 3000000 / 45000 = 66.667 is cut to 66.625, which is 5 << 14 for the fraction plus
  // 66.
  EXPECT_EQ(rows["57600"]["slot_value"], 0x14042);
  EXPECT_EQ(rows["9600"]["slot_value"], 0x60);  // 3000000 / 31250 = 96
  EXPECT_EQ(rows["9600"]["rate"], 31250);
  // Untouched: the high bit of the 4800 slot, header and reserved words.
  EXPECT_EQ(rows["4800"]["slot_value"], 0x80000271u);
  EXPECT_EQ(rows["HEADER"]["slot_value"], 0x3F3F0011u);
  EXPECT_EQ(rows["RESERVED"]["slot_value"], 0);

  // The JSON form. A rate is a whole number of bit/s, as the window takes
  // it: a fraction is refused, not stored as some nearby rate.
  const std::string before = ReadFile(m_registry);
  // 31250.5 lies within the permitted range, so only the rule on whole numbers can refuse it.
  const Outcome fraction = Qvlctl({"set", "FT3XK9QA", "14400=31250.5"});
  EXPECT_EQ(fraction.status, 2);
  EXPECT_TRUE(Contains(fraction.err, "rate 31250.5 in \"14400=31250.5\" is not a whole number"))
      << fraction.err;
  EXPECT_EQ(ReadFile(m_registry), before);
  // An exponent is accepted as long as the value is whole: 1.44e4 is 14400.
  const json doc = QvlctlJson({"set", "--json", "FT3XK9QA", "14400=1.44e4"});
  // Lists the rates named on the command line. The 14400 slot already held 0x80D0 from the factory
  // table, so this is not a list of slots whose value differs.
  EXPECT_EQ(doc["changed"], json::array({"14400"}));
  EXPECT_TRUE(Contains(doc["reminder"].get<std::string>(), "disconnect and connect"));
  // The 57600 value of the first set is still there: each set starts from the stored table, not
  // from the factory one.
  EXPECT_EQ(doc["rows"][9]["slot_value"], 0x14042);
  EXPECT_EQ(doc["rows"][15]["slot_value"], 0x80D0);
}

// Tries both ends of the range of a full-speed chip, the counterpart of the 299 and 3000001 rows
// in the table of failures.
TEST_F(QvlctlTest, SetAcceptsTheEditorsWholeRange) {
  for (const char* arg : {"300=300", "921600=3000000"}) {
    SCOPED_TRACE(arg);
    EXPECT_EQ(Qvlctl({"set", "FT3XK9QA", arg}).status, 0);
  }
  std::map<std::string, json> rows = ShownRows("FT3XK9QA");
  // 3000000 / 300 = 10000, which is 0x2710 with no fraction.
  EXPECT_EQ(rows["300"]["slot_value"], 0x2710);
  // The first set must not be lost in the second, and the top rate must read back exactly,
  // although its divisor is not an ordinary quotient.
  EXPECT_EQ(rows["921600"]["rate"], 3000000);
}

TEST_F(QvlctlTest, RestoreWritesTheFactoryTable) {
  // FT9ZZ1QB is the converter with an aliased slot, so this restore has something visible to undo.
  const Outcome run = Qvlctl({"restore", "FT9ZZ1QB"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The factory divisor is 52: 3000000 / 52 = 57692.3, which is 0.16 % above 57600. The last
  // column goes back to "no".
  EXPECT_TRUE(Contains(run.out, "57600      57692       52      0.16%  34 00 00 00  no"))
      << run.out;
  EXPECT_TRUE(Contains(run.out, "disconnect and connect the device"));

  const json doc = QvlctlJson({"restore", "--json", "FT3XK9QA"});
  // Unlike set, restore does not carry over what it finds: slot 5 is 0x271 again, without bit 31.
  EXPECT_EQ(doc["rows"][5]["slot_value"], 0x271);  // the carried high bit is gone too
  for (const std::string serial : {"FT9ZZ1QB", "FT3XK9QA"}) {
    const json rows = QvlctlJson({"show", "--json", serial})["rows"];
    const qvl::AliasTable factory = qvl::FactoryAliasTable();
    // Runs over all slots, the header and the reserved word included, because restore writes the
    // whole table and not only the rates.
    for (int i = 0; i < qvl::kAliasSlotCount; ++i)
      EXPECT_EQ(rows[i]["slot_value"], qvl::GetSlot(factory, i)) << serial << " slot " << i;
  }
}

// ---------------------------------------------------------------------------
// query.

// As reg query prints a key; JSON with the bytes as Windows stores them
// (string data as UTF-16LE with its NULs); depth first with --recursive;
// a missing key fails, an empty one is an entry without values.
TEST_F(QvlctlTest, QueryShowsKeysAsRegQueryDoes) {
  // The key holds one value of each kind that is printed in its own way, and below it a subkey
  // with a value and an empty subkey.
  Refixture([&](qvl::reg::MemoryRegistry& tree) {
    tree.PutString(Root::LocalMachine, "SOFTWARE\\Q", "", "def");
    tree.PutDword(Root::LocalMachine, "SOFTWARE\\Q", "d", 0x1f);
    // The tree takes string data as 8-bit text with its NULs: one ends each string and one more
    // ends the list.
    tree.PutValue(Root::LocalMachine, "SOFTWARE\\Q", "m", qvl::reg::kRegMultiSz,
                  std::vector<std::uint8_t>{'A', 0, 'B', 0, 0});
    tree.PutValue(Root::LocalMachine, "SOFTWARE\\Q", "b", qvl::reg::kRegBinary,
                  std::vector<std::uint8_t>{0x01, 0xab});
    tree.PutString(Root::LocalMachine, "SOFTWARE\\Q\\Sub", "v", "\xC3\xA9");
    // Created without a value, to tell an empty key from a missing one.
    tree.CreateKey(Root::LocalMachine, "SOFTWARE\\Q\\Sub\\Empty");
  });
  const Outcome text = Qvlctl({"query", "HKLM\\SOFTWARE\\Q"});
  ASSERT_EQ(text.status, 0) << text.err;
  // Without --recursive the direct subkey is named but its value is not shown, and the key below
  // it does not appear. The NUL between the two strings is printed as a backslash and a zero.
  EXPECT_EQ(text.out,
            "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Q\n"
            "    (Default)    REG_SZ    def\n"
            "    d    REG_DWORD    0x1f\n"
            "    m    REG_MULTI_SZ    A\\0B\n"
            "    b    REG_BINARY    01AB\n"
            "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Q\\Sub\n");

  // The root is given in its long form and in lower case, while the paths in the answer use the
  // short form HKLM.
  const json doc =
      QvlctlJson({"query", "--json", "--recursive", "hkey_local_machine\\SOFTWARE\\Q"});
  // The key itself, Sub and Sub\Empty, parents before children. The checks below rely on this
  // order.
  ASSERT_EQ(doc["keys"].size(), 3u);
  EXPECT_EQ(doc["keys"][0]["path"], "HKLM\\SOFTWARE\\Q");
  // The default value has an empty name in JSON, not the "(Default)" of the text form. Type 1 is
  // REG_SZ, and "def" becomes three 16-bit units and a NUL.
  EXPECT_EQ(doc["keys"][0]["values"][0],
            json::parse(R"({"name":"","type":1,"data":"6400650066000000"})"));
  // Values keep the order in which they were added, so index 2 is "m". Its five characters, NULs
  // included, become ten bytes.
  EXPECT_EQ(doc["keys"][0]["values"][2]["data"], "41000000420000000000");
  EXPECT_EQ(doc["keys"][1]["path"], "HKLM\\SOFTWARE\\Q\\Sub");
  // The tree was given the two UTF-8 bytes C3 A9. Stored as UTF-16LE this is the single unit E9
  // 00, followed by the NUL.
  EXPECT_EQ(doc["keys"][1]["values"][0]["data"], "e9000000") << "UTF-16LE, as stored";
  EXPECT_EQ(doc["keys"][2], json::parse(R"({"path":"HKLM\\SOFTWARE\\Q\\Sub\\Empty","values":[]})"));

  const Outcome missing = Qvlctl({"query", "HKLM\\SOFTWARE\\Nope"});
  EXPECT_EQ(missing.status, 1);
  // The whole text is compared: the key is named in its short form and nothing else is said.
  EXPECT_EQ(missing.err, "qvlctl: key HKLM\\SOFTWARE\\Nope not found\n");
  // An unknown root counts as a failed operation (1), not as a usage error (2).
  EXPECT_EQ(Qvlctl({"query", "HKXX\\SOFTWARE"}).status, 1);
}

// ---------------------------------------------------------------------------
// encode.

TEST_F(QvlctlTest, EncodeShowsWhatTheGridWouldStore) {
  // The first rate is the alias used elsewhere in these tests, the second lies just above a whole
  // divisor, the third divides evenly, and the last falls into the gap below the top rate.
  const Outcome run = Qvlctl({"encode", "45000", "57693", "250000", "2500000"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The divisor is cut to an eighth, not rounded: 3000000 / 57693 = 51.9994 becomes 51.875 and not
  // 52, hence +0.24%. For 2500000 the quotient is 1.2; the slot becomes 0, which runs at 3000000,
  // 20 % too fast.
  EXPECT_EQ(run.out,
            "requested  integer  code     slot  hex          divisor     rate      off\n"
            "    45000       66     5  0x14042  42 40 01 00   66.625    45028   +0.06%\n"
            "    57693       51     7  0x1C033  33 C0 01 00   51.875    57831   +0.24%\n"
            "   250000       12     0      0xC  0C 00 00 00       12   250000   +0.00%\n"
            "  2500000        0     0      0x0  00 00 00 00        0  3000000  +20.00%\n");

  const json doc = QvlctlJson({"encode", "--json", "9600"});
  // slot_hex is the number, hex the bytes as stored: 0x4138 is kept as 38 41 00 00. Its low part
  // is 312, and fraction code 1 adds 0.5, so 3000000 / 312.5 = 9600 exactly.
  EXPECT_EQ(doc, json::parse(R"({"rates":[{"input":"9600","requested":9600.0,"integer_part":312,)"
                             R"("fraction_code":1,"slot_value":16696,"slot_hex":"0x4138",)"
                             R"("hex":"38 41 00 00","base":3000000.0,"divisor":312.5,"rate":9600,)"
                             R"("off_percent":0.0,)"
                             R"("error":null}]})"));
}

// A rate the chip can only run far off is refused before anything is
// written, naming the rates it can run; --accept-far stores it as the
// window would.
TEST_F(QvlctlTest, SetRefusesRatesTheChipRunsMoreThanThreePercentOff) {
  // One snapshot serves all refused cases, since none of them may write.
  const std::string before = ReadFile(m_registry);
  const struct {
    const char* arg;
    const char* says;
  } cases[] = {
      {"14400=2500000",
       "would run at 3000000 (+20.00%, more than 3.00% off); the nearest rates the "
       "chip runs are 2000000 and 3000000"},
      {"14400=2000001", "would run at 3000000 (+50.00%"},
      {"14400=1600000", "the nearest rates the chip runs are 1500000 and 2000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    // A valid assignment goes first, so that storing arguments one by one would leave a trace in
    // the file.
    const Outcome run = Qvlctl({"set", "FT3XK9QA", "300=600", c.arg});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
    // Compared inside the loop, before a later case could hide which one wrote.
    EXPECT_EQ(ReadFile(m_registry), before) << "nothing written, not even 300=600";
  }
  // 3000000 / 1400000 = 2.143 is cut to 2.125 and runs at 1411764, 0.84 % too fast. This shows
  // that the limit does not refuse each inexact rate.
  EXPECT_EQ(Qvlctl({"set", "FT3XK9QA", "14400=1400000"}).status, 0) << "within 3 %";
  EXPECT_EQ(Qvlctl({"set", "--accept-far", "FT3XK9QA", "14400=2500000"}).status, 0);
  // With --accept-far the slot runs at 3000000 and not at the 2500000 that was asked for; show
  // reports what the chip does.
  EXPECT_EQ(ShownRows("FT3XK9QA")["14400"]["rate"], 3000000);
}

// Each bad rate is tried twice: in text next to a good rate, and alone as JSON.
TEST_F(QvlctlTest, EncodeNamesRatesItCannotEncode) {
  struct Case {
    const char* rate;
    const char* reason;
  };
  // Each rate trips a rule of its own. 0.5 is neither whole nor at least 1, and is reported as too
  // low; 100 is a whole number but below what a slot takes.
  const Case cases[] = {
      {"0.5", "below 1 bit/s"},
      {"31250.5", "not a whole number of bit/s"},
      {"3000001", "above 3000000"},
      {"100", "below 300 bit/s, the lowest rate a slot takes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    // The good rate comes first. Its row must still be printed, although the exit status tells
    // that one rate failed.
    const Outcome text = Qvlctl({"encode", "9600", c.rate});
    EXPECT_EQ(text.status, 1);
    // The reason appears in the table on standard output, in the place of the row; standard error
    // has its single line besides.
    EXPECT_TRUE(Contains(text.out, "cannot be encoded: " + std::string(c.reason))) << text.out;
    EXPECT_TRUE(Contains(text.out, "312.5")) << "the good rate is still shown";
    EXPECT_EQ(Lines(text.err).size(), 1u) << text.err;

    // Does not use QvlctlJson, which expects status 0. A failing encode still has to print a
    // complete JSON document.
    const Outcome run = Qvlctl({"encode", "--json", c.rate});
    EXPECT_EQ(run.status, 1);
    const json doc = json::parse(run.out, nullptr, false);
    EXPECT_TRUE(Contains(doc["rates"][0]["error"].get<std::string>(), c.reason));
    // A rate that was not encoded has null here. 0 would not do, since it is the valid slot value
    // of 3000000.
    EXPECT_TRUE(doc["rates"][0]["slot_value"].is_null());
  }
}

// Each channel of a multi-channel chip is a converter named SERIAL:CHANNEL;
// the serial alone is refused, naming them. A hi-speed chip's rates reach
// 12 Mbaud, each written to its channel's key only.
TEST_F(QvlctlTest, ChannelsAreConvertersOfTheirOwnAndHiSpeedRatesReachTwelveMegabaud) {
  Refixture([](qvl::reg::MemoryRegistry& tree) {
    const auto hklm = qvl::reg::Root::LocalMachine;
    const qvl::AliasTable factory = qvl::FactoryAliasTable();
    for (char channel : {'A', 'B'}) {
      const std::string port = channel == 'A' ? "COM10" : "COM11";
      // The key name is the serial with the channel letter put directly behind it: FTDUALA and
      // FTDUALB are channels A and B of FTDUAL.
      const std::string dev = std::string("SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\") +
                              "VID_0403+PID_6010+FTDUAL" + channel + "\\0000";
      // Each port needs a value name of its own under SERIALCOMM, or the second would replace the
      // first. The port name is made part of it for that reason.
      tree.PutString(hklm, "HARDWARE\\DEVICEMAP\\SERIALCOMM", "\\Device\\VCP" + port, port);
      tree.PutString(hklm, dev, "Mfg", "FTDI");
      tree.PutString(hklm, dev + "\\Device Parameters", "PortName", port);
      tree.PutValue(hklm, dev + "\\Device Parameters", "ConfigData", qvl::reg::kRegBinary,
                    std::vector<std::uint8_t>(factory.begin(), factory.end()));
    }
    // The product id is in the channel keys already; the revision is only found here, in the
    // hardware id of the USB device above them. The test expects FT2232H from the two together.
    const std::string id = "USB\\VID_0403&PID_6010&REV_0700";
    std::vector<std::uint8_t> multi(id.begin(), id.end());
    // One NUL ends the string, the other ends the list of strings.
    multi.insert(multi.end(), {0, 0});
    tree.PutValue(hklm, "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0403&PID_6010\\FTDUAL",
                  "HardwareID", qvl::reg::kRegMultiSz, multi);
  });
  // A port without a device file would count as in use.
  WriteFile(m_dir + "/dev/COM10", "");
  WriteFile(m_dir + "/dev/COM11", "");

  const Outcome bare = Qvlctl({"show", "FTDUAL"});
  EXPECT_EQ(bare.status, 1);
  // The bare serial would be ambiguous, so the answer offers the full names, which can be copied
  // into the next command.
  EXPECT_TRUE(Contains(bare.err,
                       "has several channels, each with a table of its own; name one: "
                       "FTDUAL:A, FTDUAL:B"))
      << bare.err;

  const json ports = QvlctlJson({"ports", "--json"});
  // The expected order is COM5, COM7, COM10, COM11. Sorted as text COM10 would come first, and
  // entry 3 would be COM7, a port of channel A.
  ASSERT_EQ(ports["ports"].size(), 4u);
  EXPECT_EQ(ports["ports"][3]["channel"], "B");
  EXPECT_EQ(ports["ports"][3]["chip"], "FT2232H");
  EXPECT_TRUE(Contains(Qvlctl({"ports"}).out, "COM11  FTDUAL:B")) << Qvlctl({"ports"}).out;

  const std::string before = ReadFile(m_registry);
  // The same machine now has a hi-speed chip, yet FT3XK9QA keeps the limit of its own chip: the
  // range depends on the converter named.
  const Outcome tooFast = Qvlctl({"set", "FT3XK9QA", "9600=6000000"});
  EXPECT_EQ(tooFast.status, 2);
  EXPECT_TRUE(Contains(tooFast.err, "outside 300 ... 3000000, the rates of converter FT3XK9QA"))
      << tooFast.err;
  EXPECT_EQ(ReadFile(m_registry), before);

  ASSERT_EQ(Qvlctl({"set", "FTDUAL:B", "9600=6000000", "14400=12000000"}).status, 0);
  std::map<std::string, json> rows = ShownRows("FTDUAL:B");
  // Bit 17 selects the base of 12 MHz, and the low bits hold the divisor 2.
  EXPECT_EQ(rows["9600"]["slot_value"], 0x20002);  // 12 MHz / 2
  EXPECT_EQ(rows["9600"]["rate"], 6000000);
  // The top rate has divisor bits of 0, as 3000000 has on the slower base; only bit 17 tells the
  // two apart.
  EXPECT_EQ(rows["14400"]["slot_value"], 0x20000);
  EXPECT_EQ(rows["14400"]["rate"], 12000000);
  EXPECT_EQ(rows["14400"]["base"], 12000000);
  EXPECT_EQ(QvlctlJson({"show", "--json", "FTDUAL:B"})["channel"], "B");
  // Still the factory value of 9600, 312.5 on the 3 MHz base.
  EXPECT_EQ(ShownRows("FTDUAL:A")["9600"]["slot_value"], 0x4138) << "channel A is untouched";

  // encode works the same out for a chip named.
  const json hi = QvlctlJson({"encode", "--json", "--chip", "FT232H", "12000000", "6000000"});
  // Must equal what set stored for the same rate above, so that encode can be used to foretell a
  // set.
  EXPECT_EQ(hi["rates"][0]["slot_value"], 0x20000);
  EXPECT_EQ(hi["rates"][0]["base"], 12000000.0);
  // The bytes of 0x20002, lowest first.
  EXPECT_EQ(hi["rates"][1]["hex"], "02 00 02 00");
  // Without --chip 6000000 is above the limit of 3000000, and the rate cannot be encoded.
  EXPECT_EQ(Qvlctl({"encode", "6000000"}).status, 1) << "a full-speed chip by default";
}

// A serial may hold ":" (it is whatever the EEPROM was programmed with):
// "AB:C" is converter AB:C unless channel C of AB exists too; then the name
// means neither, and each port has a name that reads back as itself.
TEST_F(QvlctlTest, ASerialHoldingAColonIsNeverTakenForAnotherPortsChannel) {
  Refixture([](qvl::reg::MemoryRegistry& tree) {
    const auto hklm = qvl::reg::Root::LocalMachine;
    const qvl::AliasTable factory = qvl::FactoryAliasTable();
    const std::string bus = "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\";
    // The last letter of each name is the channel. QUADA and QUADB are channels of QUAD, while
    // QUAD:BA is channel A of the serial "QUAD:B". SOLO:BA has the same form, but there is no
    // converter SOLO it could be confused with.
    for (const char* instance : {"VID_0403+PID_6010+QUADA", "VID_0403+PID_6010+QUADB",
                                 "VID_0403+PID_6001+QUAD:BA", "VID_0403+PID_6001+SOLO:BA"}) {
      tree.PutValue(hklm, bus + instance + "\\0000\\Device Parameters", "ConfigData",
                    qvl::reg::kRegBinary,
                    std::vector<std::uint8_t>(factory.begin(), factory.end()));
    }
  });
  const std::string before = ReadFile(m_registry);
  // "QUAD:B" fits two keys here. Picking either would write to a port the user may not have meant,
  // so the command must fail and give a name that fits only one.
  const Outcome both = Qvlctl({"set", "QUAD:B", "9600=31250"});
  EXPECT_EQ(both.status, 1);
  EXPECT_TRUE(Contains(both.err,
                       "\"QUAD:B\" names two converter ports, channel B of converter "
                       "QUAD and converter QUAD:B; name the second with its channel: "
                       "QUAD:B:A"))
      << both.err;
  EXPECT_EQ(ReadFile(m_registry), before);

  // Each port by the name ports gives it, and only that port.
  const struct {
    // The name as given on the command line.
    const char* name;
    // The part of the key path that tells which port was reached; the product id keeps QUAD:BA and
    // QUADB apart.
    const char* instance;
  } cases[] = {{"QUAD:B:A", "PID_6001+QUAD:BA"},
               {"SOLO:B", "PID_6001+SOLO:BA"},
               {"SOLO:B:A", "PID_6001+SOLO:BA"},
               {"solo:b", "PID_6001+SOLO:BA"},
               {"QUAD:A", "PID_6010+QUADA"}};
  // "SOLO:B" works with and without its channel, and also in lower case, because only one port can
  // be meant.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json shown = QvlctlJson({"show", "--json", c.name});
    EXPECT_TRUE(Contains(shown["key"].get<std::string>(), c.instance)) << shown["key"];
  }
  // The name made for display carries the channel although the short form would do here, so that
  // it reads back as the same port even when a channel B of SOLO turns up.
  EXPECT_EQ(qvl::ConverterName(qvl::ConverterId{"SOLO:B", 'A', 0x6001}), "SOLO:B:A");
  ASSERT_EQ(Qvlctl({"set", "SOLO:B", "9600=31250"}).status, 0);
  // Set through the short name and read through the long one: both lead to the same key.
  EXPECT_EQ(ShownRows("SOLO:B:A")["9600"]["rate"], 31250);
  // 9600 is what the factory table runs in this slot.
  EXPECT_EQ(ShownRows("QUAD:B:A")["9600"]["rate"], 9600) << "the other port is untouched";
}

// The registry finds key names in any letter case, so a serial given in
// other letter case names that converter, whatever its product; an entry
// naming it so in a desired-state file wins over "*" as any other does.
TEST_F(QvlctlTest, ASerialInOtherLetterCaseNamesTheSameConverter) {
  Refixture([](qvl::reg::MemoryRegistry& tree) {
    const auto hklm = qvl::reg::Root::LocalMachine;
    const qvl::AliasTable factory = qvl::FactoryAliasTable();
    const std::string bus = "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\";
    // FTXAB exists once. TwIn and tWiN differ only in letter case and in product id, so each has a
    // key of its own.
    const struct {
      const char* instance;
      const char* port;
    } ports[] = {{"VID_0403+PID_6015+FTXABA", "COM3"},
                 {"VID_0403+PID_6001+TwInA", "COM4"},
                 {"VID_0403+PID_6015+tWiNA", "COM6"}};
    for (const auto& p : ports) {
      const std::string dev = bus + p.instance + "\\0000";
      tree.PutString(hklm, dev, "Mfg", "FTDI");
      tree.PutString(hklm, dev + "\\Device Parameters", "PortName", p.port);
      tree.PutValue(hklm, dev + "\\Device Parameters", "ConfigData", qvl::reg::kRegBinary,
                    std::vector<std::uint8_t>(factory.begin(), factory.end()));
    }
  });
  // The key is found by searching the tree, since the product id 6015 does not follow from the
  // serial given.
  EXPECT_TRUE(Contains(QvlctlJson({"show", "--json", "ftxab"})["key"].get<std::string>(),
                       "PID_6015+FTXABA"));

  const std::string desired = m_dir + "/desired.json";
  // The entry for "ftxab" and the one for "*" set the same slot to different rates, so the rate
  // found afterwards tells which entry was applied.
  WriteFile(desired, R"({"converters": [{"serial": "ftxab", "aliases": {"9600": 31250}},
                                        {"serial": "*", "aliases": {"9600": 45000}}]})");
  const Outcome applied = Qvlctl({"apply", desired});
  EXPECT_EQ(applied.status, 0) << applied.err;
  // 45000 here would mean that the name was compared letter by letter and FTXAB was left to the
  // "*" entry.
  EXPECT_EQ(ShownRows("FTXAB")["9600"]["rate"], 31250) << applied.out;

  // Two spellings, neither the one given: which is meant cannot be told.
  const std::string before = ReadFile(m_registry);
  // "twin" matches both converters only when letter case is ignored, and neither exactly.
  const Outcome twins = Qvlctl({"set", "twin", "9600=31250"});
  EXPECT_EQ(twins.status, 1);
  EXPECT_TRUE(Contains(twins.err, "differ from twin only in letter case")) << twins.err;
  EXPECT_EQ(ReadFile(m_registry), before);
  // An exact spelling decides between the two, so each twin can still be reached.
  EXPECT_TRUE(
      Contains(QvlctlJson({"show", "--json", "tWiN"})["key"].get<std::string>(), "PID_6015+tWiNA"));
}

// ---------------------------------------------------------------------------
// dump, export.

TEST_F(QvlctlTest, DumpPrintsTheHexViewText) {
  const Outcome run = Qvlctl({"dump", "FT9ZZ1QB"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  // Four lines of 16 bytes, and a last one that holds only the offset of the end, 0x40 = 64.
  ASSERT_EQ(lines.size(), 5u);
  // The view's text without the blanks that pad its lines.
  EXPECT_EQ(lines[0], "00000000  11 00 3F 3F 10 27 00 00 88 13 00 00 C4 09 00 00");
  // The line at offset 32 starts with slot 8, so the aliased slot 9 is its second group of four
  // bytes.
  EXPECT_EQ(lines[2], "00000020  4E C0 00 00 42 40 01 00 1A 00 00 00 0D 00 00 00");
  EXPECT_EQ(lines[4], "00000040");

  const Outcome marked = Qvlctl({"dump", "--mark", "FT9ZZ1QB"});
  const std::vector<std::string> markedLines = Lines(marked.out);
  ASSERT_EQ(markedLines.size(), 5u);
  // A star takes the place of the blank behind each aliased byte, so the columns stay where they
  // are.
  EXPECT_EQ(markedLines[2], "00000020  4E C0 00 00 42*40*01*00*1A 00 00 00 0D 00 00 00");
  // Four stars in the whole text: no byte outside slot 9 is marked.
  EXPECT_EQ(std::count(marked.out.begin(), marked.out.end(), '*'), 4);

  const json doc = QvlctlJson({"dump", "--json", "--mark", "FT9ZZ1QB"});
  // Slot 9 takes bytes 9 * 4 = 36 to 39.
  EXPECT_EQ(doc["aliased_bytes"], json::array({36, 37, 38, 39}));
  EXPECT_EQ(doc["bytes"].size(), 64u);
  EXPECT_EQ(doc["bytes"][36], 0x42);
  // The JSON text follows --mark and holds the same characters as the plain output, line breaks
  // included.
  EXPECT_EQ(doc["text"], marked.out);
  // Bit 31 in the 4800 slot of this converter does not make the slot an alias: the mark depends on
  // the rate and not on a plain comparison with the factory bytes.
  EXPECT_EQ(QvlctlJson({"dump", "--json", "FT3XK9QA"})["aliased_bytes"], json::array());
}

TEST_F(QvlctlTest, ExportHoldsOnlyTheConvertersKeyAndReadsBack) {
  // LONGER is used because its value has more bytes than a table, so an export cut to 64 bytes
  // would be noticed.
  const Outcome run = Qvlctl({"export", "LONGER"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_GE(run.out.size(), 2u);
  EXPECT_EQ(run.out.substr(0, 2), "\xFF\xFE");  // UTF-16LE with byte-order mark
  // The text, narrowed (it is ASCII): one key, one value, CRLF line ends.
  std::string text;
  // Takes one 16-bit unit per step. The high byte of each must be 0, which shows that the text is
  // plain ASCII before it is narrowed.
  for (std::size_t i = 2; i + 1 < run.out.size(); i += 2) {
    EXPECT_EQ(run.out[i + 1], '\0');
    text += run.out[i];
  }
  // Ties down the start of the file: heading, blank line, full key path and the first value.
  // "hex:" is the form of binary data, and the bytes appear in the order they are stored.
  EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SYSTEM\\"
                       "CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6001+LONGERA\\0000\\"
                       "Device Parameters]\r\n\"ConfigData\"=hex:11,00,3f,3f,",
                       0),
            0u)
      << text;
  // One bracket means one key and one equals sign means one value; other converters of the
  // registry must not slip into the file.
  EXPECT_EQ(std::count(text.begin(), text.end(), '['), 1);
  EXPECT_EQ(std::count(text.begin(), text.end(), '='), 1);
  // The four bytes behind the table end the value, with no comma or further byte after them.
  EXPECT_TRUE(Contains(text, "de,ad,be,ef\r\n")) << "the whole stored value";

  // -o writes the same bytes; read as a registry, the file holds exactly
  // the stored value.
  const std::string exported = m_dir + "/export.reg";
  const Outcome toFile = Qvlctl({"export", "-o", exported, "LONGER"});
  EXPECT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(toFile.out, "");
  EXPECT_EQ(ReadFile(exported), run.out);
  // Compares two independent trees, one built by the fixture and one parsed from the export, so
  // the check does not depend on how the lines of the file are wrapped.
  qvl::reg::MemoryRegistry original, reread;
  BuildFixture(original);
  std::string error;
  ASSERT_TRUE(qvl::regfile::ParseRegFile(run.out, "export.reg", reread, &error)) << error;
  EXPECT_EQ(reread.FindKey(Root::LocalMachine, qvl::AliasSubkeyPath(qvl::ConverterId{"LONGER"}))
                ->FindValue("ConfigData")
                ->data,
            original.FindKey(Root::LocalMachine, qvl::AliasSubkeyPath(qvl::ConverterId{"LONGER"}))
                ->FindValue("ConfigData")
                ->data);

  // The folders do not exist, and export must not create them.
  const Outcome unwritable = Qvlctl({"export", "-o", m_dir + "/no/such/dir.reg", "LONGER"});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_TRUE(Contains(unwritable.err, "cannot write")) << unwritable.err;
}

// ---------------------------------------------------------------------------
// ports.

TEST_F(QvlctlTest, PortsListsTheConvertersTheSelectorOffers) {
  const Outcome run = Qvlctl({"ports"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  // The registry, the column heads and two converters. The built-in port COM1 is left out without
  // --all.
  ASSERT_EQ(lines.size(), 4u) << run.out;
  // Which registry, then a console's 80 columns; ids as Device Manager
  // shows them.
  EXPECT_EQ(lines[0], "Registry: file " + m_registry);
  EXPECT_EQ(lines[1], "port  serial    state  id         manufacturer  driver     description");
  // The id is padded to four digits here (0403), while the JSON below keeps the vendor id as
  // "403".
  EXPECT_EQ(lines[2], "COM5  FT3XK9QA  free   0403:6001  FTDI          2.12.36.4  USB Serial Port");
  EXPECT_EQ(lines[3].rfind("COM7  FT9ZZ1QB  free", 0), 0u) << lines[3];

  const json all = QvlctlJson({"ports", "--all", "--json"});
  // The path is put into the JSON text as it is, which works as long as it holds no character that
  // JSON would need escaped.
  EXPECT_EQ(all["registry"], json::parse(R"({"kind": "file", "path": ")" + m_registry + "\"}"));
  ASSERT_EQ(all["ports"].size(), 3u);
  EXPECT_EQ(all["ports"][0]["port_name"], "COM1");
  // Only the part behind the semicolon is shown; the fixture stores "@msports.inf,%std%;" in front
  // of it.
  EXPECT_EQ(all["ports"][0]["manufacturer"], "(Standard port types)");
  // The whole object is compared. The chip is null because the fixture has no USB device entry
  // with a revision, yet the converter stays editable.
  EXPECT_EQ(
      all["ports"][1],
      json::parse(
          R"({"port_name":"COM5","manufacturer":"FTDI","serial_number":"FT3XK9QA",)"
          R"("channel":"A","chip":null,"in_use":false,"device_desc":"USB Serial Port","vendor_id":"403",)"
          R"("product_id":"6001","driver_provider":"FTDI",)"
          R"("driver_version":"2.12.36.4","driver_date":"7-5-2021",)"
          R"("connected":true,"editable":true,"not_editable_reason":null})"));

  // A port whose device file is gone counts as in use.
  unlink((m_dir + "/dev/COM7").c_str());
  // The file of COM7 has just been removed. The port is still listed, since the registry knows it,
  // and only its state changes.
  const json ftdi = QvlctlJson({"ports", "--json"});
  ASSERT_EQ(ftdi["ports"].size(), 2u);
  EXPECT_EQ(ftdi["ports"][1]["in_use"], true);

  // A converter qvl cannot edit says why below the table; no converter at
  // all is said, too.
  Refixture([](qvl::reg::MemoryRegistry& tree) {
    // The key says channel B, but the product id 6001 is that of a chip with one channel. This
    // mismatch is what makes the port not editable.
    const std::string bus = "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\";
    tree.PutString(qvl::reg::Root::LocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM",
                   "\\Device\\VCP9", "COM9");
    tree.PutString(qvl::reg::Root::LocalMachine, bus + "VID_0403+PID_6001+FTDUALB\\0000", "Mfg",
                   "FTDI");
    tree.PutString(qvl::reg::Root::LocalMachine,
                   bus + "VID_0403+PID_6001+FTDUALB\\0000\\Device Parameters", "PortName", "COM9");
  });
  // With its device file in place COM9 is not in use, so that cannot be the reason the listing
  // gives.
  WriteFile(m_dir + "/dev/COM9", "");
  const Outcome withOther = Qvlctl({"ports"});
  EXPECT_TRUE(Contains(withOther.out, "COM9 (FTDUAL:B): not editable: channel B")) << withOther.out;
  // SERIALCOMM still names COM5 and COM7, but without the FTDIBUS key nothing shows that they
  // belong to FTDI converters.
  Refixture([](qvl::reg::MemoryRegistry& tree) {
    tree.DeleteKey(qvl::reg::Root::LocalMachine, "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS");
  });
  const Outcome none = Qvlctl({"ports"});
  // The registry is named even when the list is empty, so the user can see which one was searched.
  EXPECT_EQ(none.out, "Registry: file " + m_registry + "\nNo FTDI converter found.\n");
}

// An older 2-byte table: show and dump give it in its own layout, set takes
// its fractions, convert makes it a 4-byte table only when asked.
TEST_F(QvlctlTest, AnOlderTwoByteTableIsShownSetAndConvertedWhenAsked) {
  // Four header bytes and 15 fields of two bytes make 34 bytes. The header starts with 01, that of
  // the 4-byte layout with 11.
  std::vector<std::uint8_t> twoByte = {0x01, 0x00, 0x3F, 0x3F};
  // A field keeps 14 bits for the integer part and two for the fraction code, so only 0, 0.5, 0.25
  // and 0.125 can be expressed. The values stand in slot order, low byte first: 0x4138 is 312.5.
  for (const std::uint16_t field : {10000, 5000, 2500, 1250, 625, 0x4138, 0x809C, 0xC04E, 52, 26,
                                    13, 0x4006, 0x8003, 0, 0x80D0})
    twoByte.insert(twoByte.end(),
                   {static_cast<std::uint8_t>(field), static_cast<std::uint8_t>(field >> 8)});
  Refixture([&](qvl::reg::MemoryRegistry& tree) {
    tree.PutValue(qvl::reg::Root::LocalMachine, qvl::AliasSubkeyPath(qvl::ConverterId{"FT3XK9QA"}),
                  "ConfigData", qvl::reg::kRegBinary, twoByte);
  });
  const json shown = QvlctlJson({"show", "--json", "FT3XK9QA"});
  EXPECT_EQ(shown["layout"], "2-byte");
  // Two bytes instead of four, although the slot number and the label are those of the other
  // layout.
  EXPECT_EQ(shown["rows"][6]["hex"], "38 41");
  EXPECT_EQ(shown["rows"][6]["rate"], 9600);
  const json dumped = QvlctlJson({"dump", "--json", "FT3XK9QA"});
  // The dump gives the value in its stored length and does not expand it.
  EXPECT_EQ(dumped["bytes"].size(), 34u);

  const json set = QvlctlJson({"set", "--json", "FT3XK9QA", "57600=45000"});
  // 0x4042 is 66 with fraction code 1. The 4-byte layout would store 66.625 for the same rate, but
  // its code 5 does not fit into two bits.
  EXPECT_EQ(set["rows"][9]["hex"], "42 40") << "66.5: the 2-byte step below 66.667";
  // set must leave the layout alone: the value still has 34 bytes.
  EXPECT_EQ(QvlctlJson({"dump", "--json", "FT3XK9QA"})["bytes"].size(), 34u);

  const json converted = QvlctlJson({"convert", "--json", "FT3XK9QA"});
  EXPECT_EQ(converted["layout"], "4-byte");
  // The slot keeps its divisor 66.5 and only gains two zero bytes. convert does not work the rate
  // out again for the finer steps.
  EXPECT_EQ(converted["rows"][9]["hex"], "42 40 00 00");
  const json after = QvlctlJson({"dump", "--json", "FT3XK9QA"});
  ASSERT_EQ(after["bytes"].size(), 64u);
  // The header is replaced too, which marks the value as a 4-byte table.
  EXPECT_EQ(after["bytes"][0], 0x11);
}

// query --json gives the bytes a hive stores, not a re-encoding: string
// data of odd length, invalid UTF-16, 8-bit text; a name with a NUL whole.
TEST_F(QvlctlTest, QueryJsonGivesTheBytesAHiveStores) {
  qvl::reg::MemoryRegistry tree;
  BuildFixture(tree);
  const std::string hive = m_dir + "/SYSTEM";
  ASSERT_TRUE(qvl::test::WriteSystemHive(hive, tree));
  const struct {
    const char* name;
    // The lengths are given explicitly below because the data contains NULs. The first value has 3
    // bytes and so ends in half a unit; the second starts with the lone surrogate D800, its
    // literal split so that the A is not read as a further hex digit.
    std::string bytes;
  } values[] = {
      {"Odd", std::string("A\0B", 3)},
      {"LoneSurrogate", std::string("\x00\xD8"
                                    "A\0\0\0",
                                    6)},
      {"EightBit", std::string("caf\xE9\0", 5)},
      {"NULNAME7", std::string("x\0\0\0", 4)},
  };
  {
    hive_h* h = hivex_open(hive.c_str(), HIVEX_OPEN_WRITE);
    ASSERT_NE(h, nullptr);
    // Select is part of the SYSTEM hive already. Its own values stay, and the test looks only at
    // those it adds, by name.
    const hive_node_h select = hivex_node_get_child(h, hivex_root(h), "Select");
    for (const auto& v : values) {
      // The struct has non-const pointers, hence the casts. The length is passed separately, so
      // NULs inside the data are kept.
      hive_set_value set{const_cast<char*>(v.name), hive_t_REG_SZ, v.bytes.size(),
                         const_cast<char*>(v.bytes.data())};
      ASSERT_EQ(hivex_node_set_value(h, select, &set, 0), 0);
    }
    // hivex changes the hive in memory only; without the commit the file would stay as it was.
    ASSERT_EQ(hivex_commit(h, hive.c_str(), 0), 0);
    hivex_close(h);
    std::string bytes = ReadFile(hive);
    // The library takes names as C strings, which cannot hold a NUL, so the name is changed in the
    // file: offset 3 is the second N of NULNAME7. The length stays 8, and no other field has to be
    // touched.
    bytes[bytes.find("NULNAME7") + 3] = '\0';
    WriteFile(hive, bytes);
  }
  // HKLM\SYSTEM is the root of this hive, so the hive's own path for the key is just Select.
  const Outcome run = Qvlctl({"query", "--json", "HKLM\\SYSTEM\\Select"}, {{"QVL_REGISTRY", hive}});
  ASSERT_EQ(run.status, 0) << run.err;
  const json doc = json::parse(run.out);
  std::map<std::string, std::string> data;
  for (const json& v : doc["keys"][0]["values"])
    data[v["name"].get<std::string>()] = v["data"].get<std::string>();
  // The loop variable is unsigned so that a byte such as E9 prints as two digits; a negative char
  // would be widened and give eight.
  const auto hex = [](const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", c);
      out += two;
    }
    return out;
  };
  for (const auto& v : values) {
    // The length 8 keeps the part behind the NUL. A name cut there would be "NUL", and the lookup
    // below would find nothing.
    const std::string name =
        std::string(v.name) == "NULNAME7" ? std::string("NUL\0AME7", 8) : std::string(v.name);
    // A name missing from the output gives an empty string here, which differs from the expected
    // hex of each value.
    EXPECT_EQ(data[name], hex(v.bytes)) << v.name;
  }
}

// A Windows installation's SYSTEM hive holding the fixture's HKLM\SYSTEM:
// the same tree as its .reg file, key by key and byte by byte; nothing is
// plugged in, so ports lists every converter the device tree knows; a set
// changes the hive and keeps a copy of it first.
TEST_F(QvlctlTest, OnAHiveTheCommandsSeeTheTreeTheRegFileHolds) {
  qvl::reg::MemoryRegistry tree;
  BuildFixture(tree);
  const std::string hive = m_dir + "/SYSTEM";
  ASSERT_TRUE(qvl::test::WriteSystemHive(hive, tree, 3));
  // Passed to each run that shall see the hive. Runs without it go on using the .reg file, which
  // holds the same fixture.
  const std::map<std::string, std::string> onHive{{"QVL_REGISTRY", hive}};

  // Asks for CurrentControlSet by name. In a hive on disk the control sets are numbered, and
  // Select says which of them is current, so the command has to resolve the name and still report
  // the same paths.
  const std::vector<std::string> query{"query", "--json", "--recursive",
                                       "HKLM\\SYSTEM\\CurrentControlSet"};
  const Outcome fromFile = Qvlctl(query);
  const Outcome fromHive = Qvlctl(query, onHive);
  ASSERT_EQ(fromFile.status, 0) << fromFile.err;
  ASSERT_EQ(fromHive.status, 0) << fromHive.err;
  // Guards the comparison that follows: two empty answers would be equal as well.
  EXPECT_GT(json::parse(fromFile.out)["keys"].size(), 10u);
  EXPECT_EQ(json::parse(fromHive.out), json::parse(fromFile.out));

  const Outcome ports = Qvlctl({"ports", "--json"}, onHive);
  ASSERT_EQ(ports.status, 0) << ports.err;
  const json listed = json::parse(ports.out)["ports"];
  // SERIALCOMM lies under HARDWARE and so outside this hive. The converters have to be found
  // through the device tree alone.
  ASSERT_EQ(listed.size(), 2u) << ports.out;
  EXPECT_EQ(listed[0]["port_name"], "COM5");
  EXPECT_EQ(listed[1]["serial_number"], "FT9ZZ1QB");
  // The device folder of the test still has files for these ports, but they say nothing about a
  // converter in another installation's hive: it is neither connected nor in use, and may be
  // edited.
  for (const json& p : listed) {
    EXPECT_EQ(p["connected"], false);
    EXPECT_EQ(p["in_use"], false);
    EXPECT_EQ(p["editable"], true);
  }

  // The whole file is read before the change, for comparison with the copy.
  const std::string before = ReadFile(hive);
  const Outcome set = Qvlctl({"set", "FT3XK9QA", "300=1200"}, onHive);
  ASSERT_EQ(set.status, 0) << set.err;
  // The place of the copy is told on standard error, so standard output keeps its normal form even
  // on success.
  EXPECT_TRUE(Contains(set.err, hive + ".qvl-backup")) << set.err;
  EXPECT_EQ(ReadFile(hive + ".qvl-backup"), before);
  const Outcome shown = Qvlctl({"show", "--json", "FT3XK9QA"}, onHive);
  ASSERT_EQ(shown.status, 0) << shown.err;
  const json shownDoc = json::parse(shown.out);
  // ShownRows always reads the test's .reg file, so the row is looked up here by its label.
  for (const json& row : shownDoc["rows"]) {
    if (row["label"] == "300") {
      EXPECT_EQ(row["rate"], 1200);
    }
  }
}

// ---------------------------------------------------------------------------
// udev-rule, setserial.

TEST_F(QvlctlTest, UdevRuleCarriesTheDivisorAndSerial) {
  // The clock is 24000000: 24000000 / 45000 = 533.3, so the divisor is 533.
  const Outcome run = Qvlctl({"udev-rule", "--rate", "45000", "--serial", "FT3XK9QA"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 11u) << run.out;
  EXPECT_EQ(lines[0], "# 99-korvane-corvix.rules");
  // The backslash at the end continues the rule on the next line, so the serial is a condition of
  // the same rule as the command on the last line.
  EXPECT_EQ(lines[7], "ATTRS{serial}==\"FT3XK9QA\", \\");
  // udev puts the name of the device in place of %k when the rule runs; it must not be expanded
  // here.
  EXPECT_EQ(lines[10], "RUN+=\"/bin/setserial /dev/%k spd_cust divisor 533\"");

  const json doc = QvlctlJson({"udev-rule", "--json", "--divisor", "625"});
  EXPECT_EQ(doc["divisor"], 625);
  // 24000000 / 625 = 38400, the way back from a divisor to its rate.
  EXPECT_EQ(doc["resulting_rate"], 38400);
  // The serial the rule gets when --serial is not given.
  EXPECT_EQ(doc["serial_number"], "AG0KXD3E");
  EXPECT_EQ(doc["file_name"], "99-korvane-corvix.rules");
  EXPECT_TRUE(Contains(doc["rule"].get<std::string>(), "ATTRS{serial}==\"AG0KXD3E\""));

  // The nearer of the two divisors: 25 runs 960000, where 24 would run
  // 1000000 (4.16 % off).
  const json near = QvlctlJson({"udev-rule", "--json", "--rate", "960001"});
  EXPECT_EQ(near["divisor"], 25);
  EXPECT_EQ(near["too_far"], false);

  // For a chip: its product id, and the clock its driver will have.
  const json hi = QvlctlJson({"udev-rule", "--json", "--chip", "FT232H", "--rate", "45000"});
  // 60000000 / 45000 = 1333.3, hence 1333. The clock differs from that of a full-speed chip, so a
  // rule made for the wrong chip would set a wrong rate.
  EXPECT_EQ(hi["clock"], 60000000);
  EXPECT_EQ(hi["divisor"], 1333);
  EXPECT_EQ(hi["product_id"], "6014");
  EXPECT_TRUE(Contains(hi["rule"].get<std::string>(), "ATTRS{idProduct}==\"6014\"")) << hi;
  EXPECT_EQ(Qvlctl({"udev-rule", "--chip", "FT-X", "--rate", "45000"}).status, 0);
  const Outcome unknown = Qvlctl({"udev-rule", "--chip", "CH340", "--rate", "45000"});
  EXPECT_EQ(unknown.status, 2);
  // The message goes on with the names it does know, of which the test pins only the first.
  EXPECT_TRUE(Contains(unknown.err, "\"CH340\" is no chip qvl knows (FT232BM, ")) << unknown.err;
}

// A shell script stands first on PATH in place of the real tool. It writes each argument in
// brackets on a line of its own, so the test sees where one argument ends and the next begins.
TEST_F(QvlctlTest, SetSerialRunsTheToolWithAnArgumentVector) {
  const std::string bin = m_dir + "/bin";
  const std::map<std::string, std::string> env = StandInSetSerial("0");

  struct Case {
    std::vector<std::string> args;
    // What the script is to return; qvlctl's own status is expected in the next field.
    const char* exitStatus;
    int expected;
    const char* recorded;
  };
  // The first path holds a blank and must arrive as one argument, which a command line put
  // together for a shell would split. The last case shows that a status of 201 is not passed on:
  // qvlctl ends with 1.
  const Case cases[] = {
      {{"setserial", "/dev/tty USB0", "--rate", "45000"},
       "0",
       0,
       "[/dev/tty USB0]\n[spd_cust]\n[divisor]\n[533]\n"},
      {{"setserial", "/dev/ttyUSB0", "--divisor", "625", "--json"},
       "0",
       0,
       "[/dev/ttyUSB0]\n[spd_cust]\n[divisor]\n[625]\n"},
      {{"setserial", "/dev/ttyUSB0", "--reset"},
       "0",
       0,
       "[/dev/ttyUSB0]\n[spd_normal]\n[divisor]\n[0]\n"},
      {{"setserial", "/dev/ttyUSB9", "--divisor", "625"},
       "201",
       1,
       "[/dev/ttyUSB9]\n[spd_cust]\n[divisor]\n[625]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    // The script reads this file when it runs, so it has to be written before each case.
    WriteFile(bin + "/setserial.status", c.exitStatus);
    const Outcome run = Qvlctl(c.args, env);
    EXPECT_EQ(run.status, c.expected) << run.err;
    // The script overwrites its record in each run, so this is what the present case passed.
    EXPECT_EQ(ReadFile(bin + "/setserial.args"), c.recorded);
    if (c.expected == 1) {
      EXPECT_TRUE(Contains(run.err, "exit status 201")) << run.err;
      EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    }
    // Relies on --json being the last argument of the one case that uses it.
    if (c.args.back() == "--json") {
      const json doc = json::parse(run.out, nullptr, false);
      EXPECT_EQ(doc["exit_status"], 0);
      // The first entry is the full path of the tool as found on PATH, not the bare name.
      EXPECT_EQ(doc["command"],
                json::array({bin + "/setserial", "/dev/ttyUSB0", "spd_cust", "divisor", "625"}));
      // The tool's own output is caught and put into the document; printed directly, it would
      // break the JSON.
      EXPECT_EQ(doc["output"], "said something\n");
      EXPECT_EQ(doc["setting"]["divisor"], 625);
      // No driver to ask: a full-speed chip's clock, and the JSON says so.
      EXPECT_EQ(doc["setting"]["clock"], 24000000);
      EXPECT_EQ(doc["setting"]["clock_source"], "assumed");
    } else {
      EXPECT_TRUE(Contains(run.out, "said something")) << run.out;
      // The exit status is printed on success as well as on failure.
      EXPECT_TRUE(Contains(run.out, std::string("exit status ") + c.exitStatus)) << run.out;
    }
  }
}

// On a 16550's 115200 clock 45000 bit/s runs 14.66 % off with either
// divisor: refused, nothing run; --force takes the nearer one.
TEST_F(QvlctlTest, SetSerialRefusesARateFarOffUnlessForced) {
  qvl::test::FakeSysfs sys("far");
  // A serial port states its clock before the division by 16: 1843200 / 16 = 115200.
  sys.SerialCoreTty("ttyS0", "1843200");
  const std::string args = m_dir + "/bin/setserial.args";
  const std::map<std::string, std::string> env = StandInSetSerial("0");
  const std::vector<std::string> command = {"setserial", "/dev/ttyS0", "--rate",
                                            "45000",     "--sysfs",    sys.Root()};
  // The existence of this file is the sign that the tool was run, so no earlier one may be lying
  // around.
  std::filesystem::remove(args);
  const Outcome refused = Qvlctl(command, env);
  EXPECT_EQ(refused.status, 1);
  // 115200 / 45000 = 2.56. Divisor 3 gives 38400, about 14.7 % too slow, and divisor 2 gives
  // 57600, which is 28 % too fast, so 3 is the nearer one.
  EXPECT_TRUE(Contains(refused.err,
                       "38400 bit/s (divisor 3 of clock 115200) is 14.66% away from 45000 bit/s "
                       "(more than 3%); nothing was changed"))
      << refused.err;
  EXPECT_FALSE(std::filesystem::exists(args)) << "setserial was run";

  std::vector<std::string> forced = command;
  forced.push_back("--force");
  const Outcome run = Qvlctl(forced, env);
  EXPECT_EQ(run.status, 0) << run.err;
  // The forced run uses the same divisor that the refusal named.
  EXPECT_EQ(ReadFile(args), "[/dev/ttyS0]\n[spd_cust]\n[divisor]\n[3]\n");
  // Forcing does not silence the deviation: it becomes a warning on standard error, and the status
  // is 0.
  EXPECT_TRUE(Contains(run.err, "warning: 38400 bit/s")) << run.err;
}

// Where no registry is named, ports lists the converters this machine has
// (sysfs), with the clock their driver gives them; the per-user registry's
// demo converters are on no machine and never listed as plugged in here.
TEST_F(QvlctlTest, PortsWithoutARegistryListsThisMachinesConverters) {
  // A made-up sysfs tree takes the place of the machine's own, so the result does not depend on
  // what is plugged in.
  qvl::test::FakeSysfs sys("ports");
  const auto dual = sys.UsbDevice("1-1", "0403", "6010", "FT4DUAL", "FTDI", "Dual RS232-HS");
  // The revision decides the chip: 0700 with product 6010 is an FT2232H, and 0400 with product
  // 6001 below is an FT232BM.
  qvl::test::FakeSysfs::Attr(dual, "bcdDevice", "0700");
  // The last argument is the number of the USB interface. Interface 0 is channel A and interface 1
  // is channel B.
  sys.UsbSerialTty(dual, "ttyUSB3", 0);
  sys.UsbSerialTty(dual, "ttyUSB4", 1);
  const auto bm = sys.UsbDevice("1-2", "0403", "6001", "FTBM0001", "FTDI", "USB <-> Serial");
  qvl::test::FakeSysfs::Attr(bm, "bcdDevice", "0400");
  sys.UsbSerialTty(bm, "ttyUSB0");
  // A USB serial adapter with another vendor id. It is there to be left out by default and to
  // appear with --all.
  sys.UsbSerialTty(sys.UsbDevice("1-3", "1a86", "7523", "", "", "USB Serial"), "ttyUSB9");
  // Replaces the registry file that the fixture would name, so that qvlctl has to turn to sysfs.
  const std::map<std::string, std::string> noRegistry = {{"QVL_REGISTRY", ""}};

  const Outcome listed = Qvlctl({"ports", "--json", "--sysfs", sys.Root()}, noRegistry);
  ASSERT_EQ(listed.status, 0) << listed.err;
  const json doc = json::parse(listed.out);
  EXPECT_TRUE(doc["registry"].is_null());
  EXPECT_EQ(doc["source"], "sysfs");
  ASSERT_EQ(doc["ports"].size(), 3u) << doc;  // the FTDI ones
  // Sorted by device name: ttyUSB0 comes first although its device was added after the dual one. A
  // chip with one channel has null as its channel, and the clock follows from the chip, which
  // clock_source states.
  EXPECT_EQ(doc["ports"][0],
            json::parse(R"({"tty": "/dev/ttyUSB0", "serial_number": "FTBM0001", "channel": null,
                            "vendor_id": "0403", "product_id": "6001", "chip": "FT232BM",
                            "manufacturer": "FTDI", "product": "USB <-> Serial",
                            "clock": 24000000, "clock_source": "chip",
                            "custom_divisor": null, "custom_divisor_read": false})"));
  EXPECT_EQ(doc["ports"][2]["tty"], "/dev/ttyUSB4");
  EXPECT_EQ(doc["ports"][2]["channel"], "B");
  EXPECT_EQ(doc["ports"][2]["clock"], 60000000);
  // The same three and the adapter of the other vendor.
  EXPECT_EQ(
      QvlctlJson({"ports", "--json", "--all", "--sysfs", sys.Root()}, noRegistry)["ports"].size(),
      4u);

  const Outcome text = Qvlctl({"ports", "--sysfs", sys.Root()}, noRegistry);
  const std::vector<std::string> lines = Lines(text.out);
  ASSERT_GE(lines.size(), 5u) << text.out;
  EXPECT_EQ(lines[0], "Converters of this machine (from " + sys.Root() + "):");
  // The last column says that the custom divisor was not read, which is different from a divisor
  // of 0.
  EXPECT_TRUE(Contains(text.out, "/dev/ttyUSB4  FT4DUAL:B  FT2232H  0403:6010  60000000  not read"))
      << text.out;
  // COM5 belongs to the registry of the fixture, which must have no influence on this listing.
  EXPECT_FALSE(Contains(text.out, "COM5")) << text.out;
}

// ---------------------------------------------------------------------------
// What goes wrong around the registry file, and output that goes nowhere.

TEST_F(QvlctlTest, FailedWritesSayTheRealReason) {
  struct Case {
    const char* what;
    // Works on the real folder of the test, so its effect has to be undone after the run.
    std::function<void()> before;  // in the test, before qvlctl runs
    // Carries the step that runs in the child process just before qvlctl, where a change of user
    // or of mounts does not touch the test itself.
    RunOptions options;
    const char* reason;
  };
  // The lock file lies beside the registry file and has its name with ".lock" behind it.
  const std::string lock = m_registry + ".lock";
  const std::string full = m_dir + "/full";
  const Case cases[] = {
      {"lock path that is a folder",
       [&] { mkdir(lock.c_str(), 0777); },
       {},
       "is a folder, not a file"},
      {"read-only folder",
       [&] {
         // Root may write anywhere: the folder is then given to nobody, who
         // runs qvlctl.
         if (geteuid() == 0) {
           // Both change hands: nobody must be able to read the registry, and as its owner would
           // have the right to write it if the folder allowed that.
           for (const std::string& p : {m_dir, m_registry})
             ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
         }
         // Comes after the change of owner. Without write permission on the folder no new file can
         // be made in it, neither a lock nor a replacement for the registry.
         ASSERT_EQ(chmod(m_dir.c_str(), 0555), 0);
       },
       {"",
        [] {
          // The group goes first: once the user id is given up, the process may no longer change
          // its group. For a user other than root the condition ends at once, and the read-only
          // folder is enough. Status 77 tells the test that the case could not be set up.
          if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
        }},
       "Permission denied"},
      {"full disk",
       [&] { mkdir(full.c_str(), 0777); },
       {"",
        [&] {
          // A small file system of its own, seen by this process only.
          if (unshare(CLONE_NEWNS) != 0 ||
              mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
              mount("tmpfs", full.c_str(), "tmpfs", 0, "size=256k") != 0)
            _exit(77);
          // Copied while there is still room, since qvlctl has to be able to read the registry
          // before it fails to write it.
          std::filesystem::copy_file(m_registry, full + "/registry.reg");
          // The lock file is made beforehand too, so that the full disk is met when the registry
          // is written and not when the lock is created.
          WriteFile(full + "/registry.reg.lock", "");
          std::ofstream filler(full + "/filler", std::ios::binary);
          const std::string block(4096, 'x');
          // Writes blocks until one fails, which is when the 256k are used up.
          while (filler.write(block.data(), block.size())) {
          }
          // Replaces the value the fixture set in this child. The program is started with the
          // environment as it is after this function.
          setenv("QVL_REGISTRY", (full + "/registry.reg").c_str(), 1);
        }},
       "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.before();
    // Read after the preparation and before the run, so it is the state qvlctl finds.
    const std::string before = ReadFile(m_registry);
    const Outcome run = Qvlctl({"set", "FT3XK9QA", "57600=45000"}, {}, c.options);
    // Makes the folder usable again for the checks below and for the next case.
    chmod(m_dir.c_str(), 0700);
    // Removes the folder left by the first case, which would otherwise stop the later ones with
    // the wrong reason. Where there is none the call just fails, and its result is not needed.
    rmdir(lock.c_str());
    // 77 comes from the preparation in the child and not from qvlctl, for instance when mounting
    // is not permitted.
    if (run.status == 77) {
      std::printf("skipped \"%s\": needs root\n", c.what);
      continue;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, c.reason)) << run.err;
    // Missing administrator rights are not the cause in these cases, and advice to that effect
    // would mislead.
    EXPECT_FALSE(Contains(run.err, "administrator")) << run.err;
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    // For the full disk this is the original file, which the run never used; the copy went away
    // with the mount.
    EXPECT_EQ(ReadFile(m_registry), before);
  }
}

// /dev/full accepts being opened and fails each write with "no space left", so the error appears
// only when output is written or flushed. A program that does not check the flush would end with
// 0.
TEST_F(QvlctlTest, OutputThatCannotBeWrittenIsAFailure) {
  // Covers text and JSON, reading and writing commands, and the help text, which is printed by
  // another route than the output of a command.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"show", "FT9ZZ1QB"},
                                               {"show", "--json", "FT9ZZ1QB"},
                                               {"dump", "FT9ZZ1QB"},
                                               {"encode", "45000"},
                                               {"ports"},
                                               {"udev-rule", "--divisor", "625"},
                                               {"export", "FT9ZZ1QB"},
                                               {"set", "FT9ZZ1QB", "300=300"},
                                               {"--help"}}) {
    SCOPED_TRACE(args[0] + " " + args.back());
    // The first member sends standard output to the device; the empty function means that nothing
    // runs in the child beforehand.
    const Outcome run = Qvlctl(args, {}, {"/dev/full", nullptr});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("qvlctl: cannot write to standard output", 0), 0u) << run.err;
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    // What was stored stays stored, and the message says so.
    EXPECT_EQ(Contains(run.err, "the table of converter FT9ZZ1QB was stored"), args[0] == "set")
        << run.err;
  }
  // restore stores before it prints, as set does, but names the factory table in its message.
  const Outcome restore = Qvlctl({"restore", "FT9ZZ1QB"}, {}, {"/dev/full", nullptr});
  EXPECT_EQ(restore.status, 1);
  EXPECT_TRUE(Contains(restore.err, "; the factory table of converter FT9ZZ1QB was stored"))
      << restore.err;
}

// Registry text reaches a terminal as text: a line break in a description
// makes no extra row, escape codes and C1 controls are shown escaped, and
// bytes that are not UTF-8 become U+FFFD.
TEST_F(QvlctlTest, RegistryTextIsQuotedInTextOutput) {
  Refixture([&](qvl::reg::MemoryRegistry& tree) {
    // One string with a line break, the escape byte 1B, the control U+009B in its UTF-8 form C2
    // 9B, and the byte FF, which never occurs in UTF-8. The text after the line break imitates a
    // row for a port that does not exist.
    tree.PutString(Root::LocalMachine,
                   "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6001+FT3XK9QAA\\0000",
                   "DeviceDesc", "Port\nCOM99  FTDI  FAKE\x1b[31m\xC2\x9B\xFF");
  });
  const Outcome run = Qvlctl({"ports"});
  ASSERT_EQ(run.status, 0) << run.err;
  // A line break passed through would make this five.
  EXPECT_EQ(Lines(run.out).size(), 2u + 2u) << run.out;  // the registry, the header, two converters
  // Line break and controls are spelled out as escapes, while the invalid byte becomes EF BF BD,
  // which is U+FFFD in UTF-8.
  EXPECT_TRUE(Contains(run.out, "Port\\nCOM99  FTDI  FAKE\\x1B[31m\\u009B\xEF\xBF\xBD")) << run.out;
  EXPECT_FALSE(Contains(run.out, "\x1b")) << run.out;
}

TEST_F(QvlctlTest, JsonOutputReplacesBytesThatAreNotUtf8) {
  // E9 is a letter in Latin-1, but in UTF-8 it would need two more bytes behind it, so the serial
  // is not valid text.
  const std::string latin1 = "LAT\xE9N1";
  Refixture([&](qvl::reg::MemoryRegistry& tree) {
    tree.PutValue(Root::LocalMachine, qvl::AliasSubkeyPath(qvl::ConverterId{latin1}), "ConfigData",
                  qvl::reg::kRegBinary, Bytes(qvl::FactoryAliasTable()));
    tree.PutString(Root::LocalMachine,
                   "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6001+FT3XK9QAA\\0000",
                   "DeviceDesc", "@oem12.inf,%desc%;Port s\xE9rie");
  });
  const std::string replaced = "LAT\xEF\xBF\xBDN1";  // U+FFFD
  // The raw byte goes in on the command line and finds the key; only the printed serial is
  // changed.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"show", "--json", latin1}, {"dump", "--json", latin1}}) {
    SCOPED_TRACE(args[0]);
    const json doc = QvlctlJson(args);
    EXPECT_EQ(doc["serial_number"], replaced);
  }
  // Not editable, as the port listing says: set refuses it by the same rule.
  const Outcome set = Qvlctl({"set", "--json", latin1, "57600=45000"});
  EXPECT_EQ(set.status, 1);
  EXPECT_TRUE(Contains(set.err, "is not editable: serial number is not valid text")) << set.err;
  // The description is cut at the semicolon first, as for any other port, and the bad byte is then
  // replaced.
  EXPECT_EQ(QvlctlJson({"ports", "--json"})["ports"][0]["device_desc"], "Port s\xEF\xBF\xBDrie");

  const Outcome run =
      Qvlctl({"setserial", "/dev/tty\xE9", "--divisor", "625", "--json"}, StandInSetSerial("0"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(json::parse(run.out, nullptr, false)["device"], "/dev/tty\xEF\xBF\xBD");
}

TEST_F(QvlctlTest, LineBreaksInGivenTextStayQuotedOnOneLine) {
  const Outcome show = Qvlctl({"show", "A\nB"});
  EXPECT_EQ(show.status, 1);
  // The quoted form doubles the backslashes of the key path, so that the escape for the line break
  // cannot be mixed up with a backslash of the path. The A behind B is the channel letter of the
  // key.
  EXPECT_EQ(show.err,
            "qvlctl: cannot read the alias table of converter \"A\\nB\": the converter's registry "
            "key does not exist (\"HKLM\\\\SYSTEM\\\\CurrentControlSet\\\\Enum\\\\FTDIBUS\\\\"
            "VID_0403+PID_6001+A\\nBA\\\\0000\\\\Device Parameters\")\n");
  const Outcome set = Qvlctl({"set", "FT3XK9QA", "57600\n=45000"});
  EXPECT_EQ(set.status, 2);
  // The reason and the usage line; the break inside the argument must not add a third.
  EXPECT_EQ(Lines(set.err).size(), 2u) << set.err;

  const Outcome setserial =
      Qvlctl({"setserial", "/dev/tty\nX", "--divisor", "625"}, StandInSetSerial("201"));
  EXPECT_EQ(setserial.status, 1);
  // The command is echoed on the first line with only the odd argument in quotes; the plain ones
  // are left as they are.
  EXPECT_TRUE(Contains(Lines(setserial.out)[0], " \"/dev/tty\\nX\" spd_cust divisor 625"))
      << setserial.out;
  // The tool fails with 201 here, so this checks the failure message as well, which names the
  // device.
  EXPECT_EQ(Lines(setserial.err).size(), 1u) << setserial.err;
  EXPECT_TRUE(Contains(setserial.err, "\"/dev/tty\\nX\"")) << setserial.err;
}

TEST_F(QvlctlTest, ExportNeverOverwritesTheRegistryAndDashIsStandardOutput) {
  const std::string before = ReadFile(m_registry);
  // A second name for the registry file. A comparison of path strings would not see that both are
  // the same file.
  symlink(m_registry.c_str(), (m_dir + "/alias.reg").c_str());
  // The second name is relative and counts from the test's folder, which the child makes its
  // working directory.
  for (const std::string& target : {m_registry, std::string("alias.reg")}) {
    SCOPED_TRACE(target);
    const Outcome run = Qvlctl({"export", "-o", target, "FT3XK9QA"});
    EXPECT_EQ(run.status, 1);
    // The refusal matters because an export holds one key only: written here, it would wipe out
    // the rest of the registry.
    EXPECT_TRUE(Contains(run.err, "will not export onto the registry file")) << run.err;
    EXPECT_EQ(ReadFile(m_registry), before);
  }

  const Outcome toStdout = Qvlctl({"export", "FT3XK9QA"});
  const Outcome dash = Qvlctl({"export", "-o", "-", "FT3XK9QA"});
  EXPECT_EQ(dash.status, 0) << dash.err;
  EXPECT_EQ(dash.out, toStdout.out);
  // "-" must not be taken for a file name in the working directory.
  EXPECT_FALSE(std::filesystem::exists(m_dir + "/-"));

  // An existing file is replaced whole, and nothing else is left behind.
  WriteFile(m_dir + "/out.reg", std::string(100000, 'x'));
  EXPECT_EQ(Qvlctl({"export", "-o", "out.reg", "FT3XK9QA"}).status, 0);
  // The old content was 100000 bytes long, far more than an export, so a file written over without
  // being cut would still end in x.
  EXPECT_EQ(ReadFile(m_dir + "/out.reg"), toStdout.out);
  // Looks for temporary files that an export written beside its target and then renamed might
  // leave.
  for (const auto& entry : std::filesystem::directory_iterator(m_dir))
    EXPECT_FALSE(Contains(entry.path().filename().string(), ".tmp")) << entry.path();
}

// -o names what is there: a regular file keeps its mode; a FIFO (or a
// device such as /dev/null) is written into, never replaced by a regular
// file; a folder is refused.
TEST_F(QvlctlTest, ExportWritesIntoWhatIsThereWithoutReplacingIt) {
  // The plain output serves as the reference for what the file and the FIFO receive.
  const std::string expected = Qvlctl({"export", "FT3XK9QA"}).out;

  const std::string kept = m_dir + "/kept.reg";
  WriteFile(kept, "old");
  // 0640 differs from the usual mode of a new file, so a file put in place of the old one with
  // default rights would be noticed.
  ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
  EXPECT_EQ(Qvlctl({"export", "-o", kept, "FT3XK9QA"}).status, 0);
  struct stat st {};
  ASSERT_EQ(stat(kept.c_str(), &st), 0);
  // The mask removes the file type and leaves the permission bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(kept), expected);

  const std::string fifo = m_dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // Has to be running before qvlctl starts: opening a FIFO for writing waits until somebody reads,
  // and the fixture waits for qvlctl to end. Reading ends when the writer closes the FIFO.
  std::thread reader([&] { received = ReadFile(fifo); });
  const Outcome intoFifo = Qvlctl({"export", "-o", fifo, "FT3XK9QA"});
  // After the join the string is complete and no longer shared with the thread.
  reader.join();
  EXPECT_EQ(intoFifo.status, 0) << intoFifo.err;
  EXPECT_EQ(received, expected);
  // lstat looks at the name itself, so a link put in its place would not pass for the FIFO.
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";

  const Outcome folder = Qvlctl({"export", "-o", m_dir, "FT3XK9QA"});
  EXPECT_EQ(folder.status, 1);
  // The reason is the system's own text for a folder, and not a message about a temporary file.
  EXPECT_TRUE(Contains(folder.err, "Is a directory")) << folder.err;
}

}  // namespace
