// A sprite: a rectangle of a texture with a pivot, drawn by UI images.
#pragma once

#include <memory>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/render/Texture2D.h"

namespace engine {

class Sprite final : public Object {
public:
    // `rect` in texture pixels; `pivot` normalised within the rectangle; `border` left, bottom, right, top
    // in pixels (for sliced drawing).
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, const Rect& rect,
                                          const Vector2& pivot = {0.5f, 0.5f}, float pixelsPerUnit = 100.0f,
                                          const Vector4& border = Vector4(0.0f), std::string name = {});

    const std::shared_ptr<Texture2D>& Texture() const { return _texture; }
    const Rect& TextureRect() const { return _rect; }
    const Vector2& Pivot() const { return _pivot; }
    float PixelsPerUnit() const { return _pixelsPerUnit; }
    const Vector4& Border() const { return _border; }
    // The rectangle's corners as texture coordinates: (uMin, vMin, uMax, vMax).
    Vector4 UV() const;

    std::shared_ptr<Object> CloneObject() const override;

private:
    std::shared_ptr<Texture2D> _texture;
    Rect _rect;
    Vector2 _pivot{0.5f, 0.5f};
    float _pixelsPerUnit = 100.0f;
    Vector4 _border{0.0f};
};

}  // namespace engine
