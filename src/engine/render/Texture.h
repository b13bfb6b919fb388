// Textures: the base of 2D textures and render textures (size, filtering, wrapping).
#pragma once

#include "engine/core/Object.h"

namespace engine {

// Holds the size and sampling settings that textures have in common. The size is read-only to
// callers; derived classes write the protected fields themselves, as Texture2D does when it
// resizes or loads a picture.
enum class FilterMode { Point, Bilinear, Trilinear };
enum class TextureWrapMode { Repeat, Clamp, Mirror };

class Texture : public Object {
public:
    explicit Texture(std::string name = {}) : Object(std::move(name)) {}

    int Width() const { return _width; }
    int Height() const { return _height; }
    FilterMode GetFilterMode() const { return _filterMode; }
    void SetFilterMode(FilterMode mode) { _filterMode = mode; }
    TextureWrapMode WrapMode() const { return _wrapMode; }
    void SetWrapMode(TextureWrapMode mode) { _wrapMode = mode; }

protected:
    // Zero in either dimension means there are no pixels.
    int _width = 0;
    int _height = 0;
    FilterMode _filterMode = FilterMode::Bilinear;
    TextureWrapMode _wrapMode = TextureWrapMode::Repeat;
};

}  // namespace engine
