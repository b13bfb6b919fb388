// The rich link text's mark-up on arbitrary bytes: chat lines come from other players. The text is set,
// its mesh built and a frame run (stickers advance). Nothing may crash or hang; a malformed number in a
// picture tag may only fail with std::invalid_argument; every link and picture index must be a vertex of
// the processed text's characters, and every link box finite.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/Engine.h"
#include "engine/core/Clock.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Statics.h"
#include "engine/render/Mesh.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/uikit/Canvas.h"
#include "engine/uikit/Image.h"
#include "engine/uikit/RectTransform.h"
#include "engine/uikit/TextGenerator.h"
#include "ui/LinkImageText.h"

namespace {

// Keeps one text component on a canvas alive across inputs, with a hand-driven clock and a single
// sprite for its pictures. For each input the entry point sets the text, forces the layout, steps
// one frame, then holds the link, picture and mesh data against the character count. Since the
// stage is built once, state left by an earlier input is still there for the next.
struct Stage {
    std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
    std::unique_ptr<engine::Player> player;
    std::shared_ptr<engine::SceneObject> root;
    std::shared_ptr<LinkImageText> text;
    std::shared_ptr<engine::Sprite> sprite;

    Stage() {
        engine::ResetStatics();
        engine::RegisterEngineTypes();
        player = std::make_unique<engine::Player>(clock);
        engine::Screen::SetResolution(400, 300);
        root = engine::SceneObject::Create("Canvas");
        root->AddComponent<engine::RectTransform>();
        root->AddComponent<engine::Canvas>();
        auto o = engine::SceneObject::Create("chat");
        auto rt = o->AddComponent<engine::RectTransform>();
        o->GetTransform()->SetParent(root->GetTransform(), false);
        rt->SetSizeDelta({300, 120});
        text = o->AddComponent<LinkImageText>();
        sprite = engine::Sprite::Create(std::make_shared<engine::Texture2D>(2, 2), {0, 0, 2, 2}, {0.5f, 0.5f},
                                        100.0f, engine::Vector4(0.0f), "s");
        LinkImageText::ImageTexthEvent = [this](const std::shared_ptr<engine::Image>& image,
                                                const std::string& name) {
            // Names that are empty or end in '7' get no sprite here, so both outcomes of a picture
            // lookup are exercised.
            if (!name.empty() && name.back() != '7') {
                image->SetSprite(sprite);
            }
        };
    }
};

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Stage stage;
    LinkImageText& text = *stage.text;
    bool complete = true;
    try {
        text.SetText(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::invalid_argument&) {
        // The run goes on after a refusal: layout, frame and index checks must also hold for a
        // text that was only partly set.
        complete = false;
    }
    engine::Canvas::ForceUpdateCanvases();
    stage.clock->Advance(0.05);
    stage.player->Step();

    // Four vertices per decoded character, so 3 characters allow indices 0 to 11.
    const long long vertices =
        4 * static_cast<long long>(engine::TextGenerator::Decode(text.GetText()).size());
    for (const auto& link : text.HrefInfos()) {
        // A link starts on a character's first vertex. An end one below the start is an empty
        // link, such as start 8 and end 7.
        Check(link.startIndex >= 0 && link.startIndex % 4 == 0 && link.endIndex >= link.startIndex - 1 &&
              link.endIndex < vertices);
        for (const auto& box : link.boxes) {
            Check(std::isfinite(box.x) && std::isfinite(box.y) && std::isfinite(box.width) &&
                  std::isfinite(box.height));
        }
    }
    for (int index : text.ImagesVertexIndex()) {
        // A picture index names the last vertex of its character: 3, 7, 11 and so on.
        Check(index >= 3 && (index - 3) % 4 == 0 && index < vertices);
    }
    // The pool may hold more images than the text uses, but must cover them only when SetText
    // returned normally.
    if (complete) {
        Check(text.ImagesPool().size() >= text.ImagesVertexIndex().size());
    }
    Check(text.GetMesh().VertexCount() == text.CachedTextGenerator().VertexCount());
    return 0;
}
