// A text element for chat lines and notices that understands two tags of its own besides the toolkit's
// rich text:
//   <a href=TARGET>link text</a>                        a link, drawn in the colour LinkTexthEvent gives
//                                                       for TARGET; a tap on it raises onHrefClick(TARGET)
//   <quad name=NAME size=S width=W frame=N,T1[,T2...]/>  an inline picture of S × W by S with the sprite
//                                                       NAME, animated over the sprites NAME, NAME + 1, ...
//                                                       when N > 1 (N frames of T1 seconds each, or of
//                                                       T1 ... TN when all N times are given)
// Every ordinary space outside the tag openings becomes a no-break space, so lines break where they
// overflow rather than between words.
//
// The pictures are image elements laid over the text's placeholder characters: children of the text,
// kept for its whole life and reused for every new text (disabled while not needed). Animated pictures
// share one `Sticker` per picture id within a text; stickers go back to a pool when the text changes.
// The link boxes (one per line a link occupies) and the picture places are worked out each time the text
// builds its mesh, from the vertices of the laid-out characters: the toolkit gives every character of the
// text, tags included, one quad of four vertices in order.
//
// The three patterns are linear-time regular expressions: the text comes from other players. A picture
// tag whose size, width factor, frame count or frame time is not a decimal number (or whose animated name
// is not an integer) makes setting the text fail with std::invalid_argument after the text itself has
// been set; the pictures of that text are then incomplete. Frame counts above kMaxFrames are cut to it.
// Malformed UTF-8 bytes become U+FFFD (as the layout shows them), and a text beyond 16 MiB is refused with
// std::length_error (its vertex indices would not fit).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/uikit/EventHandlers.h"
#include "engine/uikit/Text.h"
#include "engine/uikit/UIEvent.h"
#include "launch/shared/EventUtils.h"

namespace engine {
class Image;
class Sprite;
}  // namespace engine
namespace re2 {
class RE2;
}
class Sticker;

// Raised with a link's target when the link is tapped.
class HrefClickEvent : public engine::UIEvent<std::string> {};

class LinkImageText : public engine::Text, public engine::PointerClickHandler {
public:
    struct HrefInfo {
        // The first and the last vertex of the link text.
        int startIndex = 0;
        int endIndex = 0;
        // The link target.
        std::string name;
        // One rectangle per line the link occupies, in the text's local space.
        std::vector<engine::Rect> boxes;
    };

    // The most frames one animated picture loads.
    static constexpr int kMaxFrames = 64;

    // The colour of a link from its target (the default: "blue"); the scripts install their rule.
    static EventUtils::LinkTexthEvent LinkTexthEvent;
    // Puts the sprite of a name into an image element (the default does nothing); the scripts install
    // their loader. A name the loader cannot find leaves the element's sprite as it was.
    static EventUtils::ImageTexthEvent ImageTexthEvent;
    // A sprite loader kept for the scripts; the component itself never calls it.
    static std::function<std::shared_ptr<engine::Sprite>(const std::string&)> funLoadSprite;

    // Processes the mark-up, sets the toolkit text to the result and lays out the pictures.
    void SetText(const std::string& value) override;
    HrefClickEvent& onHrefClick() { return m_OnHrefClick; }
    void SetOnHrefClick(HrefClickEvent e) { m_OnHrefClick = std::move(e); }
    // Raises onHrefClick with the target of the first link box under the pointer.
    void OnPointerClick(engine::PointerEventRecord& eventData) override;
    void RemoveListener() {}

    const std::vector<HrefInfo>& HrefInfos() const { return m_HrefInfos; }
    const std::vector<std::shared_ptr<engine::Image>>& ImagesPool() const { return m_ImagesPool; }
    const std::vector<int>& ImagesVertexIndex() const { return m_ImagesVertexIndex; }
    const std::map<int, std::shared_ptr<Sticker>>& Stickers() const { return m_Stickers; }
    const std::vector<std::shared_ptr<Sticker>>& StickersPool() const { return m_StickersPool; }

    // Refreshes the clipping mask above the text after pictures moved, and advances the stickers.
    void Update() override;
    void OnComponentDestroyed() override;

protected:
    // The text with the links turned into colour tags; fills m_HrefInfos.
    virtual std::string GetOutputText(const std::string& outputText);
    // Lays the pictures of _lsText into the pool's elements and the stickers.
    void UpdateQuadImage();
    void OnPopulateMesh(engine::VertexHelper& vh) override;

    std::string _lsText;
    std::vector<HrefInfo> m_HrefInfos;
    std::vector<std::shared_ptr<engine::Image>> m_ImagesPool;
    std::vector<int> m_ImagesVertexIndex;
    std::map<int, std::shared_ptr<Sticker>> m_Stickers;
    std::vector<std::shared_ptr<Sticker>> m_StickersPool;
    HrefClickEvent m_OnHrefClick;
    bool m_NeedRefreshMask = false;

    // Scratch buffer of the mark-up processing, shared by every instance.
    static std::string s_TextBuilder;
    static const re2::RE2 s_ImageRegex;
    static const re2::RE2 s_HrefRegex;
    static const re2::RE2 s_RichRegex;

private:
    // The sticker of a picture id, from the pool or new; `created` tells whether this text had none yet.
    std::shared_ptr<Sticker> GetSticker(int id, bool& created);
    std::shared_ptr<engine::Image> NewImage();
    // ImageTexthEvent, when there is one.
    static void LoadSprite(const std::shared_ptr<engine::Image>& element, const std::string& name);
};
