#include "views/user_language.h"

#include <wx/translation.h>

#include "alias/store_outcome.h"
#include "discovery/converter_filter.h"
#include "gui_test.h"
#include "views/alias_ctrl.h"

namespace {

struct LanguageCase {
  const char* forced;
  const char* code;
  const char* name;
  const char* menuTitle;   // "&Edit" as the window shows it
  const char* coreReason;  // a store failure worded by the core
  const char* figure;      // "3.01%" as shown
  const char* divisor;     // "312.5" as shown
};

void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.forced; }

class UserLanguageTest : public ::testing::TestWithParam<LanguageCase> {
 protected:
  void TearDown() override { SetUpTranslations("en"); }
};

// The catalogs of the build tree are found and take both the window's own
// texts and the core's; figures take the language's decimal comma; English
// (asked for, or a language without a catalog) loads none.
TEST_P(UserLanguageTest, CatalogsReachTheWindowAndTheCore) {
  const LanguageCase& c = GetParam();
  const UserLanguage language = SetUpTranslations(c.forced);
  EXPECT_EQ(language.code, c.code);
  EXPECT_EQ(language.name, wxString::FromUTF8(c.name));
  EXPECT_EQ(CurrentLanguage().code, c.code);
  EXPECT_EQ(_("&Edit"), wxString::FromUTF8(c.menuTitle));
  qvl::StoreOutcome missing;
  missing.status = qvl::StoreStatus::KeyNotFound;
  EXPECT_EQ(qvl::DescribeStoreOutcome(missing), c.coreReason);
  EXPECT_EQ(LocalFigure("3.01%"), wxString::FromUTF8(c.figure));
  EXPECT_EQ(LocalFigure("312.5"), c.divisor);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, UserLanguageTest,
    ::testing::Values(LanguageCase{"de", "de", "Deutsch", "B&earbeiten",
                                   "der Registry-Schlüssel des Wandlers existiert nicht",
                                   "3,01\xc2\xa0%", "312,5"},
                      LanguageCase{"fr_FR", "fr",
                                   "Fran\xc3\xa7"
                                   "ais",
                                   "\xc3\x89&dition",
                                   "la clé de registre du convertisseur n'existe pas",
                                   "3,01\xc2\xa0%", "312,5"},
                      LanguageCase{"en", "en", "English", "&Edit",
                                   "the converter's registry key does not exist", "3.01%", "312.5"},
                      LanguageCase{"pt", "en", "English", "&Edit",
                                   "the converter's registry key does not exist", "3.01%",
                                   "312.5"}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) {
      return std::string(info.param.forced);
    });

// The grid shows the language's figures; what it stores stays the point's.
TEST(UserLanguageGrid, TheGridShowsFiguresTheLanguagesWay) {
  SetUpTranslations("de");
  auto* frame = new wxFrame(nullptr, wxID_ANY, "grid host");
  auto* grid = new qvlAliasCtrl(frame, wxID_ANY);
  grid->SetData(qvl::FactoryAliasTable().data(), qvl::SlotCoding{});
  EXPECT_EQ(grid->GetColLabelValue(2), "Abweichung (%)");
  EXPECT_EQ(grid->GetCellValue(6, 1), "312,5");  // 9600's divisor
  EXPECT_EQ(grid->GetCellValue(6, 2), wxString::FromUTF8("0,00\xc2\xa0%"));
  EXPECT_EQ(grid->GetCellValue(6, 0), "9600");
  frame->Destroy();
  SetUpTranslations("en");
}

}  // namespace
