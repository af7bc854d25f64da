// The toolkit's own way (GTK's default application for the address, then
// xdg-open started in the background) reports success as soon as xdg-open
// has started, even when it then finds no browser, and reports its other
// failures in raw words ("error 11: Resource temporarily unavailable"). So
// the same steps are taken here, and the helper program is watched until it
// ends: its exit status says whether a browser was started.
#include <gtk/gtk.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/process.h>
#include <wx/utils.h>

#include "app/browser_launch.h"

namespace {

// xdg-open (xdg-utils) where the desktop provides it; Debian's
// sensible-browser ($BROWSER, then the system's chosen browser) where not.
const char* const kHelpers[] = {"xdg-open", "sensible-browser"};

// Ends with the helper: a nonzero status (no browser found, the browser
// failed, or the helper could not be run at all) counts as a failure.
class HelperWatch : public wxProcess {
 public:
  explicit HelperWatch(std::function<void()> failed) : m_failed(std::move(failed)) {}
  void OnTerminate(int /*pid*/, int status) override {
    if (status != 0 && m_failed) m_failed();
    delete this;
  }

 private:
  std::function<void()> m_failed;
};

// Without a parent window: given one, GTK launches in the background and
// reports success whatever happens.
bool ShowWithDefaultApplication(const wxString& url) {
  GError* error = nullptr;
  const bool shown = gtk_show_uri_on_window(nullptr, url.utf8_str(), GDK_CURRENT_TIME, &error);
  if (error) g_error_free(error);
  return shown;
}

wxString FindHelper() {
  wxString path;
  if (!wxGetEnv("PATH", &path)) return wxEmptyString;
  for (const char* helper : kHelpers) {
    wxString found;
    if (wxFindFileInPath(&found, path, helper)) return found;
  }
  return wxEmptyString;
}

}  // namespace

void OpenInBrowser(const wxString& url, std::function<void()> failed) {
  wxLogNull quiet;
  // GIO takes no "#" part in a local file's address: the page itself, then.
  const bool local = url.StartsWith("file:");
  const wxString page = local ? url.BeforeFirst('#') : url;
  if (ShowWithDefaultApplication(url) || (page != url && ShowWithDefaultApplication(page))) return;

  const wxString helper = FindHelper();
  if (helper.empty()) {
    if (failed) failed();
    return;
  }
  // A local page goes to the helper as a plain path, which every browser takes.
  const wxString target = local ? wxFileName::URLToFileName(page).GetFullPath() : url;
  const wxScopedCharBuffer program = helper.fn_str();
  const wxScopedCharBuffer argument = target.fn_str();
  const char* argv[] = {program.data(), argument.data(), nullptr};
  auto* watch = new HelperWatch(failed);
  if (wxExecute(argv, wxEXEC_ASYNC, watch) <= 0) {
    delete watch;
    if (failed) failed();
  }
}
