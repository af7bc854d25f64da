#include "views/alias_ctrl.h"

#include <wx/dcclient.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "alias/slot_arithmetic.h"
#include "alias/slot_text.h"
#include "views/alias_events.h"
#include "views/rate_editor.h"
#include "views/user_language.h"

namespace {
enum Column {
  kRateColumn = 0,
  kDivisorColumn = 1,
  kDeviationColumn = 2,
  kHexColumn = 3,
  kColumns = 4
};
}

wxBEGIN_EVENT_TABLE(qvlAliasCtrl, wxGrid)
  EVT_SIZE(qvlAliasCtrl::OnSize)
  EVT_GRID_COL_SIZE(qvlAliasCtrl::OnColSize)
  EVT_GRID_CELL_CHANGED(qvlAliasCtrl::OnCellChange)
wxEND_EVENT_TABLE()

qvlAliasCtrl::qvlAliasCtrl(wxWindow* parent, wxWindowID id)
    : wxGrid(parent, id, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS, "grid") {
  const int pointSize = GetFont().GetPointSize();
  const wxFont fixedFont(pointSize, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL,
                         false, wxEmptyString, wxFONTENCODING_DEFAULT);

  CreateGrid(qvl::kAliasSlotCount, kColumns, wxGridSelectCells);
  // In pixels at 96 DPI, scaled as the font is on a larger scale.
  SetDefaultRowSize(FromDIP(3 * pointSize), true);
  SetRowLabelAlignment(wxALIGN_LEFT, wxALIGN_CENTRE);
  // The rows are three times the font high: centre the cells' texts like
  // the row labels beside them.
  SetDefaultCellAlignment(wxALIGN_LEFT, wxALIGN_CENTRE);
  SetLabelFont(*wxNORMAL_FONT);

  SetColLabelValue(kRateColumn, _("Baudrate bps"));
  SetColLabelValue(kDivisorColumn, _("Clock Divisor"));
  SetColLabelValue(kDeviationColumn, _("Deviation (%)"));
  SetColLabelValue(kHexColumn, _("Hexdata Sequence"));
  // wxGrid's default width cuts these labels short; the figures below them
  // ("3000000", "16383.9", "100.00%") are narrower than the labels.
  // The last column too, so the window is made wide enough for its label at
  // any scale; it then takes whatever width is free (FitLastColumn).
  // wxGrid leaves the same few pixels beside a label at every scale; ours
  // grow with it (4 at 96 DPI on each side), so a label never touches the
  // column's edge at 200 %.
  for (int col = kRateColumn; col <= kHexColumn; ++col) {
    AutoSizeColLabelSize(col);
    // Measured where the label is drawn: that window's font at its scale.
    wxClientDC dc(GetGridColLabelWindow());
    dc.SetFont(GetLabelFont());
    const int labelWidth = dc.GetTextExtent(GetColLabelValue(col)).x;
    SetColSize(col, std::max(GetColSize(col), labelWidth + FromDIP(2 * kLabelMargin)));
  }

  SetDefaultEditor(new qvlRateEditor(m_coding));

  // The header and reserved words are no rates: shown as blank label-coloured
  // rows that nothing can edit.
  for (int row : {qvl::kHeaderSlot, qvl::kReservedSlot}) {
    for (int col = 0; col < kColumns; ++col)
      SetCellBackgroundColour(row, col, GetLabelBackgroundColour());
    SetReadOnly(row, kRateColumn);
    SetReadOnly(row, kDivisorColumn);
  }
  int rowLabelWidth = GetRowLabelSize();
  for (int row = 0; row < qvl::kAliasSlotCount; ++row) {
    SetRowLabelValue(row, qvl::SlotLabel(row));
    rowLabelWidth =
        std::max(rowLabelWidth, GetTextExtent(GetRowLabelValue(row)).x + FromDIP(2 * kLabelMargin));
    SetReadOnly(row, kHexColumn);
    SetReadOnly(row, kDivisorColumn);
    SetReadOnly(row, kDeviationColumn);
    SetCellFont(row, kHexColumn, fixedFont);
  }
  SetRowLabelSize(rowLabelWidth);
  // Start on the first cell that takes a rate rather than on the header.
  SetGridCursor(1, kRateColumn);
  // Tab walks along a row and, past its last cell (Shift+Tab: its first),
  // on to the next control, so the keyboard can leave the grid.
  SetTabBehaviour(Tab_Leave);
  EnableEditing(false);  // until a table is shown
}

