// An image: a graphic that shows a sprite (or a plain rectangle of its colour without one), simple,
// nine-sliced by the sprite's border, or filled to a part given by `fillAmount` (horizontal, vertical or
// radial from a corner, an edge or the centre).
#pragma once

#include <memory>

#include "engine/render/Sprite.h"
#include "engine/uikit/ClippableGraphic.h"

namespace engine {

class Image : public ClippableGraphic {
public:
    // Tiled images are drawn like simple ones.
    enum class Type { Simple, Sliced, Tiled, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };
    // Fill origins: Horizontal: Left 0, Right 1. Vertical: Bottom 0, Top 1. Radial90: BottomLeft 0,
    // TopLeft 1, TopRight 2, BottomRight 3. Radial180 and Radial360: Bottom 0, Left 1, Top 2, Right 3.

    const std::shared_ptr<Sprite>& GetSprite() const { return _sprite; }
    void SetSprite(std::shared_ptr<Sprite> sprite);
    Type GetType() const { return _type; }
    void SetType(Type type);
    FillMethod GetFillMethod() const { return _fillMethod; }
    void SetFillMethod(FillMethod method);
    int FillOrigin() const { return _fillOrigin; }
    void SetFillOrigin(int origin);
    float FillAmount() const { return _fillAmount; }
    // Clamped to [0, 1].
    void SetFillAmount(float amount);
    bool FillClockwise() const { return _fillClockwise; }
    void SetFillClockwise(bool clockwise);
    bool FillCenter() const { return _fillCenter; }
    void SetFillCenter(bool fill);
    bool PreserveAspect() const { return _preserveAspect; }
    void SetPreserveAspect(bool preserve);

    // Sizes the rectangle to the sprite's own size.
    void SetNativeSize();
    std::shared_ptr<Texture> MainTexture() const override;

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    Rect DrawingRect() const;
    void Simple(VertexHelper& vh, const Rect& r) const;
    void Sliced(VertexHelper& vh, const Rect& r) const;
    void Filled(VertexHelper& vh, const Rect& r) const;

    std::shared_ptr<Sprite> _sprite;
    Type _type = Type::Simple;
    FillMethod _fillMethod = FillMethod::Radial360;
    int _fillOrigin = 0;
    float _fillAmount = 1.0f;
    bool _fillClockwise = true;
    bool _fillCenter = true;
    bool _preserveAspect = false;
};

}  // namespace engine
