// The main window driven through its port selector, on a registry FILE, as
// the program runs where Windows is absent: choosing a converter, editing,
// Save, Undo, Restore and what the stored file holds afterwards.
#include <wx/menu.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "alias/alias_store.h"
#include "alias/carried_edit.h"
#include "app/main_frame.h"
#include "app/window_ids.h"
#include "demo/demo_registry.h"
#include "demo/demo_registry_file.h"
#include "frame_driver.h"
#include "gui_test.h"
#include "platform/regfile/reg_file_format.h"
#include "platform/regfile/registry_file.h"
#include "platform/registry/open_registry.h"
#include "tests/support/hive_builder.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch.h"
#include "tests/support/whole_value.h"
#include "views/alias_ctrl.h"
#include "views/hex_data.h"
#include "views/port_selector.h"

namespace {

using qvl::AliasTable;
using qvl::test::AnswerMessageBox;
using qvl::test::Dump;
using qvl::test::ExpectMessageBox;
using qvl::test::kRestoredText;
using qvl::test::kSavedText;
using qvl::test::WithModals;
namespace reg = qvl::reg;

const char* const kCom5 = "COM5*FTDI*FT5X2KQ9";
const char* const kCom7 = "COM7*FTDI*FTB3M8ZD";
const char* const kNothingStoredText =
    "No converter is selected, so nothing was stored.\nPlease select a connected device first.";

AliasTable WithSlot9(AliasTable table, std::uint32_t slot) {
  qvl::SetSlot(table, 9, slot);
  return table;
}

// The demo registry in a file of a temporary folder, with the device files
// beside it; COM7's is taken away, so COM7 counts as in use.
class CommandsTest : public qvl::test::FrameDriver {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_scratch.Path().empty());
    m_dir = m_scratch.Path();
    m_path = m_scratch.RegistryFile();
    m_env = std::make_unique<qvl::test::ScopedEnv>(
        std::initializer_list<std::pair<const char*, const char*>>{{"QVL_REGISTRY", m_path.c_str()},
                                                                   {"QVL_DEVICE_DIR", nullptr}});
    std::string error;
    ASSERT_TRUE(qvl::demo::CreateDemoRegistryFile(m_path, &error)) << error;
    std::remove((m_dir + "/dev/COM7").c_str());
    m_registry = std::make_unique<qvl::regfile::FileRegistry>(m_path);
    ASSERT_TRUE(m_registry->Load(&error)) << error;
    UseRegistry(*m_registry);
    m_com5Factory = StoredTable("FT5X2KQ9");
    m_com7Aliased = StoredTable("FTB3M8ZD");

