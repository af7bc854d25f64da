// Writes the program's frame icons as PNG files for the desktop's icon
// theme, straight from the pixel arrays compiled into qvl, so the installed
// icons are the very pictures the window shows.
//   export_icons OUTDIR  ->  OUTDIR/<n>x<n>/apps/qvl.png
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/icon_data.h"

namespace {

void PutU32(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

void PutChunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
  PutU32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
  PutU32(out, static_cast<std::uint32_t>(crc));
}

bool WritePng(const std::filesystem::path& file, const qvl::icons::Picture& picture) {
  const int n = picture.size;
  std::vector<unsigned char> raw;  // filter byte 0, then RGBA per row
  raw.reserve(static_cast<std::size_t>(n) * (4 * n + 1));
  for (int y = 0; y < n; ++y) {
    raw.push_back(0);
    for (int x = 0; x < n; ++x) {
      const int i = y * n + x;
      raw.insert(raw.end(), picture.rgb + 3 * i, picture.rgb + 3 * i + 3);
      raw.push_back(picture.alpha[i]);
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<unsigned char> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
    return false;
  packed.resize(packedSize);

  std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> header;
  PutU32(header, static_cast<std::uint32_t>(n));
  PutU32(header, static_cast<std::uint32_t>(n));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter set, no interlace
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", {});

  std::FILE* f = std::fopen(file.string().c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: export_icons OUTDIR\n");
    return 2;
  }
  for (const auto& picture : qvl::icons::kFramePictures) {
    const std::string size = std::to_string(picture.size) + "x" + std::to_string(picture.size);
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / size / "apps";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !WritePng(dir / "qvl.png", picture)) {
      std::fprintf(stderr, "export_icons: cannot write %s\n", (dir / "qvl.png").string().c_str());
      return 1;
    }
  }
  return 0;
}
