// Images: the simple, sliced and filled meshes.
#include "engine/uikit/Image.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/uikit/RectTransform.h"
#include "engine/uikit/VertexHelper.h"

namespace engine {
namespace {

// Canvas units per sprite pixel: sprites of 100 pixels per unit draw one canvas unit per pixel.
constexpr float kReferencePixelsPerUnit = 100.0f;

// Texture rectangle as (u min, v min, u max, v max); without a sprite it spans the whole texture,
// which is then the white one.
Vector4 SpriteUV(const Sprite* sprite) {
    return sprite ? sprite->UV() : Vector4(0, 0, 1, 1);
}

// Adds the quad (x0, y0)-(x1, y1) with texture coordinates (u0, v0)-(u1, v1).
void AddQuad(VertexHelper& vh, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
             const Color& color) {
    UIVertex q[4];
    q[0].position = {x0, y1, 0};
    q[0].uv0 = {u0, v1};
    q[1].position = {x1, y1, 0};
    q[1].uv0 = {u1, v1};
    q[2].position = {x1, y0, 0};
    q[2].uv0 = {u1, v0};
    q[3].position = {x0, y0, 0};
    q[3].uv0 = {u0, v0};
    for (auto& v : q) {
        v.color = color;
    }
    vh.AddUIVertexQuad(q);
}

// The point where the ray from `c` at `angle` (radians) leaves `r`.
Vector2 ExitPoint(const Rect& r, const Vector2& c, float angle) {
    Vector2 d(std::cos(angle), std::sin(angle));
    float t = Mathf::Infinity;
    // Each axis limits the travel to the side the ray heads for, and the smaller limit wins.
    // Nearly zero components are ignored: at 180 degrees the sine comes out around -1e-7, and a
    // centre lying on the bottom edge would otherwise get t = 0, collapsing the rim point onto the
    // centre.
    if (d.x > 1e-6f) {
        t = std::min(t, (r.xMax() - c.x) / d.x);
    } else if (d.x < -1e-6f) {
        t = std::min(t, (r.xMin() - c.x) / d.x);
    }
    if (d.y > 1e-6f) {
        t = std::min(t, (r.yMax() - c.y) / d.y);
    } else if (d.y < -1e-6f) {
        t = std::min(t, (r.yMin() - c.y) / d.y);
    }
    return c + d * t;
}

}  // namespace

void Image::SetSprite(std::shared_ptr<Sprite> sprite) {
    if (sprite == _sprite) {
        return;
    }
    _sprite = std::move(sprite);
    // A new sprite can change the texture as well as the mesh, so more than the vertices is marked
    // dirty.
    SetAllDirty();
}

void Image::SetType(Type type) {
    if (type != _type) {
        _type = type;
        SetVerticesDirty();
    }
}

void Image::SetFillMethod(FillMethod method) {
    if (method != _fillMethod) {
        _fillMethod = method;
        // Origin numbers mean different sides for different methods, so the old one is dropped;
        // set the method before the origin.
        _fillOrigin = 0;
        SetVerticesDirty();
    }
}

void Image::SetFillOrigin(int origin) {
    if (origin != _fillOrigin) {
        _fillOrigin = origin;
        SetVerticesDirty();
    }
}

void Image::SetFillAmount(float amount) {
    // Clamped before the comparison, so 1.5 on a full image counts as unchanged and causes no
    // rebuild.
    amount = Mathf::Clamp01(amount);
    if (amount != _fillAmount) {
        _fillAmount = amount;
        SetVerticesDirty();
    }
}

void Image::SetFillClockwise(bool clockwise) {
    if (clockwise != _fillClockwise) {
        _fillClockwise = clockwise;
        SetVerticesDirty();
    }
}

void Image::SetFillCenter(bool fill) {
    if (fill != _fillCenter) {
        _fillCenter = fill;
        SetVerticesDirty();
    }
}

void Image::SetPreserveAspect(bool preserve) {
    if (preserve != _preserveAspect) {
        _preserveAspect = preserve;
        SetVerticesDirty();
    }
}

void Image::SetNativeSize() {
    RectTransform* rt = GetRectTransform();
    if (rt == nullptr || !_sprite) {
        return;
    }
    // A 64x32 sprite at 50 pixels per unit gets scale 2 and so a 128x64 rectangle.
    float scale = kReferencePixelsPerUnit / _sprite->PixelsPerUnit();
    rt->SetSize(_sprite->TextureRect().Size() * scale);
}

std::shared_ptr<Texture> Image::MainTexture() const {
    if (_sprite && _sprite->Texture()) {
        return _sprite->Texture();
    }
    return WhiteTexture();
}

Rect Image::DrawingRect() const {
    RectTransform* rt = GetRectTransform();
    Rect r = rt ? rt->GetRect() : Rect();
    if (!_preserveAspect || !_sprite || _sprite->TextureRect().height <= 0 || r.height <= 0) {
        return r;
    }
    float spriteRatio = _sprite->TextureRect().width / _sprite->TextureRect().height;
    float rectRatio = r.width / r.height;
    Vector2 pivot = rt->Pivot();
    // A sprite wider in proportion than the rectangle keeps the full width and loses height;
    // otherwise it keeps the height. The pivot divides the spare room: a square sprite in a
    // 200x100 rectangle becomes 100 wide and, with pivot.x 0.5, moves right by 50.
    if (spriteRatio > rectRatio) {
        float h = r.width / spriteRatio;
        r.y += (r.height - h) * pivot.y;
        r.height = h;
    } else {
        float w = r.height * spriteRatio;
        r.x += (r.width - w) * pivot.x;
        r.width = w;
    }
    return r;
}

void Image::OnPopulateMesh(VertexHelper& vh) {
    // Cleared first, so an image without a RectTransform ends up with an empty mesh.
    vh.Clear();
    if (GetRectTransform() == nullptr) {
        return;
    }
    Rect r = DrawingRect();
    switch (_type) {
        case Type::Sliced:
            // Sliced() dereferences the sprite, so this test must stay in front of it; with a zero
            // border there is nothing to slice.
            if (_sprite && _sprite->Border() != Vector4(0.0f)) {
                Sliced(vh, r);
            } else {
                Simple(vh, r);
            }
            break;
        case Type::Filled:
            Filled(vh, r);
            break;
        case Type::Simple:
        case Type::Tiled:
            Simple(vh, r);
            break;
    }
}

void Image::Simple(VertexHelper& vh, const Rect& r) const {
    Vector4 uv = SpriteUV(_sprite.get());
    AddQuad(vh, r.xMin(), r.yMin(), r.xMax(), r.yMax(), uv.x, uv.y, uv.z, uv.w, _color);
}

void Image::Sliced(VertexHelper& vh, const Rect& r) const {
    const Sprite& s = *_sprite;
    Vector4 uv = s.UV();
    Rect tr = s.TextureRect();
    float scale = kReferencePixelsPerUnit / s.PixelsPerUnit();
    // Border in canvas units (left, bottom, right, top), shrunk when the rectangle is too small for it.
    Vector4 border = s.Border() * scale;
    float bx = border.x + border.z, by = border.y + border.w;
    // Both sides shrink in proportion: borders of 30 and 10 in a width of 20 become 15 and 5,
    // which leaves the middle column no width and so no quads.
    if (bx > r.width && bx > 0) {
        border.x *= r.width / bx;
        border.z *= r.width / bx;
    }
    if (by > r.height && by > 0) {
        border.y *= r.height / by;
        border.w *= r.height / by;
    }
    float xs[4] = {r.xMin(), r.xMin() + border.x, r.xMax() - border.z, r.xMax()};
    float ys[4] = {r.yMin(), r.yMin() + border.y, r.yMax() - border.w, r.yMax()};
    // Texture coordinates per sprite pixel. The cuts below use the unscaled border, so a corner
    // shows its whole part of the picture even when drawn smaller: with u from 0 to 0.5 over 100
    // pixels, a left border of 20 pixels cuts at 0.1.
    float du = tr.width > 0 ? (uv.z - uv.x) / tr.width : 0.0f;
    float dv = tr.height > 0 ? (uv.w - uv.y) / tr.height : 0.0f;
    const Vector4& pb = s.Border();
    float us[4] = {uv.x, uv.x + pb.x * du, uv.z - pb.z * du, uv.z};
    float vs[4] = {uv.y, uv.y + pb.y * dv, uv.w - pb.w * dv, uv.w};
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            if (x == 1 && y == 1 && !_fillCenter) {
                continue;
            }
            if (xs[x + 1] - xs[x] <= 0 || ys[y + 1] - ys[y] <= 0) {
                continue;
            }
            AddQuad(vh, xs[x], ys[y], xs[x + 1], ys[y + 1], us[x], vs[y], us[x + 1], vs[y + 1], _color);
        }
    }
}

