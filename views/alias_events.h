// The program's own command event: the alias grid sends it after every edit.
#pragma once

#include <wx/event.h>

extern const wxEventType qvlEVT_ALIAS_CHANGED;
