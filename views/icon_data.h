// The program's built-in pictures: RGB (3 bytes per pixel, rows top to
// bottom) and a separate alpha plane. Drawn by tools/icons/make_icons.py.
#pragma once

namespace qvl::icons {

struct Picture {
  int size;  // square
  const unsigned char* rgb;
  const unsigned char* alpha;
};

constexpr int kFramePictureCount = 7;                           // 16, 24, 32, 48, 64, 128, 256
constexpr int kToolCount = 3;                                   // Save, Undo, Restore
constexpr int kToolSizeCount = 3;                               // 24, 36, 48 px
constexpr int kToolPictureCount = kToolCount * kToolSizeCount;  // tool by tool

extern const Picture kFramePictures[kFramePictureCount];
extern const Picture kToolPictures[kToolPictureCount];

}  // namespace qvl::icons
