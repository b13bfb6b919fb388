// The rich link text.
#include "ui/LinkImageText.h"

#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "engine/core/SceneObject.h"
#include "engine/core/Statics.h"
#include "engine/core/Transform.h"
#include "engine/render/Sprite.h"
#include "engine/uikit/EventRecord.h"
#include "engine/uikit/Image.h"
#include "engine/uikit/RectClipMask.h"
#include "engine/uikit/RectTransform.h"
#include "engine/uikit/TextGenerator.h"
#include "engine/uikit/VertexHelper.h"
#include "ui/Sticker.h"

namespace {

using re2::RE2;
using re2::StringPiece;

// Texts beyond this many bytes are refused: the vertex indices of their characters would not fit an int.
constexpr std::size_t kMaxTextBytes = std::size_t{1} << 24;
// U+00A0 in UTF-8: two bytes but one character, like the space it replaces, so swapping them
// leaves the character counts unchanged.
constexpr std::string_view kNoBreakSpace = "\xC2\xA0";

std::string DefaultLinkColour(const std::string&) {
    return "blue";
}

void DefaultImageLoader(const std::shared_ptr<engine::Image>&, const std::string&) {}

// These are the same values that the definitions below start with, so a reset drops installed
// handlers and brings back the state at program start.
engine::StaticReset g_reset{[] {
    LinkImageText::LinkTexthEvent = &DefaultLinkColour;
    LinkImageText::ImageTexthEvent = &DefaultImageLoader;
    LinkImageText::funLoadSprite = nullptr;
}};

RE2::Options SingleLine() {
    RE2::Options options;
    // Lets a dot match a line break too, so link text that runs over several lines is still
    // recognised as one link.
    options.set_dot_nl(true);
    options.set_log_errors(false);
    return options;
}

// Characters of valid UTF-8 (every byte that does not continue a sequence starts one).
std::size_t CodePoints(std::string_view s) {
    std::size_t n = 0;
    for (char c : s) {
        // Continuation bytes have the form 10xxxxxx and are skipped. "é" (C3 A9) therefore counts
        // as 1, while a plain letter also counts as 1.
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

// Valid UTF-8 in which every malformed byte is U+FFFD, as the toolkit lays it out: the vertex indices
// count characters the way the layout does.
std::string Sanitised(std::string_view s) {
    return engine::TextGenerator::Encode(engine::TextGenerator::Decode(s));
}

std::string_view View(const StringPiece& p) {
    return {p.data(), p.size()};
}

// The byte offset of a match group. It is valid only when `part` points into the memory of
// `whole`, which holds because RE2 returns its groups as views of the searched text.
std::size_t Offset(std::string_view whole, const StringPiece& part) {
    return static_cast<std::size_t>(part.data() - whole.data());
}

// Working byte by byte is enough, since the value of a space never occurs inside a multi-byte
// UTF-8 sequence.
void AppendProtected(std::string& out, std::string_view piece) {
    for (char c : piece) {
        if (c == ' ') {
            out += kNoBreakSpace;
        } else {
            out += c;
        }
    }
}

[[noreturn]] void FormatError(std::string_view what, std::string_view value) {
    throw std::invalid_argument("LinkImageText: the " + std::string(what) + " \"" + std::string(value) +
                                "\" is not a number");
}

std::string_view Trimmed(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && space(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// A decimal number, with optional surrounding white space and sign.
float ParseDecimal(std::string_view text, std::string_view what) {
    std::string_view s = Trimmed(text);
    // std::from_chars takes a minus sign but no plus sign, so the plus is removed first.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    float value = 0.0f;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    // The whole trimmed text must be used up. The picture pattern lets a size such as "50%"
    // through, but parsing stops at the percent sign and the value is refused here.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) {
        FormatError(what, text);
    }
    return value;
}

int ParseInteger(std::string_view text, std::string_view what) {
    std::string_view s = Trimmed(text);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    int value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // A fraction such as "1.5" leaves characters over and a number beyond the range of int sets
    // `ec`; both are refused.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
        FormatError(what, text);
    }
    return value;
}

// Gives at least one item, and empty items are kept: "3,0.1," yields "3", "0.1" and "". The items
// are views, so the text behind `s` must outlive them.
std::vector<std::string_view> SplitAtCommas(std::string_view s) {
    std::vector<std::string_view> items;
    while (true) {
        std::size_t comma = s.find(',');
        items.push_back(s.substr(0, comma));
        if (comma == std::string_view::npos) {
            return items;
        }
        s.remove_prefix(comma + 1);
    }
}

engine::Rect Grown(const engine::Rect& r, const engine::Vector2& p) {
    return engine::Rect::MinMax(std::min(r.xMin(), p.x), std::min(r.yMin(), p.y), std::max(r.xMax(), p.x),
                                std::max(r.yMax(), p.y));
}

}  // namespace

std::string LinkImageText::s_TextBuilder;
// The attributes must come in this order with one ordinary space between them. SetText copies tag
// openings unchanged for that reason: a no-break space inside one would stop the match.
const RE2 LinkImageText::s_ImageRegex(
    R"(<quad name=(.+?) size=(\d*\.?\d+%?) width=(\d*\.?\d+%?) frame=(.+?)/>)", SingleLine());
// The target needs at least one character and cannot contain ">" or a line break. The link text
// may be empty and ends at the first closing tag, so links do not nest.
const RE2 LinkImageText::s_HrefRegex(R"(<a href=([^>\n]+)>(.*?)(</a>))", SingleLine());
const RE2 LinkImageText::s_RichRegex(R"(<quad name=(.*?)>|<a href=(.*?)>)", SingleLine());

EventUtils::LinkTexthEvent LinkImageText::LinkTexthEvent = &DefaultLinkColour;
EventUtils::ImageTexthEvent LinkImageText::ImageTexthEvent = &DefaultImageLoader;
std::function<std::shared_ptr<engine::Sprite>(const std::string&)> LinkImageText::funLoadSprite;

void LinkImageText::LoadSprite(const std::shared_ptr<engine::Image>& element, const std::string& name) {
    if (ImageTexthEvent) {
        ImageTexthEvent(element, name);
    }
}

void LinkImageText::SetText(const std::string& value) {
    if (value.size() > kMaxTextBytes) {
        throw std::length_error("LinkImageText: a text of " + std::to_string(value.size()) +
                                " bytes is longer than the " + std::to_string(kMaxTextBytes) +
                                " a text may have");
    }
    // Done before any matching, so that the character counts taken later are made on the same
    // characters that the toolkit lays out.
    const std::string input = Sanitised(value);
    const std::string_view in = input;

    // Ordinary spaces outside the tag openings become no-break spaces.
    std::string protectedText;
    // Each replaced space adds one byte; the extra quarter covers texts in which up to one byte in
    // four is a space.
    protectedText.reserve(in.size() + in.size() / 4);
    StringPiece match;
    std::size_t pos = 0;
    while (pos < in.size() &&
           s_RichRegex.Match(StringPiece(in.data(), in.size()), pos, in.size(), RE2::UNANCHORED, &match, 1)) {
        const std::size_t start = Offset(in, match);
        AppendProtected(protectedText, in.substr(pos, start - pos));
        protectedText.append(match.data(), match.size());
        pos = start + match.size();
    }
    AppendProtected(protectedText, in.substr(std::min(pos, in.size())));

    // The order matters: GetOutputText fills the links and yields the final text, the toolkit then
    // receives it, and UpdateQuadImage reads the picture tags from `_lsText`, with the colour tags
    // already in place.
    _lsText = GetOutputText(protectedText);
    engine::Text::SetText(_lsText);
    UpdateQuadImage();
}

std::string LinkImageText::GetOutputText(const std::string& outputText) {
    // The shared buffer is taken for the time of the call: a colour rule that sets another text's value
    // finds it empty and uses a fresh one.
    std::string out;
    out.swap(s_TextBuilder);
    out.clear();
    m_HrefInfos.clear();
    const std::string_view text = outputText;
    const StringPiece whole(text.data(), text.size());
    StringPiece groups[3];
    std::size_t pos = 0;
    std::size_t length = 0;  // characters of `out`
    auto append = [&](std::string_view piece) {
        out.append(piece);
        length += CodePoints(piece);
    };
    while (pos < text.size() && s_HrefRegex.Match(whole, pos, text.size(), RE2::UNANCHORED, groups, 3)) {
        const std::size_t start = Offset(text, groups[0]);
        append(text.substr(pos, start - pos));
        const std::string target(View(groups[1]));
        const std::string colour = LinkTexthEvent ? LinkTexthEvent(target) : DefaultLinkColour(target);
        append("<color=");
        // The colour comes from an installed rule and its characters count towards the vertex
        // indices, so it gets the same clean-up of malformed bytes as the text itself.
        append(Sanitised(colour));
        append(">");
        HrefInfo info;
        info.name = target;
        // Four vertices per character of the output. For a text that starts with a blue link "ab",
        // "<color=blue>" takes 12 characters, so startIndex is 4 × 12 = 48 and endIndex is 4 × 14
        // - 1 = 55.
        info.startIndex = static_cast<int>(4 * length);
        const std::size_t linkLength = CodePoints(View(groups[2]));
        info.endIndex = static_cast<int>(4 * (length + linkLength)) - 1;
        m_HrefInfos.push_back(std::move(info));
        append(View(groups[2]));
        append("</color>");
        pos = start + groups[0].size();
    }
    append(text.substr(std::min(pos, text.size())));
    std::string result = out;
    // The result has been copied out, so the emptied buffer goes back with its capacity for the
    // next call.
    out.clear();
    s_TextBuilder.swap(out);
    return result;
}

// Looks among the stickers of the current text first, then takes one from the pool, and makes a
// new one only when the pool is empty. Pooled stickers were cleared by UpdateQuadImage before they
// went in.
std::shared_ptr<Sticker> LinkImageText::GetSticker(int id, bool& created) {
    auto it = m_Stickers.find(id);
    if (it != m_Stickers.end()) {
        created = false;
        return it->second;
    }
    created = true;
    std::shared_ptr<Sticker> sticker;
    if (!m_StickersPool.empty()) {
        sticker = std::move(m_StickersPool.back());
        m_StickersPool.pop_back();
    } else {
        sticker = std::make_shared<Sticker>();
    }
    m_Stickers.emplace(id, sticker);
    return sticker;
}

std::shared_ptr<engine::Image> LinkImageText::NewImage() {
    engine::SceneObject* own = GetSceneObject();
    auto o = own->GetScene() ? engine::SceneObject::Create("Image", *own->GetScene())
                             : engine::SceneObject::Create("Image");
    auto rt = o->AddComponent<engine::RectTransform>();
    // Anchored at the text's pivot, so that the anchored position is a point of the text's own space,
    // where its vertices are.
    if (engine::RectTransform* textRect = GetRectTransform()) {
        rt->SetAnchorMin(textRect->Pivot());
        rt->SetAnchorMax(textRect->Pivot());
    }
    o->SetLayer(own->Layer());
    engine::Transform* t = o->GetTransform();
    t->SetParent(GetTransform(), false);
    // Set after the parent, so the picture starts unrotated and unscaled at the text's own origin.
    t->SetLocalPositionAndRotation(engine::Vector3(0.0f), engine::Quat::Identity);
    t->SetLocalScale(engine::Vector3(1.0f));
    auto image = o->AddComponent<engine::Image>();
    // Keeps the picture from catching the pointer, so that taps on it can still reach the text
    // below.
    image->SetRaycastTarget(false);
    return image;
}

void LinkImageText::UpdateQuadImage() {
    m_ImagesVertexIndex.clear();
    for (auto& [id, sticker] : m_Stickers) {
        sticker->Clear();
        m_StickersPool.push_back(sticker);
    }
    m_Stickers.clear();

    // The views and match groups below point into this copy, so they stay valid even if a sprite
    // loader called in the loop changes `_lsText`.
    const std::string text = _lsText;
    const std::string_view view = text;
    const StringPiece whole(view.data(), view.size());
    StringPiece g[5];
    std::size_t pos = 0;
    std::size_t characters = 0;  // characters of `text` before `pos`
    while (pos < view.size() && s_ImageRegex.Match(whole, pos, view.size(), RE2::UNANCHORED, g, 5)) {
        const std::size_t start = Offset(view, g[0]);
        characters += CodePoints(view.substr(pos, start - pos));
        // The bottom-left corner of the tag's first character, the placeholder box.
        m_ImagesVertexIndex.push_back(static_cast<int>(4 * characters + 3));
        characters += CodePoints(View(g[0]));
        pos = start + g[0].size();

        std::erase_if(m_ImagesPool,
                      [](const std::shared_ptr<engine::Image>& i) { return engine::IsNull(i); });
        // With nothing in the pool, image elements that already exist below the text's children
        // are taken over before any new one is made.
        if (m_ImagesPool.empty()) {
            engine::Transform* t = GetTransform();
            for (int c = 0; c < t->ChildCount(); ++c) {
                for (auto& image :
                     t->GetChild(c)->GetSceneObject()->GetComponentsInChildren<engine::Image>()) {
                    m_ImagesPool.push_back(std::move(image));
                }
            }
        }
        if (m_ImagesPool.size() < m_ImagesVertexIndex.size()) {
            m_ImagesPool.push_back(NewImage());
        }
        // The n-th picture tag uses pool slot n - 1. OnPopulateMesh pairs places and elements by
        // the same index, so both lists must keep this order.
        const std::shared_ptr<engine::Image> element = m_ImagesPool[m_ImagesVertexIndex.size() - 1];

        const std::string name(View(g[1]));
        const auto& sprite = element->GetSprite();
        // A reused element that already shows the sprite of this name is not loaded again.
        if (engine::IsNull(sprite) || sprite->Name() != name) {
            LoadSprite(element, name);
        }
        const float size = ParseDecimal(View(g[2]), "size");
        const float width = ParseDecimal(View(g[3]), "width");
        if (engine::RectTransform* rt = element->GetRectTransform()) {
            // The width is a factor of the size: size=32 width=1.5 gives a picture of 48 by 32.
            rt->SetSizeDelta({size * width, size});
        }
        element->SetEnabled(true);

        const std::vector<std::string_view> frames = SplitAtCommas(View(g[4]));
        // A frame count without a time means a still picture: no sticker is made and the name need
        // not be a number.
        if (frames.size() < 2) {
            continue;
        }
        const int count = std::min(ParseInteger(frames[0], "frame count"), kMaxFrames);
        if (count <= 1) {
            continue;
        }
        const int id = ParseInteger(name, "picture name");
        bool created = false;
        std::shared_ptr<Sticker> sticker = GetSticker(id, created);
        sticker->AddImage(element);
        // A later tag with the same id only joins its image to the running sticker. The frames and
        // times come from the first such tag; those of the later one are not used.
        if (!created) {
            continue;
        }
        const std::shared_ptr<engine::Sprite> first = element->GetSprite();
        // One item is the count, so N separate times need N + 1 items. "3,0.1,0.2,0.3" has four
        // and is read frame by frame; "3,0.1" has two, so 0.1 serves for all frames.
        const bool constant = frames.size() < static_cast<std::size_t>(count) + 1;
        const float firstTime = ParseDecimal(frames[1], "frame time");
        if (constant) {
            sticker->SetConstFrameTime(firstTime);
        }
        sticker->AddFrame(first, firstTime);
        for (int k = 1; k < count; ++k) {
            // The element doubles as the place where each frame's sprite is loaded and then read
            // back, which is why its first sprite is restored after the loop. The sum is made in
            // long long so that an id near the int limit cannot overflow.
            LoadSprite(element, std::to_string(static_cast<long long>(id) + k));
            const float time =
                constant ? 0.0f
                         : ParseDecimal(frames[std::min(static_cast<std::size_t>(k) + 1, frames.size() - 1)],
                                        "frame time");
            sticker->AddFrame(element->GetSprite(), time);
        }
        element->SetSprite(first);
    }
    // Elements left over from an earlier text with more pictures are hidden but stay in the pool.
    for (std::size_t i = m_ImagesVertexIndex.size(); i < m_ImagesPool.size(); ++i) {
        if (!engine::IsNull(m_ImagesPool[i])) {
            m_ImagesPool[i]->SetEnabled(false);
        }
    }
}

void LinkImageText::OnPopulateMesh(engine::VertexHelper& vh) {
    engine::Text::OnPopulateMesh(vh);
    const int count = vh.currentVertCount();
    engine::UIVertex v;
    for (std::size_t i = 0; i < m_ImagesVertexIndex.size() && i < m_ImagesPool.size(); ++i) {
        const std::shared_ptr<engine::Image>& element = m_ImagesPool[i];
        if (engine::IsNull(element)) {
            continue;
        }
        const int e = m_ImagesVertexIndex[i];
        if (e >= count) {
            // The placeholder's line is cut off by the text's bounds: so is the picture.
            element->SetEnabled(false);
            continue;
        }
        vh.PopulateUIVertex(v, e);
        if (engine::RectTransform* rt = element->GetRectTransform()) {
            const engine::Vector2 size = rt->GetRect().Size();
            // Half the size is added to the bottom-left corner, then the picture is lowered by 6.
            // A corner at (10, 20) with a picture of 30 by 20 gives (25, 24).
            rt->SetAnchoredPosition({v.position.x + size.x / 2, v.position.y + size.y / 2 - 6.0f});
        }
        // Only noted here; the next Update refreshes the mask, outside the mesh building.
        m_NeedRefreshMask = true;
        // The placeholder collapses into its top-left corner and draws nothing.
        engine::UIVertex corner;
        vh.PopulateUIVertex(corner, e - 3);
        for (int k = e - 2; k <= e; ++k) {
            vh.PopulateUIVertex(v, k);
            v.position = corner.position;
            vh.SetUIVertex(v, k);
        }
        // Brings back a picture that an earlier mesh had hidden because its placeholder was cut
        // off.
        element->SetEnabled(true);
    }

    for (HrefInfo& info : m_HrefInfos) {
        info.boxes.clear();
        // The link begins beyond the vertices that were built, so it gets no box and cannot be
        // tapped.
        if (info.startIndex >= count) {
            continue;
        }
        vh.PopulateUIVertex(v, info.startIndex);
        engine::Rect box(v.position.x, v.position.y, 0.0f, 0.0f);
        // The last vertex can be left out: it is the bottom-left corner, and the other three
        // corners of an upright quad already span its box. An empty link text has endIndex below
        // startIndex, so nothing is visited.
        for (int i = info.startIndex; i < info.endIndex && i < count; ++i) {
            vh.PopulateUIVertex(v, i);
            const engine::Vector2 p(v.position.x, v.position.y);
            if (p.x < box.xMin()) {
                // Left of the box: the link went on on the next line.
                info.boxes.push_back(box);
                box = engine::Rect(p.x, p.y, 0.0f, 0.0f);
            } else {
                box = Grown(box, p);
            }
        }
        info.boxes.push_back(box);
    }
}

void LinkImageText::OnPointerClick(engine::PointerEventRecord& eventData) {
    engine::RectTransform* rt = GetRectTransform();
    engine::Vector2 local(0.0f);
    // The link boxes are in the text's local space, so the screen position is converted with the
    // camera of the press before it is compared.
    if (rt == nullptr || !engine::RectTransformMath::ScreenPointToLocalPointInRectangle(
                             *rt, eventData.position, eventData.pressEventCamera(), local)) {
        return;
    }
    for (const HrefInfo& info : m_HrefInfos) {
        for (const engine::Rect& box : info.boxes) {
            if (box.Contains(local)) {
                // A copy: a listener may set a new text, which replaces the links.
                const std::string target = info.name;
                m_OnHrefClick.Invoke(target);
                // Must leave at once: a listener that set a new text has replaced the list both
                // loops are walking through.
                return;
            }
        }
    }
}

void LinkImageText::Update() {
    if (m_NeedRefreshMask) {
        // Cleared before the mask is switched, so that a request raised by the switching is kept
        // for the next Update.
        m_NeedRefreshMask = false;
        engine::SceneObject* o = GetSceneObject();
        if (auto mask = o ? o->GetComponentInParent<engine::RectClipMask>() : nullptr;
            mask && mask->Enabled()) {
            mask->SetEnabled(false);
            mask->SetEnabled(true);
        }
    }
    for (auto& [id, sticker] : m_Stickers) {
        sticker->Update();
    }
}

void LinkImageText::OnComponentDestroyed() {
    engine::Text::OnComponentDestroyed();
    m_OnHrefClick.RemoveAllListeners();
    // Stickers in the pool were cleared on their way in, so only those in use need it here.
    for (auto& [id, sticker] : m_Stickers) {
        sticker->Clear();
    }
    m_Stickers.clear();
    m_StickersPool.clear();
}
