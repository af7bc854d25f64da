#include "views/alias_ctrl.h"

#include <wx/spinctrl.h>
#include <wx/uiaction.h>

#include "alias/alias_table.h"
#include "alias/slot_text.h"
#include "alias/typed_rate.h"
#include "grid_cells.h"
#include "gui_test.h"
#include "views/alias_events.h"

namespace {

using qvl::AliasTable;

// A frame hosting the grid that records every change event it receives and,
// as the main window does, stores the rate in its table and shows it.
class AliasCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_frame = new wxFrame(nullptr, wxID_ANY, "grid host");
    m_grid = new qvlAliasCtrl(m_frame, 4711);
    m_frame->Bind(qvlEVT_ALIAS_CHANGED, [this](qvlAliasChangedEvent& event) {
      ++m_events;
      EXPECT_EQ(event.GetId(), 4711);
      EXPECT_EQ(event.GetEventObject(), m_grid);
      const qvl::TypedRate& typed = event.Rate();
      ASSERT_TRUE(typed.Storable()) << typed.requested;
      EXPECT_EQ(typed.coding, qvl::CodingOf(m_table, m_coding.speed)) << "read for the table shown";
      qvl::SetSlot(m_table, event.Slot(), typed.slot);
      Show(m_table, m_coding);
    });
    m_frame->Show();
  }
  void TearDown() override { m_frame->Destroy(); }

  // Sets a rate cell's text and reports a change as wxGrid does, bypassing
  // the cell's editor: the grid must take no rate from it.
  void TypeIntoCell(int row, const wxString& text) {
    m_grid->SetCellValue(row, 0, text);
    wxGridEvent event(m_grid->GetId(), wxEVT_GRID_CELL_CHANGED, m_grid, row, 0);
    m_grid->GetEventHandler()->ProcessEvent(event);
  }

  // Types into the grid's own number editor, then leaves it.
  void TypeIntoEditor(int row, const wxString& text) {
    m_grid->SetGridCursor(row, 0);
    m_grid->EnableCellEditControl();
    ASSERT_TRUE(m_grid->IsCellEditControlShown());
    wxGridCellEditor* editor = m_grid->GetCellEditor(row, 0);
    auto* spin = wxDynamicCast(editor->GetControl(), wxSpinCtrl);
    editor->DecRef();
    ASSERT_NE(spin, nullptr);
    spin->SetValue(text);
    m_grid->DisableCellEditControl();
  }

  // Real key presses into a rate cell's open editor, replacing its text,
  // then Enter.
  void TypeKeysIntoEditor(int row, const std::string& text) {
    m_frame->Raise();
    m_grid->SetFocus();
    m_grid->SetGridCursor(row, 0);
    m_grid->EnableCellEditControl();
    ASSERT_TRUE(m_grid->IsCellEditControlShown());
    qvl::test::RunEventLoopFor(150);
    wxUIActionSimulator keys;
    keys.Char('A', wxMOD_CONTROL);  // select the whole text
    keys.Char(WXK_DELETE);
    if (!text.empty()) keys.Text(text.c_str());
    qvl::test::RunEventLoopFor(100);
    keys.Char(WXK_RETURN);
    qvl::test::RunEventLoopFor(200);
  }

  // The host's table, shown by the grid, as the main window's session holds it.
  void Show(const AliasTable& table, const qvl::SlotCoding& coding = {}) {
    m_table = table;
    m_coding = coding;
    m_grid->SetData(m_table.data(), m_coding);
  }
  void Clear() {
    m_table = AliasTable{};
    m_grid->ClearData();
  }
  // The host's table, once the grid's cells are seen to show it.
  AliasTable Data() const {
    EXPECT_TRUE(qvl::test::GridShows(*m_grid, m_table, qvl::CodingOf(m_table, m_coding.speed)));
    return m_table;
  }

  std::string Cell(int row, int col) const { return m_grid->GetCellValue(row, col).ToStdString(); }
  std::vector<std::string> Row(int row) const {
    return {Cell(row, 0), Cell(row, 1), Cell(row, 2), Cell(row, 3)};
  }
  bool RowIs(int row, const wxColour& colour) const {
    for (int col = 0; col < 4; ++col)
      if (m_grid->GetCellTextColour(row, col) != colour) return false;
    return true;
  }

  wxFrame* m_frame = nullptr;
  qvlAliasCtrl* m_grid = nullptr;
  int m_events = 0;
  AliasTable m_table{};      // the host's table
  qvl::SlotCoding m_coding;  // and its chip
};

