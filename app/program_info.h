// The program's fixed texts and the two addresses it shows: one place to
// change them.
#pragma once

#include <wx/string.h>

extern const char* const ProgramName;     // "Quenvil for FTDI Chips"
extern const char* const ProgramVersion;  // "0.9.8"
extern const char* const CopyrightLine;   // shown in the About box
extern const char* const AboutDescription;

// The user guide shipped with the program (Help (online)), as a file URL.
wxString HelpPageUrl();
// Where to get the program (the About box's web site line).
wxString DownloadPageUrl();
