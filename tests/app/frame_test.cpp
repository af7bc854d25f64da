#include "app/main_frame.h"

#include <wx/filesys.h>
#include <wx/generic/aboutdlgg.h>
#include <wx/hyperlink.h>
#include <wx/log.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "alias/alias_store.h"
#include "app/focus_mark.h"
#include "app/layout_check.h"
#include "app/program_info.h"
#include "app/window_ids.h"
#include "frame_driver.h"
#include "gui_test.h"
#include "platform/reg/memory_registry.h"
#include "release_info.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch.h"
#include "views/alias_ctrl.h"
#include "views/hex_data.h"
#include "views/icons.h"

namespace {

using qvl::AliasTable;
using qvl::test::Dump;
using qvl::test::ExpectDialog;
using qvl::test::ExpectMessageBox;
using qvl::test::kRestoredText;
using qvl::test::kSavedText;
using qvl::test::TestFrame;
using qvl::test::WithModals;
namespace reg = qvl::reg;

AliasTable Aliased9() {
  AliasTable table = qvl::FactoryAliasTable();
  qvl::SetSlot(table, 9, 0x14042);  // 57600 -> 45000
  return table;
}

std::vector<int> RedBytes(qvlHexData* hex) {
  std::vector<int> red;
  for (int b = 0; b < 64; ++b) {
    wxTextAttr attr;
    hex->GetStyle(hex->BytePosition(b), attr);
    if (attr.HasTextColour() && attr.GetTextColour() == wxColour(255, 0, 0)) red.push_back(b);
  }
  return red;
}

// What the in-memory registry holds for a converter. The command tests here
// run on that registry; commands_test.cpp drives them through the port
// selector on a registry file.
AliasTable StoredTable(reg::Registry& registry, const std::string& serial) {
  std::vector<std::uint8_t> buffer;
  EXPECT_TRUE(qvl::ReadConfigData(registry, qvl::ConverterId{serial}, buffer).ok());
  AliasTable table{};
  if (buffer.size() >= table.size()) std::copy_n(buffer.begin(), table.size(), table.begin());
  return table;
}

class FrameTest : public qvl::test::FrameDriver {
 protected:
  void SetUp() override {
    UseRegistry(m_registry);
    Store("FT1AAAAA", qvl::FactoryAliasTable());
    Store("FT2BBBBB", Aliased9());
    m_registry.PutValue(reg::Root::LocalMachine, qvl::AliasSubkeyPath(qvl::ConverterId{"SHORT"}),
                        "ConfigData", reg::kRegBinary, std::vector<std::uint8_t>(32, 0x55));
    m_registry.PutString(reg::Root::LocalMachine, qvl::AliasSubkeyPath(qvl::ConverterId{"TEXT"}),
                         "ConfigData", "not a table");
    m_registry.CreateKey(reg::Root::LocalMachine,
                         qvl::AliasSubkeyPath(qvl::ConverterId{"NOVALUE"}));
  }
  void TearDown() override { FrameDriver::TearDown(); }

  void Store(const std::string& serial, const AliasTable& table) {
    m_registry.PutValue(reg::Root::LocalMachine, qvl::AliasSubkeyPath(qvl::ConverterId{serial}),
                        "ConfigData", reg::kRegBinary,
                        std::vector<std::uint8_t>(table.begin(), table.end()));
  }

  // A pick in the selector; 0 for its placeholder.
  void Choose(const std::string& text, long converter) {
    if (converter)
      ChooseEntry(qvl::test::EntryOf(text));
    else
      ChoosePlaceholder();
  }

  std::vector<std::string> Status() const {
    std::vector<std::string> fields;
    for (int i = 0; i < m_frame->GetStatusBar()->GetFieldsCount(); ++i)
      fields.push_back(m_frame->GetStatusBar()->GetStatusText(i).ToStdString());
    return fields;
  }

