// Text elements.
#include "engine/uikit/Text.h"

#include <algorithm>
#include <vector>

#include "engine/core/Statics.h"
#include "engine/render/Texture2D.h"
#include "engine/uikit/Canvas.h"
#include "engine/uikit/RectTransform.h"
#include "engine/uikit/VertexHelper.h"

namespace engine {
namespace {

// Hands a string and its style to the text generator and copies the resulting vertices into the
// element's mesh. Setters only mark the element dirty, and only when the value differs; the layout
// runs later, in OnPopulateMesh. Enabled texts enter themselves in a shared list, which the atlas
// check walks to rebuild those whose glyph positions are out of date.
std::vector<Text*>& EnabledTexts() {
    static std::vector<Text*> list;
    return list;
}

StaticReset g_reset{[] { EnabledTexts().clear(); }};

}  // namespace

Text::Text() : _font(Font::Default()) {}

Text::~Text() {
    // The list holds raw pointers, so a text destroyed while still listed must take itself out.
    if (_listed) {
        std::erase(EnabledTexts(), this);
    }
}

void Text::SetText(const std::string& value) {
    if (value == m_Text) {
        return;
    }
    m_Text = value;
    SetVerticesDirty();
}

void Text::SetFont(std::shared_ptr<Font> font) {
    if (font != _font) {
        _font = std::move(font);
        // A new font also changes the texture, so marking the vertices alone would not be enough.
        SetAllDirty();
    }
}

#define ENGINE_TEXT_SETTER(Name, Type, field) \
    void Text::Name(Type value) {             \
        if (value != field) {                 \
            field = value;                    \
            SetVerticesDirty();               \
        }                                     \
    }
ENGINE_TEXT_SETTER(SetFontSize, int, _fontSize)
ENGINE_TEXT_SETTER(SetFontStyle, FontStyle, _fontStyle)
ENGINE_TEXT_SETTER(SetLineSpacing, float, _lineSpacing)
ENGINE_TEXT_SETTER(SetSupportRichText, bool, _richText)
ENGINE_TEXT_SETTER(SetAlignment, TextAlign, _alignment)
ENGINE_TEXT_SETTER(SetHorizontalOverflow, HorizontalWrapMode, _horizontalOverflow)
ENGINE_TEXT_SETTER(SetVerticalOverflow, VerticalWrapMode, _verticalOverflow)
#undef ENGINE_TEXT_SETTER

std::shared_ptr<Texture> Text::MainTexture() const {
    return _font ? std::static_pointer_cast<Texture>(_font->Atlas()) : WhiteTexture();
}

TextGenerationSettings Text::GetGenerationSettings(const Vector2& extents) const {
    TextGenerationSettings s;
    s.font = _font;
    s.fontSize = _fontSize;
    s.fontStyle = _fontStyle;
    s.color = _color;
    s.lineSpacing = _lineSpacing;
    s.richText = _richText;
    s.textAnchor = _alignment;
    s.horizontalOverflow = _horizontalOverflow;
    s.verticalOverflow = _verticalOverflow;
    s.generationExtents = extents;
    if (RectTransform* rt = GetRectTransform()) {
        s.pivot = rt->Pivot();
    }
    if (Canvas* canvas = GetCanvas()) {
        // Lays the text out in scaled pixels; the generator divides its results by the same
        // factor.
        s.scaleFactor = canvas->RootCanvas()->scaleFactor;
    }
    return s;
}

float Text::PreferredWidth() const {
    // Zero extents do no harm here, because the preferred width is measured without wrapping.
    return TextGenerator::PreferredWidth(m_Text, GetGenerationSettings(Vector2(0.0f)));
}

float Text::PreferredHeight() const {
    RectTransform* rt = GetRectTransform();
    // The current width decides where lines wrap, and so the height.
    Vector2 extents = rt ? rt->GetRect().Size() : Vector2(0.0f);
    return TextGenerator::PreferredHeight(m_Text, GetGenerationSettings(extents));
}

void Text::OnPopulateMesh(VertexHelper& vh) {
    // Cleared before the checks, so a text without a font or rectangle ends up with an empty mesh.
    vh.Clear();
    RectTransform* rt = GetRectTransform();
    if (!_font || rt == nullptr) {
        return;
    }
    _generator.Populate(m_Text, GetGenerationSettings(rt->GetRect().Size()));
    const auto& verts = _generator.Verts();
    for (std::size_t i = 0; i + 3 < verts.size(); i += 4) {
        vh.AddUIVertexQuad(&verts[i]);
    }
}

void Text::OnComponentEnable() {
    if (!_listed) {
        EnabledTexts().push_back(this);
        _listed = true;
    }
    ClippableGraphic::OnComponentEnable();
}

void Text::OnComponentDisable() {
    if (_listed) {
        std::erase(EnabledTexts(), this);
        _listed = false;
    }
    ClippableGraphic::OnComponentDisable();
}

void Text::MarkTextsOfChangedAtlases() {
    // Walks a copy, so the loop stays valid if marking a text alters the list.
    for (Text* t : std::vector<Text*>(EnabledTexts())) {
        // Texts already dirty will be rebuilt anyway, and those without vertices have no atlas
        // positions to go stale.
        if (!t->IsDestroyed() && t->_font && !t->IsVerticesDirty() &&
            t->_generator.AtlasVersion() != t->_font->AtlasVersion() && t->_generator.VertexCount() > 0) {
            t->SetVerticesDirty();
        }
    }
}

}  // namespace engine
