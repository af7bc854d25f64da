#include "views/user_language.h"

#include <wx/intl.h>
#include <wx/translation.h>

#include "platform/text/translation.h"
#include "views/catalog_places.h"

namespace {

UserLanguage g_language{"en", "English"};

std::string TranslateForTheCore(const char* english) {
  return wxGetTranslation(wxString::FromUTF8(english)).utf8_string();
}

// The languages with a catalog, as each names itself, and whether it
// writes a decimal comma and a space before "%". A new catalog adds its
// line here.
struct KnownLanguage {
  const char* code;
  const char* name;
  bool decimalComma;
};
const KnownLanguage kLanguages[] = {
    {"de", "Deutsch", true},
    {"fr",
     "Fran\xc3\xa7"
     "ais",
     true},
};

const KnownLanguage* Known(const wxString& code) {
  for (const KnownLanguage& known : kLanguages)
    if (code.BeforeFirst('_') == known.code) return &known;
  return nullptr;
}

}  // namespace

UserLanguage SetUpTranslations(const wxString& forced) {
  g_language = {"en", "English"};
  qvl::text::SetTranslator(nullptr);
  auto* translations = new wxTranslations;
  wxTranslations::Set(translations);
  AddCatalogPlaces(*translations);
  if (!forced.empty()) translations->SetLanguage(forced);
  // The code's texts are English: no catalog is loaded for English.
  const wxString chosen = translations->GetBestTranslation("qvl", wxLANGUAGE_ENGLISH_US);
  const KnownLanguage* known = Known(chosen);
  if (!known) return g_language;
  // The catalog added last is asked first: qvl's own words ("&Edit" is
  // "É&dition" here) before the toolkit's.
  translations->AddStdCatalog();
  if (translations->AddCatalog("qvl", wxLANGUAGE_ENGLISH_US)) {
    g_language = {known->code, wxString::FromUTF8(known->name)};
    qvl::text::SetTranslator(&TranslateForTheCore);
  }
  return g_language;
}

const UserLanguage& CurrentLanguage() { return g_language; }

wxString TrUtf8(const char* english) { return wxGetTranslation(wxString::FromUTF8(english)); }

wxString LocalFigure(const wxString& figure) {
  const KnownLanguage* known = Known(g_language.code);
  if (!known || !known->decimalComma) return figure;
  wxString local = figure;
  local.Replace(".", ",");
  // A no-break space keeps the sign with its figure.
  if (local.EndsWith("%") && !local.EndsWith(" %"))
    local = local.BeforeLast('%') + wxString::FromUTF8("\xc2\xa0%");
  return local;
}
