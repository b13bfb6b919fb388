// 2D textures: pictures decoded by the picture decoder (they come from outside), encoded to PNG with stb
// (the pixels are our own).
#include "engine/render/Texture2D.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cstring>

#include "engine/render/PictureDecoder.h"

namespace engine {

Texture2D::Texture2D(int width, int height, std::string name) : Texture(std::move(name)) {
    Resize(width, height);
}

void Texture2D::Resize(int width, int height) {
    _width = std::clamp(width, 0, kMaxDimension);
    _height = std::clamp(height, 0, kMaxDimension);
    _pixels.assign(static_cast<std::size_t>(_width) * _height * 4, 0);
    ++_revision;
}

std::shared_ptr<Texture2D> Texture2D::Decode(std::string_view bytes, std::string* error) {
    auto t = std::make_shared<Texture2D>(0, 0);
    if (!t->LoadImage(bytes, error)) {
        return nullptr;
    }
    return t;
}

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
    _pixels = std::move(picture.pixels);
    ++_revision;
    return true;
}

namespace {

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
    // PNG rows run top-down; ours bottom-up.
    const std::size_t stride = static_cast<std::size_t>(_width) * 4;
    std::vector<uint8_t> flipped(_pixels.size());
    for (int y = 0; y < _height; ++y) {
        std::memcpy(&flipped[static_cast<std::size_t>(y) * stride],
                    &_pixels[static_cast<std::size_t>(_height - 1 - y) * stride], stride);
    }
    stbi_write_png_to_func(AppendBytes, &out, _width, _height, 4, flipped.data(), static_cast<int>(stride));
    return out;
}

Color Texture2D::GetPixel(int x, int y) const {
    if (_width == 0 || _height == 0) {
        return Color::Clear();
    }
    x = std::clamp(x, 0, _width - 1);
    y = std::clamp(y, 0, _height - 1);
    const uint8_t* p = &_pixels[(static_cast<std::size_t>(y) * _width + x) * 4];
    return Color::FromBytes(p[0], p[1], p[2], p[3]);
}

void Texture2D::SetPixel(int x, int y, const Color& color) {
    if (x < 0 || y < 0 || x >= _width || y >= _height) {
        return;
    }
    color.ToBytes(&_pixels[(static_cast<std::size_t>(y) * _width + x) * 4]);
}

Color Texture2D::GetPixelBilinear(float u, float v) const {
    if (_width == 0 || _height == 0) {
        return Color::Clear();
    }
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

std::shared_ptr<Object> Texture2D::CloneObject() const {
    auto t = std::make_shared<Texture2D>(0, 0, Name());
    t->_width = _width;
    t->_height = _height;
    t->_pixels = _pixels;
    t->_filterMode = _filterMode;
    t->_wrapMode = _wrapMode;
    return t;
}

}  // namespace engine
