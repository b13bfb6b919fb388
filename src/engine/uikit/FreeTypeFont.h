// A font read with FreeType from the bytes of a TrueType or OpenType file. Glyphs are rendered
// anti-aliased with the font's hinting; bold and italic are synthesised when asked for.
#pragma once

#include <memory>
#include <string>

#include "engine/uikit/Font.h"

namespace engine {

class FreeTypeFont final : public Font {
public:
    static std::shared_ptr<FreeTypeFont> Create(std::string bytes, std::string name, std::string* error);
    static std::shared_ptr<FreeTypeFont> CreateFromFile(const std::string& path, std::string* error);
    ~FreeTypeFont() override;

    float Ascent(int size) override;
    float Descent(int size) override;
    float LineHeight(int size) override;

    struct Impl;
    explicit FreeTypeFont(std::unique_ptr<Impl> impl, std::string name);

protected:
    Bitmap Render(char32_t character, int size, FontStyle style) override;
    bool Has(char32_t character) override;

private:
    std::unique_ptr<Impl> _impl;
};

}  // namespace engine
