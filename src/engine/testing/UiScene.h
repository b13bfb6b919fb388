// A small user-interface scene for toolkit and widget tests: a screen-space canvas covering a screen of the
// given size, an event system with the pointer input module, and helpers that place rectangles in screen
// pixels.
#pragma once

#include <memory>
#include <string>

#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/uikit/Canvas.h"
#include "engine/uikit/Dropdown.h"
#include "engine/uikit/EventSystem.h"
#include "engine/uikit/HitTester.h"
#include "engine/uikit/Image.h"
#include "engine/uikit/PointerInputModule.h"
#include "engine/uikit/RectTransform.h"
#include "engine/uikit/Text.h"
#include "engine/uikit/Toggle.h"

namespace engine::testing {

struct UiScene {
    std::shared_ptr<engine::SceneObject> root;
    std::shared_ptr<engine::Canvas> canvas;
    std::shared_ptr<engine::SceneObject> eventSystemObject;
    engine::EventSystem* eventSystem = nullptr;

    explicit UiScene(int width = 400, int height = 300) {
        engine::Screen::SetResolution(width, height);
        root = engine::SceneObject::Create("Canvas");
        root->AddComponent<engine::RectTransform>();
        canvas = root->AddComponent<engine::Canvas>();
        root->AddComponent<engine::GraphicHitTester>();
        eventSystemObject = engine::SceneObject::Create("EventSystem");
        eventSystem = eventSystemObject->AddComponent<engine::EventSystem>().get();
        eventSystemObject->AddComponent<engine::PointerInputModule>();
    }

    // A child of `parent` (the canvas when null) whose rectangle has its centre at `centre` and the size
    // `size`, both in the parent's rectangle measured from its bottom-left corner.
    std::shared_ptr<engine::SceneObject> Rect(const std::string& name, const engine::Vector2& centre,
                                              const engine::Vector2& size,
                                              engine::SceneObject* parent = nullptr) const {
        auto o = engine::SceneObject::Create(name);
        auto rt = o->AddComponent<engine::RectTransform>();
        o->GetTransform()->SetParent((parent ? parent : root.get())->GetTransform(), false);
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({0, 0});
        rt->SetSizeDelta(size);
        rt->SetAnchoredPosition(centre);
        return o;
    }

    std::shared_ptr<engine::Image> AddImage(const std::string& name, const engine::Vector2& centre,
                                            const engine::Vector2& size, const engine::Color& color,
                                            engine::SceneObject* parent = nullptr) const {
        auto o = Rect(name, centre, size, parent);
        auto image = o->AddComponent<engine::Image>();
        image->SetColor(color);
        return image;
    }
};

// A sprite over a whole texture of `w` × `h` pixels filled by `pixel(x, y)` (drawn point-sampled).
template <class F>
std::shared_ptr<engine::Sprite> MakeSprite(int w, int h, F pixel, std::string name = "sprite") {
    auto tex = std::make_shared<engine::Texture2D>(w, h, name);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            tex->SetPixel(x, y, pixel(x, y));
        }
    }
    tex->SetFilterMode(engine::FilterMode::Point);
    return engine::Sprite::Create(tex, {0, 0, static_cast<float>(w), static_cast<float>(h)}, {0.5f, 0.5f},
                                  100.0f, engine::Vector4(0.0f), std::move(name));
}

// A drop-down of type D at (100, 150), 160 × 30, with the options "a", "b", "c" and a template of
// 30-high items that opens below it; its caption is a text child.
template <class D>
std::shared_ptr<D> BuildDropdown(const UiScene& ui) {
    using namespace engine;
    auto box = ui.AddImage("dropdown", {100, 150}, {160, 30}, Color::White());
    SceneObject* o = box->GetSceneObject();
    auto dropdown = o->AddComponent<D>();
    auto label = ui.Rect("Label", {80, 15}, {160, 30}, o);
    auto caption = label->AddComponent<Text>();
    // Top-stretched children of `parent`, `height` high, at the top of `parent`.
    auto topStrip = [&](const char* name, float height, SceneObject* parent) -> std::shared_ptr<SceneObject> {
        auto strip = ui.Rect(name, {0, 0}, {0, height}, parent);
        auto rt = RectTransform::Of(strip.get());
        rt->SetAnchorMin({0, 1});
        rt->SetAnchorMax({1, 1});
        rt->SetPivot({0.5f, 1});
        rt->SetAnchoredPosition({0, 0});
        return strip;
    };
    auto templ = ui.Rect("Template", {0, 0}, {0, 90}, o);
    auto trt = RectTransform::Of(templ.get());
    trt->SetAnchorMin({0, 0});
    trt->SetAnchorMax({1, 0});
    trt->SetPivot({0.5f, 1});
    trt->SetAnchoredPosition({0, 0});
    templ->AddComponent<Image>();
    std::shared_ptr<SceneObject> content = topStrip("Content", 30, templ.get());
    std::shared_ptr<SceneObject> item = topStrip("Item", 30, content.get());
    item->AddComponent<Image>();
    item->AddComponent<Toggle>();
    auto itemLabel = ui.Rect("Item Label", {80, 15}, {160, 30}, item.get());
    auto itemText = itemLabel->AddComponent<Text>();
    templ->SetActive(false);
    dropdown->templateRect = trt->SharedAs<RectTransform>();
    dropdown->captionText = caption;
    dropdown->itemText = itemText;
    dropdown->AddOptions({"a", "b", "c"});
    return dropdown;
}

}  // namespace engine::testing
