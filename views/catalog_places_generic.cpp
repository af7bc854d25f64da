#include <wx/stdpaths.h>
#include <wx/translation.h>

#include "views/catalog_places.h"

void AddCatalogPlaces(wxTranslations&) {
  // Installed: <prefix>/share/locale/<lang>/LC_MESSAGES. A program run from
  // the build tree (./run, the tests) takes the build's catalogs instead.
  const wxString program = wxStandardPaths::Get().GetExecutablePath();
  if (program.StartsWith(QVL_BUILD_DIR "/"))
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(QVL_BUILD_DIR "/locale");
  else
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(QVL_INSTALLED_LOCALE_DIR);
}
