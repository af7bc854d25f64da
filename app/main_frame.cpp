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
#include "app/window_ids.h"
#include "discovery/converter_filter.h"
#include "discovery/converter_lookup.h"
#include "views/alias_events.h"
#include "views/icons.h"
#include "views/port_selector.h"

// Defined here, ahead of the event table that uses ID_PORT_SELECTOR: the
// table copies the id while static data is initialised, and only within one
// file is that order fixed.
const int ID_ALIAS_GRID = wxWindow::NewControlId();
const int ID_HEX_DATA = wxWindow::NewControlId();
const int ID_PORT_SELECTOR = wxWindow::NewControlId();
const int ID_CONVERT_TABLE = wxWindow::NewControlId();
const int ID_RESTORE = wxWindow::NewControlId();

namespace {
// An allocated id is handed back to the allocator when the last window
// using it is destroyed; holding a reference keeps ours for the whole run,
// so no other window can ever get one of them.
const wxWindowIDRef g_keepIds[] = {ID_ALIAS_GRID, ID_HEX_DATA, ID_PORT_SELECTOR, ID_CONVERT_TABLE,
                                   ID_RESTORE};

// Port, maker, converter name, chip.
constexpr int kStatusFields = 4;
// On a Windows installation's hive: one more field says so, and why
// nothing is saved when Windows did not close it.
constexpr int kRegistryField = 4;
constexpr int kStartupDelayMs = 500;

}  // namespace

wxBEGIN_EVENT_TABLE(qvlFrame, wxFrame)
  EVT_CLOSE(qvlFrame::OnClose)
  EVT_ALIAS_CHANGED(wxID_ANY, qvlFrame::OnAliasChanged)
  EVT_MENU(wxID_ABOUT, qvlFrame::OnAbout)
  EVT_MENU(wxID_CLOSE, qvlFrame::OnExitCommand)
  EVT_MENU(wxID_HELP, qvlFrame::OnOnlineHelp)
  EVT_MENU(ID_RESTORE, qvlFrame::OnRestore)
  EVT_MENU(ID_CONVERT_TABLE, qvlFrame::OnConvert)
  EVT_MENU(wxID_UNDO, qvlFrame::OnUndo)
  EVT_MENU(wxID_SAVE, qvlFrame::OnSave)
  EVT_PORT_CHOSEN(ID_PORT_SELECTOR, qvlFrame::OnPortSelected)
  EVT_TIMER(wxID_ANY, qvlFrame::OnTimer)
  EVT_NAVIGATION_KEY(qvlFrame::OnNavigationKey)
wxEND_EVENT_TABLE()

qvlFrame::qvlFrame(const wxString& title, qvl::registry::OpenedRegistry& registry,
                   const std::optional<qvl::ConverterPort>& named)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxTAB_TRAVERSAL),
      m_registry(registry),
      m_session(registry.Registry()) {
  // Once per process: a second registration only logs duplicates.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();

  SetIcons(MakeFrameIcons());

  if (named) m_session.Name(*named);

  SetMenuBar(CreateMenuBar());
  SetStatusBarPane(-1);  // menu and tool help never overwrite the converter
  CreateCommandToolBar();

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new qvlAliasCtrl(this, ID_ALIAS_GRID), 0, wxEXPAND | wxALL, 0);
  sizer->Add(new qvlHexData(this, ID_HEX_DATA, wxDefaultPosition, wxDefaultSize), 1,
             wxEXPAND | wxALL, 0);

  const qvl::registry::RegistryDescription& description = registry.Description();
  const bool hive = description.kind == qvl::registry::RegistryKind::Hive;
  m_session.SetReadOnly(description.warning);
  CreateStatusBar(hive ? kStatusFields + 1 : kStatusFields);
  if (hive) {
    // Port and maker are short; the registry's state gets the room.
    const int widths[] = {-1, -1, -2, -2, -6};
    SetStatusWidths(kStatusFields + 1, widths);
    SetStatusText(description.warning.empty() ? _("Windows installation, offline")
                                              : _("Read only: Windows not shut down fully"),
                  kRegistryField);
  }

  SetSizer(sizer);
  // The toolbar is outside the sizer: the window is at least as wide as its
  // tools (longer in German than in English), so none is hidden.
  if (wxToolBar* bar = GetToolBar()) sizer->SetMinSize(wxSize(bar->GetBestSize().x, -1));
  sizer->Fit(this);
  sizer->SetSizeHints(this);

  ShowSession();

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
  edit->Append(ID_RESTORE, _("&Restore"));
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
  toolBar->AddTool(ID_RESTORE, _("Restore"), MakeToolBitmaps(Tool::Restore), wxNullBitmap,
                   wxITEM_NORMAL, _("Restore to the original settings"), wxEmptyString);
  toolBar->Realize();
}

wxControl* qvlFrame::CreatePortSelector(wxToolBar* toolBar) {
  // 240 x 32 at 96 DPI, as large again at 200 %: the placeholder fits.
  const wxSize least = toolBar->FromDIP(wxSize(240, 32));
  auto* selector = new wxPortSelector(toolBar, ID_PORT_SELECTOR, wxDefaultPosition, least);
  // Wider where the language or the font needs it.
  selector->SetSize(selector->FittingSize(least));
  selector->Attach(m_registry.Registry(),
                   m_registry.Description().kind == qvl::registry::RegistryKind::Hive);
  return selector;
}

