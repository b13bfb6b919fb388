// The rich link text of chat lines: processing the mark-up of a line (120 characters of text with two
// links and two pictures, one of them animated) and laying it out with its pictures placed, in the default
// font at 22 pixels wrapped at 400, beside a plain text element laying out the same processed line; the
// mark-up alone; and the bounded cases of a text of 100,000
// characters and of a thousand tags. The sprite loader is a C++ lookup, so the figures are the
// component's own.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "engine/core/Clock.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Statics.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/uikit/Canvas.h"
#include "engine/uikit/Image.h"
#include "engine/uikit/RectTransform.h"
#include "engine/uikit/Text.h"
#include "ui/LinkImageText.h"

namespace {

struct Stage {
    std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
    std::unique_ptr<engine::Player> player;
    std::shared_ptr<engine::SceneObject> root;
    std::shared_ptr<LinkImageText> text;
    std::map<std::string, std::shared_ptr<engine::Sprite>> sprites;

    explicit Stage(engine::Vector2 size = {400, 200}) {
        engine::ResetStatics();
        engine::RegisterEngineTypes();
        player = std::make_unique<engine::Player>(clock);
        engine::Screen::SetResolution(1280, 720);
        root = engine::SceneObject::Create("Canvas");
        root->AddComponent<engine::RectTransform>();
        root->AddComponent<engine::Canvas>();
        auto o = engine::SceneObject::Create("chat");
        auto rt = o->AddComponent<engine::RectTransform>();
        o->GetTransform()->SetParent(root->GetTransform(), false);
        rt->SetSizeDelta(size);
        text = o->AddComponent<LinkImageText>();
        text->SetFontSize(22);
        for (const char* name : {"100", "101", "102", "103", "200"}) {
            sprites[name] =
                engine::Sprite::Create(std::make_shared<engine::Texture2D>(24, 24), {0, 0, 24, 24},
                                       {0.5f, 0.5f}, 100.0f, engine::Vector4(0.0f), name);
        }
        LinkImageText::ImageTexthEvent = [this](const std::shared_ptr<engine::Image>& image,
                                                const std::string& name) {
            if (auto it = sprites.find(name); it != sprites.end()) {
                image->SetSprite(it->second);
            }
        };
    }
    ~Stage() {
        text.reset();
        root.reset();
        player.reset();
        engine::ResetStatics();
    }
};

// Two lines of the same shape (they differ in one letter), so that every set is a new text to lay out.
const std::string kLines[2] = {
    "[World] Hunter: <a href=item_1>the old sword</a> drops from the cave boss tonight "
    "<quad name=100 size=24 width=1 frame=4,0.1/> so come along and <a href=team_9>join our team</a> at the "
    "north gate <quad name=200 size=24 width=1 frame=1,0/> now!!",
    "[World] Hunter: <a href=item_1>the old sword</a> drops from the cave boss tonight "
    "<quad name=100 size=24 width=1 frame=4,0.1/> so come along and <a href=team_9>join our team</a> at the "
    "north gate <quad name=200 size=24 width=1 frame=1,0/> now!?"};

// Setting the text and building its mesh (layout, link boxes, pictures placed).
void BM_LinkImageTextChatLine(benchmark::State& state) {
    Stage stage;
    stage.text->SetText(kLines[1]);
    engine::Canvas::ForceUpdateCanvases();  // glyphs into the atlas, picture elements made
    int i = 0;
    for (auto _ : state) {
        stage.text->SetText(kLines[i ^= 1]);
        engine::Canvas::ForceUpdateCanvases();
        benchmark::DoNotOptimize(stage.text->HrefInfos().data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LinkImageTextChatLine);

// The reference: a plain text element given the processed line (the same characters, colour tags and
// placeholders, no pictures placed), set and laid out.
void BM_PlainTextSameLine(benchmark::State& state) {
    Stage stage;
    stage.text->SetText(kLines[0]);
    const std::string processed[2] = {stage.text->GetText(), stage.text->GetText() + "!"};
    stage.text->SetEnabled(false);
    auto o = engine::SceneObject::Create("plain");
    o->AddComponent<engine::RectTransform>()->SetSizeDelta({400, 200});
    o->GetTransform()->SetParent(stage.root->GetTransform(), false);
    auto plain = o->AddComponent<engine::Text>();
    plain->SetFontSize(22);
    plain->SetText(processed[1]);
    engine::Canvas::ForceUpdateCanvases();
    int i = 0;
    for (auto _ : state) {
        plain->SetText(processed[i ^= 1]);
        engine::Canvas::ForceUpdateCanvases();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainTextSameLine);

// The mark-up processing alone (space protection, links, pictures and stickers), without the layout.
void BM_LinkImageTextChatLineMarkup(benchmark::State& state) {
    Stage stage;
    stage.text->SetEnabled(false);
    for (auto _ : state) {
        stage.text->SetText(kLines[0]);
        benchmark::DoNotOptimize(stage.text->GetText().data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LinkImageTextChatLineMarkup);

// 100,000 characters of text with a link every 50, set and laid out (overflowing a tall rectangle).
void BM_LinkImageTextLongText(benchmark::State& state) {
    Stage stage({400, 100000});
    std::string texts[2];
    for (int k = 0; k < 2; ++k) {
        while (texts[k].size() < 100000) {
            texts[k] += "word word word word word <a href=x>link</a> w";
        }
        texts[k] += k == 0 ? "a" : "b";
    }
    int i = 0;
    for (auto _ : state) {
        stage.text->SetText(texts[i ^= 1]);
        engine::Canvas::ForceUpdateCanvases();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(texts[0].size()));
}
BENCHMARK(BM_LinkImageTextLongText)->Unit(benchmark::kMillisecond);

// A thousand tags (links and animated pictures taking turns), set and laid out; the picture elements are
// made by the first set and reused after.
void BM_LinkImageTextThousandTags(benchmark::State& state) {
    Stage stage({400, 100000});
    std::string texts[2];
    for (int k = 0; k < 2; ++k) {
        for (int t = 0; t < 500; ++t) {
            texts[k] += "<a href=" + std::to_string(t) + ">n</a><quad name=100 size=10 width=1 frame=4,0.1/>";
        }
        texts[k] += k == 0 ? "a" : "b";
    }
    stage.text->SetText(texts[1]);
    engine::Canvas::ForceUpdateCanvases();
    int i = 0;
    for (auto _ : state) {
        stage.text->SetText(texts[i ^= 1]);
        engine::Canvas::ForceUpdateCanvases();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_LinkImageTextThousandTags)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