  reg::MemoryRegistry m_registry;
};

TEST_F(FrameTest, StartsWithEmptyViewsAndEveryCommandDisabled) {
  Make();
  EXPECT_EQ(m_frame->GetTitle(), "KORVANE Quenvil for FTDI Chips");
  EXPECT_FALSE(m_frame->HasFlag(wxRESIZE_BORDER));
  EXPECT_FALSE(m_frame->HasFlag(wxMAXIMIZE_BOX));
  EXPECT_TRUE(m_frame->HasFlag(wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX));
  EXPECT_EQ(Commands(), "---");
  EXPECT_EQ(Status(), (std::vector<std::string>{"", "", "", ""}));
  EXPECT_EQ(HexText(), "");
  EXPECT_EQ(Grid()->GetCellValue(9, 0), "");
  EXPECT_EQ(m_frame->SerialNumber(), "");
  // The grid sits above the hex view and both span the window.
  EXPECT_LT(Grid()->GetPosition().y + Grid()->GetSize().y, Hex()->GetPosition().y + 1);
  EXPECT_EQ(Grid()->GetSize().x, m_frame->GetClientSize().x);
  EXPECT_EQ(Hex()->GetSize().x, m_frame->GetClientSize().x);

  const wxIconBundle& icons = m_frame->GetIcons();
  ASSERT_EQ(icons.GetIconCount(), 7u);
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    EXPECT_EQ(icons.GetIconOfExactSize(size).GetWidth(), size) << size;
}

TEST_F(FrameTest, MenusAndToolbarAreLaidOutForTheCommands) {
  Make();
  wxMenuBar* bar = m_frame->GetMenuBar();
  ASSERT_EQ(bar->GetMenuCount(), 3u);
  // Every menu and item has an access letter (Alt+H opens Help); the texts
  // shown are the same without the marks.
  const std::vector<std::vector<std::pair<int, std::string>>> menus = {
      {{wxID_CLOSE, "E&xit\tCtrl+Q"}, {wxID_SAVE, "&Save\tCtrl+S"}},
      {{ID_RESTORE, "&Restore"},
       {wxID_UNDO, "&Undo\tCtrl+Z"},
       {ID_CONVERT_TABLE, "&Convert to 4-byte table"}},
      {{wxID_HELP, "&Help (online)\tF1"}, {wxID_SEPARATOR, ""}, {wxID_ABOUT, "&About"}}};
  const char* titles[] = {"&File", "&Edit", "&Help"};
  for (std::size_t m = 0; m < menus.size(); ++m) {
    EXPECT_EQ(bar->GetMenuLabel(m), titles[m]);
    wxMenu* menu = bar->GetMenu(m);
    ASSERT_EQ(menu->GetMenuItemCount(), menus[m].size());
    for (std::size_t i = 0; i < menus[m].size(); ++i) {
      wxMenuItem* item = menu->FindItemByPosition(i);
      EXPECT_EQ(item->GetId(), menus[m][i].first);
      EXPECT_EQ(item->GetItemLabel(), menus[m][i].second);
    }
  }
  EXPECT_TRUE(bar->IsEnabled(wxID_ABOUT));
  EXPECT_TRUE(bar->IsEnabled(wxID_HELP));
  EXPECT_TRUE(bar->IsEnabled(wxID_CLOSE));

  wxToolBar* tools = m_frame->GetToolBar();
  EXPECT_TRUE(tools->HasFlag(wxTB_TEXT));
  ASSERT_EQ(tools->GetToolsCount(), 4u);
  const struct {
    int id;
    const char* label;
    const char* tip;
  } expected[] = {{wxID_SAVE, "Save", "Save changes in the device registry ConfigData"},
                  {ID_PORT_SELECTOR, "", ""},
                  {wxID_UNDO, "Undo", "Undo all changes"},
                  {ID_RESTORE, "Restore", "Restore to the original settings"}};
  for (int pos = 0; pos < 4; ++pos) {
    const wxToolBarToolBase* tool = tools->GetToolByPos(pos);
    EXPECT_EQ(tool->GetId(), expected[pos].id) << pos;
    EXPECT_EQ(tool->IsControl(), pos == 1);
    if (pos == 1) continue;
    EXPECT_EQ(tool->GetLabel(), expected[pos].label);
    EXPECT_EQ(tool->GetShortHelp(), expected[pos].tip);
    EXPECT_EQ(tool->GetLongHelp(), "");
    EXPECT_EQ(tool->GetNormalBitmap().GetWidth(), 24);
  }
  wxControl* selector = tools->GetToolByPos(1)->GetControl();
  EXPECT_EQ(selector->GetParent(), tools);
  EXPECT_EQ(selector->GetSize().x, 240);
}

// The serial number from -s is kept as the target, but until a table is
// shown the grid takes no edit: nothing can enable Save and write a table
// of zeros over the converter's.
TEST_F(FrameTest, KnownSerialIsKeptWhileTheViewsStayEmptyAndTakeNoEdit) {
  Make("FT2BBBBB");
  EXPECT_EQ(m_frame->SerialNumber(), "FT2BBBBB");
  EXPECT_EQ(Commands(), "---");
  EXPECT_EQ(HexText(), "");
  EXPECT_EQ(Grid()->GetCellValue(9, 0), "");
  EXPECT_FALSE(TryTypeIntoCell(9, "45000"));
  EXPECT_EQ(Commands(), "---");
  EXPECT_EQ(Grid()->GetCellValue(9, 0), "");
  EXPECT_EQ(HexText(), "");
  EXPECT_EQ(StoredTable(m_registry, "FT2BBBBB"), Aliased9());
  // A dismissed menu before any pick leaves -s its target.
  Choose("Select a connected device", 0);
  EXPECT_EQ(m_frame->SerialNumber(), "FT2BBBBB");

  Choose("COM7*FTDI*FT2BBBBB", 1);
  TypeIntoCell(9, "57600");
  EXPECT_EQ(Commands(), "SRU");
}

TEST_F(FrameTest, UnknownSerialShowsDeviceNotFoundAndExitsWithZero) {
  // The box's title and text go to stderr, where the parent checks them.
  const auto run = [this] {
    ExpectDialog<wxMessageDialog> box([](wxMessageDialog* dialog) {
      std::string text = dialog->GetMessage().ToStdString();
      for (auto& c : text) c = c == '\n' ? '|' : c;
      fprintf(stderr, "BOX <%s> <%s> icon=%ld\n", dialog->GetCaption().ToStdString().c_str(),
              text.c_str(), dialog->GetMessageDialogStyle() & wxICON_MASK);
    });
    WithModals(
        [this] {
          Make("NOSUCH");
          fprintf(stderr, "frame survived\n");
        },
        box);
  };
  EXPECT_EXIT(
      run(), ::testing::ExitedWithCode(0),
      "BOX <Device not found> <Cannot find information for converter\\|with S/N NOSUCH> icon=" +
          std::to_string(wxICON_ERROR) + "\n$");
}

TEST_F(FrameTest, ChoosingAConverterShowsItsTableEverywhere) {
  Make();
  Choose("COM5*FTDI*FT2BBBBB", 1);
  // A 6001 converter whose USB node does not say which of its two chips.
  EXPECT_EQ(Status(), (std::vector<std::string>{"COM5", "FTDI", "FT2BBBBB", "FT232BM or FT232R"}));
  EXPECT_EQ(m_frame->SerialNumber(), "FT2BBBBB");
  EXPECT_EQ(m_frame->LoadedTable(), Aliased9());
  EXPECT_EQ(GridData(), Aliased9());
  EXPECT_EQ(Grid()->GetCellValue(9, 0), "45028");
  EXPECT_EQ(Grid()->GetCellTextColour(9, 0), *wxRED);
  EXPECT_EQ(HexText(), Dump(Aliased9()));
  EXPECT_EQ(RedBytes(Hex()), (std::vector<int>{36, 37, 38, 39}));
  EXPECT_EQ(Commands(), "SR-");
}

// The layout check used on qvl.exe at each Windows scale: nothing is cut
// off here, and it does notice a part that is.
TEST_F(FrameTest, LayoutCheckFindsNothingCutOffAndNoticesWhatIs) {
  Make();
  EXPECT_EQ(FindClippedParts(*m_frame), std::vector<std::string>{});
  Choose("COM5*FTDI*FT2BBBBB", 1);
  EXPECT_EQ(FindClippedParts(*m_frame), std::vector<std::string>{});

  const qvl::test::ScratchFolder scratch;
  const std::string path = scratch / "layout.txt";
  ASSERT_TRUE(WriteLayoutReport(*m_frame, path));
  std::ifstream in(path);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first.rfind("dpi ", 0), 0u) << first;
  EXPECT_NE(first.find("toolbar pictures 24x24"), std::string::npos) << first;
  EXPECT_FALSE(WriteLayoutReport(*m_frame, scratch / "no/such/folder/layout.txt"));

