// A 2D texture with its pixels in memory, rows from the bottom up as the renderer reads them: 8-bit RGBA
// (RGBA32), or 32-bit floats per channel (RGBAFloat: four, RFloat: one). Pictures are decoded from PNG
// or JPEG bytes into RGBA32 and encoded to PNG. An sRGB texture holds colours encoded for the eye and is
// decoded to linear values when sampled; a texture with a mip chain gets its smaller levels from the
// device when it is uploaded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Texture.h"

namespace engine {

enum class TextureFormat { RGBA32, RGBAFloat, RFloat };

class Texture2D final : public Texture {
public:
    // The largest width or height a decoded picture may have; larger ones are refused.
    static constexpr int kMaxDimension = 8192;

    Texture2D(int width, int height, std::string name = {});
    Texture2D(int width, int height, TextureFormat format, bool mipChain, bool sRGB, std::string name = {});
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
    TextureFormat Format() const { return _format; }
    bool MipChain() const { return _mipChain; }
    bool IsSRGB() const { return _sRGB; }
    // RGBA32 pixels (width × height × 4 bytes).
    const std::vector<uint8_t>& RawData() const { return _pixels; }
    std::vector<uint8_t>& MutableRawData() { return _pixels; }
    // Float pixels (width × height × channels); empty for RGBA32.
    const std::vector<float>& FloatData() const { return _floats; }
    std::vector<float>& MutableFloatData() { return _floats; }
    // Marks the pixels changed: a GL device uploads them again before the next draw that samples the
    // texture. The memory copy stays as it is.
    void Apply() { ++_revision; }
    uint64_t Revision() const { return _revision; }

    std::shared_ptr<Object> CloneObject() const override;

private:
    int Channels() const { return _format == TextureFormat::RFloat ? 1 : 4; }

    TextureFormat _format = TextureFormat::RGBA32;
    bool _mipChain = false;
    bool _sRGB = false;
    std::vector<uint8_t> _pixels;  // RGBA32: width × height × 4
    std::vector<float> _floats;    // float formats: width × height × channels
    uint64_t _revision = 0;
};

}  // namespace engine
