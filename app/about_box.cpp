// The About box and the online help of the main window.
#include <wx/aboutdlg.h>
#include <wx/generic/aboutdlgg.h>
#include <wx/utils.h>

#include "app/main_frame.h"
#include "app/program_info.h"

void qvlFrame::ShowAboutBox() {
  wxAboutDialogInfo info;
  // The bundle's 64 px picture: the box shows the icon at its own size.
  info.SetIcon(GetIcons().GetIcon(64));
  info.SetName(ProgramName);
  info.SetVersion(ProgramVersion);
  info.SetCopyright(wxGetTranslation(CopyrightLine));
  info.SetWebSite(DownloadPageUrl());
  info.SetDescription(wxGetTranslation(AboutDescription));
  // GTK's native about dialog is not modal; the generic one, shown modally,
  // keeps the main window waiting until the box is closed.
  wxGenericAboutDialog dialog(info, this);
  dialog.ShowModal();
}

void qvlFrame::OnAbout(wxCommandEvent& WXUNUSED(event)) { ShowAboutBox(); }

void qvlFrame::OnOnlineHelp(wxCommandEvent& WXUNUSED(event)) {
  // The toolkit reports a browser that cannot start in its own words.
  wxLaunchDefaultBrowser(HelpPageUrl());
}
