// Frame buffers: clearing and conversion to a PNG file or a texture.
#include "engine/window/FrameBuffer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/render/Texture2D.h"

namespace engine {

// Keeps a tightly packed RGBA picture whose byte count follows its width and height, fills it with
// one opaque colour, and turns it upside down into a texture, which is also the step PNG encoding
// goes through.
void FrameBuffer::Resize(int w, int h) {
    width = std::max(0, w);
    height = std::max(0, h);
    pixels.resize(static_cast<std::size_t>(width) * height * 4);
}

void FrameBuffer::Clear(uint8_t r, uint8_t g, uint8_t b) {
    // The first pixel is written without a further size check, so an empty picture has to leave
    // here.
    if (pixels.empty()) {
        return;
    }
    const uint8_t pixel[4] = {r, g, b, 255};
    std::memcpy(pixels.data(), pixel, 4);
    // Doubling copies: a few memcpy calls fill the whole picture.
    std::size_t filled = 4;
    // With 3 pixels (12 bytes) `filled` goes 4, 8, 12, the last copy being cut to the 4 bytes
    // left.
    while (filled < pixels.size()) {
        const std::size_t n = std::min(filled, pixels.size() - filled);
        std::memcpy(pixels.data() + filled, pixels.data(), n);
        filled += n;
    }
}

std::shared_ptr<Texture2D> FrameBuffer::ToTexture() const {
    auto texture = std::make_shared<Texture2D>(width, height, "Frame");
    auto& out = texture->MutableRawData();
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        // With height 3, row 0 goes to texture row 2.
        std::memcpy(out.data() + static_cast<std::size_t>(height - 1 - y) * rowBytes, Row(y), rowBytes);
    }
    texture->Apply();
    return texture;
}

std::string FrameBuffer::EncodePNG() const {
    return ToTexture()->EncodeToPNG();
}

}  // namespace engine
