// Canvas snapshots: a small triangle rasterizer over the canvas's meshes.
#include "engine/uikit/CanvasSnapshot.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture2D.h"
#include "engine/uikit/Canvas.h"
#include "engine/uikit/CanvasGroup.h"
#include "engine/uikit/ClippableGraphic.h"
#include "engine/uikit/Graphic.h"
#include "engine/uikit/RectTransform.h"

namespace engine::CanvasSnapshot {
namespace {

// Rasterizes a canvas hierarchy on the processor. Render rebuilds the meshes, sorts the graphics,
// maps their vertices from root-canvas space to pixels and hands each triangle to DrawTriangle.
// That function finds the covered pixel centres, interpolates colour and texture coordinates,
// samples the texture and blends the result into the buffer held by Target. The buffer is copied
// to the texture only after the last graphic, so later triangles always blend over the finished
// result of earlier ones.
struct Vertex {
    Vector2 p;
    Vector2 uv;
    Color c;
};

struct Target {
    int width;
    int height;
    std::vector<Color> pixels;  // rows from the bottom

    // Source-over blending with colours not multiplied by alpha, hence the division by the
    // resulting alpha. Source and destination alphas of 0.5 give 0.75 with a keep of 0.25, so the
    // source makes up two thirds of the colour. A resulting alpha of zero is handled first to
    // avoid dividing by zero. The caller must pass coordinates inside the target, as nothing here
    // checks them.
    void Blend(int x, int y, const Color& src) {
        Color& dst = pixels[static_cast<std::size_t>(y) * width + x];
        float a = Mathf::Clamp01(src.a);
        float outA = a + dst.a * (1.0f - a);
        if (outA <= 0.0f) {
            dst = Color::Clear();
            return;
        }
        float keep = dst.a * (1.0f - a);
        dst = Color((src.r * a + dst.r * keep) / outA, (src.g * a + dst.g * keep) / outA,
                    (src.b * a + dst.b * keep) / outA, outA);
    }
};

// A missing or empty texture samples as white, which leaves the vertex colour unchanged when the
// two are multiplied. In point mode the clamp keeps a coordinate of exactly 1 on the last texel:
// with width 4, 1.0 gives index 4, clamped to 3.
Color Sample(const Texture2D* tex, const Vector2& uv) {
    if (tex == nullptr || tex->Width() == 0 || tex->Height() == 0) {
        return Color::White();
    }
    if (tex->GetFilterMode() == FilterMode::Point) {
        int x = std::clamp(static_cast<int>(std::floor(uv.x * tex->Width())), 0, tex->Width() - 1);
        int y = std::clamp(static_cast<int>(std::floor(uv.y * tex->Height())), 0, tex->Height() - 1);
        return tex->GetPixel(x, y);
    }
    return tex->GetPixelBilinear(uv.x, uv.y);
}

// Twice the signed area of the triangle a, b, p: positive when p lies to the left of the line from
// a to b. For (0,0), (2,0), (0,2) it is 4, and the area is 2.
float Edge(const Vector2& a, const Vector2& b, const Vector2& p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// Pixels whose centre lies on an edge belong to one of the two triangles sharing it: the top and left
// edges of a counter-clockwise triangle (y up) own them.
bool Owns(const Vector2& a, const Vector2& b) {
    float dx = b.x - a.x, dy = b.y - a.y;
    return dy < 0.0f || (dy == 0.0f && dx < 0.0f);
}

void DrawTriangle(Target& t, Vertex v0, Vertex v1, Vertex v2, const Texture2D* tex, float alpha,
                  const Rect* clip) {
    float area = Edge(v0.p, v1.p, v2.p);
    // Degenerate triangles cover nothing and would make the division by area below meaningless.
    if (std::fabs(area) < 1e-12f) {
        return;
    }
    // Swapping two corners turns a clockwise triangle counter-clockwise, so mirrored graphics are
    // drawn too. The inside test and Owns both rely on this winding.
    if (area < 0.0f) {
        std::swap(v1, v2);
        area = -area;
    }
    float minX = std::min({v0.p.x, v1.p.x, v2.p.x}), maxX = std::max({v0.p.x, v1.p.x, v2.p.x});
    float minY = std::min({v0.p.y, v1.p.y, v2.p.y}), maxY = std::max({v0.p.y, v1.p.y, v2.p.y});
    if (clip != nullptr) {
        minX = std::max(minX, clip->xMin());
        maxX = std::min(maxX, clip->xMax());
        minY = std::max(minY, clip->yMin());
        maxY = std::min(maxY, clip->yMax());
    }
    // Pixel x has its centre at x + 0.5, hence the shift by half. The bounds may be one pixel too
    // wide: a minX of 2.2 starts at pixel 1, whose centre 1.5 the tests below reject. They are
    // also cut to the target, which Blend needs.
    int x0 = std::max(0, static_cast<int>(std::floor(minX - 0.5f)));
    int x1 = std::min(t.width - 1, static_cast<int>(std::ceil(maxX - 0.5f)));
    int y0 = std::max(0, static_cast<int>(std::floor(minY - 0.5f)));
    int y1 = std::min(t.height - 1, static_cast<int>(std::ceil(maxY - 0.5f)));
    bool own0 = Owns(v1.p, v2.p), own1 = Owns(v2.p, v0.p), own2 = Owns(v0.p, v1.p);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            Vector2 p(x + 0.5f, y + 0.5f);
            // The clip is half-open, so a centre exactly on the line between two adjoining clip
            // rectangles falls in just one of them.
            if (clip != nullptr &&
                !(p.x >= clip->xMin() && p.x < clip->xMax() && p.y >= clip->yMin() && p.y < clip->yMax())) {
                continue;
            }
            float w0 = Edge(v1.p, v2.p, p), w1 = Edge(v2.p, v0.p, p), w2 = Edge(v0.p, v1.p, p);
            // A centre exactly on an edge counts only if this triangle owns that edge. Otherwise
            // two triangles sharing it would both blend the pixel, and a translucent quad would
            // show its diagonal.
            if (w0 < 0 || w1 < 0 || w2 < 0 || (w0 == 0 && !own0) || (w1 == 0 && !own1) ||
                (w2 == 0 && !own2)) {
                continue;
            }
            // Each edge value divided by the whole area is the weight of the opposite corner.
            // Inside the triangle the three weights add up to 1, apart from rounding.
            float b0 = w0 / area, b1 = w1 / area, b2 = w2 / area;
            Vector2 uv = v0.uv * b0 + v1.uv * b1 + v2.uv * b2;
            Color c = v0.c * b0 + v1.c * b1 + v2.c * b2;
            Color texel = Sample(tex, uv);
            Color src = c * texel;
            src.a *= alpha;
            if (src.a > 0.0f) {
                t.Blend(x, y, src);
            }
        }
    }
}

}  // namespace

