// A 2D texture with its pixels in memory (8-bit RGBA, rows from the bottom up as the renderer reads
// them). Pictures are decoded from PNG or JPEG bytes and encoded to PNG.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Texture.h"

namespace engine {

class Texture2D final : public Texture {
public:
    // The largest width or height a decoded picture may have; larger ones are refused.
    static constexpr int kMaxDimension = 8192;

    Texture2D(int width, int height, std::string name = {});
    // Decodes a PNG or JPEG picture; null (with the reason in `error` when given) if it is not one.
    static std::shared_ptr<Texture2D> Decode(std::string_view bytes, std::string* error = nullptr);

    // Replaces size and pixels with a decoded picture; false (keeping the old content) if it is not one.
    bool LoadImage(std::string_view bytes, std::string* error = nullptr);
    // The pixels as a PNG file.
    std::string EncodeToPNG() const;

    void Resize(int width, int height);
    Color GetPixel(int x, int y) const;
    void SetPixel(int x, int y, const Color& color);
    // Bilinear sample at normalised coordinates (u, v in [0, 1], clamped).
    Color GetPixelBilinear(float u, float v) const;
    const std::vector<uint8_t>& RawData() const { return _pixels; }
    std::vector<uint8_t>& MutableRawData() { return _pixels; }
    // Uploads to the device; the headless device keeps the memory copy only.
    void Apply() { ++_revision; }
    uint64_t Revision() const { return _revision; }

    std::shared_ptr<Object> CloneObject() const override;

private:
    std::vector<uint8_t> _pixels;  // width × height × 4
    uint64_t _revision = 0;
};

}  // namespace engine
