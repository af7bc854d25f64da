// What the qvlctl tests share: the built program run against a registry
// file made for each test (QVL_REGISTRY) and a device folder, with its
// exit status, standard output and standard error.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "alias/alias_store.h"
#include "alias/alias_table.h"
#include "platform/reg/memory_registry.h"
#include "platform/regfile/reg_file_format.h"
#include "tests/support/scratch.h"

namespace qvl::test::cli {

using nlohmann::json;
using qvl::reg::Root;

using qvl::test::ReadFile;
using qvl::test::WriteFile;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::vector<std::uint8_t> Bytes(const qvl::AliasTable& table) {
  return {table.begin(), table.end()};
}

// A factory table with bit 31 set in the 4800 slot: carried along, never
// interpreted, so a write to another slot must keep it.
inline qvl::AliasTable FactoryWithHighBit() {
  qvl::AliasTable table = qvl::FactoryAliasTable();
  qvl::SetSlot(table, 5, qvl::GetSlot(table, 5) | 0x80000000u);
  return table;
}

// Two FTDI converters on COM5 (factory table) and COM7 (57600 aliased to
// 45000), a built-in port COM1, and broken tables.
inline void BuildFixture(qvl::reg::MemoryRegistry& r) {
  const std::string serialComm = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
  const std::string enumKey = "SYSTEM\\CurrentControlSet\\Enum\\";
  r.PutString(Root::LocalMachine, serialComm, "\\Device\\Serial0", "COM1");
  r.PutString(Root::LocalMachine, serialComm, "\\Device\\VCP0", "COM5");
  r.PutString(Root::LocalMachine, serialComm, "\\Device\\VCP1", "COM7");

  const std::string acpi = enumKey + "ACPI\\PNP0501\\1";
  r.PutString(Root::LocalMachine, acpi, "DeviceDesc", "@msports.inf,%pnp%;Communications Port");
  r.PutString(Root::LocalMachine, acpi, "Mfg", "@msports.inf,%std%;(Standard port types)");
  r.PutString(Root::LocalMachine, acpi + "\\Device Parameters", "PortName", "COM1");

  const std::string classKey =
      "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e978-e325-11ce-bfc1-08002be10318}\\0001";
  r.PutString(Root::LocalMachine, classKey, "DriverDate", "7-5-2021");
  r.PutString(Root::LocalMachine, classKey, "DriverVersion", "2.12.36.4");
  r.PutString(Root::LocalMachine, classKey, "ProviderName", "FTDI");

  struct Converter {
    const char* serial;
    const char* port;
    qvl::AliasTable table;
  };
  qvl::AliasTable aliased = qvl::FactoryAliasTable();
  qvl::SetSlot(aliased, 9, 0x14042);
  for (const Converter& c : {Converter{"FT3XK9QA", "COM5", FactoryWithHighBit()},
                             Converter{"FT9ZZ1QB", "COM7", aliased}}) {
    const std::string device = enumKey + "FTDIBUS\\VID_0403+PID_6001+" + c.serial + "A\\0000";
    r.PutString(Root::LocalMachine, device, "DeviceDesc", "@oem12.inf,%desc%;USB Serial Port");
    r.PutString(Root::LocalMachine, device, "Driver",
                "{4d36e978-e325-11ce-bfc1-08002be10318}\\0001");
    r.PutString(Root::LocalMachine, device, "Mfg", "@oem12.inf,%ftdi%;FTDI");
    r.PutValue(Root::LocalMachine, device + "\\Device Parameters", "ConfigData",
               qvl::reg::kRegBinary, Bytes(c.table));
    r.PutString(Root::LocalMachine, device + "\\Device Parameters", "PortName", c.port);
  }
  r.PutValue(Root::LocalMachine, qvl::AliasSubkeyPath(qvl::ConverterId{"SHORT12"}), "ConfigData",
             qvl::reg::kRegBinary, std::vector<std::uint8_t>(12, 0x11));
  r.PutString(Root::LocalMachine, qvl::AliasSubkeyPath(qvl::ConverterId{"TEXTDATA"}), "ConfigData",
              "not a table");
  const qvl::AliasTable factory = qvl::FactoryAliasTable();
  std::vector<std::uint8_t> longer(factory.size() + 4, 0);
  std::copy(factory.begin(), factory.end(), longer.begin());
  longer[64] = 0xDE, longer[65] = 0xAD, longer[66] = 0xBE, longer[67] = 0xEF;
  r.PutValue(Root::LocalMachine, qvl::AliasSubkeyPath(qvl::ConverterId{"LONGER"}), "ConfigData",
             qvl::reg::kRegBinary, longer);
}

class QvlctlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_scratch.Path().empty());
    m_dir = m_scratch.Path();
    m_registry = m_scratch.RegistryFile();
    qvl::reg::MemoryRegistry tree;
    BuildFixture(tree);
    WriteFile(m_registry, qvl::regfile::FormatRegFile(tree));
    mkdir((m_dir + "/dev").c_str(), 0777);
    for (const char* port : {"COM1", "COM5", "COM7"}) WriteFile(m_dir + "/dev/" + port, "");
  }
  void TearDown() override {
    // A case may leave the folder read-only; the scratch folder must go.
    std::error_code ec;
    std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }

  struct RunOptions {
    std::string standardOutput;     // a file instead of the test's own
    std::function<void()> inChild;  // runs in the child just before qvlctl
  };

  // Runs qvlctl with `args` in the test's folder; environment entries in
  // `env` are set on top of the test's registry and device folder.
  Outcome Qvlctl(const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env = {},
                 const RunOptions& options = {}) const {
    const std::string outPath = m_dir + "/stdout", errPath = m_dir + "/stderr";
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("QVL_REGISTRY", m_registry.c_str(), 1);
      setenv("QVL_DEVICE_DIR", (m_dir + "/dev").c_str(), 1);
      for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
      const std::string stdoutFile =
          options.standardOutput.empty() ? outPath : options.standardOutput;
      const int out = open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      dup2(out, 1);
      dup2(err, 2);
      if (chdir(m_dir.c_str()) != 0) _exit(126);
      // Opened before `inChild` may become another user, who could not
      // reach the program through a checkout in a private folder (root's
      // home is 0700); the open file is run as it is.
      const int program = open(QVLCTL_PATH, O_RDONLY | O_CLOEXEC);
      if (program < 0) _exit(127);
      if (options.inChild) options.inChild();
      std::vector<char*> argv{const_cast<char*>(QVLCTL_PATH)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      fexecve(program, argv.data(), environ);
      _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    Outcome run;
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    if (options.standardOutput.empty()) run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
  }

  // The fixture plus `change`, saved as the test's registry file.
  void Refixture(const std::function<void(qvl::reg::MemoryRegistry&)>& change) const {
    qvl::reg::MemoryRegistry tree;
    BuildFixture(tree);
    change(tree);
    WriteFile(m_registry, qvl::regfile::FormatRegFile(tree));
  }

  // A stand-in setserial first on PATH that records its arguments and exits
  // with the status in "<bin>/setserial.status"; the environment to use it.
  std::map<std::string, std::string> StandInSetSerial(const std::string& exitStatus) const {
    const std::string bin = m_dir + "/bin";
    mkdir(bin.c_str(), 0777);
    WriteFile(bin + "/setserial",
              "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"$0.args\"\n"
              "echo 'said something'\nexit $(cat \"$0.status\")\n");
    chmod((bin + "/setserial").c_str(), 0755);
    WriteFile(bin + "/setserial.status", exitStatus);
    return {{"PATH", bin + ":/usr/bin:/bin"}};
  }

  json QvlctlJson(const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env = {}) const {
    const Outcome run = Qvlctl(args, env);
    EXPECT_EQ(run.status, 0) << run.err;
    return json::parse(run.out, nullptr, /*allow_exceptions=*/false);
  }

  // The rows of `show --json`, by label.
  std::map<std::string, json> ShownRows(const std::string& serial) const {
    std::map<std::string, json> rows;
    const json doc = QvlctlJson({"show", "--json", serial});
    for (const json& row : doc["rows"]) rows[row["label"].get<std::string>()] = row;
    return rows;
  }

  qvl::test::RegistryFileFolder m_scratch{"qvlctl-test"};
  std::string m_dir;
  std::string m_registry;
};

// Lines of a text, without their line breaks.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace qvl::test::cli
