// The application object: names the program, reads the command line and
// opens the main window.
#pragma once

#include <wx/app.h>

class qvlApp : public wxApp {
 public:
  bool OnInit() override;
  // One line on standard error and exit status 1 instead of the toolkit's
  // report.
  void OnUnhandledException() override;
};
