// Fonts: the glyph cache and the atlas.
#include "engine/uikit/Font.h"

#include <algorithm>

#include "engine/core/Debug.h"
#include "engine/core/Statics.h"
#include "engine/render/Texture2D.h"
#include "engine/uikit/FixedFont.h"
#include "engine/uikit/FreeTypeFont.h"

namespace engine {
namespace {

// Caches rendered glyphs by character, size and style, and packs their pictures into the atlas in
// horizontal shelves. On a cache miss GetGlyph renders the picture, through the fallback if this
// font lacks the character, then Reserve finds a place and the pixels are copied in. When no place
// is left, Reserve grows the atlas up to the largest size and after that restarts it empty, which
// also empties the cache. The default and fixed fonts are created on first request and shared.
constexpr int kInitialAtlas = 256;
constexpr int kMaxAtlas = 4096;

std::shared_ptr<Font>& DefaultFont() {
    static std::shared_ptr<Font> font;
    return font;
}

std::shared_ptr<Font>& FixedInstance() {
    static std::shared_ptr<Font> font;
    return font;
}

// Drops the shared fonts, so the next call to Default or Fixed creates them anew; a caller still
// holding one keeps it alive.
StaticReset g_reset{[] {
    DefaultFont().reset();
    FixedInstance().reset();
}};

}  // namespace

Font::Font(std::string name)
    : Object(std::move(name)),
      _atlas(std::make_shared<Texture2D>(kInitialAtlas, kInitialAtlas, "Font Atlas")) {}

Font::~Font() = default;

int Font::ClampSize(int size) {
    return std::clamp(size, kMinSize, kMaxSize);
}

bool Font::HasCharacter(char32_t character) {
    return Has(character) || (_fallback && _fallback->HasCharacter(character));
}

void Font::SetFallback(std::shared_ptr<Font> fallback) {
    // A font that fell back on itself would make HasCharacter recurse without end for a character
    // it lacks.
    if (fallback.get() == this) {
        return;
    }
    _fallback = std::move(fallback);
    // Glyphs drawn with the replacement picture may now have a real one.
    Restart();
}

// The returned reference points into _glyphs. It survives later insertions, but not a Restart,
// which a later GetGlyph or SetFallback call can cause, so copy the glyph to keep it.
const Font::Glyph& Font::GetGlyph(char32_t character, int size, FontStyle style) {
    size = ClampSize(size);
    // The character takes bits 0 to 20, enough for all of Unicode, the size bits 21 to 32 and the
    // style the bits from 33. Clamping first keeps the size, at most 300, inside its field and
    // lets sizes 300 and 500 share one entry.
    uint64_t key = static_cast<uint64_t>(character) | (static_cast<uint64_t>(size) << 21) |
                   (static_cast<uint64_t>(style) << 33);
    auto it = _glyphs.find(key);
    if (it != _glyphs.end()) {
        return it->second;
    }
    Bitmap bm = Render(character, size, style);
    // If no font in the chain has the character, this font's own replacement picture stays and
    // found remains false.
    if (!bm.found && _fallback && _fallback->HasCharacter(character)) {
        bm = _fallback->RenderWithFallback(character, size, style);
    }
    Glyph g;
    g.advance = bm.advance;
    g.found = bm.found;
    if (bm.width > 0 && bm.height > 0) {
        int x = 0, y = 0;
        if (!Reserve(bm.width, bm.height, x, y)) {
            // Even a fresh atlas of the largest size cannot take it: draw it blank.
            return _glyphs.emplace(key, g).first->second;
        }
        auto& pixels = _atlas->MutableRawData();
        int aw = _atlas->Width();
        for (int row = 0; row < bm.height; ++row) {
            // Coverage starts with the top row while the atlas counts y upwards, so rows are
            // flipped: with height 3 at y 10, row 0 goes to 12 and row 2 to 10.
            int ay = y + (bm.height - 1 - row);
            for (int col = 0; col < bm.width; ++col) {
                std::size_t i = (static_cast<std::size_t>(ay) * aw + (x + col)) * 4;
                pixels[i] = pixels[i + 1] = pixels[i + 2] = 255;
                pixels[i + 3] = bm.coverage[static_cast<std::size_t>(row) * bm.width + col];
            }
        }
        _atlas->Apply();
        // The lower edge is top minus height: a picture 14 high whose top is 10 above the baseline
        // starts at -4.
        g.box = {static_cast<float>(bm.left), static_cast<float>(bm.top - bm.height),
                 static_cast<float>(bm.width), static_cast<float>(bm.height)};
        g.atlasRect = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(bm.width),
                       static_cast<float>(bm.height)};
    }
    // Inserted only after Reserve has run, because a restart in there would have cleared the
    // entry.
    return _glyphs.emplace(key, g).first->second;
}