  Grid()->SetColSize(3, 20);
  Hex()->SetSize(Hex()->GetSize().x / 2, Hex()->GetSize().y / 2);
  const std::vector<std::string> clipped = FindClippedParts(*m_frame);
  const auto mentions = [&](const std::string& what) {
    return std::any_of(clipped.begin(), clipped.end(),
                       [&](const std::string& part) { return part.find(what) != part.npos; });
  };
  EXPECT_TRUE(mentions("grid: column \"Hexdata Sequence\" 20 px wide")) << clipped.size();
  EXPECT_TRUE(mentions("hex view: 5 lines")) << clipped.size();
  EXPECT_TRUE(mentions("hex view: its widest line")) << clipped.size();
}

// The selector falls back to its placeholder when the chosen converter is
// gone: nothing of it may stay in view, in the status line or behind Save,
// and the grid takes no edit that Save could then write into it.
TEST_F(FrameTest, PlaceholderForgetsTheConverterEverywhere) {
  Make();
  Choose("COM5*FTDI*FT2BBBBB", 1);
  TypeIntoCell(9, "50000");
  Choose("Select a connected device", 0);
  EXPECT_EQ(Commands(), "---");
  EXPECT_EQ(Status(), (std::vector<std::string>{"", "", "", ""}));
  EXPECT_EQ(m_frame->SerialNumber(), "");
  EXPECT_EQ(m_frame->LoadedTable(), AliasTable{});
  EXPECT_EQ(HexText(), "");
  EXPECT_FALSE(Grid()->HasData());
  EXPECT_FALSE(TryTypeIntoCell(9, "45000"));
  EXPECT_EQ(Commands(), "---");
}

