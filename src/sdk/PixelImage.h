// A decoded picture in memory: width × height pixels of 1 to 4 byte channels, rows top to bottom. The SDK
// object's desktop picker decodes the chosen picture into one, scales it and writes it back as PNG.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct PixelImage {
    int width = 0;
    int height = 0;
    // Bytes per pixel: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA.
    int channels = 0;
    std::vector<std::uint8_t> pixels;

    bool Empty() const { return width <= 0 || height <= 0 || pixels.empty(); }

    // Decodes PNG, JPEG or BMP bytes, keeping the file's channels. Throws std::runtime_error when the
    // bytes are not a picture, are broken or truncated, or exceed 8192 pixels on a side.
    static PixelImage Decode(std::string_view bytes);
    // The picture as PNG bytes with the same channels. Throws std::runtime_error when it cannot be encoded.
    std::string EncodePng() const;
};
