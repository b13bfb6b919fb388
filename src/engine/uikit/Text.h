// A text element: a string laid out in the element's rectangle with a font, size, style, colour,
// alignment, wrapping and rich-text tags (see TextGenerator). Its mesh holds one quad per character of
// the string, in order; the texture is the font's atlas.
#pragma once

#include <memory>
#include <string>

#include "engine/uikit/ClippableGraphic.h"
#include "engine/uikit/Font.h"
#include "engine/uikit/TextGenerator.h"

namespace engine {

class Text : public ClippableGraphic {
public:
    Text();
    ~Text() override;

    const std::string& GetText() const { return m_Text; }
    virtual void SetText(const std::string& value);

    const std::shared_ptr<Font>& GetFont() const { return _font; }
    void SetFont(std::shared_ptr<Font> font);
    int FontSize() const { return _fontSize; }
    void SetFontSize(int size);
    FontStyle GetFontStyle() const { return _fontStyle; }
    void SetFontStyle(FontStyle style);
    float LineSpacing() const { return _lineSpacing; }
    void SetLineSpacing(float spacing);
    bool SupportRichText() const { return _richText; }
    void SetSupportRichText(bool rich);
    TextAlign Alignment() const { return _alignment; }
    void SetAlignment(TextAlign anchor);
    HorizontalWrapMode HorizontalOverflow() const { return _horizontalOverflow; }
    void SetHorizontalOverflow(HorizontalWrapMode mode);
    VerticalWrapMode VerticalOverflow() const { return _verticalOverflow; }
    void SetVerticalOverflow(VerticalWrapMode mode);

    std::shared_ptr<Texture> MainTexture() const override;
    // The layout of the last mesh build.
    const TextGenerator& CachedTextGenerator() const { return _generator; }
    TextGenerationSettings GetGenerationSettings(const Vector2& extents) const;
    float PreferredWidth() const;
    float PreferredHeight() const;

    void OnComponentEnable() override;
    void OnComponentDisable() override;

    // Marks every enabled text whose font atlas changed since its last build (the canvas update).
    static void MarkTextsOfChangedAtlases();

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

    std::string m_Text;

private:
    std::shared_ptr<Font> _font;
    int _fontSize = 14;
    FontStyle _fontStyle = FontStyle::Normal;
    float _lineSpacing = 1.0f;
    bool _richText = true;
    TextAlign _alignment = TextAlign::UpperLeft;
    HorizontalWrapMode _horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode _verticalOverflow = VerticalWrapMode::Truncate;
    TextGenerator _generator;
    bool _listed = false;
};

}  // namespace engine
