#include "views/native_input.h"

// The toolkit delivers the native choice's mouse and key events to the
// window's event table here.
void RouteNativeInput(wxPortSelector&) {}
