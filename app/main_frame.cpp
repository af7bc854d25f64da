#include "app/main_frame.h"

#include <wx/choice.h>
#include <wx/iconbndl.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "alias/alias_store.h"
#include "alias/carried_edit.h"
#include "alias/unreadable_table_message.h"
#include "app/focus_mark.h"
#include "app/frame_views.h"
#include "app/icons.h"
#include "app/window_ids.h"
#include "discovery/converter_filter.h"
#include "discovery/port_selector.h"
#include "platform/registry/system_registry.h"
#include "views/alias_events.h"

// Defined here, ahead of the event table that uses ID_PORT_SELECTOR: the
// table copies the id while static data is initialised, and only within one
// file is that order fixed.
const int ID_ALIAS_GRID = wxWindow::NewControlId();
const int ID_HEX_DATA = wxWindow::NewControlId();
const int ID_PORT_SELECTOR = wxWindow::NewControlId();
const int ID_CONVERT_TABLE = wxWindow::NewControlId();

namespace {
// An allocated id is handed back to the allocator when the last window
// using it is destroyed; holding a reference keeps ours for the whole run,
// so no other window can ever get one of them.
const wxWindowIDRef g_keepIds[] = {ID_ALIAS_GRID, ID_HEX_DATA, ID_PORT_SELECTOR, ID_CONVERT_TABLE};

constexpr int kStatusFields = 3;
// On a Windows installation's hive: a fourth field says so, and why
// nothing is saved when Windows did not close it.
constexpr int kRegistryField = 3;
constexpr int kStartupDelayMs = 500;

}  // namespace

wxBEGIN_EVENT_TABLE(qvlFrame, wxFrame) EVT_CLOSE(qvlFrame::OnClose)
    EVT_COMMAND(wxID_ANY, qvlEVT_ALIAS_CHANGED, qvlFrame::OnAliasChanged)
        EVT_MENU(wxID_ABOUT, qvlFrame::OnAbout) EVT_MENU(wxID_CLOSE, qvlFrame::OnExitCommand)
            EVT_MENU(wxID_HELP, qvlFrame::OnOnlineHelp) EVT_MENU(wxID_REDO, qvlFrame::OnRestore)
                EVT_MENU(ID_CONVERT_TABLE, qvlFrame::OnConvert)
                    EVT_MENU(wxID_UNDO, qvlFrame::OnUndo) EVT_MENU(wxID_SAVE, qvlFrame::OnSave)
                        EVT_CHOICE(ID_PORT_SELECTOR, qvlFrame::OnPortSelected)
                            EVT_TIMER(wxID_ANY, qvlFrame::OnTimer)
                                EVT_NAVIGATION_KEY(qvlFrame::OnNavigationKey) wxEND_EVENT_TABLE()

                                    qvlFrame::qvlFrame(const wxString& title,
                                                       const wxString& serialNumber)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxTAB_TRAVERSAL) {
  m_serialNumber = serialNumber;
  // Once per process: a second registration only logs duplicates.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();

  SetIcons(MakeFrameIcons());

  m_configBuffer.reserve(qvl::kAliasTableSize);

  if (!m_serialNumber.empty() &&
      !qvl::ReadAliasTable(m_serialNumber.utf8_string(), m_configBuffer)) {
    wxMessageBox("Cannot find information for converter\nwith S/N " + m_serialNumber,
                 "Device not found", wxOK | wxICON_ERROR, nullptr);
    // Nothing to show without the converter's table: leave at once.
    std::exit(0);
  }
  // The target of Save from the start: what it holds now is what Save
  // expects to overwrite.
  if (!m_serialNumber.empty())
    std::copy_n(m_configBuffer.begin(), m_storedTable.size(), m_storedTable.begin());

  SetMenuBar(CreateMenuBar());
  SetStatusBarPane(-1);  // menu and tool help never overwrite the converter
  CreateCommandToolBar();

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new qvlAliasCtrl(this, ID_ALIAS_GRID), 0, wxEXPAND | wxALL, 0);
  sizer->Add(new qvlHexData(this, ID_HEX_DATA, wxDefaultPosition, wxDefaultSize), 1,
             wxEXPAND | wxALL, 0);

  const qvl::registry::SystemRegistryInfo registry = qvl::registry::DescribeSystemRegistry();
  m_readOnlyReason = registry.warning;
  CreateStatusBar(registry.hive ? kStatusFields + 1 : kStatusFields);
  if (registry.hive) {
    // Port and maker are short; the registry's state gets the room.
    const int widths[] = {-1, -1, -2, -5};
    SetStatusWidths(kStatusFields + 1, widths);
    SetStatusText(m_readOnlyReason.empty() ? _("Windows installation, offline")
                                           : _("Read only: Windows not shut down fully"),
                  kRegistryField);
  }

  SetSizer(sizer);
  sizer->Fit(this);
  sizer->SetSizeHints(this);

  UpdateCommandState(CS_NONE);

  // The keyboard starts where the work starts: choosing a converter.
  if (wxWindow* selector = FindWindow(ID_PORT_SELECTOR)) selector->SetFocus();
  ShowFocusMark(*this);

  m_timer.SetOwner(this);
  m_timer.StartOnce(kStartupDelayMs);
}