void Image::Filled(VertexHelper& vh, const Rect& r) const {
    if (_fillAmount <= 0.0f || r.width <= 0 || r.height <= 0) {
        return;
    }
    Vector4 uv = SpriteUV(_sprite.get());
    // Maps a point of the rectangle to the matching texture point, so a partial fill cuts the
    // picture off instead of squeezing it. The early return above keeps these divisions away from
    // zero.
    auto uvAt = [&](const Vector2& p) {
        float tx = (p.x - r.xMin()) / r.width, ty = (p.y - r.yMin()) / r.height;
        return Vector2(uv.x + (uv.z - uv.x) * tx, uv.y + (uv.w - uv.y) * ty);
    };
    if (_fillMethod == FillMethod::Horizontal || _fillMethod == FillMethod::Vertical) {
        float x0 = r.xMin(), y0 = r.yMin(), x1 = r.xMax(), y1 = r.yMax();
        if (_fillMethod == FillMethod::Horizontal) {
            float w = r.width * _fillAmount;
            // Origin 1 keeps the right side fixed: a width of 200 at 0.25 draws the last 50 units.
            // Other values grow from the left.
            if (_fillOrigin == 1) {
                x0 = x1 - w;
            } else {
                x1 = x0 + w;
            }
        } else {
            float h = r.height * _fillAmount;
            if (_fillOrigin == 1) {
                y0 = y1 - h;
            } else {
                y1 = y0 + h;
            }
        }
        Vector2 a = uvAt({x0, y0}), b = uvAt({x1, y1});
        AddQuad(vh, x0, y0, x1, y1, a.x, a.y, b.x, b.y, _color);
        return;
    }

    // Radial fills: a fan from the centre of the sweep over the part of the rectangle it covers.
    Vector2 centre;
    float start = 0.0f, sweep = 0.0f;  // degrees, counter-clockwise positive
    const float pi = Mathf::PI;
    if (_fillMethod == FillMethod::Radial360) {
        centre = r.Center();
        static const float kStart[4] = {-90.0f, 180.0f, 90.0f, 0.0f};
        // The mask keeps the index within 0 to 3 whatever origin was set; 5 picks entry 1.
        start = kStart[_fillOrigin & 3];
        sweep = 360.0f;
    } else if (_fillMethod == FillMethod::Radial180) {
        static const Vector2 kEdge[4] = {{0.5f, 0.0f}, {0.0f, 0.5f}, {0.5f, 1.0f}, {1.0f, 0.5f}};
        static const float kStart[4] = {0.0f, -90.0f, 180.0f, 90.0f};
        const Vector2& e = kEdge[_fillOrigin & 3];
        centre = {r.xMin() + e.x * r.width, r.yMin() + e.y * r.height};
        start = kStart[_fillOrigin & 3];
        sweep = 180.0f;
    } else {
        static const Vector2 kCorner[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        static const float kStart[4] = {0.0f, -90.0f, 180.0f, 90.0f};
        const Vector2& c = kCorner[_fillOrigin & 3];
        centre = {r.xMin() + c.x * r.width, r.yMin() + c.y * r.height};
        start = kStart[_fillOrigin & 3];
        sweep = 90.0f;
    }
    // Clockwise fills start at the far end of the counter-clockwise sweep and run backwards.
    float amount = sweep * _fillAmount;
    // For Radial360 from the bottom, clockwise and a quarter full, start -90 gives from = 270 and
    // to = 180, which is the lower-left part of the rectangle.
    float from = _fillClockwise ? start + sweep : start;
    float to = _fillClockwise ? from - amount : from + amount;
    float lo = std::min(from, to), hi = std::max(from, to);

    std::vector<float> angles{lo};
    const Vector2 corners[4] = {r.Min(), {r.xMax(), r.yMin()}, r.Max(), {r.xMin(), r.yMax()}};
    // Corners inside the sweep must become rim points, or the fan would cut straight across them.
    for (const Vector2& c : corners) {
        Vector2 d = c - centre;
        // The corner that a Radial90 fill turns around coincides with the centre and has no
        // direction.
        if (glm::dot(d, d) < 1e-8f) {
            continue;
        }
        float a = std::atan2(d.y, d.x) * Mathf::Rad2Deg;
        // atan2 gives -180 to 180 while a sweep can reach 450, so whole turns are tried: the
        // lower-left corner of a square, at -135, matches as 225 in a sweep from 180 to 270. The
        // strict comparisons avoid repeating the end angles.
        for (float k = -720.0f; k <= 720.0f; k += 360.0f) {
            if (a + k > lo && a + k < hi) {
                angles.push_back(a + k);
            }
        }
    }
    angles.push_back(hi);
    std::sort(angles.begin(), angles.end());

    // Taken before any vertex is added, since the triangles count from it. Rim points follow the
    // centre in angle order, so neighbours share a triangle: a full Radial360 has two end angles
    // and four corners, hence five triangles.
    int centreIndex = vh.currentVertCount();
    vh.AddVert(Vector3(centre, 0.0f), _color, uvAt(centre));
    for (float a : angles) {
        Vector2 p = ExitPoint(r, centre, a * pi / 180.0f);
        vh.AddVert(Vector3(p, 0.0f), _color, uvAt(p));
    }
    for (int i = 0; i + 1 < static_cast<int>(angles.size()); ++i) {
        vh.AddTriangle(centreIndex, centreIndex + 1 + i, centreIndex + 2 + i);
    }
}

}  // namespace engine
