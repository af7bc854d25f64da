// Registry content no driver writes, met by the scan and by the store
// through the registry file: oversized and undersized tables, wrong types,
// very deep and very long key paths, thousands of ports, names and data
// with NULs and bytes that are not UTF-8. Nothing may crash or hang, and
// the usual rules hold: the scan gives what the step-by-step scan gives,
// the store reads only binary tables of at least 64 bytes, and what is
// saved loads back unchanged.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "alias/alias_store.h"
#include "discovery/serial_port_scan.h"
#include "platform/reg/memory_registry.h"
#include "platform/regfile/reg_file_format.h"
#include "platform/regfile/registry_file.h"
#include "tests/discovery/literal_scan.h"
#include "tests/platform/regfile/tree_equal.h"
#include "tests/support/device_folder.h"
#include "tests/support/scratch.h"
#include "tests/support/whole_value.h"

namespace qvl {
namespace {

using discovery::SerialPortInfo;
using reg::MemoryRegistry;
using reg::Root;

const std::string kSerialComm = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
const std::string kEnum = "SYSTEM\\CurrentControlSet\\Enum\\";

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// An FTDI device whose PortName names `port`.
void AddConverter(MemoryRegistry& r, const std::string& serial, const std::string& port) {
  const std::string key = kEnum + "FTDIBUS\\VID_0403+PID_6001+" + serial + "A\\0000";
  r.PutString(Root::LocalMachine, key, "Mfg", "FTDI");
  r.PutString(Root::LocalMachine, key + "\\Device Parameters", "PortName", port);
}

// Scans with the real scanner and the step-by-step one; both must agree.
std::vector<SerialPortInfo> ScanBoth(MemoryRegistry& registry) {
  test::DeviceFolder devices;
  std::vector<SerialPortInfo> list;
  discovery::SerialPortScanner scanner(registry);
  const std::size_t count = scanner.ScanPorts(list);
  EXPECT_EQ(count, list.size());
  std::vector<SerialPortInfo> literal;
  test::LiteralScan(registry).ScanPorts(literal);
  EXPECT_TRUE(list == literal) << list.size() << " records against " << literal.size();
  EXPECT_EQ(registry.OpenKeyCount(), 0u);
  return list;
}

TEST(HostileScan, TenThousandListedPorts) {
  MemoryRegistry r;
  // Appended directly: the builder looks each name up first, which for ten
  // thousand values of one key costs minutes in the sanitizer build.
  reg::RegNode* list = r.CreateKey(Root::LocalMachine, kSerialComm);
  for (int i = 1; i <= 10000; ++i) {
    const std::string port = "COM" + std::to_string(i);
    std::vector<std::uint8_t> data(port.begin(), port.end());
    data.push_back(0);
    list->AddValue({"\\Device\\VCP" + std::to_string(i), reg::kRegSz, data});
  }
  for (int i = 0; i < 50; ++i) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "FT%06d", i);
    AddConverter(r, serial, "COM" + std::to_string(9950 + i));
  }
  // The step-by-step scan walks the device tree once per listed port, far
  // too slow for ten thousand; the outcome is known without it.
  test::DeviceFolder devices;
  std::vector<SerialPortInfo> found;
  const std::size_t count = discovery::SerialPortScanner(r).ScanPorts(found);
  EXPECT_EQ(count, found.size());
  EXPECT_EQ(r.OpenKeyCount(), 0u);
  // A listed name finds only the PortName that is exactly it: COM9, COM99
  // and COM995 to COM999 find none, although the converters' names contain
  // them. The fifty converters come in the list's order.
  ASSERT_EQ(found.size(), 50u);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(found[i].portName, "COM" + std::to_string(9950 + i));
    EXPECT_EQ(found[i].serialNumber.substr(2), (i < 10 ? "00000" : "0000") + std::to_string(i));
  }
}

TEST(HostileScan, DeepAndLongKeyPathsDoNotStopTheScan) {
  MemoryRegistry r;
  r.PutString(Root::LocalMachine, kSerialComm, "a", "COM3");
  r.PutString(Root::LocalMachine, kSerialComm, "b", "COM4");
  r.PutString(Root::LocalMachine, kSerialComm, "c", "COM5");
  // A device 1,000 levels deep, its PortName in the last one.
  std::string deep = kEnum + "FTDIBUS\\VID_0403+PID_6001+FTDEEP01A";
  for (int i = 0; i < 1000; ++i) deep += "\\L" + std::to_string(i);
  r.PutString(Root::LocalMachine, deep, "PortName", "COM3");
  // A device whose key path is 32 KB long, in four key names of 8 KB.
  std::string longPath = kEnum + "USB\\VID_0403&PID_6001\\";
  for (int i = 0; i < 4; ++i) longPath += std::string(8192, static_cast<char>('a' + i)) + "\\";
  longPath += "Device Parameters";
  r.PutString(Root::LocalMachine, longPath, "PortName", "COM4");
  AddConverter(r, "FT5X2KQ9", "COM5");

  // Nothing overflows or hangs on such keys; the registry opens them, so
  // all three ports are found, in the order of the port list.
  const auto list = ScanBoth(r);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].portName, "COM3");
  EXPECT_EQ(list[1].portName, "COM4");
  EXPECT_EQ(list[2].portName, "COM5");
  EXPECT_EQ(list[2].serialNumber, "FT5X2KQ9");
}

