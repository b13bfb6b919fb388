// 2D textures: pictures decoded by the picture decoder (they come from outside), encoded to PNG with stb
// (the pixels are our own).
#include "engine/render/Texture2D.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cstring>

#include "engine/render/PictureDecoder.h"

namespace engine {

// Keeps the pixels in one of two stores, bytes for RGBA32 and floats for the other formats, both
// row by row from the bottom. Resize and LoadImage replace the store and raise the revision.
// SetPixel does not, so a caller that writes pixels calls Apply once afterwards.
Texture2D::Texture2D(int width, int height, std::string name) : Texture(std::move(name)) {
    Resize(width, height);
}

// The sRGB flag is kept for RGBA32 only; float formats drop it. The format is set before Resize,
// which picks the store by it.
Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain, bool sRGB, std::string name)
    : Texture(std::move(name)),
      _format(format),
      _mipChain(mipChain),
      _sRGB(sRGB && format == TextureFormat::RGBA32) {
    Resize(width, height);
}

// Discards the old content instead of scaling it: every channel becomes zero. Sizes outside the
// range are clamped silently, so a width of 10000 becomes 8192 and a negative one 0.
void Texture2D::Resize(int width, int height) {
    _width = std::clamp(width, 0, kMaxDimension);
    _height = std::clamp(height, 0, kMaxDimension);
    const std::size_t count = static_cast<std::size_t>(_width) * _height;
    if (_format == TextureFormat::RGBA32) {
        _pixels.assign(count * 4, 0);
        _floats.clear();
    } else {
        _pixels.clear();
        _floats.assign(count * Channels(), 0.0f);
    }
    ++_revision;
}

std::shared_ptr<Texture2D> Texture2D::Decode(std::string_view bytes, std::string* error) {
    auto t = std::make_shared<Texture2D>(0, 0);
    if (!t->LoadImage(bytes, error)) {
        return nullptr;
    }
    return t;
}

// Decodes into a local picture first, so a failure returns before any member has changed.
bool Texture2D::LoadImage(std::string_view bytes, std::string* error) {
    PictureDecodeOptions options;
    options.channels = 4;
    options.bottomUp = true;
    options.maxDimension = kMaxDimension;
    DecodedPicture picture;
    std::string why;
    if (!PictureDecoder::Decode(bytes, options, picture, why)) {
        if (error != nullptr) {
            *error = std::move(why);
        }
        return false;
    }
    _width = picture.width;
    _height = picture.height;
    // The decoder was asked for four channels, so a texture that held floats becomes RGBA32 here.
    // The mip chain and sRGB flags stay as they were.
    _format = TextureFormat::RGBA32;
    _floats.clear();
    _pixels = std::move(picture.pixels);
    ++_revision;
    return true;
}

namespace {

// Receives encoded bytes from stb; `context` is the output string that EncodeToPNG passes in.
void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::string*>(context);
    out->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

}  // namespace

std::string Texture2D::EncodeToPNG() const {
    std::string out;
    if (_width == 0 || _height == 0) {
        return out;
    }
    // PNG rows run top-down; ours bottom-up. Float pixels are clamped to 8 bits.
    const std::size_t stride = static_cast<std::size_t>(_width) * 4;
    std::vector<uint8_t> flipped(stride * _height);
    // With a height of 4, output row 0 is taken from stored row 3.
    for (int y = 0; y < _height; ++y) {
        uint8_t* row = &flipped[static_cast<std::size_t>(y) * stride];
        if (_format == TextureFormat::RGBA32) {
            std::memcpy(row, &_pixels[static_cast<std::size_t>(_height - 1 - y) * stride], stride);
        } else {
            for (int x = 0; x < _width; ++x) {
                // Going through GetPixel gives RFloat pixels zero green and blue and full alpha.
                GetPixel(x, _height - 1 - y).ToBytes(row + static_cast<std::size_t>(x) * 4);
            }
        }
    }
    stbi_write_png_to_func(AppendBytes, &out, _width, _height, 4, flipped.data(), static_cast<int>(stride));
    return out;
}

// Coordinates outside the texture are clamped to the nearest edge pixel; GetPixelBilinear relies
// on this for its neighbours.
Color Texture2D::GetPixel(int x, int y) const {
    if (_width == 0 || _height == 0) {
        return Color::Clear();
    }
    x = std::clamp(x, 0, _width - 1);
    y = std::clamp(y, 0, _height - 1);
    const std::size_t i = static_cast<std::size_t>(y) * _width + x;
    if (_format == TextureFormat::RFloat) {
        return Color(_floats[i], 0.0f, 0.0f, 1.0f);
    }
    if (_format == TextureFormat::RGBAFloat) {
        return Color(_floats[i * 4], _floats[i * 4 + 1], _floats[i * 4 + 2], _floats[i * 4 + 3]);
    }
    const uint8_t* p = &_pixels[i * 4];
    return Color::FromBytes(p[0], p[1], p[2], p[3]);
}

// Writes outside the texture are ignored, not clamped as in GetPixel. RFloat keeps only the red
// channel.
void Texture2D::SetPixel(int x, int y, const Color& color) {
    if (x < 0 || y < 0 || x >= _width || y >= _height) {
        return;
    }
    const std::size_t i = static_cast<std::size_t>(y) * _width + x;
    if (_format == TextureFormat::RFloat) {
        _floats[i] = color.r;
    } else if (_format == TextureFormat::RGBAFloat) {
        _floats[i * 4] = color.r;
        _floats[i * 4 + 1] = color.g;
        _floats[i * 4 + 2] = color.b;
        _floats[i * 4 + 3] = color.a;
    } else {
        color.ToBytes(&_pixels[i * 4]);
    }
}

Color Texture2D::GetPixelBilinear(float u, float v) const {
    if (_width == 0 || _height == 0) {
        return Color::Clear();
    }
    // Pixel centres lie at half positions, hence the shift. With a width of 4, u = 0.5 gives fx =
    // 1.5, an even mix of pixels 1 and 2. At u = 0, x0 is -1 and both neighbours clamp to pixel 0;
    // the wrap mode plays no part.
    float fx = Mathf::Clamp01(u) * _width - 0.5f;
    float fy = Mathf::Clamp01(v) * _height - 0.5f;
    int x0 = static_cast<int>(std::floor(fx));
    int y0 = static_cast<int>(std::floor(fy));
    float tx = fx - x0;
    float ty = fy - y0;
    Color a = Color::LerpUnclamped(GetPixel(x0, y0), GetPixel(x0 + 1, y0), tx);
    Color b = Color::LerpUnclamped(GetPixel(x0, y0 + 1), GetPixel(x0 + 1, y0 + 1), tx);
    return Color::LerpUnclamped(a, b, ty);
}

// Starts from an empty texture and copies the fields, so the clone has pixels of its own. The
// revision is not carried over; the clone counts its own changes.
std::shared_ptr<Object> Texture2D::CloneObject() const {
    auto t = std::make_shared<Texture2D>(0, 0, Name());
    t->_width = _width;
    t->_height = _height;
    t->_format = _format;
    t->_mipChain = _mipChain;
    t->_sRGB = _sRGB;
    t->_pixels = _pixels;
    t->_floats = _floats;
    t->_filterMode = _filterMode;
    t->_wrapMode = _wrapMode;
    return t;
}

}  // namespace engine