    Make();
  }
  void TearDown() override {
    wxPortSelector::SetMenuHook({});
    FrameDriver::TearDown();
    chmod(m_path.c_str(), 0644);
    m_env.reset();
  }

  // What the file holds now, read by a registry of its own.
  AliasTable StoredTable(const std::string& serial) const {
    return StoredTable(qvl::ConverterId{serial});
  }
  AliasTable StoredTable(const qvl::ConverterId& id) const {
    qvl::regfile::FileRegistry reader(m_path);
    std::string error;
    EXPECT_TRUE(reader.Load(&error)) << error;
    AliasTable table{};
    const reg::RegNode* key = reader.FindKey(reg::Root::LocalMachine, qvl::AliasSubkeyPath(id));
    const reg::RegValue* value = key ? key->FindValue("ConfigData") : nullptr;
    EXPECT_NE(value, nullptr) << qvl::ConverterName(id);
    if (!value) return table;
    EXPECT_EQ(value->type, reg::kRegBinary);
    EXPECT_EQ(value->data.size(), table.size());
    std::copy_n(value->data.begin(), std::min(value->data.size(), table.size()), table.begin());
    return table;
  }

  void FreePort(const std::string& name) const { std::ofstream(m_dir + "/dev/" + name).put('\0'); }

  wxPortSelector* Selector() const {
    return wxDynamicCast(wxWindow::FindWindowById(ID_PORT_SELECTOR, m_frame), wxPortSelector);
  }

  // A click on the selector; the menu is answered with the entry whose text
  // is `entry` (empty: dismissed). Returns the menu's entries, "-" before
  // the disabled ones. The queued choice event is then delivered.
  std::vector<std::string> ClickAndChoose(const std::string& entry) {
    std::vector<std::string> offered;
    wxPortSelector::SetMenuHook([&](wxPortSelector& selector, wxMenu& menu) {
      for (wxMenuItem* item : menu.GetMenuItems()) {
        const std::string label = item->GetItemLabel().ToStdString();
        offered.push_back((item->IsEnabled() ? "" : "-") + label);
        if (label == entry && item->IsEnabled()) {
          wxCommandEvent command(wxEVT_MENU, item->GetId());
          selector.ProcessWindowEvent(command);
        }
      }
    });
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    Selector()->ProcessWindowEvent(press);
    wxTheApp->ProcessPendingEvents();
    return offered;
  }

  // A port listed in SERIALCOMM whose device key (below Enum) names it and,
  // when given, holds `configData`; with its device file. With `usbNode`
  // ("VID_0403&PID_6010\\SERIAL") and `revision` ("0700"), the USB device
  // that tells the chip. Written into the registry file as another program
  // would.
  void AddPort(const std::string& port, const std::string& deviceKey,
               const std::vector<std::uint8_t>* configData, const std::string& usbNode = "",
               const std::string& revision = "") {
    reg::MemoryRegistry tree;
    std::string error;
    ASSERT_TRUE(qvl::regfile::ParseRegFile(ReadFile(m_path), m_path, tree, &error)) << error;
    const auto hklm = reg::Root::LocalMachine;
    tree.PutString(hklm, "HARDWARE\\DEVICEMAP\\SERIALCOMM", "\\Device\\VCP" + port, port);
    const std::string dev = "SYSTEM\\CurrentControlSet\\Enum\\" + deviceKey;
    tree.PutString(hklm, dev, "Mfg", "FTDI");
    tree.PutString(hklm, dev + "\\Device Parameters", "PortName", port);
    if (configData)
      tree.PutValue(hklm, dev + "\\Device Parameters", "ConfigData", reg::kRegBinary, *configData);
    if (!usbNode.empty()) {
      const std::string id = "USB\\" + usbNode.substr(0, usbNode.find('\\')) + "&REV_" + revision;
      std::vector<std::uint8_t> multi(id.begin(), id.end());
      multi.insert(multi.end(), {0, 0});
      tree.PutValue(hklm, "SYSTEM\\CurrentControlSet\\Enum\\USB\\" + usbNode, "HardwareID",
                    reg::kRegMultiSz, multi);
    }
    std::ofstream(m_path, std::ios::binary | std::ios::trunc) << qvl::regfile::FormatRegFile(tree);
    FreePort(port);
  }
  static std::string ReadFile(const std::string& path) { return qvl::test::ReadFile(path); }

  std::string StatusText(int field) const {
    return m_frame->GetStatusBar()->GetStatusText(field).ToStdString();
  }

  // Grid and hex view agree on one table, which is returned.
  AliasTable Shown() const {
    const AliasTable table = GridData();
    EXPECT_EQ(HexText(), Dump(table)) << "the hex view shows another table";
    return table;
  }

  // COM5 chosen, 45000 typed into its 9600 row, then the registry file made
  // read-only, so the next write is refused as without administrator
  // rights. `edited` gets the table shown.
  void EditCom5ThenLockRegistry(AliasTable& edited) {
    ClickAndChoose(kCom5);
    TypeIntoCell(9, "45000");
    edited = Shown();
    ASSERT_EQ(chmod(m_path.c_str(), 0444), 0);
  }
  static constexpr const char* kAccessErrorText =
      "Cannot store data for device S/N\nFT5X2KQ9\nPlease run program as admin!";

  void Save(const char* title = "Baudrate alias saved", const char* text = kSavedText) {
    ExpectMessageBox box(title, text, wxICON_INFORMATION);
    WithModals([&] { Command(wxID_SAVE); }, box);
  }
  void Restore(const char* title = "Restore original baud rate aliases",
               const char* text = kRestoredText) {
    ExpectMessageBox box(title, text, wxICON_INFORMATION);
    WithModals([&] { Command(ID_RESTORE); }, box);
  }

  qvl::test::RegistryFileFolder m_scratch{"qvl-commands"};
  std::unique_ptr<qvl::test::ScopedEnv> m_env;
  std::string m_dir, m_path;
  std::unique_ptr<qvl::regfile::FileRegistry> m_registry;
  AliasTable m_com5Factory{}, m_com7Aliased{};
};

TEST_F(CommandsTest, ChoosingThroughTheSelectorLoadsTheConverterOnALaterPass) {
  EXPECT_EQ(ClickAndChoose(kCom5),
            (std::vector<std::string>{kCom5, std::string("-") + kCom7 + " (USED)"}));
  EXPECT_EQ(Selector()->GetStringSelection(), kCom5);
  EXPECT_EQ(StatusText(0) + "|" + StatusText(1) + "|" + StatusText(2), "COM5|FTDI|FT5X2KQ9");
  EXPECT_EQ(m_frame->SerialNumber(), "FT5X2KQ9");
  EXPECT_EQ(m_frame->LoadedTable(), m_com5Factory);
  EXPECT_EQ(Shown(), m_com5Factory);
  EXPECT_EQ(Commands(), "SR-");

  // The disabled converter cannot be picked; dismissing keeps COM5.
  ClickAndChoose(std::string(kCom7) + " (USED)");
  EXPECT_EQ(Selector()->GetStringSelection(), kCom5);
  EXPECT_EQ(Commands(), "SR-");
}

