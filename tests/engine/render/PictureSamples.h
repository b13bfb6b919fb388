// Pictures of known pixels written with libpng and libjpeg (the writers, not the readers under test), and
// BMP files put together byte by byte, for the picture decoder's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine::testing {

// PNG colour types and their sample layout, as the file format numbers them.
enum class PngColor { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, Rgba = 6 };

struct PngSample {
    int width = 0;
    int height = 0;
    PngColor color = PngColor::Rgba;
    int bitDepth = 8;
    bool interlaced = false;
    // Rows from the top, each packed as the file stores it (16-bit samples big-endian, low bit depths
    // several to a byte).
    std::vector<uint8_t> rows;
    std::vector<uint8_t> palette;       // RGB triples
    std::vector<uint8_t> transparency;  // alpha per palette entry
};
std::string WritePng(const PngSample& sample);

// `samples`: rows from the top, `components` bytes per pixel (1 grey, 3 RGB, 4 CMYK stored inverted,
// 255 for no ink).
std::string WriteJpeg(int width, int height, int components, const std::vector<uint8_t>& samples,
                      bool progressive);

// A BMP file with a 40-byte header. `height` below 0 stores rows from the top. `rows` are the file's
// rows in file order without their padding to 4 bytes; `masks` (3 or 4) makes it a bit-field file.
std::string WriteBmp(int width, int height, int bitsPerPixel, const std::vector<std::vector<uint8_t>>& rows,
                     const std::vector<uint8_t>& paletteBgr = {}, const std::vector<uint32_t>& masks = {});

}  // namespace engine::testing
