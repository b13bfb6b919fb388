// One picture of the screen as the window shows it: 8-bit RGBA pixels, rows from the top down (the order
// windows and picture files use), opaque.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Texture2D;

struct FrameBuffer {
    int width = 0;
    int height = 0;
    // width × height × 4 bytes: red, green, blue, alpha.
    std::vector<uint8_t> pixels;

    // Sets the size; the content is undefined until the next Clear.
    void Resize(int w, int h);
    void Clear(uint8_t r, uint8_t g, uint8_t b);
    uint8_t* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width * 4; }
    const uint8_t* Row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width * 4; }

    // The picture as a PNG file's bytes.
    std::string EncodePNG() const;
    // The picture as a texture (rows from the bottom, as textures keep them).
    std::shared_ptr<Texture2D> ToTexture() const;
};

}  // namespace engine