TEST(HostileScan, NulBytesAndInvalidUtf8InNamesAndData) {
  MemoryRegistry r;
  const std::string badPort = Bytes({'C', 'O', 'M', 0xFF, 0xFE, '9'});
  r.PutValue(Root::LocalMachine, kSerialComm, Bytes({'a', 0, 'b'}), reg::kRegSz,
             {'C', 'O', 'M', '5', 0, 'x', 'y', 0});
  r.PutString(Root::LocalMachine, kSerialComm, Bytes({0xC3, 0x28}), badPort);
  r.PutValue(Root::LocalMachine, kSerialComm, "binary", reg::kRegBinary, {'C', 'O', 'M', '6'});
  AddConverter(r, "FT5X2KQ9", "COM5");
  AddConverter(r, Bytes({'F', 'T', 0xE2, 0x82, 'Q', 0, 'Z', '1'}), badPort);
  const std::string third = kEnum + "FTDIBUS\\VID_0403+PID_6001+FTSIXSIXA\\0000";
  r.PutValue(Root::LocalMachine, third + "\\Device Parameters", "PortName", reg::kRegSz,
             {'C', 'O', 'M', '6', 0, 0xFF});
  r.PutValue(Root::LocalMachine, third, "Mfg", reg::kRegSz, {';', 0xFF, 0, ';', 'x'});
  r.PutValue(Root::LocalMachine, third, Bytes({'D', 'e', 'v', 0, 'x'}), reg::kRegSz, {'x', 0});
  r.PutValue(Root::LocalMachine, third, "DeviceDesc", reg::kRegBinary, {0, 0, 0});

  const auto list = ScanBoth(r);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].portName, "COM5");  // text up to the first NUL
  EXPECT_EQ(list[1].portName, badPort);
  EXPECT_EQ(list[2].portName, "COM6");
  EXPECT_EQ(list[2].manufacturer, Bytes({0xFF}));  // up to the NUL, then after the last ';'
}

// ---- the store through the registry file ----

class HostileStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_scratch.Path().empty());
    m_folder = m_scratch.Path();
    m_file = m_folder + "/registry.reg";
  }
  void TearDown() override { m_registry.reset(); }
  test::ScratchFolder m_scratch{"qvl-hostile"};
  // Saves `tree` as the file and makes a file registry on it the active one.
  void UseFile(const MemoryRegistry& tree) {
    std::ofstream(m_file, std::ios::binary) << qvl::regfile::FormatRegFile(tree);
    m_registry = std::make_unique<qvl::regfile::FileRegistry>(m_file);
    std::string error;
    ASSERT_TRUE(m_registry->Load(&error)) << error;
  }
  std::string FileBytes() const {
    std::ifstream in(m_file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string m_folder, m_file;
  std::unique_ptr<qvl::regfile::FileRegistry> m_registry;
};

// Binary values holding a whole table in their layout: 64 bytes after a
// 4-byte flags byte, 34 after a 2-byte one.
TEST_F(HostileStore, OnlyBinaryValuesHoldingAWholeTableAreRead) {
  const struct {
    const char* serial;
    std::uint32_t type;
    std::size_t size;
    bool read;
    std::uint8_t flags;
  } cases[] = {
      {"SIZE0000", reg::kRegBinary, 0, false, 0x11},
      {"SIZE0063", reg::kRegBinary, 63, false, 0x11},
      {"SIZE0064", reg::kRegBinary, 64, true, 0x11},
      {"SIZE0065", reg::kRegBinary, 65, true, 0x11},
      {"SIZEHUGE", reg::kRegBinary, 100000, true, 0x11},
      {"TEXT0064", reg::kRegSz, 65, false, 0x11},
      {"TEXTHUGE", reg::kRegSz, 100000, false, 0x11},
      {"TWO00033", reg::kRegBinary, 33, false, 0x01},
      {"TWO00034", reg::kRegBinary, 34, true, 0x01},
      {"TWO00063", reg::kRegBinary, 63, true, 0x01},
  };
  MemoryRegistry tree;
  for (const auto& c : cases) {
    std::vector<std::uint8_t> data(c.size);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 1);
    if (!data.empty()) data[0] = c.flags;
    if (c.type == reg::kRegSz && !data.empty()) data.back() = 0;
    tree.PutValue(Root::LocalMachine, AliasSubkeyPath(qvl::ConverterId{c.serial}), "ConfigData",
                  c.type, data);
  }
  UseFile(tree);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    std::vector<std::uint8_t> buffer(3, 0xAA);
    EXPECT_EQ(qvl::ReadConfigData(*m_registry, qvl::ConverterId{c.serial}, buffer).ok(), c.read);
    if (c.read) {
      ASSERT_EQ(buffer.size(), c.size);
      EXPECT_EQ(buffer.back(),
                c.size == 1 ? c.flags : static_cast<std::uint8_t>((c.size - 1) * 7 + 1));
    }
  }
  EXPECT_EQ(m_registry->OpenKeyCount(), 0u);
}