void qvlFrame::ShowSession() {
  const qvl::TableSession& session = m_session;
  if (qvlAliasCtrl* grid = FindAliasGrid()) {
    if (session.HasTable())
      grid->SetData(session.Edited().data(), session.Coding());
    else
      grid->ClearData();
  }
  if (qvlHexData* hex = FindHexView()) {
    if (session.HasTable()) {
      hex->SetAliasData(session.Edited().data());
      if (session.MarkDifferences())
        hex->MarkDifferences(session.Edited().data(), session.StoredTable().data());
    } else {
      hex->ChangeValue(wxEmptyString);
    }
  }
  const struct {
    int id;
    bool enable;
  } commands[] = {
      {wxID_SAVE, session.CanSave()},
      {ID_RESTORE, session.CanRestore()},
      {wxID_UNDO, session.CanUndo()},
      {ID_CONVERT_TABLE, session.CanConvert()},
  };
  wxMenuBar* menuBar = GetMenuBar();
  wxToolBar* toolBar = GetToolBar();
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

void qvlFrame::OnAliasChanged(qvlAliasChangedEvent& event) {
  // The rate the cell's editor read, for the slot of its row.
  m_session.TypeRate(event.Slot(), event.Rate());
  ShowSession();
}

wxString qvlFrame::ConverterText() const {
  if (!m_session.Converter()) return wxEmptyString;
  return wxString::FromUTF8(qvl::ConverterName(*m_session.Converter()));
}

void qvlFrame::ShowConverter(const qvl::discovery::ConverterEntry* entry) {
  std::string fields[kStatusFields];
  if (entry) {
    const qvl::discovery::SerialPortInfo& scanned = entry->scanned;
    fields[0] = scanned.portName;
    fields[1] = scanned.manufacturer;
    fields[2] = entry->port ? entry->port->Name() : scanned.serialNumber;
    fields[3] = qvl::discovery::ChipTextOf(scanned);
  }
  for (int field = 0; field < kStatusFields; ++field)
    SetStatusText(wxString::FromUTF8(fields[field].data(), fields[field].size()), field);
}

void qvlFrame::OnPortSelected(qvlPortChosenEvent& event) {
  const std::optional<qvl::discovery::ConverterEntry>& chosen = event.Chosen();
  if (!chosen) {
    // The selector fell back to its placeholder: a converter chosen there
    // is gone (unplugged, or taken by another program). The one named by
    // -s stays the target until a converter is picked.
    if (m_session.Chosen()) ForgetConverter();
    return;
  }
  Choose(*chosen);
}

void qvlFrame::Choose(const qvl::discovery::ConverterEntry& entry) {
  ShowConverter(&entry);
  qvl::StoreOutcome outcome;
  if (entry.port) {
    outcome = m_session.Choose(*entry.port);
    ShowSession();
    if (outcome.ok()) return;
  } else {
    // An entry that names no converter qvl can address: nothing of the
    // previous one may stay behind Save.
    m_session.Forget();
    ShowSession();
  }
  const std::string name = entry.port ? entry.port->Name() : entry.scanned.serialNumber;
  const std::string text = qvl::UnreadableTableMessage(entry.scanned.portName, name, outcome);
  wxMessageBox(wxString::FromUTF8(text.data(), text.size()),
               wxGetTranslation(qvl::kUnreadableTableTitle), wxOK | wxICON_INFORMATION, nullptr);
}

bool qvlFrame::ResumeCarriedEdit(const qvl::CarriedEdit& carried) {
  auto* selector = wxDynamicCast(FindWindow(ID_PORT_SELECTOR), wxPortSelector);
  // Exactly this converter, and only one the menu would let the user choose.
  const std::optional<qvl::discovery::ConverterEntry> entry =
      selector ? selector->SelectConverter(carried.converter) : std::nullopt;
  const wxString name = wxString::FromUTF8(qvl::ConverterName(carried.converter));
  if (!entry) {
    wxMessageBox(
        wxString::Format(_("The converter with S/N\n%s\ncannot be chosen now (not found, or "
                           "in use), so the edited table was not carried over."),
                         name),
        _("Device not found"), wxOK | wxICON_INFORMATION, nullptr);
    return false;
  }
  Choose(*entry);
  if (m_session.State() != qvl::SessionState::Loaded) return false;  // the box said why
  if (!m_session.Resume(carried)) {
    wxMessageBox(wxString::Format(_("The edited table carried over for converter S/N\n%s\nchanges "
                                    "its header or reserved word, which this window never edits; "
                                    "it was not taken over."),
                                  name),
                 _("Edit not carried over"), wxOK | wxICON_WARNING, nullptr);
    return false;
  }
  ShowSession();
  return true;
}

void qvlFrame::ForgetConverter() {
  m_session.Forget();
  ShowConverter(nullptr);
  ShowSession();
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