qvlFrame::~qvlFrame() = default;

wxMenuBar* qvlFrame::CreateMenuBar() {
  auto* file = new wxMenu;
  file->Append(wxID_CLOSE, _("E&xit\tCtrl+Q"));
  file->Append(wxID_SAVE, _("&Save\tCtrl+S"));
  auto* edit = new wxMenu;
  edit->Append(wxID_REDO, _("&Restore"));
  edit->Append(wxID_UNDO, _("&Undo\tCtrl+Z"));
  edit->Append(ID_CONVERT_TABLE, _("&Convert to 4-byte table"));
  auto* help = new wxMenu;
  help->Append(wxID_HELP, _("&Help (online)\tF1"));
  help->AppendSeparator();
  help->Append(wxID_ABOUT, _("&About"));

  auto* bar = new wxMenuBar;
  bar->Append(file, _("&File"));
  bar->Append(edit, _("&Edit"));
  bar->Append(help, _("&Help"));
  return bar;
}

void qvlFrame::CreateCommandToolBar() {
  wxToolBar* toolBar = CreateToolBar(wxTB_DEFAULT_STYLE | wxTB_TEXT | wxNO_BORDER);
  AddCommandTools(toolBar);
  toolBar->InsertControl(1, CreatePortSelector(toolBar));
  toolBar->Realize();
}

void qvlFrame::AddCommandTools(wxToolBar* toolBar) {
  toolBar->SetMargins(0, 0);
  toolBar->AddTool(wxID_SAVE, _("Save"), MakeToolBitmaps(Tool::Save), wxNullBitmap, wxITEM_NORMAL,
                   _("Save changes in the device registry ConfigData"), wxEmptyString);
  toolBar->AddTool(wxID_UNDO, _("Undo"), MakeToolBitmaps(Tool::Undo), wxNullBitmap, wxITEM_NORMAL,
                   _("Undo all changes"), wxEmptyString);
  toolBar->AddTool(wxID_REDO, _("Restore"), MakeToolBitmaps(Tool::Restore), wxNullBitmap,
                   wxITEM_NORMAL, _("Restore to the original settings"), wxEmptyString);
  toolBar->Realize();
}

wxControl* qvlFrame::CreatePortSelector(wxToolBar* toolBar) {
  // 240 x 32 at 96 DPI, as large again at 200 %: the placeholder fits.
  return new wxPortSelector(toolBar, ID_PORT_SELECTOR, wxDefaultPosition,
                            toolBar->FromDIP(wxSize(240, 32)));
}

void qvlFrame::UpdateCommandState(CommandState state) {
  m_commandState = state;
  wxMenuBar* menuBar = GetMenuBar();
  wxToolBar* toolBar = GetToolBar();
  // Nothing is written where the registry must not be: the status line
  // says why.
  const bool writable = m_readOnlyReason.empty();
  qvl::AliasTable shown{};
  if (qvlAliasCtrl* grid = FindAliasGrid()) grid->GetData(shown.data());
  const struct {
    int id;
    bool enable;
  } commands[] = {
      {wxID_SAVE, writable && state != CS_NONE && state != CS_DAMAGED},
      {wxID_REDO, writable && state != CS_NONE},
      {wxID_UNDO, state == CS_EDITED},
      {ID_CONVERT_TABLE, state != CS_NONE && state != CS_DAMAGED &&
                             qvl::LayoutOf(shown) == qvl::TableLayout::TwoByte},
  };
  for (const auto& command : commands) {
    if (menuBar && menuBar->FindItem(command.id)) menuBar->Enable(command.id, command.enable);
    if (toolBar && toolBar->FindById(command.id)) toolBar->EnableTool(command.id, command.enable);
  }
}