TEST_F(HostileStore, WhatIsSavedLoadsBackWhateverTheFileHolds) {
  // A file full of what no driver writes; saving a table must keep all of
  // it and write a file that loads again.
  MemoryRegistry tree;
  const std::string key = AliasSubkeyPath(qvl::ConverterId{"FTSAVE01"});
  tree.PutValue(Root::LocalMachine, key, "ConfigData", reg::kRegBinary,
                std::vector<std::uint8_t>(64, 1));
  tree.PutValue(Root::LocalMachine, key, Bytes({0xFF, 0xC3, 0x28}), reg::kRegSz,
                {0xED, 0xA0, 0x80, 0xF5, 0});
  tree.PutValue(Root::LocalMachine, key, "odd multi", reg::kRegMultiSz, {'x', 0xFF, 0});
  // As deep and as long as the registry allows.
  std::string deep = "SOFTWARE\\Deep";
  for (int i = 0; i < 510; ++i) deep += "\\" + std::to_string(i);
  tree.PutString(Root::LocalMachine, deep, "here", "bottom");
  tree.PutString(Root::LocalMachine, "SOFTWARE\\" + std::string(255, 'k'), "long", "name");
  // Many values in one key (a save must still find the one it changes).
  for (int i = 0; i < 2000; ++i)
    tree.PutString(Root::LocalMachine, kSerialComm, "\\Device\\VCP" + std::to_string(i),
                   "COM" + std::to_string(i));
  UseFile(tree);

  const std::vector<std::uint8_t> huge(100000, 0x5A);
  ASSERT_TRUE(qvl::test::WriteWholeValue(*m_registry, qvl::ConverterId{"FTSAVE01"}, huge).ok());
  MemoryRegistry loaded;
  std::string error;
  ASSERT_TRUE(qvl::regfile::ParseRegFile(FileBytes(), m_file, loaded, &error)) << error;
  tree.PutValue(Root::LocalMachine, key, "ConfigData", reg::kRegBinary, huge);
  EXPECT_EQ(test::TreeDifference(tree, loaded), "");

  std::vector<std::uint8_t> back;
  ASSERT_TRUE(qvl::ReadConfigData(*m_registry, qvl::ConverterId{"FTSAVE01"}, back).ok());
  EXPECT_EQ(back, huge);
}

// Deeper or longer than the registry allows: the file is refused with its
// name, nothing reads from it and nothing overwrites it.
TEST_F(HostileStore, AFileWithKeysTheRegistryRefusesIsNeverWritten) {
  std::string deep = "SOFTWARE\\Deep";
  for (int i = 0; i < 1000; ++i) deep += "\\" + std::to_string(i);
  const std::string key = AliasSubkeyPath(qvl::ConverterId{"FTSAVE01"});
  for (const std::string& bad : {deep, "SOFTWARE\\" + std::string(32768, 'k')}) {
    SCOPED_TRACE(bad.size());
    MemoryRegistry tree;
    tree.PutValue(Root::LocalMachine, key, "ConfigData", reg::kRegBinary,
                  std::vector<std::uint8_t>(64, 1));
    tree.PutString(Root::LocalMachine, bad, "here", "bottom");
    const std::string bytes = qvl::regfile::FormatRegFile(tree);
    std::ofstream(m_file, std::ios::binary) << bytes;
    qvl::regfile::FileRegistry registry(m_file);
    std::string error;
    EXPECT_FALSE(registry.Load(&error));
    EXPECT_NE(error.find(m_file), std::string::npos) << error;
    std::vector<std::uint8_t> buffer;
    EXPECT_FALSE(qvl::ReadConfigData(registry, qvl::ConverterId{"FTSAVE01"}, buffer).ok());
    EXPECT_FALSE(qvl::test::WriteWholeValue(registry, qvl::ConverterId{"FTSAVE01"},
                                            std::vector<std::uint8_t>(64, 2))
                     .ok());
    EXPECT_EQ(FileBytes(), bytes);
  }
}

}  // namespace
}  // namespace qvl
