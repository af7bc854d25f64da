// Where this build finds its catalogs: files under share/locale (and the
// build tree) on Linux, resources inside the program on Windows.
#pragma once

class wxTranslations;

// Points `translations` at the catalogs of this build.
void AddCatalogPlaces(wxTranslations& translations);
