#include "app/guide_places.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>

// The installer and the zip put the guide folder beside qvl.exe; a program
// run from its build folder finds the source tree's guide.
// Building on Debian means nothing to a Windows user: the Windows chapter.
wxString AboutGuideAnchor() { return "#windows"; }

wxArrayString GuideCandidates() {
  const wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
  wxArrayString places;
  places.Add(exe.GetPath() + "\\guide\\index.html");
  places.Add(QVL_SOURCE_DOC_DIR "/guide/index.html");
  return places;
}
