#include <wx/log.h>
#include <wx/utils.h>

#include "app/browser_launch.h"

// The system's shell opens the address and says at once when it cannot.
void OpenInBrowser(const wxString& url, std::function<void()> failed) {
  bool opened = false;
  {
    wxLogNull quiet;
    opened = wxLaunchDefaultBrowser(url);
  }
  if (!opened && failed) failed();
}
