#include <wx/translation.h>

#include "views/catalog_places.h"

// The catalogs travel inside qvl.exe (MOFILE resources "qvl_de", "wxstd_de"
// ...), so that the zip, the setup and the MSI carry them alike.
void AddCatalogPlaces(wxTranslations& translations) {
  translations.SetLoader(new wxResourceTranslationsLoader);
}