void qvlFrame::OnClose(wxCloseEvent& event) {
  // Unsaved edits are not asked about: the driver only uses a saved table
  // after a replug anyway.
  event.Skip();
}

void qvlFrame::OnAliasChanged(wxCommandEvent& WXUNUSED(event)) {
  qvl::AliasTable table{};
  if (qvlAliasCtrl* grid = FindAliasGrid()) grid->GetData(table.data());
  if (qvlHexData* hex = FindHexView()) {
    hex->SetAliasData(table.data());
    if (m_markDifferences) hex->MarkDifferences(table.data(), m_storedTable.data());
  }
  UpdateCommandState(CS_EDITED);
}

void qvlFrame::OnPortSelected(wxCommandEvent& event) {
  if (event.GetExtraLong() == 0) {
    // The selector fell back to its placeholder: a converter chosen there
    // is gone (unplugged, or taken by another program). The one named by
    // -s stays the target until a converter is picked.
    if (m_converterChosen)
      ForgetConverter();
    else
      UpdateCommandState(CS_NONE);
    return;
  }
  m_converterChosen = true;
  m_markDifferences = false;
  // Split at the first two "*" only: a serial number may hold more. Empty
  // parts count, so "COM9*FTDI*" names no serial number instead of leaving
  // the previous converter's in field 2 as the target of Save.
  const qvl::discovery::ItemParts parts =
      qvl::discovery::SplitItemText(event.GetString().utf8_string());
  const std::string fields[kStatusFields] = {parts.port, parts.manufacturer, parts.serialNumber};
  for (int field = 0; field < kStatusFields; ++field)
    SetStatusText(wxString::FromUTF8(fields[field].data(), fields[field].size()), field);
  m_serialNumber = wxString::FromUTF8(parts.serialNumber.data(), parts.serialNumber.size());

  qvl::StoreOutcome outcome;
  if (!m_serialNumber.empty()) {
    // Whole, NULs included: a serial cut at a NUL would name another
    // converter, while the store refuses the whole one.
    qvl::AliasTable table{};
    outcome = qvl::LoadTable(parts.serialNumber, table);
    if (outcome.ok()) {
      ShowLoadedTable(table);
      UpdateCommandState(CS_LOADED);
      return;
    }
  }

  // No table for this converter: nothing of the previous one may stay in
  // view, in Undo or behind Save. Restore stays for a key whose value is
  // merely damaged, to give it the factory table on purpose.
  m_loadedTable.fill(0);
  m_storedTable.fill(0);
  if (qvlHexData* hex = FindHexView()) hex->ChangeValue(wxEmptyString);
  if (qvlAliasCtrl* grid = FindAliasGrid()) grid->ClearData();
  UpdateCommandState(!m_serialNumber.empty() && outcome.valueDamaged() ? CS_DAMAGED : CS_NONE);
  const std::string text = qvl::UnreadableTableMessage(parts.port, parts.serialNumber, outcome);
  wxMessageBox(wxString::FromUTF8(text.data(), text.size()), qvl::kUnreadableTableTitle,
               wxOK | wxICON_INFORMATION, nullptr);
}

