// The frame icons and the command tools' pictures, built from the pixel
// data compiled into the program.
#pragma once

#include <wx/bitmap.h>
#include <wx/iconbndl.h>

constexpr int kFrameIconCount = 7;
// Index 0-6: 16, 24, 32, 48, 64, 128, 256 px. Any other index: empty bitmap.
wxBitmap MakeFrameIcon(int index);
// All seven sizes, for the title bar and task switcher of each of the
// program's windows (qvl's and qvl-setserial's).
wxIconBundle MakeFrameIcons();
// Index 0-2: Save, Undo, Restore, 24 px. Any other index: empty bitmap.
wxBitmap MakeToolBitmap(int index);
