// Sprites.
#include "engine/render/Sprite.h"

namespace engine {

// Builds a sprite from a texture and a pixel rectangle, which UV later turns into texture
// coordinates.
std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, const Rect& rect,
                                       const Vector2& pivot, float pixelsPerUnit, const Vector4& border,
                                       std::string name) {
    auto s = std::make_shared<Sprite>();
    // An empty name falls back to the texture's, which must be read before the next line moves the
    // texture away.
    s->SetName(name.empty() && texture ? texture->Name() : std::move(name));
    s->_texture = std::move(texture);
    s->_rect = rect;
    s->_pivot = pivot;
    // Zero or negative values become 100.
    s->_pixelsPerUnit = pixelsPerUnit > 0 ? pixelsPerUnit : 100.0f;
    s->_border = border;
    return s;
}

// A rectangle from x = 32 to 64 in a 128-wide texture gives u from 0.25 to 0.5. Without a texture
// or size it returns the full range, avoiding a division by zero.
Vector4 Sprite::UV() const {
    if (!_texture || _texture->Width() == 0 || _texture->Height() == 0) {
        return {0, 0, 1, 1};
    }
    float w = static_cast<float>(_texture->Width());
    float h = static_cast<float>(_texture->Height());
    return {_rect.xMin() / w, _rect.yMin() / h, _rect.xMax() / w, _rect.yMax() / h};
}

// The clone shares the texture; its pixels are not copied.
std::shared_ptr<Object> Sprite::CloneObject() const {
    return Create(_texture, _rect, _pivot, _pixelsPerUnit, _border, Name());
}

}  // namespace engine
