// The application object: names the program, reads the command line and
// opens the main window.
#pragma once

#include <wx/app.h>

class qvlApp : public wxApp {
 public:
  bool OnInit() override;
};
