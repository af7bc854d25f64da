// Opens a web address in the user's browser, keeping the toolkit's own
// error messages from the user. `failed` runs once, on the GUI thread, when
// no browser could be started: at once, or later, when a helper program
// that was started to find one ends with a failure.
#pragma once

#include <wx/string.h>

#include <functional>

void OpenInBrowser(const wxString& url, std::function<void()> failed);
