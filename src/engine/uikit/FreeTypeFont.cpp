// FreeType fonts.
#include "engine/uikit/FreeTypeFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/core/Files.h"

namespace engine {

// Opens scalable fonts from memory through FreeType and renders their glyphs to coverage bitmaps
// for the cache in Font. Create fills an Impl step by step and returns null at the first failure
// it checks, leaving Impl's destructor to release whatever was opened. The metric methods and
// Render share one face, whose current size and glyph slot are overwritten from call to call, so
// each sets the size first and Render copies the pixels out before returning.
struct FreeTypeFont::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // FreeType reads the file from this memory for the face's whole life.
    std::string bytes;
    // Zero means no size has been set yet; clamped sizes start at 1, so the first SetSize always
    // reaches FreeType.
    int currentSize = 0;

    ~Impl() {
        // The face belongs to the library and has to go first. The bytes member is destroyed only
        // after this body, so the face can still read it here.
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }

    void SetSize(int size) {
        if (size != currentSize) {
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
            currentSize = size;
        }
    }
};

namespace {

// FreeType gives these lengths in 64ths of a pixel: 672 is 10.5 and rounds to 11.
float Pixels26_6(FT_Pos v) {
    return std::round(static_cast<float>(v) / 64.0f);
}

}  // namespace

FreeTypeFont::FreeTypeFont(std::unique_ptr<Impl> impl, std::string name)
    : Font(std::move(name)), _impl(std::move(impl)) {}

FreeTypeFont::~FreeTypeFont() = default;

std::shared_ptr<FreeTypeFont> FreeTypeFont::Create(std::string bytes, std::string name, std::string* error) {
    auto impl = std::make_unique<Impl>();
    impl->bytes = std::move(bytes);
    if (FT_Init_FreeType(&impl->library) != 0) {
        if (error) {
            *error = "FreeType could not start";
        }
        return nullptr;
    }
    // The face keeps this pointer, so the bytes are moved into the heap-allocated Impl beforehand;
    // handing over the unique_ptr later does not move them.
    FT_Error e = FT_New_Memory_Face(impl->library, reinterpret_cast<const FT_Byte*>(impl->bytes.data()),
                                    static_cast<FT_Long>(impl->bytes.size()), 0, &impl->face);
    if (e != 0 || impl->face == nullptr) {
        if (error) {
            *error = "not a font file FreeType can read (error " + std::to_string(e) + ")";
        }
        impl->face = nullptr;
        return nullptr;
    }
    if (!FT_IS_SCALABLE(impl->face)) {
        if (error) {
            *error = "the font has no scalable outlines";
        }
        return nullptr;
    }
    FT_Select_Charmap(impl->face, FT_ENCODING_UNICODE);
    return std::make_shared<FreeTypeFont>(std::move(impl), std::move(name));
}

std::shared_ptr<FreeTypeFont> FreeTypeFont::CreateFromFile(const std::string& path, std::string* error) {
    std::optional<std::string> bytes = files::ReadAll(path);
    if (!bytes) {
        if (error) {
            *error = "cannot read " + path;
        }
        return nullptr;
    }
    // Without a slash, find_last_of returns npos and adding 1 wraps to 0, so the whole path
    // becomes the name.
    std::string name = path.substr(path.find_last_of('/') + 1);
    return Create(std::move(*bytes), std::move(name), error);
}

float FreeTypeFont::Ascent(int size) {
    _impl->SetSize(ClampSize(size));
    return Pixels26_6(_impl->face->size->metrics.ascender);
}

float FreeTypeFont::Descent(int size) {
    _impl->SetSize(ClampSize(size));
    // FreeType's descender is negative below the baseline, so -256 becomes a descent of 4.
    return -Pixels26_6(_impl->face->size->metrics.descender);
}

float FreeTypeFont::LineHeight(int size) {
    _impl->SetSize(ClampSize(size));
    return Pixels26_6(_impl->face->size->metrics.height);
}

bool FreeTypeFont::Has(char32_t character) {
    return FT_Get_Char_Index(_impl->face, character) != 0;
}

Font::Bitmap FreeTypeFont::Render(char32_t character, int size, FontStyle style) {
    Bitmap out;
    _impl->SetSize(size);
    FT_Face face = _impl->face;
    FT_UInt index = FT_Get_Char_Index(face, character);
    // Index 0 is the font's missing-glyph picture. It is still rendered, while found tells
    // GetGlyph to try the fallback.
    out.found = index != 0;
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) {
        return out;
    }
    FT_GlyphSlot slot = face->glyph;
    // Both styles reshape the outline, so they must come before FT_Render_Glyph turns it into
    // pixels. The advance is read afterwards because emboldening can widen it.
    if (style == FontStyle::Bold || style == FontStyle::BoldAndItalic) {
        FT_GlyphSlot_Embolden(slot);
    }
    if (style == FontStyle::Italic || style == FontStyle::BoldAndItalic) {
        FT_GlyphSlot_Oblique(slot);
    }
    out.advance = Pixels26_6(slot->advance.x);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
        return out;
    }
    const FT_Bitmap& bm = slot->bitmap;
    // The advance is already set, so a space returns without a picture but still moves the pen.
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width == 0 || bm.rows == 0) {
        return out;
    }
    out.width = static_cast<int>(bm.width);
    out.height = static_cast<int>(bm.rows);
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    out.coverage.resize(static_cast<std::size_t>(out.width) * out.height);
    for (int row = 0; row < out.height; ++row) {
        // The pitch is the byte distance between source rows and may exceed the width; the copy
        // packs rows without gaps.
        const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch;
        std::copy_n(src, out.width, out.coverage.begin() + static_cast<std::ptrdiff_t>(row) * out.width);
    }
    return out;
}

}  // namespace engine
