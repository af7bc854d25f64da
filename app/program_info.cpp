#include "app/program_info.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>

const char* const ProgramName = "Quenvil for FTDI Chips";
const char* const ProgramVersion = "0.9.8";
const char* const CopyrightLine = "(C) The qvl developers, KORVANE";
const char* const AboutDescription =
    "USB to serial converters with a FTDI chip support\n"
    "non-standard baud rates. In case where a program\n"
    "can only set standard rates and a different rate\n"
    "is desired, this can be achieved with this tool.\n"
    "\n"
    "The program is provided to you by KORVANE";

namespace {

constexpr const char* kGuideFile = "user-guide.html";

// The guide is looked for beside an installed program first
// (<prefix>/share/doc/qvl), then in the configured install prefix, then in
// the source tree the program was built from, so the help works installed,
// relocated and straight from the build folder.
wxString GuideUrl(const wxString& anchor) {
  wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
  const wxString candidates[] = {
      exe.GetPath() + "/../share/doc/qvl/" + kGuideFile,
      wxString(QVL_INSTALLED_DOC_DIR "/") + kGuideFile,
      wxString(QVL_SOURCE_DOC_DIR "/") + kGuideFile,
  };
  wxString chosen = candidates[2];
  for (const wxString& path : candidates) {
    if (wxFileName::FileExists(path)) {
      chosen = path;
      break;
    }
  }
  wxFileName file(chosen);
  file.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
  return wxFileName::FileNameToURL(file) + anchor;
}

}  // namespace

wxString HelpPageUrl() { return GuideUrl(wxEmptyString); }

wxString DownloadPageUrl() { return GuideUrl("#download"); }