std::shared_ptr<Texture2D> Render(Canvas& canvas, int width, int height, const Color& background) {
    Canvas::ForceUpdateCanvases();
    Canvas* root = canvas.RootCanvas();
    auto out = std::make_shared<Texture2D>(width, height, "Canvas Snapshot");
    Target target{out->Width(), out->Height(), {}};
    target.pixels.assign(static_cast<std::size_t>(target.width) * target.height, background);
    RectTransform* rootRect = RectTransform::Of(root->GetSceneObject());
    if (rootRect == nullptr || target.width == 0 || target.height == 0) {
        return out;
    }
    Rect rr = rootRect->GetRect();
    if (rr.width <= 0 || rr.height <= 0) {
        return out;
    }
    Transform* rootTransform = root->GetTransform();
    Matrix4x4 worldToRoot = rootTransform->WorldToLocalMatrix();
    Vector2 scale(target.width / rr.width, target.height / rr.height);
    // Maps the root rectangle onto the whole picture, each axis on its own, so a picture of
    // another shape stretches the drawing. With a rectangle 1334 wide starting at -667 and a
    // picture 667 wide, x = 0 lands at 333.5.
    auto toPixels = [&](const Vector2& rootLocal) {
        return Vector2((rootLocal.x - rr.xMin()) * scale.x, (rootLocal.y - rr.yMin()) * scale.y);
    };

    // Nested canvases that keep their own sorting draw in their order after (or before) the rest.
    auto graphics = root->GraphicsInDrawOrder(false);
    std::stable_sort(graphics.begin(), graphics.end(), [](Graphic* a, Graphic* b) {
        const Canvas* ca = a->GetCanvas()->SortingCanvas();
        const Canvas* cb = b->GetCanvas()->SortingCanvas();
        if (ca->sortingLayerID != cb->sortingLayerID) {
            return ca->sortingLayerID < cb->sortingLayerID;
        }
        return ca->sortingOrder < cb->sortingOrder;
    });

    for (Graphic* g : graphics) {
        g->Rebuild();
        const Mesh& mesh = g->GetMesh();
        if (mesh.VertexCount() == 0) {
            continue;
        }
        float alpha = CanvasGroup::EffectiveAlpha(g->GetSceneObject()) * g->RenderAlpha();
        if (alpha <= 0.0f) {
            continue;
        }
        Rect clipPixels;
        const Rect* clip = nullptr;
        Rect clipLocal;
        // The clip rectangle is already in root space, so it needs only toPixels. Both scales are
        // positive here, so its corners keep their minimum and maximum order.
        if (auto* maskable = dynamic_cast<ClippableGraphic*>(g); maskable && maskable->ClipRect(clipLocal)) {
            Vector2 a = toPixels(clipLocal.Min()), b = toPixels(clipLocal.Max());
            clipPixels = Rect::MinMax(a.x, a.y, b.x, b.y);
            clip = &clipPixels;
        }
        auto texture = g->MainTexture();
        auto* tex = dynamic_cast<const Texture2D*>(texture.get());
        // Going through world space brings graphics at any depth of the hierarchy into the root's
        // space, whatever the root's own placement.
        Matrix4x4 toRoot = worldToRoot * g->GetTransform()->LocalToWorldMatrix();
        const auto& positions = mesh.Vertices();
        const auto& colors = mesh.Colors();
        const auto& uvs = mesh.UV(0);
        std::vector<Vertex> verts(positions.size());
        for (std::size_t i = 0; i < positions.size(); ++i) {
            Vector3 local = Matrix::MultiplyPoint3x4(toRoot, positions[i]);
            verts[i].p = toPixels(Vector2(local));
            // Meshes may have fewer texture coordinates or colours than positions; the missing
            // ones become zero and white.
            verts[i].uv = i < uvs.size() ? uvs[i] : Vector2(0.0f);
            verts[i].c = i < colors.size() ? colors[i] : Color::White();
        }
        const auto& indices = mesh.Triangles(0);
        // The bound i + 2 leaves out a trailing group of fewer than three indices.
        for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
            DrawTriangle(target, verts[indices[i]], verts[indices[i + 1]], verts[indices[i + 2]], tex, alpha,
                         clip);
        }
    }
    for (int y = 0; y < target.height; ++y) {
        for (int x = 0; x < target.width; ++x) {
            out->SetPixel(x, y, target.pixels[static_cast<std::size_t>(y) * target.width + x]);
        }
    }
    out->Apply();
    return out;
}

std::string RenderPNG(Canvas& canvas, int width, int height, const Color& background) {
    return Render(canvas, width, height, background)->EncodeToPNG();
}

}  // namespace engine::CanvasSnapshot
