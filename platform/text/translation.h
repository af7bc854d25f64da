// The words the windows show, in the user's language. The core words its
// messages in English and passes each whole sentence through Tr(); the
// window program sets a translator (its catalogs), qvlctl sets none and
// stays English, as the scripts that read it expect.
//
// Placeholders are printf's "%s" (and "%%" for a percent sign), filled in
// order by Fill(), so that the catalog tools check each translation keeps
// them.
#pragma once

#include <initializer_list>
#include <string>

namespace qvl::text {

using Translator = std::string (*)(const char* english);

// From now on Tr() asks `translator` (nullptr: English again).
void SetTranslator(Translator translator);

// `english` in the user's language, or as it is where there is no
// translation.
std::string Tr(const char* english);

// Marks a text for the catalogs where it is kept untranslated (a constant
// table) and put through Tr() where it is shown.
#define QVL_N(text) text

// `pattern` with each "%s" replaced by the next of `values`, "%%" by "%".
std::string Fill(const std::string& pattern, std::initializer_list<std::string> values);

}  // namespace qvl::text
