#pragma once
// Bitmap files for tests, built pixel by pixel. Header only, so that the
// Win32 test programs, which build without the test support library, use it
// too.
#include <cstdint>
#include <string>

namespace testing_support {

// A 24-bit uncompressed BMP of width x height. pixel(x, y), with (0, 0) the
// top-left corner, gives each pixel as 0x00BBGGRR. Rows are stored bottom-up
// (the usual form) unless `topDown`, each padded with zeros to 4 bytes.
template <typename PixelAt>
std::string Bmp24(int width, int height, PixelAt pixel, bool topDown = false) {
  const auto le = [](uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
  };
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
  std::string rows;
  for (int r = 0; r < height; ++r) {
    const int y = topDown ? r : height - 1 - r;
    std::string row;
    for (int x = 0; x < width; ++x) {
      const uint32_t colour = pixel(x, y);
      row += static_cast<char>((colour >> 16) & 0xFF);  // blue
      row += static_cast<char>((colour >> 8) & 0xFF);   // green
      row += static_cast<char>(colour & 0xFF);          // red
    }
    row.resize(stride, '\0');
    rows += row;
  }
  const uint32_t pixelBytes = static_cast<uint32_t>(rows.size());
  // BITMAPFILEHEADER: "BM", file size, reserved, offset of the pixels.
  std::string file = "BM" + le(54 + pixelBytes, 4) + le(0, 4) + le(54, 4);
  // BITMAPINFOHEADER: size, width, height (negative: top-down), planes, bits,
  // compression, image size, resolution x and y, colours used and important.
  file += le(40, 4) + le(static_cast<uint32_t>(width), 4) +
          le(static_cast<uint32_t>(topDown ? -height : height), 4) + le(1, 2) + le(24, 2);
  file += le(0, 4) + le(pixelBytes, 4) + le(0, 4) + le(0, 4) + le(0, 4) + le(0, 4);
  return file + rows;
}

}  // namespace testing_support
