// Drives a main window the way its user's actions reach it, for the frame
// and command tests: a fixture base that owns the window and reads its views.
#pragma once

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/spinctrl.h>
#include <wx/toolbar.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "alias/alias_table.h"
#include "alias/hex_dump.h"
#include "app/main_frame.h"
#include "app/named_converter.h"
#include "app/window_ids.h"
#include "converter_entry.h"
#include "grid_cells.h"
#include "platform/registry/open_registry.h"
#include "views/alias_ctrl.h"
#include "views/hex_data.h"
#include "views/port_selector.h"

namespace qvl::test {

inline const char* const kSavedText =
    "Your changes were applied successfully!\n\nPLEASE NOTE!\nYou must disconnect and connect the\n"
    "device before you can use the new\nbaud rate alias!";
inline const char* const kRestoredText =
    "Undo all changes was successful!\nAll aliases are restored with the\noriginal values!";

// The hex view's text for a table.
inline std::string Dump(const AliasTable& table) {
  return FormatHexDump(table.data(), table.size(), qvl::kHexDumpBytesPerLine);
}

// Opens up the frame's state for the checks.
class TestFrame : public qvlFrame {
 public:
  TestFrame(registry::OpenedRegistry& registry, const std::optional<ConverterPort>& named)
      : qvlFrame("KORVANE Quenvil for FTDI Chips", registry, named) {}
  // The converter Save and Restore write to ("" for none) and the table
  // Undo goes back to.
  std::string SerialNumber() const {
    return Session().Converter() ? Session().Converter()->serial : std::string();
  }
  const AliasTable& LoadedTable() const { return Session().ReadTable(); }
};

class FrameDriver : public ::testing::Test {
 protected:
  void TearDown() override {
    if (m_frame) m_frame->Destroy();
    wxTheApp->ProcessIdle();  // deletes the frame now, so no later lookup finds it
  }

  // The registry the window works on: set before Make().
  void UseRegistry(reg::Registry& registry) {
    m_opened = std::make_unique<registry::BorrowedRegistry>(registry);
  }
  void UseRegistry(std::unique_ptr<registry::OpenedRegistry> opened) {
    m_opened = std::move(opened);
  }

  // The frame as the program builds it, with the converter -s names
  // (gone, as the program is, when that has no table); without the
  // start-up About box unless `keepTimer`.
  TestFrame* Make(const wxString& serial = "", bool keepTimer = false) {
    std::optional<ConverterPort> named;
    if (!serial.empty()) {
      named = FindNamedConverter(m_opened->Registry(), serial);
      if (!named) std::exit(0);
    }
    m_frame = new TestFrame(*m_opened, named);
    if (!keepTimer) m_frame->CancelGreeting();
    m_frame->Show();
    return m_frame;
  }

  // A pick in the selector, announced as the selector does and delivered.
  void ChooseEntry(const discovery::ConverterEntry& entry) {
    auto* selector =
        wxDynamicCast(wxWindow::FindWindowById(ID_PORT_SELECTOR, m_frame), wxPortSelector);
    ASSERT_NE(selector, nullptr);
    selector->Choose(entry);
    wxTheApp->ProcessPendingEvents();
  }
  // The selector falls back to its placeholder (its converter is gone).
  void ChoosePlaceholder() {
    auto* selector =
        wxDynamicCast(wxWindow::FindWindowById(ID_PORT_SELECTOR, m_frame), wxPortSelector);
    ASSERT_NE(selector, nullptr);
    selector->ResetToPlaceholder();
    selector->NotifySelection();
    wxTheApp->ProcessPendingEvents();
  }

  // A menu command or tool click.
  void Command(int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    m_frame->ProcessWindowEvent(event);
  }

  // Types `text` into a rate cell's own editor and leaves the cell, as a
  // user does. False when no editor opens there.
  bool TryTypeIntoCell(int row, const wxString& text) {
    qvlAliasCtrl* grid = Grid();
    grid->SetGridCursor(row, 0);
    grid->EnableCellEditControl();
    if (!grid->IsCellEditControlShown()) return false;
    wxGridCellEditor* editor = grid->GetCellEditor(row, 0);
    auto* spin = wxDynamicCast(editor->GetControl(), wxSpinCtrl);
    editor->DecRef();
    if (!spin) return false;
    spin->SetValue(text);
    grid->DisableCellEditControl();
    return true;
  }
  void TypeIntoCell(int row, const wxString& text) {
    EXPECT_TRUE(TryTypeIntoCell(row, text)) << "no editor opened for " << text;
  }

  // "SRU": Save, Restore, Undo enabled in both the menu and the toolbar;
  // "-" where disabled. A menu item and its tool that disagree fail.
  std::string Commands() const {
    std::string s;
    for (auto [id, letter] :
         {std::pair<int, char>{wxID_SAVE, 'S'}, {ID_RESTORE, 'R'}, {wxID_UNDO, 'U'}}) {
      const bool menu = m_frame->GetMenuBar()->IsEnabled(id);
      EXPECT_EQ(menu, m_frame->GetToolBar()->GetToolEnabled(id)) << letter;
      s += menu ? letter : '-';
    }
    return s;
  }

  qvlAliasCtrl* Grid() const {
    return wxDynamicCast(m_frame->FindWindow(ID_ALIAS_GRID), qvlAliasCtrl);
  }
  qvlHexData* Hex() const { return wxDynamicCast(m_frame->FindWindow(ID_HEX_DATA), qvlHexData); }
  // The table the window holds as edited, once the grid's cells are seen
  // to show it.
  AliasTable GridData() const {
    const TableSession& session = m_frame->Session();
    EXPECT_TRUE(GridShows(*Grid(), session.Edited(), session.Coding()));
    return session.Edited();
  }
  std::string HexText() const { return Hex()->GetValue().ToStdString(); }

  std::unique_ptr<registry::OpenedRegistry> m_opened;
  TestFrame* m_frame = nullptr;
};

}  // namespace qvl::test
