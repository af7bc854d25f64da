#include "app/guide_places.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>

// Installed: <prefix>/share/doc/qvl beside <prefix>/bin, then the configured
// install prefix, then the source tree the program was built from, so the
// help works installed, relocated and straight from the build folder.
wxString AboutGuideAnchor() { return "#download"; }

wxArrayString GuideCandidates() {
  const wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
  wxArrayString places;
  places.Add(exe.GetPath() + "/../share/doc/qvl/guide/index.html");
  places.Add(QVL_INSTALLED_DOC_DIR "/guide/index.html");
  places.Add(QVL_SOURCE_DOC_DIR "/guide/index.html");
  return places;
}
