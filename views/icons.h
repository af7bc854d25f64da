// The frame icons and the command tools' pictures, built from the pixel
// data compiled into the program.
#pragma once

#include <wx/bitmap.h>
#include <wx/bmpbndl.h>
#include <wx/iconbndl.h>

// Index 0 to qvl::icons::kFramePictureCount - 1: 16, 24, 32, 48, 64, 128,
// 256 px. Any other index: empty bitmap.
wxBitmap MakeFrameIcon(int index);
// All sizes, for the title bar and task switcher of each of the program's
// windows (qvl's and qvl-setserial's).
wxIconBundle MakeFrameIcons();

// The command tools' pictures at 24, 36 and 48 px: the toolbar takes the
// one drawn for the screen's scale (24 px at 96 DPI). Empty for any other
// value of Tool.
enum class Tool { Save, Undo, Restore };
wxBitmapBundle MakeToolBitmaps(Tool tool);