TEST_F(AliasCtrlTest, LayoutLabelsFontsAndEditableCells) {
  ASSERT_EQ(m_grid->GetNumberRows(), 16);
  ASSERT_EQ(m_grid->GetNumberCols(), 4);
  EXPECT_EQ(m_grid->GetName(), "grid");
  EXPECT_TRUE(m_grid->HasFlag(wxWANTS_CHARS));
  const char* columns[] = {"Baudrate bps", "Clock Divisor", "Deviation (%)", "Hexdata Sequence"};
  for (int col = 0; col < 4; ++col) EXPECT_EQ(m_grid->GetColLabelValue(col), columns[col]);
  const char* rows[] = {"HEADER", "300",    "600",      "1200",  "2400",   "4800",
                        "9600",   "19200",  "38400",    "57600", "115200", "230400",
                        "460800", "921600", "RESERVED", "14400"};
  for (int row = 0; row < 16; ++row) {
    EXPECT_EQ(m_grid->GetRowLabelValue(row), rows[row]);
    EXPECT_EQ(m_grid->GetRowSize(row), 3 * m_grid->GetFont().GetPointSize()) << row;
    EXPECT_EQ(m_grid->GetCellFont(row, 3).GetFamily(), wxFONTFAMILY_TELETYPE) << row;
    for (int col = 0; col < 4; ++col) {
      const bool editable = col == 0 && row != 0 && row != 14;
      EXPECT_EQ(m_grid->IsReadOnly(row, col), !editable) << row << "," << col;
      EXPECT_EQ(Cell(row, col), "") << "no table shown yet";
    }
  }
  for (int row : {0, 14})
    for (int col = 0; col < 4; ++col)
      EXPECT_EQ(m_grid->GetCellBackgroundColour(row, col), m_grid->GetLabelBackgroundColour());
  int horizontal = 0, vertical = 0;
  m_grid->GetRowLabelAlignment(&horizontal, &vertical);
  EXPECT_EQ(horizontal, wxALIGN_LEFT);
  EXPECT_EQ(vertical, wxALIGN_CENTRE);
  for (int col = 0; col < 3; ++col)
    EXPECT_GE(m_grid->GetColSize(col), m_grid->GetTextExtent(m_grid->GetColLabelValue(col)).x)
        << "label " << col << " is not cut";
}

TEST_F(AliasCtrlTest, FactoryTableShowsEveryRateRowInBlack) {
  const AliasTable factory = qvl::FactoryAliasTable();
  Show(factory);
  for (int row = 1; row < 16; ++row)
    if (row != 14) {
      EXPECT_TRUE(RowIs(row, *wxBLACK)) << row;
    }
  EXPECT_EQ(Row(9), (std::vector<std::string>{"57692", "52", "0.16%", "34 00 00 00"}));
  EXPECT_EQ(Row(15), (std::vector<std::string>{"14405", "208.25", "0.04%", "D0 80 00 00"}));
  EXPECT_EQ(Row(1), (std::vector<std::string>{"300", "10000", "0.00%", "10 27 00 00"}));
  for (int row : {0, 14}) EXPECT_EQ(Row(row), (std::vector<std::string>{"", "", "", ""}));
  EXPECT_EQ(m_events, 0) << "SetData is no edit";
}

TEST_F(AliasCtrlTest, SetDataShowsEverySlotAsStored) {
  AliasTable table = qvl::FactoryAliasTable();
  qvl::SetSlot(table, 0, 0xDEADBEEF);
  qvl::SetSlot(table, 14, 0x12345678);
  qvl::SetSlot(table, 5, 0xFFFC0271);  // 4800's divisor with bits 18-31 set
  Show(table);
  EXPECT_EQ(Data(), table);
  EXPECT_TRUE(RowIs(5, *wxBLACK)) << "bits 18-31 never make a row aliased";
}

TEST_F(AliasCtrlTest, TypedRateBecomesTheSlotAndRowTurnsRed) {
  AliasTable table = qvl::FactoryAliasTable();
  qvl::SetSlot(table, 9, 0xABC00034);  // bits 18-31 set: an edit clears them
  Show(table);

  TypeIntoEditor(9, "45000");
  EXPECT_EQ(m_events, 1);
  EXPECT_EQ(qvl::GetSlot(Data(), 9), 0x14042u);
  EXPECT_EQ(Row(9), (std::vector<std::string>{"45028", "66.625", "0.00%", "42 40 01 00"}));
  EXPECT_TRUE(RowIs(9, *wxRED));
  AliasTable expected = table;
  qvl::SetSlot(expected, 9, 0x14042);
  EXPECT_EQ(Data(), expected) << "only the edited slot changes";

  TypeIntoEditor(9, "57600");
  EXPECT_EQ(m_events, 2);
  EXPECT_EQ(qvl::GetSlot(Data(), 9), 0x34u);
  EXPECT_EQ(Row(9), (std::vector<std::string>{"57692", "52", "0.16%", "34 00 00 00"}));
  EXPECT_TRUE(RowIs(9, *wxBLACK));

  // The cell's text is never read back as a rate.
  TypeIntoCell(9, "45000");
  EXPECT_EQ(m_events, 2);
  EXPECT_EQ(qvl::GetSlot(Data(), 9), 0x34u);
}

