// The About box and the online help of the main window.
#include <wx/aboutdlg.h>
#include <wx/filename.h>
#include <wx/generic/aboutdlgg.h>
#include <wx/hyperlink.h>
#include <wx/msgdlg.h>

#include "app/browser_launch.h"
#include "app/main_frame.h"
#include "app/program_info.h"
#include "views/user_language.h"

namespace {

// The guide also lies on the disk: where no browser starts, the user can
// still open it by hand.
void ShowGuideNotOpened(const wxString& path) {
  wxMessageBox(wxString::Format(_("The user guide could not be opened in a web browser.\n\nYou can "
                                  "open it by hand: it is the file\n%s"),
                                path),
               _("User guide not opened"), wxOK | wxICON_INFORMATION, nullptr);
}

}  // namespace

void qvlFrame::ShowAboutBox() {
  wxAboutDialogInfo info;
  // The bundle's 64 px picture: the box shows the icon at its own size.
  info.SetIcon(GetIcons().GetIcon(64));
  info.SetName(qvl::program::kName);
  info.SetVersion(qvl::program::kVersion);
  info.SetCopyright(wxGetTranslation(qvl::program::kCopyrightLine));
  // The link reads as what it opens; its address shows in its tool tip.
  info.SetWebSite(AboutLinkUrl(), _("User guide"));
  info.SetDescription(
      wxGetTranslation(qvl::program::kAboutDescription) + "\n\n" +
      wxString::Format(_("The program is provided to you by %s"), qvl::program::kVendor) + "\n" +
      wxString::Format(_("Language: %s"), CurrentLanguage().name));
  // GTK's native about dialog is not modal; the generic one, shown modally,
  // keeps the main window waiting until the box is closed.
  wxGenericAboutDialog dialog(info, this);
  // The program's icon in the title bar, and a box that keeps the size its
  // content needs (the toolkit makes it resizable).
  dialog.SetIcons(GetIcons());
  dialog.SetWindowStyleFlag(dialog.GetWindowStyleFlag() & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX));
  // The link opens the guide as Help does, with the same way out when no
  // browser starts, instead of the toolkit's own warning.
  dialog.Bind(wxEVT_HYPERLINK, [this](wxHyperlinkEvent& event) { OpenGuide(event.GetURL()); });
  dialog.ShowModal();
}

void qvlFrame::OnAbout(wxCommandEvent& WXUNUSED(event)) { ShowAboutBox(); }

void qvlFrame::OnOnlineHelp(wxCommandEvent& WXUNUSED(event)) { OpenGuide(HelpPageUrl()); }

void qvlFrame::OpenGuide(const wxString& url) {
  const wxString path = GuidePath();
  if (!wxFileName::FileExists(path)) {
    wxMessageBox(
        wxString::Format(_("The user guide is missing: it should be the file\n%s\n\nInstall "
                           "the program again to get it back."),
                         path),
        _("User guide not found"), wxOK | wxICON_INFORMATION, nullptr);
    return;
  }
  OpenInBrowser(url, [path] { ShowGuideNotOpened(path); });
}
