// Writes the program icon as a Windows .ico file from the pixel data the
// window's icons are built from, so both show the same pictures. Runs on the
// build machine during a Windows build. Usage: make_ico OUTPUT.ico [SIDE.bmp]
// With SIDE.bmp it also writes the picture at the left of the setup's
// welcome and finish pages (164 x 314, the icon on the program's colours).
//
// Each size is stored as a 32-bit DIB (colour and alpha in one plane, plus
// the all-clear AND mask the format requires), which every Windows version
// since XP reads, without an image compression library.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "views/icon_data.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& out, unsigned value) {
  out.push_back(value & 0xFF);
  out.push_back((value >> 8) & 0xFF);
}

void Put32(Bytes& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// BITMAPINFOHEADER, BGRA rows bottom to top, AND mask rows padded to 4 bytes.
Bytes MakeDib(const qvl::icons::Picture& picture) {
  const int n = picture.size;
  const int maskStride = ((n + 31) / 32) * 4;
  Bytes dib;
  Put32(dib, 40);
  Put32(dib, n);
  Put32(dib, 2 * n);  // colour plane and mask together
  Put16(dib, 1);
  Put16(dib, 32);
  Put32(dib, 0);  // BI_RGB
  Put32(dib, n * n * 4 + maskStride * n);
  for (int i = 0; i < 4; ++i) Put32(dib, 0);
  for (int y = n - 1; y >= 0; --y) {
    for (int x = 0; x < n; ++x) {
      const int at = y * n + x;
      dib.push_back(picture.rgb[at * 3 + 2]);
      dib.push_back(picture.rgb[at * 3 + 1]);
      dib.push_back(picture.rgb[at * 3 + 0]);
      dib.push_back(picture.alpha[at]);
    }
  }
  dib.insert(dib.end(), static_cast<std::size_t>(maskStride) * n, 0);
  return dib;
}

// 24-bit bottom-up BMP: a light panel with a blue band at its foot and the
// 128 px icon blended onto it, a third of the way down.
Bytes MakeSidePanel() {
  constexpr int kWidth = 164, kHeight = 314;
  const qvl::icons::Picture* icon = &qvl::icons::kFramePictures[0];
  for (const auto& picture : qvl::icons::kFramePictures)
    if (picture.size <= 128) icon = &picture;
  const int left = (kWidth - icon->size) / 2, top = kHeight / 3 - icon->size / 2;
  const int stride = (kWidth * 3 + 3) / 4 * 4;
  Bytes bmp;
  bmp.push_back('B');
  bmp.push_back('M');
  Put32(bmp, 14 + 40 + stride * kHeight);
  Put32(bmp, 0);
  Put32(bmp, 14 + 40);
  Put32(bmp, 40);
  Put32(bmp, kWidth);
  Put32(bmp, kHeight);
  Put16(bmp, 1);
  Put16(bmp, 24);
  Put32(bmp, 0);
  Put32(bmp, stride * kHeight);
  for (int i = 0; i < 4; ++i) Put32(bmp, 0);
  for (int y = kHeight - 1; y >= 0; --y) {
    for (int x = 0; x < kWidth; ++x) {
      // Background: near white, the band a deep blue.
      int rgb[3] = {0xF4, 0xF7, 0xFB};
      if (y >= kHeight - 40) rgb[0] = 0x1F, rgb[1] = 0x5F, rgb[2] = 0xAF;
      const int ix = x - left, iy = y - top;
      if (ix >= 0 && iy >= 0 && ix < icon->size && iy < icon->size) {
        const int at = iy * icon->size + ix, a = icon->alpha[at];
        for (int c = 0; c < 3; ++c) rgb[c] = (icon->rgb[at * 3 + c] * a + rgb[c] * (255 - a)) / 255;
      }
      bmp.push_back(rgb[2]);
      bmp.push_back(rgb[1]);
      bmp.push_back(rgb[0]);
    }
    for (int pad = kWidth * 3; pad < stride; ++pad) bmp.push_back(0);
  }
  return bmp;
}

bool WriteFile(const char* path, const Bytes& bytes) {
  std::FILE* out = std::fopen(path, "wb");
  if (!out) {
    std::perror(path);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (std::fclose(out) != 0 || !written) {
    std::perror(path);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT.ico [SIDE.bmp]\n", argv[0]);
    return 2;
  }
  if (argc == 3 && !WriteFile(argv[2], MakeSidePanel())) return 1;
  const int count = qvl::icons::kFramePictureCount;
  std::vector<Bytes> images;
  for (const auto& picture : qvl::icons::kFramePictures) images.push_back(MakeDib(picture));

  Bytes file;
  Put16(file, 0);  // reserved
  Put16(file, 1);  // icon
  Put16(file, count);
  std::uint32_t offset = 6 + 16 * count;
  for (int i = 0; i < count; ++i) {
    const int n = qvl::icons::kFramePictures[i].size;
    file.push_back(n >= 256 ? 0 : n);  // 0 means 256
    file.push_back(n >= 256 ? 0 : n);
    file.push_back(0);  // no palette
    file.push_back(0);
    Put16(file, 1);   // planes
    Put16(file, 32);  // bits per pixel
    Put32(file, images[i].size());
    Put32(file, offset);
    offset += images[i].size();
  }
  for (const Bytes& image : images) file.insert(file.end(), image.begin(), image.end());

  return WriteFile(argv[1], file) ? 0 : 1;
}
