// The program's fixed texts and the two addresses it shows. Name, version
// and copyright line come from CMake (release_info.h).
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

namespace qvl::program {

extern const char* const kName;
extern const char* const kVersion;
extern const char* const kCopyrightLine;     // shown in the About box
extern const char* const kAboutDescription;  // English; shown translated
extern const char* const kVendor;

}  // namespace qvl::program

// The user guide shipped with the program, as a full path in the
// platform's own form: the first of the places it may lie that holds it;
// when none does, the first place (where an installed program keeps it),
// never a folder of the machine it was built on.
wxString GuidePath();
// The same choice among `candidates`, for any list of places.
wxString ChooseGuidePath(const wxArrayString& candidates);
// The same guide (Help (online)), as a file URL.
wxString HelpPageUrl();
// The About box's link: the guide's part on getting and running the
// program on this system (building it on Debian; on Windows, its Windows
// chapter).
wxString AboutLinkUrl();
