// A font: glyph metrics and glyph pictures at any pixel size, with the pictures packed into one atlas
// texture that texts sample. Two kinds: fonts read with FreeType (the default is the DejaVu font the
// build names) and a fixed-metrics font whose every glyph is a plain box of known size, for tests.
//
// The atlas grows as glyphs are added; when it grows or is started afresh its version changes, and the
// texts that use the font rebuild their meshes (their texture coordinates depend on the atlas size).
// Glyph pictures are white with the coverage in alpha. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

class Texture2D;

enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

class Font : public Object {
public:
    // Pixel sizes outside this range are clamped (texts from players may ask for any size).
    static constexpr int kMinSize = 1;
    static constexpr int kMaxSize = 300;

    struct Glyph {
        // Horizontal advance in pixels.
        float advance = 0.0f;
        // The picture's box relative to the pen on the baseline (y up); empty for blank glyphs.
        Rect box;
        // The picture's place in the atlas, in pixels (y up); empty for blank glyphs.
        Rect atlasRect;
        // The font has a glyph for the character (otherwise its replacement glyph is used).
        bool found = false;
    };

    explicit Font(std::string name);
    ~Font() override;

    const Glyph& GetGlyph(char32_t character, int size, FontStyle style = FontStyle::Normal);
    // Line metrics in pixels at `size`: ascent above the baseline, descent below it (positive), and the
    // distance between baselines.
    virtual float Ascent(int size) = 0;
    virtual float Descent(int size) = 0;
    virtual float LineHeight(int size) = 0;
    // The font has a glyph for the character, itself or through its fallback.
    bool HasCharacter(char32_t character);
    // Characters this font lacks are drawn with `fallback`'s glyphs (the line metrics stay this font's).
    // The default font falls back on a font with Chinese and Korean glyphs when the build finds one.
    void SetFallback(std::shared_ptr<Font> fallback);
    const std::shared_ptr<Font>& Fallback() const { return _fallback; }

    const std::shared_ptr<Texture2D>& Atlas() const { return _atlas; }
    uint64_t AtlasVersion() const { return _atlasVersion; }

    // The DejaVu font of the build (the fixed-metrics font, with an error in the log, when it cannot be
    // read), with the build's fallback font for the glyphs it lacks.
    static std::shared_ptr<Font> Default();
    // A FreeType font from a font file's bytes or path; null with the reason in `error` when unreadable.
    static std::shared_ptr<Font> FromMemory(std::string bytes, std::string name,
                                            std::string* error = nullptr);
    static std::shared_ptr<Font> FromFile(const std::string& path, std::string* error = nullptr);
    // The fixed-metrics font: advance half the size (the full size for wide East Asian characters),
    // ascent 0.8 of the size rounded, descent the rest, line height the size; a glyph's box starts one
    // pixel after the pen, is two pixels narrower than the advance and 0.7 of the size high.
    static std::shared_ptr<Font> Fixed();

    static int ClampSize(int size);

protected:
    struct Bitmap {
        int width = 0;
        int height = 0;
        // Offset of the picture's left edge from the pen, and of its top edge above the baseline.
        int left = 0;
        int top = 0;
        float advance = 0.0f;
        bool found = false;
        // Coverage, top row first.
        std::vector<uint8_t> coverage;
    };
    virtual Bitmap Render(char32_t character, int size, FontStyle style) = 0;
    virtual bool Has(char32_t character) = 0;

private:
    Bitmap RenderWithFallback(char32_t character, int size, FontStyle style);
    // Reserves a w × h place in the atlas; false when the atlas cannot grow further.
    bool Reserve(int w, int h, int& x, int& y);
    void Grow();
    void Restart();

    std::shared_ptr<Texture2D> _atlas;
    std::shared_ptr<Font> _fallback;
    uint64_t _atlasVersion = 1;
    std::unordered_map<uint64_t, Glyph> _glyphs;
    int _shelfX = 1;
    int _shelfY = 1;
    int _shelfHeight = 0;
};

}  // namespace engine
