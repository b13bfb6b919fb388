// Canvas rasterization: span loops for axis-aligned quads, a triangle loop for the rest, integer blending
// into an opaque frame.
#include "engine/window/CanvasRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/SceneObject.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture2D.h"
#include "engine/uikit/Canvas.h"
#include "engine/uikit/CanvasGroup.h"
#include "engine/uikit/ClippableGraphic.h"
#include "engine/uikit/Graphic.h"
#include "engine/uikit/RectTransform.h"

namespace engine {
namespace {

// A colour in 0..255 per channel.
struct Rgba {
    // Channels are ints, so differences such as `r - d[0]` can go negative in Blend without
    // wrapping.
    int r = 255, g = 255, b = 255, a = 255;
    bool operator==(const Rgba&) const = default;
    // Alpha counts too: a quad tinted with this colour leaves its texels unchanged, so DrawQuad
    // can skip the multiplication.
    bool IsWhite() const { return r == 255 && g == 255 && b == 255 && a == 255; }
};

// Clamps first, then rounds to nearest: 0.5 gives 127.5 and so 128, while 1.7 gives 255.
int ToByte(float v) {
    return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Only the alpha channel takes the extra factor, and the product is clamped after multiplying:
// alpha 0.5 under a factor of 0.5 is 63.75, stored as 64.
Rgba ToRgba(const Color& c, float alpha) {
    return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a * alpha)};
}

// The texture a graphic samples; null pixels stand for plain white.
struct Source {
    // Borrowed pointer to tightly packed rows of four bytes per texel, row 0 at v = 0. The texture
    // has to outlive the Source.
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    bool point = false;
    // Every texel has full alpha.
    bool opaque = false;
};

// x × y / 255, rounded, for bytes.
inline int Mul255(int x, int y) {
    // Replaces the division by 255 with shifts: 128 × 128 gives t = 16512, plus 64 is 16576, and
    // the shift yields 64 (exactly 64.25). Blend also passes a negative x, which relies on the
    // right shift rounding down: -255 × 128 gives -128.
    int t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

// Moves each colour channel towards the source by a/255 of the distance, so the result stays
// between the two values. The fourth byte of the pixel is left as it was, unlike in BlendWord,
// which sets it to 255.
inline void Blend(uint8_t* d, int r, int g, int b, int a) {
    if (a <= 0) {
        return;
    }
    if (a >= 255) {
        d[0] = static_cast<uint8_t>(r);
        d[1] = static_cast<uint8_t>(g);
        d[2] = static_cast<uint8_t>(b);
        return;
    }
    d[0] = static_cast<uint8_t>(d[0] + Mul255(r - d[0], a));
    d[1] = static_cast<uint8_t>(d[1] + Mul255(g - d[1], a));
    d[2] = static_cast<uint8_t>(d[2] + Mul255(b - d[2], a));
}

// The texel at integer coordinates, clamped to the texture.
inline const uint8_t* Texel(const Source& s, int x, int y) {
    x = std::clamp(x, 0, s.width - 1);
    y = std::clamp(y, 0, s.height - 1);
    return s.pixels + (static_cast<std::size_t>(y) * s.width + x) * 4;
}

// A bilinear sample at 16.16 fixed-point texel coordinates (texel centres at whole numbers).
inline void Bilinear(const Source& s, int fx, int fy, int out[4]) {
    // The shift rounds down for negative coordinates too, and the low bits remain a positive
    // weight. At -0.5 the fixed value is -32768, giving x0 = -1 and wx = 128; Texel then clamps
    // both neighbours to column 0, so the border colour extends outwards.
    int x0 = fx >> 16, y0 = fy >> 16;
    int wx = (fx >> 8) & 0xFF, wy = (fy >> 8) & 0xFF;
    const uint8_t* a = Texel(s, x0, y0);
    const uint8_t* b = Texel(s, x0 + 1, y0);
    const uint8_t* c = Texel(s, x0, y0 + 1);
    const uint8_t* d = Texel(s, x0 + 1, y0 + 1);
    for (int i = 0; i < 4; ++i) {
        int top = a[i] * 256 + (b[i] - a[i]) * wx;
        int bottom = c[i] * 256 + (d[i] - c[i]) * wx;
        // Both weights are in 1/256 steps, so the sum is scaled by 65536; adding 32768 rounds to
        // nearest before the shift.
        out[i] = (top * 256 + (bottom - top) * wy + 32768) >> 16;
    }
}

// Rounds to the nearest 1/65536: 1.5 becomes 98304. An int holds the result only while the
// coordinate stays within about ±32768 texels.
inline int ToFixed(double v) {
    return static_cast<int>(std::floor(v * 65536.0 + 0.5));
}

// Drawing code counts rows upwards from the bottom, while the frame is indexed from the other end:
// with a height of 100, row 0 here is frame row 99.
struct Target {
    FrameBuffer& frame;
    // Row of pixel row `y` counted from the bottom.
    uint8_t* Row(int y) { return frame.Row(frame.height - 1 - y); }
};

// The pixel range whose centres lie in [lo, hi).
void Span(float lo, float hi, int limit, int& first, int& end) {
    // Pixel i has its centre at i + 0.5, hence the shift by half. For [1.5, 3.5) the range is 1 to
    // 3, so pixels 1 and 2: the centre at 1.5 counts, the one at 3.5 does not. Quads that meet at
    // an edge therefore never share a pixel. An empty range comes back as first >= end, which the
    // caller has to check.
    first = std::max(0, static_cast<int>(std::ceil(lo - 0.5f)));
    end = std::min(limit, static_cast<int>(std::ceil(hi - 0.5f)));
}

// Pixels as 32-bit words (bytes red, green, blue, alpha in memory order), two channels per lane pair.
inline uint32_t Load(const uint8_t* p) {
    // Copying through memcpy avoids unaligned access and aliasing trouble that a pointer cast
    // would bring.
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Store(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}
constexpr uint32_t kAlphaBits = 0xFF000000u;
inline uint32_t AlphaOf(uint32_t v) {
    return v >> 24;
}
// a + (b − a) × t / 256 in every channel, t in 0..256.
inline uint32_t Lerp32(uint32_t a, uint32_t b, uint32_t t) {
    // Two channels share one multiplication, each in a 16-bit lane. The weights add up to 256, so
    // a lane holds at most 255 × 256 = 65280 and cannot carry into its neighbour. The second pair
    // is shifted down before multiplying, so its result already lies in the right bytes and needs
    // only the mask. Fractions are cut off, but t = 0 returns a exactly and t = 256 returns b.
    const uint32_t u = 256 - t;
    const uint32_t rb = (((a & 0x00FF00FFu) * u + (b & 0x00FF00FFu) * t) >> 8) & 0x00FF00FFu;
    const uint32_t ga = (((a >> 8) & 0x00FF00FFu) * u + ((b >> 8) & 0x00FF00FFu) * t) & 0xFF00FF00u;
    return rb | ga;
}
// `src` over the opaque pixel at `d` with the coverage `a` (0..255).
inline void BlendWord(uint8_t* d, uint32_t src, uint32_t a) {
    if (a == 0) {
        return;
    }
    if (a >= 255) {
        Store(d, src | kAlphaBits);
        return;
    }
    // Adding the top bit stretches 0..255 to the 0..256 that Lerp32 expects: 127 stays 127, 128
    // becomes 129 and 254 becomes 255. The alpha bits are set afterwards because `src` may carry a
    // partial alpha, and the frame must stay opaque.
    Store(d, Lerp32(Load(d), src, a + (a >> 7)) | kAlphaBits);
}
// Each channel has to be within 0..255, or it spills into the next one. Red sits in the lowest
// byte, which matches Load on a little-endian machine.
inline uint32_t Pack(int r, int g, int b, int a) {
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16) |
           (static_cast<uint32_t>(a) << 24);
}
// One colour over the pixels [px0, px1) × [py0, py1).
void FillRect(Target& t, int px0, int px1, int py0, int py1, Rgba col) {
    // The caller must already have limited the rectangle to the frame; nothing is checked here.
    const int n = px1 - px0;
    const uint32_t word = Pack(col.r, col.g, col.b, 255);
    // The colour's share is the same for every pixel: only the pixel's own share is multiplied.
    const uint32_t a = static_cast<uint32_t>(col.a) + (static_cast<uint32_t>(col.a) >> 7);
    // This is Lerp32 with the source half worked out in advance, so it gives the same result as
    // BlendWord. An alpha of 0, possible when a uniform texel is transparent, makes keep 256 and
    // leaves the colours alone.
    const uint32_t keep = 256 - a;
    const uint32_t rb = (word & 0x00FF00FFu) * a, ga = ((word >> 8) & 0x00FF00FFu) * a;
    for (int y = py0; y < py1; ++y) {
        uint8_t* d = t.Row(y) + static_cast<std::size_t>(px0) * 4;
        if (col.a >= 255) {
            for (int i = 0; i < n; ++i, d += 4) {
                Store(d, word);
            }
            continue;
        }
        for (int i = 0; i < n; ++i, d += 4) {
            const uint32_t v = Load(d);
            const uint32_t outRb = (((v & 0x00FF00FFu) * keep + rb) >> 8) & 0x00FF00FFu;
            const uint32_t outGa = (((v >> 8) & 0x00FF00FFu) * keep + ga) & 0xFF00FF00u;
            Store(d, outRb | outGa | kAlphaBits);
        }
    }
}

// The one texel every sample of a texture region reaches, when all texels of [x0, x1] × [y0, y1] are equal.
bool UniformRegion(const Source& src, int x0, int x1, int y0, int y1, uint32_t& texel) {
    // Clamping mirrors what the sampler does at the borders, so coordinates outside the texture
    // stand for its edge texels. The scan stops at the first texel that differs; `texel` is then
    // set but means nothing.
    x0 = std::clamp(x0, 0, src.width - 1);
    x1 = std::clamp(x1, 0, src.width - 1);
    y0 = std::clamp(y0, 0, src.height - 1);
    y1 = std::clamp(y1, 0, src.height - 1);
    texel = Load(src.pixels + (static_cast<std::size_t>(y0) * src.width + x0) * 4);
    for (int y = y0; y <= y1; ++y) {
        const uint8_t* row = src.pixels + static_cast<std::size_t>(y) * src.width * 4;
        for (int x = x0; x <= x1; ++x) {
            if (Load(row + static_cast<std::size_t>(x) * 4) != texel) {
                return false;
            }
        }
    }
    return true;
}

// An axis-aligned quad from (x0, y0) to (x1, y1) in pixels, its texture coordinates u0..u1 across and
// v0..v1 up, one colour.
void DrawQuad(Target& t, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
              Rgba col, const Source& src, const Rect* clip) {
    // Clipping narrows only the pixel range. The texture mapping below still uses the unclipped
    // corners, so a clipped picture is cut off instead of squeezed.
    float cx0 = x0, cx1 = x1, cy0 = y0, cy1 = y1;
    if (clip != nullptr) {
        cx0 = std::max(cx0, clip->xMin());
        cx1 = std::min(cx1, clip->xMax());
        cy0 = std::max(cy0, clip->yMin());
        cy1 = std::min(cy1, clip->yMax());
    }
    int px0, px1, py0, py1;
    Span(cx0, cx1, t.frame.width, px0, px1);
    Span(cy0, cy1, t.frame.height, py0, py1);
    if (px0 >= px1 || py0 >= py1 || col.a <= 0) {
        return;
    }
    const int n = px1 - px0;
    if (src.pixels == nullptr) {
        FillRect(t, px0, px1, py0, py1, col);
        return;
    }
    // Texel coordinates (centres at whole numbers) at the first pixel centre, and their steps.
    const double du = (static_cast<double>(u1) - u0) / (static_cast<double>(x1) - x0) * src.width;
    const double dv = (static_cast<double>(v1) - v0) / (static_cast<double>(y1) - y0) * src.height;
    const double tx0 = (u0 + (px0 + 0.5 - x0) * (static_cast<double>(u1) - u0) / (x1 - x0)) * src.width - 0.5;
    const double ty0 =
        (v0 + (py0 + 0.5 - y0) * (static_cast<double>(v1) - v0) / (y1 - y0)) * src.height - 0.5;
    const bool white = col.IsWhite();
    // A texel word through the quad's colour onto the pixel.
    auto put = [&](uint8_t* d, uint32_t texel) {
        if (white) {
            BlendWord(d, texel, AlphaOf(texel));
            return;
        }
        const int r = Mul255(static_cast<int>(texel & 0xFF), col.r);
        const int g = Mul255(static_cast<int>((texel >> 8) & 0xFF), col.g);
        const int b = Mul255(static_cast<int>((texel >> 16) & 0xFF), col.b);
        const int a = Mul255(static_cast<int>(AlphaOf(texel)), col.a);
        // The coverage travels separately, so the alpha given to Pack has no effect.
        BlendWord(d, Pack(r, g, b, 255), static_cast<uint32_t>(a));
    };
    // A texture at its own size on whole pixels: every pixel centre is a texel centre.
    const bool exact = std::fabs(du - 1.0) < 1e-4 && std::fabs(dv - 1.0) < 1e-4 &&
                       std::fabs(tx0 - std::round(tx0)) < 1e-3 && std::fabs(ty0 - std::round(ty0)) < 1e-3;
    if (exact || src.point) {
        for (int y = py0; y < py1; ++y) {
            const double ty = ty0 + (y - py0) * dv;
            const int sy = std::clamp(static_cast<int>(std::floor(ty + 0.5)), 0, src.height - 1);
            uint8_t* d = t.Row(y) + static_cast<std::size_t>(px0) * 4;
            const uint8_t* srcRow = src.pixels + static_cast<std::size_t>(sy) * src.width * 4;
            const int sx0 = static_cast<int>(std::floor(tx0 + 0.5));
            // When the whole run lies inside the texture, texels can be read in sequence without
            // clamping each column. Otherwise the loop further down clamps them one at a time.
            if (exact && sx0 >= 0 && sx0 + n <= src.width) {
                const uint8_t* s = srcRow + static_cast<std::size_t>(sx0) * 4;
                // With no tint and full alpha throughout, blending would just replace the pixels,
                // so the row is copied, its alpha bytes of 255 included.
                if (white && src.opaque) {
                    std::memcpy(d, s, static_cast<std::size_t>(n) * 4);
                    continue;
                }
                for (int i = 0; i < n; ++i, d += 4, s += 4) {
                    put(d, Load(s));
                }
                continue;
            }
            for (int x = px0; x < px1; ++x, d += 4) {
                const double tx = tx0 + (x - px0) * du;
                // Texel centres are at whole numbers, so texel 3 covers coordinates from 2.5 up to
                // 3.5.
                const int sx = std::clamp(static_cast<int>(std::floor(tx + 0.5)), 0, src.width - 1);
                put(d, Load(srcRow + static_cast<std::size_t>(sx) * 4));
            }
        }
        return;
    }
    // A magnified region of one colour (the middle of a sliced frame) is a plain fill: every bilinear
    // sample of equal texels is that texel. Worth a look when the region is small against the quad.
    {
        // The coordinate of the last pixel centre, not of the quad's edge. The smaller and larger
        // ends are sorted out below because a mirrored quad runs backwards.
        const double txEnd = tx0 + (n - 1) * du, tyEnd = ty0 + (py1 - py0 - 1) * dv;
        const int sx0 = static_cast<int>(std::floor(std::min(tx0, txEnd)));
        // One more column, because a bilinear sample also reads the texel to the right; the rows
        // do the same upwards.
        const int sx1 = static_cast<int>(std::floor(std::max(tx0, txEnd))) + 1;
        const int sy0 = static_cast<int>(std::floor(std::min(ty0, tyEnd)));
        const int sy1 = static_cast<int>(std::floor(std::max(ty0, tyEnd))) + 1;
        const long long region = static_cast<long long>(sx1 - sx0 + 1) * (sy1 - sy0 + 1);
        uint32_t texel = 0;
        // The scan may cost at most one texel for every eight pixels drawn. A 4 × 4 region under a
        // 100 × 100 quad passes, as 128 <= 10000, while a picture near its own size skips the
        // scan.
        if (region * 8 <= static_cast<long long>(n) * (py1 - py0) &&
            UniformRegion(src, sx0, sx1, sy0, sy1, texel)) {
            FillRect(t, px0, px1, py0, py1,
                     Rgba{Mul255(static_cast<int>(texel & 0xFF), col.r),
                          Mul255(static_cast<int>((texel >> 8) & 0xFF), col.g),
                          Mul255(static_cast<int>((texel >> 16) & 0xFF), col.b),
                          Mul255(static_cast<int>(AlphaOf(texel)), col.a)});
            return;
        }
    }
    // Fixed-point steps replace a double calculation per pixel with one addition. Each step is off
    // by at most half of 1/65536, so the drift after 1000 pixels is under 0.008 texel. `fx` starts
    // afresh on each row, which keeps the error from building up from row to row.
    const int fdu = ToFixed(du), fdv = ToFixed(dv);
    int fy = ToFixed(ty0);
    for (int y = py0; y < py1; ++y, fy += fdv) {
        uint8_t* d = t.Row(y) + static_cast<std::size_t>(px0) * 4;
        // The two texel rows and their weight are the same along the row.
        const int ty = fy >> 16;
        const uint32_t wy = static_cast<uint32_t>((fy >> 8) & 0xFF);
        const uint8_t* rowA =
            src.pixels + static_cast<std::size_t>(std::clamp(ty, 0, src.height - 1)) * src.width * 4;
        const uint8_t* rowB =
            src.pixels + static_cast<std::size_t>(std::clamp(ty + 1, 0, src.height - 1)) * src.width * 4;
        int fx = ToFixed(tx0);
        for (int i = 0; i < n; ++i, d += 4, fx += fdu) {
            const int tx = fx >> 16;
            const uint32_t wx = static_cast<uint32_t>((fx >> 8) & 0xFF);
            const std::size_t xa = static_cast<std::size_t>(std::clamp(tx, 0, src.width - 1)) * 4;
            const std::size_t xb = static_cast<std::size_t>(std::clamp(tx + 1, 0, src.width - 1)) * 4;
            const uint32_t top = Lerp32(Load(rowA + xa), Load(rowA + xb), wx);
            // A zero vertical weight means the upper texel row contributes nothing, so its two
            // reads and blends are skipped.
            put(d, wy == 0 ? top : Lerp32(top, Lerp32(Load(rowB + xa), Load(rowB + xb), wx), wy));
        }
    }
}

// Position in frame pixels with y up, texture coordinates, and the colour before the graphic's
// overall alpha is applied.
struct Vertex {
    Vector2 p;
    Vector2 uv;
    Color c;
};

// Twice the signed area of the triangle a, b, p; positive when p lies to the left of the line from
// a to b. For (0,0), (4,0), (0,3) it is 12, and the triangle's area is 6.
float Edge(const Vector2& a, const Vector2& b, const Vector2& p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// Pixels whose centre lies on an edge shared by two triangles belong to one of them: the top and left
// edges of a counter-clockwise triangle (y up) own them.
bool Owns(const Vector2& a, const Vector2& b) {
    // Two counter-clockwise neighbours walk their shared edge in opposite directions, so this is
    // true for exactly one of them. Without it, a translucent shape would show a seam that is
    // blended twice or left out.
    float dx = b.x - a.x, dy = b.y - a.y;
    return dy < 0.0f || (dy == 0.0f && dx < 0.0f);
}

// Fills one triangle by testing each pixel centre in its bounding box against the three edges. The
// vertices are taken by value because the winding may be swapped.
void DrawTriangle(Target& t, Vertex v0, Vertex v1, Vertex v2, const Source& src, float alpha,
                  const Rect* clip) {
    float area = Edge(v0.p, v1.p, v2.p);
    // A triangle without area covers nothing and would lead to a division by zero below.
    if (std::fabs(area) < 1e-12f) {
        return;
    }
    // Swapping two corners turns a clockwise triangle round. The edge tests and Owns both depend
    // on counter-clockwise order.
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
    // The box may be a pixel too wide on either side; the tests in the loop decide what is
    // covered.
    int x0 = std::max(0, static_cast<int>(std::floor(minX - 0.5f)));
    int x1 = std::min(t.frame.width - 1, static_cast<int>(std::ceil(maxX - 0.5f)));
    int y0 = std::max(0, static_cast<int>(std::floor(minY - 0.5f)));
    int y1 = std::min(t.frame.height - 1, static_cast<int>(std::ceil(maxY - 0.5f)));
    bool own0 = Owns(v1.p, v2.p), own1 = Owns(v2.p, v0.p), own2 = Owns(v0.p, v1.p);
    for (int y = y0; y <= y1; ++y) {
        uint8_t* row = t.Row(y);
        for (int x = x0; x <= x1; ++x) {
            Vector2 p(x + 0.5f, y + 0.5f);
            // The clip's lower edges are inside and its upper edges outside, as in Span, so
            // triangles and quads are cut at the same pixels.
            if (clip != nullptr &&
                !(p.x >= clip->xMin() && p.x < clip->xMax() && p.y >= clip->yMin() && p.y < clip->yMax())) {
                continue;
            }
            // Each value belongs to the corner opposite its edge, and the three add up to `area`.
            // Divided by it, they are the weights for mixing texture coordinates and colours.
            float w0 = Edge(v1.p, v2.p, p), w1 = Edge(v2.p, v0.p, p), w2 = Edge(v0.p, v1.p, p);
            if (w0 < 0 || w1 < 0 || w2 < 0 || (w0 == 0 && !own0) || (w1 == 0 && !own1) ||
                (w2 == 0 && !own2)) {
                continue;
            }
            float b0 = w0 / area, b1 = w1 / area, b2 = w2 / area;
            Vector2 uv = v0.uv * b0 + v1.uv * b1 + v2.uv * b2;
            Rgba c = ToRgba(v0.c * b0 + v1.c * b1 + v2.c * b2, alpha);
            // White stands in when there is no texture, so the multiplication below returns the
            // plain colour.
            int s[4] = {255, 255, 255, 255};
            if (src.pixels != nullptr) {
                // The half moves texel centres to whole numbers: u = 0.5 on a texture 4 wide gives
                // 1.5, midway between texels 1 and 2.
                double tx = static_cast<double>(uv.x) * src.width - 0.5;
                double ty = static_cast<double>(uv.y) * src.height - 0.5;
                if (src.point) {
                    const uint8_t* texel = Texel(src, static_cast<int>(std::floor(tx + 0.5)),
                                                 static_cast<int>(std::floor(ty + 0.5)));
                    for (int i = 0; i < 4; ++i) {
                        s[i] = texel[i];
                    }
                } else {
                    Bilinear(src, ToFixed(tx), ToFixed(ty), s);
                }
            }
            Blend(row + static_cast<std::size_t>(x) * 4, Mul255(s[0], c.r), Mul255(s[1], c.g),
                  Mul255(s[2], c.b), Mul255(s[3], c.a));
        }
    }
}

// The four vertices of a quad at `q` as an axis-aligned rectangle with texture coordinates along the
// axes and one colour; false when they are anything else.
bool AsAxisQuad(const Vertex* v, float& x0, float& y0, float& x1, float& y1, float& u0, float& v0, float& u1,
                float& v1) {
    constexpr float eps = 1e-4f;
    x0 = std::min({v[0].p.x, v[1].p.x, v[2].p.x, v[3].p.x});
    x1 = std::max({v[0].p.x, v[1].p.x, v[2].p.x, v[3].p.x});
    y0 = std::min({v[0].p.y, v[1].p.y, v[2].p.y, v[3].p.y});
    y1 = std::max({v[0].p.y, v[1].p.y, v[2].p.y, v[3].p.y});
    // Quads thinner than the tolerance are refused, since their left and right (or bottom and top)
    // corners could not be told apart.
    if (x1 - x0 < eps || y1 - y0 < eps) {
        return false;
    }
    bool hasU0 = false, hasU1 = false, hasV0 = false, hasV1 = false;
    int left = 0, bottom = 0;
    for (int i = 0; i < 4; ++i) {
        // DrawQuad takes a single colour; gradients need the mixing that DrawTriangle does.
        if (!(v[i].c == v[0].c)) {
            return false;
        }
        const bool atLeft = std::fabs(v[i].p.x - x0) < eps, atRight = std::fabs(v[i].p.x - x1) < eps;
        const bool atBottom = std::fabs(v[i].p.y - y0) < eps, atTop = std::fabs(v[i].p.y - y1) < eps;
        if (!(atLeft || atRight) || !(atBottom || atTop)) {
            return false;
        }
        float& u = atLeft ? u0 : u1;
        bool& hasU = atLeft ? hasU0 : hasU1;
        // Both corners on one side must agree on u, and likewise on v for the bottom and top. A
        // picture turned by 90 degrees fails here, whereas a mirrored one passes with u0 > u1.
        if (hasU && std::fabs(u - v[i].uv.x) > 1e-6f) {
            return false;
        }
        u = v[i].uv.x;
        hasU = true;
        float& vv = atBottom ? v0 : v1;
        bool& hasV = atBottom ? hasV0 : hasV1;
        if (hasV && std::fabs(vv - v[i].uv.y) > 1e-6f) {
            return false;
        }
        vv = v[i].uv.y;
        hasV = true;
        left += atLeft ? 1 : 0;
        bottom += atBottom ? 1 : 0;
    }
    // Two corners on each side also means that all four texture coordinates have been written.
    // After a false result the outputs may be only partly set.
    return left == 2 && bottom == 2;
}

}  // namespace

// Scans the alpha bytes once and remembers the answer per texture, so that DrawQuad can copy rows
// without looking at alpha.
bool CanvasRasterizer::IsOpaque(const std::shared_ptr<Texture>& texture, const Texture2D& pixels) {
    auto it = _opacity.find(texture.get());
    // The address alone is not enough as a key: a new texture may be created where a destroyed one
    // was, which the weak pointer reveals. The revision catches changes to the pixels of the same
    // texture.
    if (it != _opacity.end() && it->second.texture.lock() == texture &&
        it->second.revision == pixels.Revision()) {
        return it->second.opaque;
    }
    // Only entries of destroyed textures are dropped, so the map can stay above 256 while that
    // many are alive.
    if (_opacity.size() > 256) {
        std::erase_if(_opacity, [](const auto& entry) { return entry.second.texture.expired(); });
    }
    bool opaque = true;
    const auto& raw = pixels.RawData();
    for (std::size_t i = 3; i < raw.size() && opaque; i += 4) {
        opaque = raw[i] == 255;
    }
    _opacity[texture.get()] = Opacity{texture, pixels.Revision(), opaque};
    return opaque;
}

// Draws the screen canvases over a cleared frame, lowest layer and order first, so later ones
// cover earlier ones. Canvases are updated before any are collected or drawn, and the stable sort
// keeps the given order among equals.
void CanvasRasterizer::DrawScreen(FrameBuffer& target, const Color& background) {
    target.Clear(static_cast<uint8_t>(ToByte(background.r)), static_cast<uint8_t>(ToByte(background.g)),
                 static_cast<uint8_t>(ToByte(background.b)));
    Canvas::ForceUpdateCanvases();
    auto roots = Canvas::RootCanvases();
    std::erase_if(roots, [](Canvas* c) { return c->renderMode == RenderMode::WorldSpace; });
    std::stable_sort(roots.begin(), roots.end(), [](Canvas* a, Canvas* b) {
        if (a->sortingLayerID != b->sortingLayerID) {
            return a->sortingLayerID < b->sortingLayerID;
        }
        return a->sortingOrder < b->sortingOrder;
    });
    for (Canvas* canvas : roots) {
        DrawCanvas(*canvas, target);
    }
}

// Draws the graphics under the canvas's root, with the root's rectangle stretched over the whole
// frame. Nothing is drawn when the root has no rectangle or either size is empty, which also keeps
// the scale finite.
void CanvasRasterizer::DrawCanvas(Canvas& canvas, FrameBuffer& target) {
    Canvas* root = canvas.RootCanvas();
    RectTransform* rootRect = RectTransform::Of(root->GetSceneObject());
    if (rootRect == nullptr || target.width == 0 || target.height == 0) {
        return;
    }
    const Rect rr = rootRect->GetRect();
    if (rr.width <= 0 || rr.height <= 0) {
        return;
    }
    Target t{target};
    const Matrix4x4 worldToRoot = root->GetTransform()->WorldToLocalMatrix();
    // Pixels per canvas unit: a root 960 wide on a frame of 1920 gives 2. With xMin = -480, a
    // local x of 0 lands on pixel 960.
    const Vector2 scale(target.width / rr.width, target.height / rr.height);
    auto toPixels = [&](const Vector2& rootLocal) {
        return Vector2((rootLocal.x - rr.xMin()) * scale.x, (rootLocal.y - rr.yMin()) * scale.y);
    };

    // Nested canvases that keep their own sorting draw in their order after (or before) the rest.
    _graphics = root->GraphicsInDrawOrder(false);
    std::stable_sort(_graphics.begin(), _graphics.end(), [](Graphic* a, Graphic* b) {
        const Canvas* ca = a->GetCanvas()->SortingCanvas();
        const Canvas* cb = b->GetCanvas()->SortingCanvas();
        if (ca->sortingLayerID != cb->sortingLayerID) {
            return ca->sortingLayerID < cb->sortingLayerID;
        }
        return ca->sortingOrder < cb->sortingOrder;
    });

    std::vector<Vertex> verts;
    const auto white = Graphic::WhiteTexture();
    for (Graphic* g : _graphics) {
        // Rebuilding comes before the mesh is read, and also happens for graphics that are then
        // skipped as fully transparent.
        g->Rebuild();
        const Mesh& mesh = g->GetMesh();
        if (mesh.VertexCount() == 0) {
            continue;
        }
        const float alpha = CanvasGroup::EffectiveAlpha(g->GetSceneObject()) * g->RenderAlpha();
        if (alpha <= 0.0f) {
            continue;
        }
        // Declared outside the `if` because `clip` points to it until the graphic is drawn.
        Rect clipPixels;
        const Rect* clip = nullptr;
        Rect clipLocal;
        if (auto* maskable = dynamic_cast<ClippableGraphic*>(g); maskable && maskable->ClipRect(clipLocal)) {
            Vector2 a = toPixels(clipLocal.Min()), b = toPixels(clipLocal.Max());
            clipPixels = Rect::MinMax(a.x, a.y, b.x, b.y);
            clip = &clipPixels;
        }
        // This shared pointer keeps the texture alive while `src.pixels` points into its data.
        const auto texture = g->MainTexture();
        Source src;
        // The shared white texture leaves `src.pixels` null, so its quads take the plain fill. The
        // same happens to a texture that is not a Texture2D or holds too few bytes: 64 × 32 needs
        // 8192, and the samplers rely on that size.
        if (texture != white) {
            if (auto* tex = dynamic_cast<const Texture2D*>(texture.get());
                tex != nullptr && tex->Width() > 0 && tex->Height() > 0 &&
                tex->RawData().size() >= static_cast<std::size_t>(tex->Width()) * tex->Height() * 4) {
                src.pixels = tex->RawData().data();
                src.width = tex->Width();
                src.height = tex->Height();
                src.point = tex->GetFilterMode() == FilterMode::Point;
                src.opaque = IsOpaque(texture, *tex);
            }
        }
        const Matrix4x4 toRoot = worldToRoot * g->GetTransform()->LocalToWorldMatrix();
        const auto& positions = mesh.Vertices();
        const auto& colors = mesh.Colors();
        const auto& uvs = mesh.UV(0);
        verts.resize(positions.size());
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const Vector3 local = Matrix::MultiplyPoint3x4(toRoot, positions[i]);
            verts[i].p = toPixels(Vector2(local));
            // Missing texture coordinates count as zero and missing colours as white, so shorter
            // arrays are not read past their end.
            verts[i].uv = i < uvs.size() ? uvs[i] : Vector2(0.0f);
            verts[i].c = i < colors.size() ? colors[i] : Color::White();
        }
        const auto& indices = mesh.Triangles(0);
        const std::size_t n = indices.size();
        for (std::size_t i = 0; i + 2 < n;) {
            // Quads as the toolkit writes them: (q, q+1, q+2), (q+2, q+3, q).
            if (i + 5 < n) {
                // Indices 4, 5, 6, 6, 7, 4 match with q = 4. If the shape is not an upright
                // rectangle of one colour, control falls through to the triangle code and the
                // second triangle is left for the next round.
                const int q = indices[i];
                if (q >= 0 && static_cast<std::size_t>(q) + 3 < verts.size() && indices[i + 1] == q + 1 &&
                    indices[i + 2] == q + 2 && indices[i + 3] == q + 2 && indices[i + 4] == q + 3 &&
                    indices[i + 5] == q) {
                    float x0, y0, x1, y1, u0, v0, u1, v1;
                    if (AsAxisQuad(&verts[static_cast<std::size_t>(q)], x0, y0, x1, y1, u0, v0, u1, v1)) {
                        DrawQuad(t, x0, y0, x1, y1, u0, v0, u1, v1,
                                 ToRgba(verts[static_cast<std::size_t>(q)].c, alpha), src, clip);
                        i += 6;
                        continue;
                    }
                }
            }
            // A negative index turns into a huge unsigned value, so the single upper-bound test
            // rejects it as well and the triangle is skipped.
            const auto a = static_cast<std::size_t>(indices[i]), b = static_cast<std::size_t>(indices[i + 1]),
                       c = static_cast<std::size_t>(indices[i + 2]);
            if (a < verts.size() && b < verts.size() && c < verts.size()) {
                DrawTriangle(t, verts[a], verts[b], verts[c], src, alpha, clip);
            }
            i += 3;
        }
    }
}

}  // namespace engine