// A converter whose table cannot be read: the views are emptied, nothing
// of the previous converter stays behind Save or Undo, and one box says
// which converter and why. Only a key whose value is merely damaged keeps
// Restore, which writes a whole new table. An entry without a serial
// number names no converter at all.
TEST_F(FrameTest, FailedReadEmptiesTheViewsAndSaysWhichConverterAndWhy) {
  const std::string mend = "\n\nRestore writes the factory table into it.";
  const struct {
    const char* entry;
    std::vector<std::string> status;
    std::string text;
    const char* commands;
  } cases[] = {
      {"COM6*FTDI*NOPE",
       {"COM6", "FTDI", "NOPE", "FT232BM or FT232R"},
       "The alias table of converter S/N NOPE on COM6 could not be read:\n"
       "the converter's registry key does not exist.",
       "---"},
      {"COM6*FTDI*NOVALUE",
       {"COM6", "FTDI", "NOVALUE", "FT232BM or FT232R"},
       "The alias table of converter S/N NOVALUE on COM6 could not be read:\n"
       "the converter's key has no ConfigData value.",
       "---"},
      {"COM6*FTDI*SHORT",
       {"COM6", "FTDI", "SHORT", "FT232BM or FT232R"},
       "The alias table of converter S/N SHORT on COM6 could not be read:\n"
       "the ConfigData value holds 32 bytes instead of 64." +
           mend,
       "-R-"},
      {"COM6*FTDI*TEXT",
       {"COM6", "FTDI", "TEXT", "FT232BM or FT232R"},
       "The alias table of converter S/N TEXT on COM6 could not be read:\n"
       "the ConfigData value is a text (REG_SZ), not binary data." +
           mend,
       "-R-"},
      // The serial number is all after the second "*": never FT2BBBBB.
      {"COM7*FTDI*FT2BBBBB*X",
       {"COM7", "FTDI", "FT2BBBBB*X", "FT232BM or FT232R"},
       "The alias table of converter S/N FT2BBBBB*X on COM7 could not be read:\n"
       "the converter's registry key does not exist.",
       "---"},
      // The empty serial part clears field 2 and with it the target.
      {"COM9*FIDI*",
       {"COM9", "FIDI", "", "FT232BM or FT232R"},
       "The alias table of the converter on COM9 could not be read:\n"
       "its entry names no serial number.",
       "---"},
  };
  Make();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    Choose("COM5*FTDI*FT2BBBBB", 1);
    TypeIntoCell(3, "1000");
    ASSERT_EQ(Commands(), "SRU");

    ExpectMessageBox box("Alias table not readable", c.text, wxICON_INFORMATION);
    WithModals([&] { Choose(c.entry, 1); }, box);
    EXPECT_EQ(Status(), c.status);
    EXPECT_EQ(m_frame->SerialNumber(), c.status[2]);
    EXPECT_EQ(Commands(), c.commands);
    EXPECT_EQ(m_frame->LoadedTable(), AliasTable{}) << "Undo would show another converter's table";
    EXPECT_FALSE(Grid()->HasData());
    EXPECT_EQ(GridData(), AliasTable{});
    for (int row : {1, 9, 15})
      for (int col = 0; col < 4; ++col) EXPECT_EQ(Grid()->GetCellValue(row, col), "") << row;
    EXPECT_EQ(HexText(), "");
    EXPECT_FALSE(TryTypeIntoCell(9, "45000")) << "an edit without a table";
    EXPECT_EQ(Commands(), c.commands);
  }
  EXPECT_EQ(StoredTable(m_registry, "FT2BBBBB"), Aliased9()) << "nothing was saved on the way";
}

// Restore mends a damaged value; the factory table then counts as the
// converter's table as read: shown, editable, Undo's source.
TEST_F(FrameTest, RestoreGivesADamagedConverterTheFactoryTableAsIfRead) {
  Make();
  ExpectMessageBox unreadable("Alias table not readable",
                              "The alias table of converter S/N SHORT on COM6 could not be read:\n"
                              "the ConfigData value holds 32 bytes instead of 64.\n\n"
                              "Restore writes the factory table into it.",
                              wxICON_INFORMATION);
  WithModals([&] { Choose("COM6*FTDI*SHORT", 1); }, unreadable);

  m_registry.SetWriteDenied(true);
  ExpectMessageBox refused("Access error",
                           "Cannot store data for device S/N\nSHORT\nPlease run program as admin!",
                           wxICON_ERROR);
  WithModals([&] { Command(ID_RESTORE); }, refused);
  EXPECT_EQ(Commands(), "-R-");
  EXPECT_FALSE(Grid()->HasData());
  EXPECT_EQ(HexText(), "");

  m_registry.SetWriteDenied(false);
  ExpectMessageBox restored("Restore original baud rate aliases", kRestoredText,
                            wxICON_INFORMATION);
  WithModals([&] { Command(ID_RESTORE); }, restored);
  EXPECT_EQ(StoredTable(m_registry, "SHORT"), qvl::FactoryAliasTable());
  EXPECT_EQ(GridData(), qvl::FactoryAliasTable());
  EXPECT_EQ(HexText(), Dump(qvl::FactoryAliasTable()));
  EXPECT_EQ(m_frame->LoadedTable(), qvl::FactoryAliasTable());
  EXPECT_EQ(Commands(), "SR-");

  TypeIntoCell(9, "45000");
  EXPECT_EQ(Commands(), "SRU");
  Command(wxID_UNDO);
  EXPECT_EQ(GridData(), qvl::FactoryAliasTable());
}

