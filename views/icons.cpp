#include "views/icons.h"

#include <wx/image.h>

#include "views/icon_data.h"

namespace {

wxBitmap MakeBitmap(const qvl::icons::Picture& picture) {
  // static_data: the image wraps the built-in arrays instead of copying
  // them; they are only read when the bitmap is made.
  const wxImage image(picture.size, picture.size, const_cast<unsigned char*>(picture.rgb),
                      const_cast<unsigned char*>(picture.alpha), true);
  return wxBitmap(image, wxBITMAP_SCREEN_DEPTH);
}

}  // namespace

wxBitmap MakeFrameIcon(int index) {
  if (index < 0 || index >= qvl::icons::kFramePictureCount) return wxBitmap();
  return MakeBitmap(qvl::icons::kFramePictures[index]);
}

wxIconBundle MakeFrameIcons() {
  wxIconBundle icons;
  for (int i = 0; i < qvl::icons::kFramePictureCount; ++i) {
    wxIcon icon;
    icon.CopyFromBitmap(MakeFrameIcon(i));
    icons.AddIcon(icon);
  }
  return icons;
}

wxBitmapBundle MakeToolBitmaps(Tool tool) {
  // The pictures are drawn in the order of Tool, each at every size
  // (tools/icons/make_icons.py).
  const int index = static_cast<int>(tool);
  if (index < 0 || index >= qvl::icons::kToolCount) return wxBitmapBundle();
  wxVector<wxBitmap> sizes;
  for (int i = 0; i < qvl::icons::kToolSizeCount; ++i)
    sizes.push_back(MakeBitmap(qvl::icons::kToolPictures[index * qvl::icons::kToolSizeCount + i]));
  return wxBitmapBundle::FromBitmaps(sizes);
}
