// Writes the program's frame icons as PNG files for the desktop's icon
// theme, straight from the pixel arrays compiled into qvl, so the installed
// icons are the very pictures the window shows. The toolkit's own PNG
// handler does the encoding; no display is needed.
//   export_icons OUTDIR  ->  OUTDIR/<n>x<n>/apps/qvl.png
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>

#include "views/icon_data.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: export_icons OUTDIR\n");
    return 2;
  }
  wxInitializer toolkit;
  if (!toolkit.IsOk()) {
    std::fprintf(stderr, "export_icons: cannot initialise the toolkit\n");
    return 1;
  }
  wxLog::SetActiveTarget(new wxLogStderr);
  wxImage::AddHandler(new wxPNGHandler);
  const wxString outdir = wxString::FromUTF8(argv[1]);
  for (const auto& picture : qvl::icons::kFramePictures) {
    // static_data: the image only reads the built-in arrays.
    wxImage image(picture.size, picture.size, const_cast<unsigned char*>(picture.rgb),
                  const_cast<unsigned char*>(picture.alpha), true);
    const wxString size = wxString::Format("%dx%d", picture.size, picture.size);
    const wxFileName file(outdir + "/" + size + "/apps", "qvl.png");
    if (!wxFileName::Mkdir(file.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL) ||
        !image.SaveFile(file.GetFullPath(), wxBITMAP_TYPE_PNG)) {
      std::fprintf(stderr, "export_icons: cannot write %s\n", file.GetFullPath().utf8_str().data());
      return 1;
    }
  }
  return 0;
}