TEST_F(FrameTest, EveryAcceptedEditRefreshesTheHexViewAndEnablesUndo) {
  Make();
  Choose("COM5*FTDI*FT1AAAAA", 1);
  TypeIntoCell(9, "45000");
  EXPECT_EQ(Commands(), "SRU");
  EXPECT_EQ(HexText(), Dump(Aliased9()));
  EXPECT_EQ(RedBytes(Hex()), (std::vector<int>{36, 37, 38, 39}));
  EXPECT_EQ(m_frame->LoadedTable(), qvl::FactoryAliasTable()) << "an edit is no load";

  Choose("COM5*FTDI*FT1AAAAA", 1);  // a new choice ends the edit
  EXPECT_EQ(Commands(), "SR-");
  // A typo is refused by the editor: no change, so nothing to undo.
  TypeIntoCell(9, "not a rate");
  EXPECT_EQ(Commands(), "SR-");
  EXPECT_EQ(Grid()->GetCellValue(9, 0), "57692");
  EXPECT_EQ(HexText(), Dump(qvl::FactoryAliasTable()));
}

TEST_F(FrameTest, AboutBoxGreetsOnceHalfASecondAfterStart) {
  const wxLongLong start = wxGetLocalTimeMillis();
  wxLongLong shownAfter = -1;
  std::vector<std::string> texts;
  ExpectDialog<wxGenericAboutDialog> about([&](wxGenericAboutDialog* dialog) {
    shownAfter = wxGetLocalTimeMillis() - start;
    texts = qvl::test::StaticTexts(dialog);
    EXPECT_EQ(dialog->GetParent(), m_frame);
    // The program's icon in its title bar; a box of fixed size.
    EXPECT_TRUE(dialog->GetIcons().GetIcon(16).IsOk());
    EXPECT_FALSE(dialog->HasFlag(wxRESIZE_BORDER));
  });
  wxLongLong built = -1;
  WithModals(
      [&] {
        Make("", true);
        built = wxGetLocalTimeMillis() - start;
        qvl::test::RunEventLoopFor(1500);  // a second box would fail as unexpected
      },
      about);
  EXPECT_GE(shownAfter, 450);
  // Counted from the finished window: building it takes seconds in the
  // sanitizer build.
  EXPECT_LE(shownAfter - built, 1400);
  const std::string all = [&] {
    std::string s;
    for (auto& t : texts) s += t + "\n";
    return s;
  }();
  EXPECT_NE(all.find("Quenvil for FTDI Chips " QVL_VERSION), std::string::npos) << all;
  // The dialog shows "(C)" as the copyright sign.
  EXPECT_NE(all.find(std::string(qvl::program::kCopyrightLine).substr(4)), std::string::npos)
      << all;
  EXPECT_NE(all.find("The program is provided to you by KORVANE"), std::string::npos) << all;
  EXPECT_NE(all.find("Language: English"), std::string::npos) << all;
  EXPECT_EQ(all.find("KORVANE Quenvil"), std::string::npos) << "the name, not the window title";
  EXPECT_EQ(Commands(), "---");
}

TEST_F(FrameTest, HelpAboutShowsTheAboutBoxAgain) {
  Make();
  ExpectDialog<wxGenericAboutDialog> first, second;
  WithModals(
      [&] {
        Command(wxID_ABOUT);
        Command(wxID_ABOUT);
      },
      first, second);
}

TEST_F(FrameTest, ExitClosesWithoutAskingAboutUnsavedEdits) {
  Make();
  Choose("COM5*FTDI*FT1AAAAA", 1);
  TypeIntoCell(9, "45000");
  Command(wxID_CLOSE);  // the guard fails the test on any question
  wxTheApp->ProcessIdle();
  EXPECT_EQ(wxTopLevelWindows.Find(m_frame), nullptr) << "the frame is destroyed";
  m_frame = nullptr;
}

TEST_F(FrameTest, SaveWritesTheGridsTableAndUndoGoesBackToTheLoadedOne) {
  Make();
  Choose("COM5*FTDI*FT1AAAAA", 1);
  TypeIntoCell(9, "45000");
  ExpectMessageBox saved("Baudrate alias saved", kSavedText, wxICON_INFORMATION);
  WithModals([&] { Command(wxID_SAVE); }, saved);
  EXPECT_EQ(StoredTable(m_registry, "FT1AAAAA"), Aliased9());
  EXPECT_EQ(Commands(), "SR-");

  Command(wxID_UNDO);
  EXPECT_EQ(GridData(), qvl::FactoryAliasTable());
  EXPECT_EQ(HexText(), Dump(qvl::FactoryAliasTable()));
  EXPECT_EQ(StoredTable(m_registry, "FT1AAAAA"), Aliased9()) << "Undo never writes";
}

TEST_F(FrameTest, RestoreWritesTheFactoryTableAndShowsIt) {
  Make();
  Choose("COM7*FTDI*FT2BBBBB", 1);
  ExpectMessageBox restored("Restore original baud rate aliases", kRestoredText,
                            wxICON_INFORMATION);
  WithModals([&] { Command(ID_RESTORE); }, restored);
  EXPECT_EQ(StoredTable(m_registry, "FT2BBBBB"), qvl::FactoryAliasTable());
  EXPECT_EQ(GridData(), qvl::FactoryAliasTable());
  EXPECT_TRUE(RedBytes(Hex()).empty());
  EXPECT_EQ(m_frame->LoadedTable(), Aliased9());
}

