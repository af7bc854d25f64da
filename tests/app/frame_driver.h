// Drives a main window the way its user's actions reach it, for the frame
// and command tests.
#pragma once

#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/spinctrl.h>
#include <wx/toolbar.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "app/window_ids.h"
#include "views/alias_ctrl.h"

namespace qvl::test {

inline qvlAliasCtrl* FrameGrid(wxFrame* frame) {
  return wxDynamicCast(frame->FindWindow(ID_ALIAS_GRID), qvlAliasCtrl);
}

// A menu command or tool click.
inline void SendCommand(wxFrame* frame, int id) {
  wxCommandEvent event(wxEVT_MENU, id);
  frame->ProcessWindowEvent(event);
}

// Types `text` into a rate cell's own editor and leaves the cell, as a user
// does. False when no editor opens there.
inline bool TypeIntoRateCell(wxFrame* frame, int row, const wxString& text) {
  qvlAliasCtrl* grid = FrameGrid(frame);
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

// "SRU": Save, Restore, Undo enabled in both the menu and the toolbar;
// "-" where disabled. A menu item and its tool that disagree fail.
inline std::string EnabledCommands(wxFrame* frame) {
  std::string s;
  for (auto [id, letter] : {std::pair{wxID_SAVE, 'S'}, {wxID_REDO, 'R'}, {wxID_UNDO, 'U'}}) {
    const bool menu = frame->GetMenuBar()->IsEnabled(id);
    EXPECT_EQ(menu, frame->GetToolBar()->GetToolEnabled(id)) << letter;
    s += menu ? letter : '-';
  }
  return s;
}

}  // namespace qvl::test
