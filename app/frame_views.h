// The main window's two views, found by their program-wide window ids each
// time they are needed (the frame keeps no pointers to its children).
#pragma once

#include <wx/window.h>

#include "app/window_ids.h"
#include "views/alias_ctrl.h"
#include "views/hex_data.h"

inline qvlAliasCtrl* FindAliasGrid() {
  return wxDynamicCast(wxWindow::FindWindowById(ID_ALIAS_GRID), qvlAliasCtrl);
}

inline qvlHexData* FindHexView() {
  return wxDynamicCast(wxWindow::FindWindowById(ID_HEX_DATA), qvlHexData);
}