bool Font::Reserve(int w, int h, int& x, int& y) {
    if (w + 2 > kMaxAtlas || h + 2 > kMaxAtlas) {
        return false;
    }
    // Going from 256 to 4096 on both sides takes eight doublings, one per attempt.
    for (int attempt = 0; attempt < 16; ++attempt) {
        // Starts a new shelf above the tallest glyph of the current one, with a pixel between. In
        // a 256 wide atlas with _shelfX at 250, a glyph 10 wide needs 261 and so wraps.
        if (_shelfX + w + 1 > _atlas->Width()) {
            _shelfY += _shelfHeight + 1;
            _shelfX = 1;
            _shelfHeight = 0;
        }
        if (_shelfX + w + 1 <= _atlas->Width() && _shelfY + h + 1 <= _atlas->Height()) {
            x = _shelfX;
            y = _shelfY;
            _shelfX += w + 1;
            _shelfHeight = std::max(_shelfHeight, h);
            return true;
        }
        // Growing comes first since it keeps all placed glyphs; restarting throws them away.
        if (_atlas->Width() < kMaxAtlas || _atlas->Height() < kMaxAtlas) {
            Grow();
        } else {
            Restart();
        }
    }
    return false;
}

void Font::Grow() {
    // Doubling keeps every placed glyph at its pixel position; only normalised coordinates change.
    int ow = _atlas->Width(), oh = _atlas->Height();
    int nw = ow, nh = oh;
    // Height and width take turns: 256 x 256 becomes 256 x 512, then 512 x 512.
    if (oh <= ow && oh < kMaxAtlas) {
        nh = oh * 2;
    } else {
        nw = std::min(ow * 2, kMaxAtlas);
    }
    std::vector<uint8_t> old = _atlas->RawData();
    _atlas->Resize(nw, nh);
    auto& pixels = _atlas->MutableRawData();
    // Rows are copied one by one because a wider atlas has a longer row: going from 256 to 512,
    // row 1 moves from byte 1024 to byte 2048.
    for (int y = 0; y < oh; ++y) {
        std::copy_n(old.begin() + static_cast<std::ptrdiff_t>(y) * ow * 4, ow * 4,
                    pixels.begin() + static_cast<std::ptrdiff_t>(y) * nw * 4);
    }
    _atlas->Apply();
    ++_atlasVersion;
}

// The cache must go together with the shelves, as cached rectangles would otherwise point at
// places about to be given to other glyphs.
void Font::Restart() {
    _glyphs.clear();
    _atlas->Resize(kInitialAtlas, kInitialAtlas);
    _shelfX = 1;
    _shelfY = 1;
    _shelfHeight = 0;
    ++_atlasVersion;
}

// Walks down the chain to the first font that has the character; the last font draws it
// regardless, if need be with its replacement.
Font::Bitmap Font::RenderWithFallback(char32_t character, int size, FontStyle style) {
    if (Has(character) || !_fallback) {
        return Render(character, size, style);
    }
    return _fallback->RenderWithFallback(character, size, style);
}

std::shared_ptr<Font> Font::FromMemory(std::string bytes, std::string name, std::string* error) {
    return FreeTypeFont::Create(std::move(bytes), std::move(name), error);
}

std::shared_ptr<Font> Font::FromFile(const std::string& path, std::string* error) {
    return FreeTypeFont::CreateFromFile(path, error);
}

std::shared_ptr<Font> Font::Fixed() {
    auto& font = FixedInstance();
    if (!font) {
        font = std::make_shared<FixedFont>();
    }
    return font;
}

// The outcome is stored even when the file cannot be read, so the fixed font then stays the
// default and the error is not logged on each call.
std::shared_ptr<Font> Font::Default() {
    auto& font = DefaultFont();
    if (!font) {
        std::string error;
        font = FromFile(KESTREL_DEFAULT_FONT_PATH, &error);
        if (!font) {
            Debug::LogError("Font: cannot read the default font " + std::string(KESTREL_DEFAULT_FONT_PATH) +
                            ": " + error);
            font = Fixed();
        } else if (auto fallback = FromFile(KESTREL_FALLBACK_FONT_PATH, &error)) {
            font->SetFallback(std::move(fallback));
        } else {
            Debug::LogWarning("Font: no fallback font for Chinese and Korean texts (" +
                              std::string(KESTREL_FALLBACK_FONT_PATH) + ": " + error + ")");
        }
    }
    return font;
}

}  // namespace engine