TEST_F(FrameTest, RefusedWriteSaysAccessErrorAndChangesNothing) {
  Make();
  Choose("COM7*FTDI*FT2BBBBB", 1);
  TypeIntoCell(9, "57600");
  const AliasTable edited = GridData();
  m_registry.SetWriteDenied(true);
  const std::string text =
      "Cannot store data for device S/N\nFT2BBBBB\nPlease run program as admin!";
  ExpectMessageBox saveError("Access error", text, wxICON_ERROR);
  ExpectMessageBox restoreError("Access error", text, wxICON_ERROR);
  WithModals(
      [&] {
        Command(wxID_SAVE);
        Command(ID_RESTORE);
      },
      saveError, restoreError);
  EXPECT_EQ(StoredTable(m_registry, "FT2BBBBB"), Aliased9());
  EXPECT_EQ(GridData(), edited);
  EXPECT_EQ(HexText(), Dump(edited));
  EXPECT_EQ(Commands(), "SRU");
}

// Which of the window's three controls has the keyboard focus.
std::string FocusedControl(wxFrame* frame) {
  const struct {
    int id;
    const char* name;
  } controls[] = {{ID_PORT_SELECTOR, "selector"}, {ID_ALIAS_GRID, "grid"}, {ID_HEX_DATA, "hex"}};
  for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent())
    for (const auto& c : controls)
      if (w == frame->FindWindow(c.id)) return c.name;
  return wxWindow::FindFocus() ? "other" : "none";
}

// Real key presses on the display: the window's own focus handling, not
// our handlers, decides where Tab goes.
TEST_F(FrameTest, KeyboardFocusStartsOnTheSelectorAndTabWalksTheRing) {
  Make();
  wxUIActionSimulator keys;
  // Without a window manager the window under the pointer gets the keys.
  keys.MouseMove(Hex()->GetScreenPosition() + wxPoint(10, 10));
  qvl::test::RunEventLoopFor(500);
  EXPECT_EQ(FocusedControl(m_frame), "selector");
  EXPECT_TRUE(FocusMarkShown(*m_frame)) << "before any key was pressed";

  const auto press = [&](int modifiers) {
    keys.Char(WXK_TAB, modifiers);
    qvl::test::RunEventLoopFor(250);
    return FocusedControl(m_frame);
  };
  // Into the grid at its first rate cell; Tab walks the row's four cells
  // and leaves past the last one.
  EXPECT_EQ(press(wxMOD_NONE), "grid");
  EXPECT_EQ(Grid()->GetGridCursorRow(), 1);
  EXPECT_EQ(Grid()->GetGridCursorCol(), 0);
  for (int col = 1; col <= 3; ++col) {
    EXPECT_EQ(press(wxMOD_NONE), "grid");
    EXPECT_EQ(Grid()->GetGridCursorCol(), col);
  }
  EXPECT_EQ(press(wxMOD_NONE), "hex");
  EXPECT_EQ(press(wxMOD_NONE), "selector");

  // Shift+Tab the other way, through the row back to its first cell.
  EXPECT_EQ(press(wxMOD_SHIFT), "hex");
  for (int col = 3; col >= 0; --col) {
    EXPECT_EQ(press(wxMOD_SHIFT), "grid");
    EXPECT_EQ(Grid()->GetGridCursorCol(), col);
  }
  EXPECT_EQ(press(wxMOD_SHIFT), "selector");
}

// Everything the toolkit logs, where it would otherwise reach the user as
// a message box.
class LogCatcher : public wxLog {
 public:
  LogCatcher() : m_previous(wxLog::SetActiveTarget(this)) {}
  ~LogCatcher() override { wxLog::SetActiveTarget(m_previous); }
  std::vector<std::string> messages;

 protected:
  void DoLogRecord(wxLogLevel, const wxString& message, const wxLogRecordInfo&) override {
    messages.push_back(message.ToStdString());
  }

 private:
  wxLog* m_previous;
};

