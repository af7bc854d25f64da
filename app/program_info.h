// The program's fixed texts and the two addresses it shows. Name, version
// and copyright line come from CMake (release_info.h).
#pragma once

#include <wx/string.h>

namespace qvl::program {

extern const char* const kName;
extern const char* const kVersion;
extern const char* const kCopyrightLine;  // shown in the About box
extern const char* const kAboutDescription;

}  // namespace qvl::program

// The user guide shipped with the program, as a full path in the
// platform's own form: the first of the places it may lie that holds it.
wxString GuidePath();
// The same guide (Help (online)), as a file URL.
wxString HelpPageUrl();
// Where to get the program (the About box's web site line).
wxString DownloadPageUrl();