qvlAliasCtrl::~qvlAliasCtrl() = default;

void qvlAliasCtrl::SetData(const std::uint8_t* table, const qvl::SlotCoding& coding) {
  std::memcpy(m_table.data(), table, m_table.size());
  const qvl::SlotCoding shown = qvl::CodingOf(m_table, coding.speed);
  // The editor takes the rates this chip runs; it is made anew only when
  // they change (never under an open edit).
  if (shown.layout != m_coding.layout || shown.speed != m_coding.speed) {
    m_coding = shown;
    if (!IsCellEditControlShown()) SetDefaultEditor(new qvlRateEditor(m_coding));
  }
  m_hasData = true;
  ShowTable();
  EnableEditing(true);
}

void qvlAliasCtrl::ClearData() {
  // First forget the table: an open editor is closed below, and the change
  // it may report then finds nothing to edit.
  m_hasData = false;
  m_table.fill(0);
  EnableEditing(false);
  ShowTable();
}

void qvlAliasCtrl::ShowTable() {
  for (int row = 1; row < qvl::kAliasSlotCount; ++row) {
    if (!qvl::IsRateSlot(row) || m_hasData) continue;
    for (int col = 0; col < kColumns; ++col) {
      SetCellValue(row, col, wxEmptyString);
      SetCellTextColour(row, col, *wxBLACK);
    }
  }
  if (!m_hasData) return;
  for (int row = 1; row < qvl::kAliasSlotCount; ++row) {
    if (!qvl::IsRateSlot(row)) continue;
    const qvl::AliasSlot slot = qvl::GetSlot(m_table, row);
    SetCellValue(row, kRateColumn, qvl::SlotRateText(slot, m_coding));
    SetCellValue(row, kDivisorColumn, LocalFigure(wxString::FromUTF8(qvl::SlotDivisorText(slot))));
    SetCellValue(row, kDeviationColumn,
                 LocalFigure(wxString::FromUTF8(qvl::SlotDeviationText(row, slot, m_coding))));
    SetCellValue(row, kHexColumn, qvl::SlotHexText(slot, m_coding));
    // A divisor the chip cannot run differs from every standard one, so its
    // row is red as well.
    const wxColour& colour = qvl::IsSlotAliased(row, slot) ? *wxRED : *wxBLACK;
    for (int col = 0; col < kColumns; ++col) SetCellTextColour(row, col, colour);
  }
}

void qvlAliasCtrl::FitLastColumn() {
  const int last = GetNumberCols() - 1;
  if (last < 0) return;
  int others = 0;
  for (int col = 0; col < last; ++col) others += GetColSize(col);
  const int free = GetGridWindow()->GetClientSize().GetWidth() - others;
  const int least = FromDIP(kMinLastColumnWidth);
  SetColSize(last, free > least ? free : least);
}

void qvlAliasCtrl::OnSize(wxSizeEvent& event) {
  if (GetNumberCols() > 0) {
    // wxGrid lays out its cell window in its own size handler, which runs
    // after this one; do it now so the free width is the new one.
    CalcWindowSizes();
    FitLastColumn();
  }
  Refresh(true);
  event.Skip();
}

void qvlAliasCtrl::OnColSize(wxGridSizeEvent& event) {
  if (GetNumberCols() > 0) FitLastColumn();
  event.Skip();
}

void qvlAliasCtrl::OnCellChange(wxGridEvent& event) {
  const int row = event.GetRow();
  // Only a standard rate's cell takes an edit, and only while a table is
  // shown; the header and reserved words are never written by the grid.
  // The rate is the one the cell's editor read from what was typed, never
  // the cell's text read again, and a text that came another way is put
  // back to what the table holds.
  std::optional<qvl::TypedRate> rate;
  if (qvl::IsRateSlot(row) && event.GetCol() == kRateColumn) {
    wxGridCellEditor* editor = GetCellEditor(row, kRateColumn);
    if (auto* rates = dynamic_cast<qvlRateEditor*>(editor)) rate = rates->TakeRate();
    editor->DecRef();
  }
  if (!m_hasData || !rate) {
    ShowTable();
    return;
  }
  qvlAliasChangedEvent changed(qvlEVT_ALIAS_CHANGED, GetId(), row, *rate);
  changed.SetEventObject(this);
  // Synchronous: the owner of the table has applied it when this returns.
  GetParent()->GetEventHandler()->ProcessEvent(changed);
}
