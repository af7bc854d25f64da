#include "views/alias_events.h"

// Allocated once while the program initialises its static data.
const wxEventType qvlEVT_ALIAS_CHANGED = wxNewEventType();
