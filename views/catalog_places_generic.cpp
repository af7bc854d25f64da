#include <wx/translation.h>

#include "views/catalog_places.h"

void AddCatalogPlaces(wxTranslations&) {
  // Installed: <prefix>/share/locale/<lang>/LC_MESSAGES, which the toolkit
  // searches itself; built: the build tree's, for ./run and the tests.
  wxFileTranslationsLoader::AddCatalogLookupPathPrefix(QVL_INSTALLED_LOCALE_DIR);
  wxFileTranslationsLoader::AddCatalogLookupPathPrefix(QVL_BUILD_LOCALE_DIR);
}

