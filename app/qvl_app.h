// The application object: names the program, reads the command line and
// opens the main window.
#pragma once

#include <wx/app.h>

#include <memory>

#include "platform/registry/open_registry.h"

class qvlApp : public wxApp {
 public:
  bool OnInit() override;
  // One line on standard error and exit status 1 instead of the toolkit's
  // report.
  void OnUnhandledException() override;

 private:
  // Opens the registry the window works on (the one named, or the
  // default); false, once the user is told why, when it cannot be.
  bool OpenTheRegistry(const wxString& file);
  // The registry the window works on; outlives it.
  std::unique_ptr<qvl::registry::OpenedRegistry> m_registry;
};