// The chosen converter is taken by another program (or unplugged); the
// menu is dismissed. Nothing of it may stay editable or behind Save.
TEST_F(CommandsTest, VanishedConverterTurnsThePlaceholderOnAndForgetsTheConverter) {
  ClickAndChoose(kCom5);
  TypeIntoCell(9, "45000");
  std::remove((m_dir + "/dev/COM5").c_str());  // unplugged (or now held)
  ClickAndChoose("");
  EXPECT_EQ(Selector()->GetStringSelection(), "Select a connected device");
  EXPECT_EQ(Commands(), "---");
  EXPECT_EQ(StatusText(0) + StatusText(1) + StatusText(2), "");
  EXPECT_EQ(HexText(), "");
  EXPECT_FALSE(TryTypeIntoCell(9, "50000")) << "an edit would enable Save again";
  ExpectMessageBox nothing("No device selected", kNothingStoredText, wxICON_INFORMATION);
  WithModals([&] { Command(wxID_SAVE); }, nothing);
  EXPECT_EQ(StoredTable("FT5X2KQ9"), m_com5Factory);
}

TEST_F(CommandsTest, SaveWritesTheEditedSlotOnly) {
  ClickAndChoose(kCom5);
  TypeIntoCell(9, "45000");
  EXPECT_EQ(Commands(), "SRU");
  Save();
  const AliasTable expected = WithSlot9(m_com5Factory, 0x14042);
  EXPECT_EQ(StoredTable("FT5X2KQ9"), expected);
  EXPECT_EQ(StoredTable("FTB3M8ZD"), m_com7Aliased) << "the other converter is untouched";
  EXPECT_EQ(Commands(), "SR-");
  EXPECT_EQ(Shown(), expected);
  EXPECT_EQ(m_frame->LoadedTable(), m_com5Factory) << "Save is no load";
}

TEST_F(CommandsTest, UndoGoesBackToTheLoadedTableAfterSaveAndAfterRestore) {
  FreePort("COM7");
  ClickAndChoose(kCom7);
  TypeIntoCell(9, "57600");
  const AliasTable saved = Shown();
  Save();
  for (int i = 0; i < 2; ++i) {  // repeated: the same each time
    Command(wxID_UNDO);
    EXPECT_EQ(Shown(), m_com7Aliased) << i;
    EXPECT_EQ(Commands(), "SR-") << i;
  }
  EXPECT_EQ(StoredTable("FTB3M8ZD"), saved) << "Undo never writes";

  Restore();
  EXPECT_EQ(Shown(), qvl::FactoryAliasTable());
  Command(wxID_UNDO);
  EXPECT_EQ(Shown(), m_com7Aliased);
  EXPECT_EQ(StoredTable("FTB3M8ZD"), qvl::FactoryAliasTable());
}

TEST_F(CommandsTest, RestoreKeepsUndoEnabledAndSaveAfterwardsWritesTheFactoryTableAgain) {
  FreePort("COM7");
  ClickAndChoose(kCom7);
  TypeIntoCell(3, "1000");
  Shown();
  Restore();
  EXPECT_EQ(Commands(), "SRU");
  EXPECT_EQ(StoredTable("FTB3M8ZD"), qvl::FactoryAliasTable());
  EXPECT_EQ(m_frame->LoadedTable(), m_com7Aliased);

  // Save writes what the grid holds, the factory table.
  Save();
  EXPECT_EQ(StoredTable("FTB3M8ZD"), qvl::FactoryAliasTable());
  EXPECT_EQ(Commands(), "SR-");
}