// Help on a machine where GTK finds no application for the guide (the data
// and settings folders hold no applications), with stand-ins for the helper
// programs on PATH.
class HelpTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    ASSERT_FALSE(m_scratch.Path().empty());
    m_dir = m_scratch.Path();
    for (const char* sub : {"/bin", "/data", "/config"}) mkdir((m_dir + sub).c_str(), 0755);
    // The types of files stay known; only the applications are gone.
    symlink("/usr/share/mime", (m_dir + "/data/mime").c_str());
    const std::string bin = m_dir + "/bin", data = m_dir + "/data", config = m_dir + "/config";
    m_env = std::make_unique<qvl::test::ScopedEnv>(
        std::initializer_list<std::pair<const char*, const char*>>{
            {"PATH", bin.c_str()},
            {"BROWSER", nullptr},
            {"XDG_CURRENT_DESKTOP", nullptr},
            {"XDG_DATA_HOME", data.c_str()},
            {"XDG_DATA_DIRS", data.c_str()},
            {"XDG_CONFIG_HOME", config.c_str()},
            {"XDG_CONFIG_DIRS", config.c_str()}});
  }
  void TearDown() override {
    m_env.reset();
    FrameTest::TearDown();
  }
  qvl::test::ScratchFolder m_scratch{"qvl-help"};
  std::unique_ptr<qvl::test::ScopedEnv> m_env;

  void Helper(const std::string& name, const std::string& script) {
    const std::string path = m_dir + "/bin/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
    chmod(path.c_str(), 0755);
  }

  // Runs `code`; a box saying where the guide is must follow within a few
  // seconds (the helpers end by themselves), or none when `boxExpected` is
  // false (then `done` says when to stop waiting).
  void ExpectGuideBox(bool boxExpected, const std::function<void()>& code,
                      const std::function<bool()>& done = {}) {
    bool shown = false;
    ExpectDialog<wxMessageDialog> box([&](wxMessageDialog* dialog) {
      shown = true;
      EXPECT_EQ(dialog->GetCaption(), "User guide not opened");
      EXPECT_EQ(dialog->GetMessage(),
                "The user guide could not be opened in a web browser.\n\nYou can open it by hand: "
                "it is the file\n" +
                    GuidePath());
      EXPECT_EQ(dialog->GetMessageDialogStyle() & wxICON_MASK, wxICON_INFORMATION);
    });
    if (boxExpected) qvl::test::Modal().AddExpectation(box);
    LogCatcher log;
    code();
    for (int waited = 0; waited < 5000 && !(boxExpected ? shown : done && done()); waited += 50)
      qvl::test::RunEventLoopFor(50);
    qvl::test::RunEventLoopFor(300);  // a late second box would fail as unexpected
    wxLog::FlushActive();
    EXPECT_EQ(log.messages, std::vector<std::string>{}) << "the toolkit's own words reach the user";
    qvl::test::Modal().CheckUnmetExpectations();
  }

  std::string m_dir;
};