// On a hi-speed chip the editor's range ends at 12,000,000 and a slot may
// run from the 12 MHz base (bit 17); a full-speed chip's grid shows such a
// slot as one its chip cannot run.
TEST_F(AliasCtrlTest, AHiSpeedChipsRatesRunFromTwelveMegahertz) {
  m_coding = {qvl::TableLayout::FourByte, qvl::chips::Speed::High};
  const AliasTable factory = qvl::FactoryAliasTable();
  Show(factory, m_coding);
  TypeIntoEditor(10, "20000000");
  EXPECT_EQ(qvl::GetSlot(Data(), 10), 0x20000u);
  EXPECT_EQ(Row(10)[0], "12000000");
  EXPECT_EQ(Row(10)[3], "00 00 02 00");
  TypeIntoEditor(11, "6000000");
  EXPECT_EQ(qvl::GetSlot(Data(), 11), 0x20002u);
  EXPECT_EQ(Row(11)[0], "6000000");
  EXPECT_TRUE(RowIs(11, *wxRED));

  Show(Data(), qvl::SlotCoding{});
  EXPECT_EQ(Row(11)[0], qvl::kInvalidRateText);
  EXPECT_TRUE(RowIs(11, *wxRED));
}

// Text that is not a whole number is refused before the cell changes: the
// cell keeps its old text, the table stays, and no change is reported.
// (GTK's spin control drops letters, dots and blanks as they are typed, so
// there a typo leaves an empty text or a lone sign.)
TEST_F(AliasCtrlTest, EditorRefusesTextThatIsNotAWholeNumber) {
  const AliasTable factory = qvl::FactoryAliasTable();
  Show(factory);
  // Decimals and exponents must reach the check whole: a spin button that
  // drops "." or "e" as they are typed turns "45000.5" into 450005.
  for (const char* text :
       {"", "abc", "   ", "nan", "-", "+", "45000.5", "1e5", "4.5e4", "45000,5", "0x1000"}) {
    TypeKeysIntoEditor(9, text);
    EXPECT_EQ(m_events, 0) << '"' << text << '"';
    EXPECT_EQ(Data(), factory) << '"' << text << '"';
    EXPECT_EQ(Row(9), (std::vector<std::string>{"57692", "52", "0.16%", "34 00 00 00"}))
        << '"' << text << '"';
  }
  // Leaving the cell by a click elsewhere instead of Enter.
  m_grid->SetGridCursor(9, 0);
  m_grid->EnableCellEditControl();
  qvl::test::RunEventLoopFor(150);
  wxUIActionSimulator keys;
  keys.Char('A', wxMOD_CONTROL);
  keys.Char(WXK_DELETE);
  qvl::test::RunEventLoopFor(100);
  auto* other = new wxTextCtrl(m_frame, wxID_ANY, "", wxPoint(0, 600));
  other->SetFocus();
  qvl::test::RunEventLoopFor(300);
  EXPECT_FALSE(m_grid->IsCellEditControlShown());
  EXPECT_EQ(m_events, 0) << "emptied, then left";
  EXPECT_EQ(Cell(9, 0), "57692");
  other->Destroy();

  TypeKeysIntoEditor(9, " 45000 ");  // blanks around a number are no typo
  EXPECT_EQ(m_events, 1);
  EXPECT_EQ(qvl::GetSlot(Data(), 9), 0x14042u);
}

// No table, no edit: the editor does not open, typed keys change nothing,
// and a change reported anyway is ignored. The same after ClearData.
TEST_F(AliasCtrlTest, TakesNoEditWhileNoTableIsShown) {
  const auto expectNoEdit = [&](const char* when) {
    SCOPED_TRACE(when);
    m_grid->SetGridCursor(9, 0);
    m_grid->EnableCellEditControl();
    EXPECT_FALSE(m_grid->IsCellEditControlShown());
    m_frame->Raise();
    m_grid->SetFocus();
    qvl::test::RunEventLoopFor(200);
    wxUIActionSimulator keys;
    keys.Text("45000");
    keys.Char(WXK_RETURN);
    qvl::test::RunEventLoopFor(300);
    TypeIntoCell(9, "45000");
    EXPECT_EQ(m_events, 0);
    EXPECT_FALSE(m_grid->HasData());
    EXPECT_EQ(Data(), AliasTable{});
    for (int row : {1, 15}) EXPECT_EQ(Row(row), (std::vector<std::string>{"", "", "", ""})) << row;
  };
  expectNoEdit("before the first table");

  AliasTable aliased = qvl::FactoryAliasTable();
  qvl::SetSlot(aliased, 9, 0x14042);
  Show(aliased);
  EXPECT_TRUE(m_grid->HasData());
  TypeIntoEditor(9, "57600");
  EXPECT_EQ(m_events, 1);

  Clear();
  m_events = 0;
  EXPECT_EQ(Row(9), (std::vector<std::string>{"", "", "", ""}));
  for (int col = 0; col < 4; ++col) EXPECT_EQ(m_grid->GetCellTextColour(9, col), *wxBLACK);
  expectNoEdit("after ClearData");
}