// Another program (qvlctl set) changes the table after the window read it;
// Save never overwrites that silently: the user overwrites, reloads (and
// loses the edits) or cancels.
TEST_F(CommandsTest, SaveAsksBeforeOverwritingAChangeMadeAfterTheRead) {
  const std::string question =
      "The alias table of converter S/N FT5X2KQ9 was changed by another program after it was "
      "read here.\n\nOverwrite: store the table shown here over that change.\n"
      "Reload: show the stored table; your edits are lost.";
  const AliasTable theirs = [this] {  // 9600 runs 31250
    AliasTable t = m_com5Factory;
    qvl::SetSlot(t, 6, 0x60);
    return t;
  }();
  const AliasTable mine = [this] {  // 300 runs 1000
    AliasTable t = m_com5Factory;
    qvl::SetSlot(t, 1, 3000);
    return t;
  }();
  const struct {
    int answer;
    AliasTable stored, shown;
    std::string commands;
  } cases[] = {
      {wxID_YES, mine, mine, "SR-"},
      {wxID_NO, theirs, theirs, "SR-"},
      {wxID_CANCEL, theirs, mine, "SRU"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    ASSERT_TRUE(qvl::SaveTable(*m_registry, qvl::ConverterId{"FT5X2KQ9"}, m_com5Factory).ok());
    ClickAndChoose("");  // forget, so the next choice reads again
    Selector()->ResetToPlaceholder();
    ClickAndChoose(kCom5);
    TypeIntoCell(1, "1000");
    ASSERT_TRUE(qvl::SaveTable(*m_registry, qvl::ConverterId{"FT5X2KQ9"}, theirs).ok());
    qvl::test::AnswerMessageBox ask("Alias table changed meanwhile", question, c.answer);
    if (c.answer == wxID_YES) {
      ExpectMessageBox saved("Baudrate alias saved", kSavedText, wxICON_INFORMATION);
      WithModals([&] { Command(wxID_SAVE); }, ask, saved);
    } else {
      WithModals([&] { Command(wxID_SAVE); }, ask);
    }
    EXPECT_EQ(StoredTable("FT5X2KQ9"), c.stored);
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(Commands(), c.commands);
  }
  // After a reload the table read is theirs: Undo goes back to it.
  Command(wxID_UNDO);
  EXPECT_EQ(Shown(), m_com5Factory) << "cancelled: Undo still goes to the table first read";
}

// Bytes a longer ConfigData holds after the table are the driver's; Save
// and Restore keep them, as qvlctl set does.
TEST_F(CommandsTest, SaveAndRestoreKeepTheBytesAfterTheTable) {
  std::vector<std::uint8_t> value(m_com5Factory.begin(), m_com5Factory.end());
  for (std::uint8_t b : {0xDE, 0xAD, 0xBE, 0xEF}) value.push_back(b);
  ASSERT_TRUE(qvl::test::WriteWholeValue(*m_registry, qvl::ConverterId{"FT5X2KQ9"}, value).ok());
  ClickAndChoose(kCom5);
  TypeIntoCell(9, "45000");
  Save();
  std::vector<std::uint8_t> stored;
  ASSERT_TRUE(qvl::ReadConfigData(*m_registry, qvl::ConverterId{"FT5X2KQ9"}, stored).ok());
  ASSERT_EQ(stored.size(), 68u);
  EXPECT_EQ(qvl::GetSlot(*reinterpret_cast<const AliasTable*>(stored.data()), 9), 0x14042u);
  EXPECT_EQ(std::vector<std::uint8_t>(stored.begin() + 64, stored.end()),
            (std::vector<std::uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));
  Restore();
  ASSERT_TRUE(qvl::ReadConfigData(*m_registry, qvl::ConverterId{"FT5X2KQ9"}, stored).ok());
  ASSERT_EQ(stored.size(), 68u);
  EXPECT_TRUE(std::equal(m_com5Factory.begin(), m_com5Factory.end(), stored.begin()));
  EXPECT_EQ(stored[64], 0xDE);
}

// A registry file without write permission: the write fails as without
// administrator rights, and nothing but the box happens.
TEST_F(CommandsTest, ReadOnlyRegistryFileSaysAccessErrorAndChangesNothing) {
  AliasTable edited{};
  ASSERT_NO_FATAL_FAILURE(EditCom5ThenLockRegistry(edited));
  const std::string text = kAccessErrorText;
  ExpectMessageBox saveError("Access error", text, wxICON_ERROR);
  ExpectMessageBox restoreError("Access error", text, wxICON_ERROR);
  WithModals(
      [&] {
        Command(wxID_SAVE);
        Command(ID_RESTORE);
      },
      saveError, restoreError);
  EXPECT_EQ(Shown(), edited);
  EXPECT_EQ(Commands(), "SRU");
  EXPECT_EQ(m_frame->LoadedTable(), m_com5Factory);
  EXPECT_EQ(StoredTable("FT5X2KQ9"), m_com5Factory);

  ASSERT_EQ(chmod(m_path.c_str(), 0644), 0);  // the user may retry
  Save();
  EXPECT_EQ(StoredTable("FT5X2KQ9"), edited);
}

// Failures that are not about rights say what they are: another writer
// holding the registry, the converter's key removed meanwhile. "Access
// error" is only for a refused access.
TEST_F(CommandsTest, FailuresNotAboutRightsSayTheStoresReason) {
  ClickAndChoose(kCom5);
  TypeIntoCell(9, "45000");
  const AliasTable edited = Shown();
  m_registry->SetLockWait(std::chrono::milliseconds(50));
  const int holder = ::open((m_path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  const auto expectReason = [&](int command, const std::string& says) {
    qvl::test::ExpectDialog<wxMessageDialog> box([&](wxMessageDialog* dialog) {
      EXPECT_EQ(dialog->GetCaption(), "Not stored");
      const std::string text = dialog->GetMessage().ToStdString();
      EXPECT_EQ(text.rfind("Cannot store data for device S/N\nFT5X2KQ9\n\n", 0), 0u) << text;
      EXPECT_NE(text.find(says), std::string::npos) << text;
      EXPECT_EQ(text.find("admin"), std::string::npos) << text;
    });
    WithModals([&] { Command(command); }, box);
  };
  expectReason(wxID_SAVE, "registry file is locked by another program");
  expectReason(ID_RESTORE, "registry file is locked by another program");
  ::close(holder);

  // The converter's key gone from the file meanwhile.
  std::string text = ReadFile(m_path);
  reg::MemoryRegistry tree;
  std::string error;
  ASSERT_TRUE(qvl::regfile::ParseRegFile(text, m_path, tree, &error)) << error;
  ASSERT_TRUE(tree.DeleteKey(reg::Root::LocalMachine,
                             qvl::AliasDeviceSubkeyPath(qvl::ConverterId{"FT5X2KQ9"})));
  std::ofstream(m_path, std::ios::binary | std::ios::trunc) << qvl::regfile::FormatRegFile(tree);
  expectReason(wxID_SAVE, "the converter's registry key does not exist");
  EXPECT_EQ(Shown(), edited);
  EXPECT_EQ(Commands(), "SRU");
}

// An older 2-byte table (34 bytes) is shown in its own layout and edited
// with its own fractions; Convert makes it a 4-byte table of the same
// divisors, shown as an edit, stored only by Save.
TEST_F(CommandsTest, AnOlderTwoByteTableIsEditedInItsLayoutOrConvertedWhenAsked) {
  std::vector<std::uint8_t> twoByte = {0x01, 0x00, 0x3F, 0x3F};
  for (const std::uint16_t field : {10000, 5000, 2500, 1250, 625, 0x4138, 0x809C, 0xC04E, 52, 26,
                                    13, 0x4006, 0x8003, 0, 0x80D0})
    twoByte.insert(twoByte.end(),
                   {static_cast<std::uint8_t>(field), static_cast<std::uint8_t>(field >> 8)});
  ASSERT_EQ(twoByte.size(), 34u);
  AddPort("COM9", "FTDIBUS\\VID_0403+PID_6001+OLD00001A\\0000", &twoByte);
  ClickAndChoose("COM9*FTDI*OLD00001");
  EXPECT_EQ(Commands(), "SR-");
  EXPECT_TRUE(m_frame->GetMenuBar()->IsEnabled(ID_CONVERT_TABLE));
  EXPECT_EQ(HexText(), qvl::FormatHexDump(twoByte.data(), 34, 16)) << "its own 34 bytes";
  // 45000 wants divisor 66.667: 66.625 in eighths, 66.5 in the 2-byte steps.
  TypeIntoCell(9, "45000");
  EXPECT_EQ(qvl::GetSlot(GridData(), 9), 0x4042u);
  Save();
  reg::MemoryRegistry tree;
  std::string error;
  ASSERT_TRUE(qvl::regfile::ParseRegFile(ReadFile(m_path), m_path, tree, &error)) << error;
  const reg::RegValue* value =
      tree.FindKey(reg::Root::LocalMachine, qvl::AliasSubkeyPath(qvl::ConverterId{"OLD00001"}))
          ->FindValue("ConfigData");
  ASSERT_EQ(value->data.size(), 34u) << "a 2-byte table stays one";
  EXPECT_EQ(value->data[20], 0x42);
  EXPECT_EQ(value->data[21], 0x40);

  Command(ID_CONVERT_TABLE);
  const AliasTable converted = GridData();
  EXPECT_EQ(qvl::LayoutOf(converted), qvl::TableLayout::FourByte);
  EXPECT_EQ(converted[0], 0x11);
  for (int slot = 1; slot < qvl::kAliasSlotCount; ++slot)
    EXPECT_EQ(qvl::GetSlot(converted, slot), qvl::GetSlot(Shown(), slot)) << slot;
  EXPECT_EQ(Commands(), "SRU");
  EXPECT_FALSE(m_frame->GetMenuBar()->IsEnabled(ID_CONVERT_TABLE));
  Save();
  ASSERT_TRUE(qvl::regfile::ParseRegFile(ReadFile(m_path), m_path, tree, &error)) << error;
  value = tree.FindKey(reg::Root::LocalMachine, qvl::AliasSubkeyPath(qvl::ConverterId{"OLD00001"}))
              ->FindValue("ConfigData");
  ASSERT_EQ(value->data.size(), 64u);
  EXPECT_TRUE(std::equal(converted.begin(), converted.end(), value->data.begin()));
}

// Where the system can ask for administrator rights (Windows), the box
// offers to start again as administrator: "OK", or a "no" at the prompt,
// leaves the window as it was; a started window gets the converter and the
// edited table, unsaved, and saves only over the table read here.
TEST_F(CommandsTest, RestartAsAdministratorCarriesTheEditOver) {
  std::vector<std::string> started;
  qvlFrame::SetElevatedStarter({true, [&](const std::string& arguments, std::string*) {
                                  started.push_back(arguments);
                                  return qvl::process::ElevatedStart::Declined;
                                }});
  AliasTable edited{};
  ASSERT_NO_FATAL_FAILURE(EditCom5ThenLockRegistry(edited));
  const std::string text = kAccessErrorText;
  AnswerMessageBox ok("Access error", text, wxID_NO), restart("Access error", text, wxID_YES);
  WithModals(
      [&] {
        Command(wxID_SAVE);
        Command(wxID_SAVE);
      },
      ok, restart);
  qvlFrame::SetElevatedStarter({});
  ASSERT_EQ(started.size(), 1u) << "OK starts nothing";
  EXPECT_EQ(Shown(), edited);
  EXPECT_EQ(Commands(), "SRU");
  ASSERT_EQ(started[0].rfind("--resume ", 0), 0u) << started[0];
  const auto carried = qvl::DecodeCarriedEdit(started[0].substr(9));
  ASSERT_TRUE(carried) << started[0];
  EXPECT_EQ(carried->converter, (qvl::ConverterId{"FT5X2KQ9", 'A', 0x6001}));
  EXPECT_EQ(carried->edited, edited);
  EXPECT_EQ(carried->read, m_com5Factory);

  // The window started as administrator.
  ASSERT_EQ(chmod(m_path.c_str(), 0644), 0);
  m_frame->Destroy();
  wxTheApp->ProcessIdle();
  Make();
  ASSERT_TRUE(m_frame->ResumeCarriedEdit(*carried));
  EXPECT_EQ(Selector()->GetStringSelection().ToStdString(), kCom5);
  EXPECT_EQ(Shown(), edited);
  EXPECT_EQ(Commands(), "SRU");
  EXPECT_EQ(m_frame->LoadedTable(), m_com5Factory) << "Undo goes back to the table as read";
  Save();
  EXPECT_EQ(StoredTable("FT5X2KQ9"), edited);

  // What the grid never makes is not taken over (the header, the reserved
  // word); bits above 16 of a rate slot are, and every byte that differs
  // from the stored table is marked in the hex view.
  m_frame->Destroy();
  wxTheApp->ProcessIdle();
  Make();
  qvl::CarriedEdit odd = *carried;
  odd.read = edited;  // the stored table now
  odd.edited = edited;
  qvl::SetSlot(odd.edited, qvl::kHeaderSlot, qvl::GetSlot(edited, qvl::kHeaderSlot) ^ 0x100);
  ExpectMessageBox refused("Edit not carried over",
                           "The edited table carried over for converter S/N\nFT5X2KQ9\nchanges "
                           "its header or reserved word, which this window never edits; it was "
                           "not taken over.",
                           wxICON_WARNING);
  WithModals([&] { EXPECT_FALSE(m_frame->ResumeCarriedEdit(odd)); }, refused);
  odd.edited = edited;
  qvl::SetSlot(odd.edited, 3, qvl::GetSlot(edited, 3) | 0x100000);  // a bit no chip reads
  ASSERT_TRUE(m_frame->ResumeCarriedEdit(odd));
  for (long b = 0; b < 64; ++b) {
    wxTextAttr style;
    ASSERT_TRUE(Hex()->GetStyle(Hex()->BytePosition(b), style));
    const bool red = style.HasTextColour() && style.GetTextColour() == wxColour(255, 0, 0);
    const bool aliased = b >= 36 && b < 40;  // 9600 as edited above
    EXPECT_EQ(red, aliased || b == 14) << "byte " << b;
  }

  // A converter that cannot be chosen now carries nothing over.
  qvl::CarriedEdit gone = *carried;
  gone.converter.serial = "FT5X2KQ";  // a prefix of a real one is no match
  ExpectMessageBox notFound("Device not found",
                            "The converter with S/N\nFT5X2KQ\ncannot be chosen now (not found, or "
                            "in use), so the edited table was not carried over.",
                            wxICON_INFORMATION);
  WithModals([&] { EXPECT_FALSE(m_frame->ResumeCarriedEdit(gone)); }, notFound);
}

// Before any converter is known the grid takes no edit, so nothing enables
// Save. Save and Restore invoked all the same have nothing to write to:
// they say so instead of claiming success.
TEST_F(CommandsTest, WithoutAConverterNothingIsStoredAndTheUserIsTold) {
  EXPECT_FALSE(TryTypeIntoCell(9, "45000"));
  EXPECT_EQ(Commands(), "---");
  EXPECT_FALSE(Grid()->HasData());
  EXPECT_EQ(Hex()->GetValue(), "");

  Save("No device selected", kNothingStoredText);
  EXPECT_EQ(Commands(), "---");
  Restore("No device selected", kNothingStoredText);
  EXPECT_EQ(Shown(), qvl::FactoryAliasTable());
  EXPECT_EQ(StoredTable("FT5X2KQ9"), m_com5Factory);
  EXPECT_EQ(StoredTable("FTB3M8ZD"), m_com7Aliased);
}

// Choosing a readable converter, editing, then one whose table cannot be
// read (40 bytes): a box says why,
// and Ctrl+S and Ctrl+Z (real keys) do nothing. Not a byte of the registry
// file changes; the short value is never overwritten with COM5's table.
TEST_F(CommandsTest, AfterAnUnreadableConverterNothingIsStoredAnywhere) {
  const std::vector<std::uint8_t> shortValue(40, 0x5A);
  AddPort("COM6", "FTDIBUS\\VID_0403+PID_6001+FT6SHORTA\\0000", &shortValue);
  const struct {
    std::string entry;
    std::string text;
    const char* commands;
  } cases[] = {
      {"COM6*FTDI*FT6SHORT",
       "The alias table of converter S/N FT6SHORT on COM6 could not be read:\n"
       "the ConfigData value holds 40 bytes instead of 64.\n\n"
       "Restore writes the factory table into it.",
       "-R-"},
  };
  wxUIActionSimulator keys;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    ClickAndChoose(kCom5);
    TypeIntoCell(9, "45000");
    const std::string before = ReadFile(m_path);

    ExpectMessageBox box("Alias table not readable", c.text, wxICON_INFORMATION);
    WithModals([&] { ClickAndChoose(c.entry); }, box);
    EXPECT_EQ(Commands(), c.commands);
    EXPECT_EQ(Hex()->GetValue(), "");
    EXPECT_FALSE(Grid()->HasData());

    m_frame->Raise();
    Grid()->SetFocus();
    qvl::test::RunEventLoopFor(200);
    keys.Char('S', wxMOD_CONTROL);  // a box would fail the test as unexpected
    keys.Char('Z', wxMOD_CONTROL);
    qvl::test::RunEventLoopFor(300);
    EXPECT_EQ(ReadFile(m_path), before) << "the registry file changed";
    EXPECT_FALSE(Grid()->HasData()) << "Undo showed another converter's table";
  }
  qvl::regfile::FileRegistry reader(m_path);
  std::string error;
  ASSERT_TRUE(reader.Load(&error)) << error;
  const reg::RegNode* key =
      reader.FindKey(reg::Root::LocalMachine, qvl::AliasSubkeyPath(qvl::ConverterId{"FT6SHORT"}));
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->FindValue("ConfigData")->data, shortValue);
  EXPECT_EQ(StoredTable("FT5X2KQ9"), m_com5Factory);
}

// Ports whose key is not the one the store reads and writes for their
// converter are shown greyed with the reason and cannot be chosen: a
// channel letter a chip of its product does not have, a product the driver
// does not serve, an entry without a serial number.
TEST_F(CommandsTest, PortsOfOtherKeysAreGreyedWithTheReason) {
  AddPort("COM8", "ROOT\\PORTS\\0000", nullptr);
  AddPort("COM9", "FTDIBUS\\VID_0403+PID_6001+FT5X2KQ9B\\0000", nullptr);
  AddPort("COM10", "FTDIBUS\\VID_0403+PID_6099+FT5X2KQ9A\\0000", nullptr);
  ClickAndChoose(kCom5);
  TypeIntoCell(9, "45000");
  const std::vector<std::string> offered =
      ClickAndChoose("COM9*FTDI*FT5X2KQ9:B (not editable: channel B)");
  EXPECT_EQ(offered,
            (std::vector<std::string>{kCom5, std::string("-") + kCom7 + " (USED)",
                                      "-COM8*FTDI* (not editable: no serial number)",
                                      "-COM9*FTDI*FT5X2KQ9:B (not editable: channel B)",
                                      "-COM10*FTDI*FT5X2KQ9 (not editable: product ID 6099)"}));
  EXPECT_EQ(Selector()->GetStringSelection(), kCom5) << "COM5 stays chosen";
  EXPECT_EQ(StatusText(0), "COM5");
  EXPECT_EQ(Commands(), "SRU");
}

// Each channel of a dual-channel chip is a converter of its own, with its
// own key and table; on a hi-speed chip a slot may run above 3 Mbaud. An
// edit of channel B is stored in B's key only, though channel A and a
// one-channel converter share its serial number.
TEST_F(CommandsTest, EachChannelOfAMultiChannelChipIsAConverterOfItsOwn) {
  const std::vector<std::uint8_t> factory(m_com5Factory.begin(), m_com5Factory.end());
  for (const char* port : {"COM10", "COM11"})
    AddPort(port,
            std::string("FTDIBUS\\VID_0403+PID_6010+FT5X2KQ9") + (port[4] == '0' ? "A" : "B") +
                "\\0000",
            &factory, "VID_0403&PID_6010\\FT5X2KQ9", "0700");
  const qvl::ConverterId channelA{"FT5X2KQ9", 'A', 0x6010}, channelB{"FT5X2KQ9", 'B', 0x6010};

  const std::vector<std::string> offered = ClickAndChoose("COM11*FTDI*FT5X2KQ9:B");
  EXPECT_EQ(offered, (std::vector<std::string>{kCom5, std::string("-") + kCom7 + " (USED)",
                                               "COM10*FTDI*FT5X2KQ9:A", "COM11*FTDI*FT5X2KQ9:B"}));
  EXPECT_EQ(StatusText(0) + "|" + StatusText(2) + "|" + StatusText(3), "COM11|FT5X2KQ9:B|FT2232H");
  ASSERT_TRUE(m_frame->Session().Converter());
  EXPECT_EQ(*m_frame->Session().Converter(), channelB);

  // 6,000,000 bit/s: 12 MHz divided by 2, the 12 MHz base chosen by bit 17.
  TypeIntoCell(9, "6000000");
  EXPECT_EQ(Grid()->GetCellValue(9, 0), "6000000");
  Save();
  EXPECT_EQ(StoredTable(channelB), WithSlot9(m_com5Factory, 0x00020002));
  EXPECT_EQ(StoredTable(channelA), m_com5Factory);
  EXPECT_EQ(StoredTable("FT5X2KQ9"), m_com5Factory) << "the one-channel converter is untouched";

  // A full-speed chip's cell brings the same request to its 3 Mbaud.
  ClickAndChoose(kCom5);
  TypeIntoCell(9, "6000000");
  EXPECT_EQ(Grid()->GetCellValue(9, 0), "3000000");
}

// Real key presses through the display: a disabled command's accelerator
// does nothing; once enabled, the same key runs it (so the keys do arrive).
TEST_F(CommandsTest, AcceleratorsOfDisabledCommandsDoNothing) {
  m_frame->GetMenuBar()->Enable(wxID_CLOSE, false);
  m_frame->GetMenuBar()->Enable(wxID_HELP, false);
  m_frame->Raise();
  Grid()->SetFocus();
  qvl::test::RunEventLoopFor(300);
  wxUIActionSimulator keys;
  const struct {
    int key;
    int modifiers;
  } presses[] = {
      {'S', wxMOD_CONTROL}, {'Z', wxMOD_CONTROL}, {'Q', wxMOD_CONTROL}, {WXK_F1, wxMOD_NONE}};
  for (const auto& press : presses) {
    keys.Char(press.key, press.modifiers);
    qvl::test::RunEventLoopFor(200);  // any box or browser would fail the test
  }
  EXPECT_NE(wxTopLevelWindows.Find(m_frame), nullptr) << "Ctrl+Q closed the window";
  EXPECT_EQ(StoredTable("FT5X2KQ9"), m_com5Factory);

  ClickAndChoose(kCom5);
  TypeIntoCell(9, "45000");
  Grid()->SetFocus();
  qvl::test::RunEventLoopFor(200);
  ExpectMessageBox saved("Baudrate alias saved", kSavedText, wxICON_INFORMATION);
  WithModals(
      [&] {
        keys.Char('S', wxMOD_CONTROL);
        qvl::test::RunEventLoopFor(500);
      },
      saved);
  EXPECT_EQ(StoredTable("FT5X2KQ9"), WithSlot9(m_com5Factory, 0x14042));
}

// A Windows installation's hive that Windows did not close cleanly: the
// status line says it is read only and why, Save and Restore stay
// disabled whatever is chosen or typed; a clean one says it is offline.
class HiveWindowTest : public qvl::test::FrameDriver {
 protected:
  void Open(bool dirty) {
    ASSERT_FALSE(m_scratch.Path().empty());
    const std::string hive = m_scratch / "SYSTEM";
    reg::MemoryRegistry demo;
    qvl::demo::BuildDemoRegistry(demo);
    ASSERT_TRUE(qvl::test::WriteSystemHive(hive, demo));
    if (dirty) {
      std::string bytes = qvl::test::ReadFile(hive);
      std::string log = bytes.substr(0, 512) + std::string(512, '\0');
      log.replace(512, 4, "HvLE");
      log[512 + 5] = 0x02;
      log.replace(512 + 12, 4, bytes.substr(4, 4));  // the hive's own sequence: newer
      qvl::test::WriteFile(hive + ".LOG1", log);
    }
    std::string error;
    auto opened = qvl::registry::OpenRegistry({hive, {}}, &error);
    ASSERT_TRUE(opened) << error;
    UseRegistry(std::move(opened));
    Make();
  }
  void Choose(const std::string& entry) { ChooseEntry(qvl::test::EntryOf(entry)); }
  qvl::test::ScratchFolder m_scratch{"qvl-hive-window"};
};

TEST_F(HiveWindowTest, ADirtyHiveIsShownReadOnlyWithTheReason) {
  Open(true);
  EXPECT_EQ(m_frame->GetStatusBar()->GetFieldsCount(), 5);
  EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(4), "Read only: Windows not shut down fully");
  Choose(kCom7);
  EXPECT_TRUE(Grid()->HasData()) << "its tables are read";
  EXPECT_EQ(Commands(), "---");
  TypeIntoCell(9, "45000");
  EXPECT_EQ(Commands(), "--U");
}

TEST_F(HiveWindowTest, ACleanHiveSaysItIsOffline) {
  Open(false);
  EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(4), "Windows installation, offline");
  Choose(kCom7);
  EXPECT_EQ(Commands(), "SR-");
}

}  // namespace
