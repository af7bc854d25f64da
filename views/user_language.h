// The language the windows speak: the system's (LANG / LC_MESSAGES on
// Linux, the display language on Windows) where qvl has a catalog for it,
// English otherwise or when asked for. The English texts in the code are
// the source; each catalog (po/<language>.po) translates them, and
// wxWidgets' own catalog its stock buttons and dialogs. qvlctl never
// loads a catalog.
#pragma once

#include <wx/string.h>

struct UserLanguage {
  wxString code;  // "de", "fr"; "en" where no catalog is used
  wxString name;  // as the language names itself: "Deutsch", "Français", "English"
};

// Loads the catalogs and hands the core its translator. `forced` ("en",
// "de", "fr"; empty: the system's) overrides the system's choice, for
// support calls in English. Call once, before any window is made.
UserLanguage SetUpTranslations(const wxString& forced);

// The language set up (English before SetUpTranslations).
const UserLanguage& CurrentLanguage();

// `english` (UTF-8, such as "Save as\u2026") in the user's language.
wxString TrUtf8(const char* english);

// A figure the window shows ("3.01%", "0.5") as the language writes it:
// "3,01 %" in German and French. Stored data and qvlctl keep the point.
wxString LocalFigure(const wxString& figure);