TEST_F(AliasCtrlTest, DivisorsBelowTwoShowTheChipsRatesOrTheMarker) {
  AliasTable table = qvl::FactoryAliasTable();
  qvl::SetSlot(table, 10, 0x0);     // 3 MBaud
  qvl::SetSlot(table, 11, 0x1);     // 2 MBaud
  qvl::SetSlot(table, 12, 0x4000);  // 0.5: the chip cannot run it
  Show(table);
  EXPECT_EQ(Row(10), (std::vector<std::string>{"3000000", "0", "0.00%", "00 00 00 00"}));
  EXPECT_EQ(Row(11), (std::vector<std::string>{"2000000", "1", "0.00%", "01 00 00 00"}));
  EXPECT_EQ(Row(12), (std::vector<std::string>{qvl::kInvalidRateText, "0.5", qvl::kInvalidRateText,
                                               "00 40 00 00"}));
  for (int row : {10, 11, 12}) EXPECT_TRUE(RowIs(row, *wxRED)) << row;
}

// Through the real number editor: out-of-range input is brought into
// 300...3,000,000, an unchanged value sends nothing.
TEST_F(AliasCtrlTest, NumberEditorClampsToTheChipsRange) {
  const AliasTable factory = qvl::FactoryAliasTable();
  Show(factory);

  TypeIntoEditor(9, "20000000");
  EXPECT_EQ(m_events, 1);
  EXPECT_EQ(qvl::GetSlot(Data(), 9), 0x0u);
  EXPECT_EQ(Cell(9, 0), "3000000");

  TypeIntoEditor(9, "45000");
  EXPECT_EQ(m_events, 2);
  EXPECT_EQ(qvl::GetSlot(Data(), 9), 0x14042u);

  TypeIntoEditor(9, "100");
  EXPECT_EQ(m_events, 3);
  EXPECT_EQ(qvl::GetSlot(Data(), 9), 0x2710u) << "below the range: 300";

  TypeIntoEditor(9, "300");  // the value the editor started from
  EXPECT_EQ(m_events, 3);
}

// Real key presses on a rate cell: the number starts with the first typed
// digit (wx's own editor started it from the range's minimum, so 45000
// became 3500000 and was stored as the maximum rate).
TEST_F(AliasCtrlTest, TypingStraightIntoACellStoresTheTypedRate) {
  Show(qvl::FactoryAliasTable());
  m_frame->Raise();
  m_grid->SetFocus();
  m_grid->SetGridCursor(9, 0);
  qvl::test::RunEventLoopFor(200);
  wxUIActionSimulator keys;
  keys.Text("45000");
  qvl::test::RunEventLoopFor(200);
  keys.Char(WXK_RETURN);
  qvl::test::RunEventLoopFor(300);
  EXPECT_EQ(qvl::GetSlot(Data(), 9), 0x14042u);
  EXPECT_EQ(Cell(9, 0), "45028");
  EXPECT_EQ(m_events, 1);

  // The same route with a decimal: refused, the cell keeps its rate.
  m_grid->SetGridCursor(10, 0);
  qvl::test::RunEventLoopFor(200);
  keys.Text("45000.5");
  qvl::test::RunEventLoopFor(200);
  keys.Char(WXK_RETURN);
  qvl::test::RunEventLoopFor(300);
  EXPECT_EQ(m_events, 1);
  EXPECT_EQ(qvl::GetSlot(Data(), 10), qvl::GetSlot(qvl::FactoryAliasTable(), 10));
}

TEST_F(AliasCtrlTest, LastColumnTakesTheFreeWidthButNotLessThan80) {
  m_frame->SetClientSize(900, 400);
  m_grid->SetSize(900, 400);
  m_grid->FitLastColumn();
  int others = 0;
  for (int col = 0; col < 3; ++col) others += m_grid->GetColSize(col);
  const int free = m_grid->GetGridWindow()->GetClientSize().GetWidth() - others;
  ASSERT_GT(free, 80);
  EXPECT_EQ(m_grid->GetColSize(3), free);

  m_grid->SetSize(150, 400);
  m_grid->FitLastColumn();
  EXPECT_EQ(m_grid->GetColSize(3), 80);
}

}  // namespace
