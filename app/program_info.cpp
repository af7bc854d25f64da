/*
 * Holds the build's texts as constants and derives the guide's address in steps: candidates to one
 * path, path to file URL, URL plus anchor to the About link.
 */
#include "app/program_info.h"

#include <wx/filename.h>
#include <wx/translation.h>

#include "app/guide_places.h"
#include "release_info.h"

namespace qvl::program {

const char* const kName = QVL_PROGRAM_NAME;
const char* const kVersion = QVL_VERSION;
const char* const kCopyrightLine = QVL_COPYRIGHT;
// wxTRANSLATE only marks the text for extraction; it stays English until looked up at run time.
const char* const kAboutDescription = wxTRANSLATE(
    "USB to serial converters with a FTDI chip support\n"
    "non-standard baud rates. In case where a program\n"
    "can only set standard rates and a different rate\n"
    "is desired, this can be achieved with this tool.");
const char* const kVendor = QVL_VENDOR;

}  // namespace qvl::program

wxString ChooseGuidePath(const wxArrayString& candidates) {
  if (candidates.empty()) return wxEmptyString;
  // Of A, B and C with only B and C present, B wins; with none present, A stays.
  wxString chosen = candidates.front();
  for (const wxString& path : candidates) {
    if (wxFileName::FileExists(path)) {
      chosen = path;
      break;
    }
  }
  wxFileName file(chosen);
  // Resolves ".." and makes a relative candidate absolute, from the current directory.
  file.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
  return file.GetFullPath();
}

wxString GuidePath() { return ChooseGuidePath(GuideCandidates()); }

wxString HelpPageUrl() { return wxFileName::FileNameToURL(wxFileName(GuidePath())); }

wxString AboutLinkUrl() { return HelpPageUrl() + AboutGuideAnchor(); }