TEST_F(HelpTest, WithoutABrowserOneBoxGivesTheGuidesPath) {
  Make();
  const struct {
    const char* what;
    std::function<void()> arrange;
  } cases[] = {
      {"no helper program at all", [] {}},
      {"xdg-open finds no browser", [this] { Helper("xdg-open", "exit 3"); }},
      {"BROWSER names a program that fails",
       [this] {
         Helper("xdg-open", "exec \"$BROWSER\" \"$1\"");
         Helper("failing-browser", "exit 1");
         setenv("BROWSER", (m_dir + "/bin/failing-browser").c_str(), 1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    ExpectGuideBox(true, [&] { Command(wxID_HELP); });
    EXPECT_EQ(Commands(), "---") << "the window is left as it was";
  }
}

// Debian's sensible-browser, where xdg-open is missing, with BROWSER
// pointing at a program that fails.
TEST_F(HelpTest, SensibleBrowserWithAFailingBrowserAlsoLeadsToTheBox) {
  if (access("/usr/bin/sensible-browser", X_OK) != 0) GTEST_SKIP() << "no sensible-browser";
  symlink("/usr/bin/sensible-browser", (m_dir + "/bin/sensible-browser").c_str());
  Helper("failing-browser", "exit 1");
  setenv("BROWSER", (m_dir + "/bin/failing-browser").c_str(), 1);
  Make();
  ExpectGuideBox(true, [&] { Command(wxID_HELP); });
}

TEST_F(HelpTest, AStartedBrowserGetsTheGuideAndNoBoxFollows) {
  Helper("xdg-open", "printf '%s' \"$1\" > \"$0.got\"");
  const std::string got = m_dir + "/bin/xdg-open.got";
  Make();
  ExpectGuideBox(
      false, [&] { Command(wxID_HELP); }, [&] { return access(got.c_str(), F_OK) == 0; });
  std::ifstream in(got);
  std::string opened((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(opened, GuidePath().ToStdString());
}

// The About box's link reads "User guide" and, clicked, opens the guide
// the way Help does, with the same box when no browser starts.
TEST_F(HelpTest, TheAboutBoxLinkReadsUserGuideAndOpensLikeHelp) {
  Make();
  ExpectDialog<wxGenericAboutDialog> about([&](wxGenericAboutDialog* dialog) {
    wxHyperlinkCtrl* link = nullptr;
    for (wxWindow* child : dialog->GetChildren())
      if (auto* l = dynamic_cast<wxHyperlinkCtrl*>(child)) link = l;
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetLabel(), "User guide");
    EXPECT_EQ(link->GetURL(), AboutLinkUrl());
    ExpectGuideBox(true, [&] { link->SendEvent(); });
  });
  WithModals([&] { Command(wxID_ABOUT); }, about);
}

// Where the toolkit hands Tab to the window as a navigation event (on
// Windows: from the selector, from the grid past a row's end, from the hex
// view), the window's own order takes the focus on.
TEST_F(FrameTest, NavigationEventsGoRoundSelectorGridAndHexView) {
  Make();
  const struct {
    const char* from;
    bool forward;
    const char* to;
  } steps[] = {{"selector", true, "grid"}, {"grid", true, "hex"},  {"hex", true, "selector"},
               {"selector", false, "hex"}, {"hex", false, "grid"}, {"grid", false, "selector"}};
  const std::map<std::string, wxWindow*> controls = {
      {"selector", m_frame->FindWindow(ID_PORT_SELECTOR)},
      {"grid", Grid()->GetGridWindow()},
      {"hex", Hex()}};
  for (const auto& step : steps) {
    wxNavigationKeyEvent event;
    event.SetDirection(step.forward);
    event.SetFromTab(true);
    event.SetCurrentFocus(controls.at(step.from));
    event.SetEventObject(controls.at(step.from));
    EXPECT_TRUE(m_frame->HandleWindowEvent(event));
    qvl::test::RunEventLoopFor(50);
    EXPECT_EQ(FocusedControl(m_frame), step.to)
        << step.from << (step.forward ? " Tab" : " Shift+Tab");
  }
}

TEST(Icons, SevenFrameSizesThreeToolPicturesAtThreeScalesWithTransparency) {
  const int frameSizes[] = {16, 24, 32, 48, 64, 128, 256};
  std::vector<wxBitmap> pictures;
  for (int i = 0; i < 7; ++i) {
    pictures.push_back(MakeFrameIcon(i));
    EXPECT_EQ(pictures.back().GetWidth(), frameSizes[i]);
  }
  // Each scale gets a picture drawn for it, never one stretched from 24 px.
  for (Tool tool : {Tool::Save, Tool::Undo, Tool::Restore}) {
    const wxBitmapBundle bundle = MakeToolBitmaps(tool);
    ASSERT_TRUE(bundle.IsOk());
    EXPECT_EQ(bundle.GetDefaultSize(), wxSize(24, 24));
    for (const auto& [scale, size] : {std::pair{1.0, 24}, {1.5, 36}, {2.0, 48}}) {
      EXPECT_EQ(bundle.GetPreferredBitmapSizeAtScale(scale), wxSize(size, size)) << scale;
      pictures.push_back(bundle.GetBitmap(wxSize(size, size)));
      EXPECT_EQ(pictures.back().GetWidth(), size);
    }
    // At 48 px not a pixel-doubled 24 px picture: some 2x2 blocks differ
    // within themselves.
    const wxImage big = pictures.back().ConvertToImage();
    int uneven = 0;
    for (int y = 0; y < 48; y += 2)
      for (int x = 0; x < 48; x += 2)
        uneven += big.GetAlpha(x, y) != big.GetAlpha(x + 1, y + 1) ||
                  big.GetRed(x, y) != big.GetRed(x + 1, y) ||
                  big.GetGreen(x, y) != big.GetGreen(x, y + 1);
    EXPECT_GT(uneven, 24) << static_cast<int>(tool);
  }
  for (const wxBitmap& picture : pictures) {
    ASSERT_TRUE(picture.IsOk());
    EXPECT_EQ(picture.GetWidth(), picture.GetHeight());
    // The alpha plane arrives: a clear corner, and a real share of opaque
    // pixels.
    const wxImage image = picture.ConvertToImage();
    ASSERT_TRUE(image.HasAlpha());
    const int n = image.GetWidth();
    EXPECT_EQ(image.GetAlpha(0, n - 1), 0) << n;
    int opaque = 0;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) opaque += image.GetAlpha(x, y) == 255;
    EXPECT_GT(opaque, n * n / 8) << n;
  }
  for (int index : {-1, 7}) EXPECT_FALSE(MakeFrameIcon(index).IsOk()) << index;
  EXPECT_FALSE(MakeToolBitmaps(static_cast<Tool>(3)).IsOk());
}

TEST(ProgramInfo, HelpAndDownloadLeadToTheShippedUserGuide) {
  const wxString help = HelpPageUrl();
  ASSERT_TRUE(help.StartsWith("file://")) << help;
  const wxFileName file = wxFileSystem::URLToFileName(help);
  ASSERT_TRUE(file.FileExists()) << file.GetFullPath();
  // The path a person reads (and types): absolute, no address escapes.
  EXPECT_EQ(GuidePath(), file.GetFullPath());
  EXPECT_TRUE(wxFileName(GuidePath()).IsAbsolute()) << GuidePath();
  EXPECT_FALSE(GuidePath().Contains("..")) << GuidePath();
  EXPECT_FALSE(GuidePath().Contains("file:")) << GuidePath();
  std::ifstream in(file.GetFullPath().ToStdString());
  std::stringstream guide;
  guide << in.rdbuf();
  EXPECT_NE(guide.str().find("id=\"download\""), std::string::npos);
  EXPECT_EQ(AboutLinkUrl(), help + "#download");
}

// The first place that holds the guide; when none does, the first place,
// where an installed program keeps it, never the build machine's folder.
TEST(ProgramInfo, GuidePathIsTheFirstPlaceThatHoldsIt) {
  const wxString real = GuidePath();
  const wxString missing = "/nonexistent/qvl/guide/index.html";
  const wxString built = "/build/machine/docs/guide/index.html";
  auto places = [](const wxString& a, const wxString& b) {
    wxArrayString list;
    list.Add(a);
    list.Add(b);
    return list;
  };
  EXPECT_EQ(ChooseGuidePath(places(missing, real)), real);
  EXPECT_EQ(ChooseGuidePath(places(real, missing)), real);
  EXPECT_EQ(ChooseGuidePath(places(missing, built)), missing);
  EXPECT_EQ(ChooseGuidePath(wxArrayString()), "");
}

}  // namespace
