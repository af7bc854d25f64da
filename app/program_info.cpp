#include "app/program_info.h"

#include <wx/filename.h>

#include "app/guide_places.h"
#include "release_info.h"

const char* const ProgramName = QVL_PROGRAM_NAME;
const char* const ProgramVersion = QVL_VERSION;
const char* const CopyrightLine = QVL_COPYRIGHT;
const char* const AboutDescription =
    "USB to serial converters with a FTDI chip support\n"
    "non-standard baud rates. In case where a program\n"
    "can only set standard rates and a different rate\n"
    "is desired, this can be achieved with this tool.\n"
    "\n"
    "The program is provided to you by KORVANE";

wxString GuidePath() {
  const wxArrayString candidates = GuideCandidates();
  wxString chosen = candidates.back();
  for (const wxString& path : candidates) {
    if (wxFileName::FileExists(path)) {
      chosen = path;
      break;
    }
  }
  wxFileName file(chosen);
  file.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
  return file.GetFullPath();
}

wxString HelpPageUrl() { return wxFileName::FileNameToURL(wxFileName(GuidePath())); }

wxString DownloadPageUrl() { return HelpPageUrl() + "#download"; }
