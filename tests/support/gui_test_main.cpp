// main() of every in-process GUI test binary: GoogleTest inside one wx
// application that lives for the whole run.
#include <wx/evtloop.h>
#include <wx/stattext.h>

#include <clocale>

#include "gui_test.h"

namespace qvl::test {

namespace {
class TestApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
  ADD_FAILURE_AT(file.ToStdString().c_str(), line)
      << "wx assertion in " << func.ToStdString() << ": " << cond.ToStdString() << " "
      << msg.ToStdString();
}

ModalGuard* g_guard = nullptr;
}  // namespace

ModalGuard& Modal() { return *g_guard; }

std::vector<std::string> StaticTexts(wxWindow* window) {
  std::vector<std::string> texts;
  for (wxWindow* child : window->GetChildren()) {
    // The language's cast, not wxDynamicCast: wx's class info calls a GTK
    // hyperlink a kind of static text, and the cast to it is undefined.
    if (auto* text = dynamic_cast<wxStaticText*>(child))
      texts.push_back(std::string(text->GetLabel().utf8_str()));
    for (auto& t : StaticTexts(child)) texts.push_back(t);
  }
  return texts;
}

void RunEventLoopFor(int ms) {
  const wxLongLong end = wxGetLocalTimeMillis() + ms;
  while (wxGetLocalTimeMillis() < end) {
    wxTheApp->Yield(true);
    wxMilliSleep(5);
  }
}

}  // namespace qvl::test

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Death tests start the binary again rather than forking an X client.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

  wxApp::SetInstance(new qvl::test::TestApp);
  if (!wxEntryStart(argc, argv)) {
    const char* display = getenv("DISPLAY");
    fprintf(stderr, "cannot start the toolkit on display '%s'\n", display ? display : "");
    return 1;
  }
  if (!wxTheApp->CallOnInit()) {
    fprintf(stderr, "the test application did not start\n");
    return 1;
  }
  std::setlocale(LC_ALL, "C");  // as the program does at start-up
  wxSetAssertHandler(qvl::test::FailOnAssert);
  qvl::test::ModalGuard guard;
  qvl::test::g_guard = &guard;

  const int result = RUN_ALL_TESTS();

  guard.CheckUnmetExpectations();
  guard.Unregister();
  qvl::test::g_guard = nullptr;
  wxTheApp->OnExit();
  wxEntryCleanup();
  return result;
}
