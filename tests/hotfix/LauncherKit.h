// Helpers of the launcher tests: the client's built-in resources (the window's template and the launch
// scene) and package pictures, an event system, and clicks on the window's objects where a player's
// finger would land.
#pragma once

#include <filesystem>
#include <string>

#include "engine/assets/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/testing/World.h"
#include "engine/uikit/EventSystem.h"
#include "engine/uikit/PointerInput.h"
#include "engine/uikit/PointerInputModule.h"
#include "engine/uikit/RectTransform.h"
#include "hotfix/HotFixWindow.h"
#include "system/SystemTypes.h"

namespace launchertest {

inline std::string ClientDir() {
    return std::string(KESTREL_SOURCE_DIR) + "/apps/client";
}

// The client's built-in resources at a 1334 × 750 screen, with the system's component types.
inline void UseClientResources() {
    RegisterSystemTypes();
    engine::Screen::SetResolution(1334, 750);
    engine::Resources::SetRoot(ClientDir() + "/Resources");
}

// Copies a package file of the client into the world's streaming assets.
inline void CopyPackageFile(const engine::testing::World& world, const std::string& name) {
    std::filesystem::copy_file(ClientDir() + "/StreamingAssets/" + name, world.StreamingAssets() + "/" + name,
                               std::filesystem::copy_options::overwrite_existing);
}

// An event system with the pointer input module, for clicks (the launch scene brings its own).
inline void AddEventSystem() {
    auto o = engine::SceneObject::Create("EventSystem");
    o->AddComponent<engine::EventSystem>();
    o->AddComponent<engine::PointerInputModule>();
}

// A child of the window's root by path ("UserAgreementPanel/Btn1"); null when there is none.
inline engine::SceneObject* Find(const std::string& path) {
    if (!HotFixWindow::_hotFixView) {
        return nullptr;
    }
    engine::Transform* t = HotFixWindow::_hotFixView->GetTransform()->Find(path);
    return t ? t->GetSceneObject() : nullptr;
}

inline bool Shown(const std::string& path) {
    engine::SceneObject* o = Find(path);
    return o != nullptr && o->ActiveInHierarchy();
}

// The centre of an object's rectangle in screen pixels (the window's canvas is an overlay).
inline engine::Vector2 Centre(const std::string& path) {
    engine::Vector3 corners[4];
    engine::RectTransform::Of(Find(path))->GetWorldCorners(corners);
    return engine::Vector2((corners[0].x + corners[2].x) * 0.5f, (corners[0].y + corners[2].y) * 0.5f);
}

// A press and release on the object, then a frame; the window's buttons take one click per 0.3 s.
inline void Click(engine::testing::World& world, const std::string& path) {
    engine::PointerInput::Click(Centre(path));
    world.Step(0.35);
}

}  // namespace launchertest