bool qvlFrame::ResumeCarriedEdit(const qvl::CarriedEdit& carried) {
  auto* selector = wxDynamicCast(FindWindow(ID_PORT_SELECTOR), wxPortSelector);
  const wxArrayString items = selector ? selector->BuildItemList() : wxArrayString();
  for (unsigned i = 0; i < items.size(); ++i) {
    const qvl::discovery::ItemParts parts = qvl::discovery::SplitItemText(items[i].utf8_string());
    // Exactly this serial number, and only a converter the menu would let
    // the user choose.
    if (parts.serialNumber != carried.serialNumber || !selector->IsChoosable(i)) continue;
    selector->SelectDevice(items[i]);
    wxCommandEvent chosen(wxEVT_CHOICE, ID_PORT_SELECTOR);
    chosen.SetString(items[i]);
    chosen.SetExtraLong(1);
    OnPortSelected(chosen);
    if (m_commandState != CS_LOADED || m_serialNumber.utf8_string() != carried.serialNumber)
      return false;  // its table could not be read; the box said why
    // The grid edits rates only: a carried table whose header or reserved
    // word differ from the stored table's is none the window made.
    const qvl::AliasTable& stored = m_storedTable;
    if (qvl::GetSlot(carried.edited, qvl::kHeaderSlot) != qvl::GetSlot(stored, qvl::kHeaderSlot) ||
        qvl::GetSlot(carried.edited, qvl::kReservedSlot) !=
            qvl::GetSlot(stored, qvl::kReservedSlot)) {
      wxMessageBox("The edited table carried over for converter S/N\n" +
                       wxString::FromUTF8(carried.serialNumber) +
                       "\nchanges its header or reserved word, which this window never edits; "
                       "it was not taken over.",
                   "Edit not carried over", wxOK | wxICON_WARNING, nullptr);
      return false;
    }
    m_loadedTable = carried.read;
    m_storedTable = carried.read;
    m_markDifferences = true;
    ShowEdited(carried.edited);
    UpdateCommandState(carried.edited == carried.read ? CS_LOADED : CS_EDITED);
    return true;
  }
  wxMessageBox("The converter with S/N\n" + wxString::FromUTF8(carried.serialNumber) +
                   "\ncannot be chosen now (not found, or in use), so the edited table was not "
                   "carried over.",
               "Device not found", wxOK | wxICON_INFORMATION, nullptr);
  return false;
}

void qvlFrame::ForgetConverter() {
  m_serialNumber.clear();
  m_markDifferences = false;
  m_loadedTable.fill(0);
  m_storedTable.fill(0);
  for (int field = 0; field < kStatusFields; ++field) SetStatusText(wxEmptyString, field);
  if (qvlHexData* hex = FindHexView()) hex->ChangeValue(wxEmptyString);
  if (qvlAliasCtrl* grid = FindAliasGrid()) grid->ClearData();
  UpdateCommandState(CS_NONE);
}

void qvlFrame::ShowLoadedTable(const qvl::AliasTable& table) {
  m_loadedTable = table;
  m_storedTable = table;
  ShowTable(table);
}

void qvlFrame::ShowTable(const qvl::AliasTable& table) {
  if (qvlHexData* hex = FindHexView()) hex->SetAliasData(table.data());
  if (qvlAliasCtrl* grid = FindAliasGrid()) grid->SetData(table.data());
}

void qvlFrame::ShowEdited(const qvl::AliasTable& table) {
  ShowTable(table);
  if (qvlHexData* hex = FindHexView())
    if (m_markDifferences) hex->MarkDifferences(table.data(), m_storedTable.data());
}

void qvlFrame::OnTimer(wxTimerEvent& WXUNUSED(event)) { ShowAboutBox(); }

// Tab and Shift+Tab go round selector, grid, hex view. GTK moves the focus
// along this order itself and sends no navigation event here; on Windows a
// frame is no navigation container, so the event from a control leaving
// (the selector, the grid past a row's last cell, the hex view) ends here
// and would otherwise go nowhere.
void qvlFrame::OnNavigationKey(wxNavigationKeyEvent& event) {
  wxWindow* const ring[] = {FindWindow(ID_PORT_SELECTOR), FindWindow(ID_ALIAS_GRID),
                            FindWindow(ID_HEX_DATA)};
  const int count = static_cast<int>(std::size(ring));
  wxWindow* from = event.GetCurrentFocus() ? event.GetCurrentFocus() : wxWindow::FindFocus();
  int at = -1;
  for (int i = 0; i < count; ++i)
    if (ring[i] && from && (from == ring[i] || ring[i]->IsDescendant(from))) at = i;
  const bool forward = event.GetDirection();
  const int next = at < 0 ? (forward ? 0 : count - 1) : (at + (forward ? 1 : count - 1)) % count;
  if (ring[next])
    ring[next]->SetFocus();
  else
    event.Skip();
}
