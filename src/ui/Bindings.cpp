// What scripts see of the user-interface subsystem: the client's button `Brindle.UI.BrindleButton` with
// its event class, the tools `Brindle.UI.BrindleTools`, the null test `GameUtils.IsNull` (this
// subsystem's part of the shared static class `GameUtils`) and the frame-rate overlay `FPS`; the pointer
// components (BindingsPointer.cpp) and the audio clip functions of `GameUtils` (BindingsAudio.cpp). Member
// names are the classes' own. docs/script-api/ui.md lists every member.
#include <memory>
#include <string>

#include "engine/core/SceneObject.h"
#include "engine/script/Binder.h"
#include "engine/uikit/BindingHelpers.h"
#include "engine/uikit/EventRecord.h"
#include "ui/BrindleButton.h"
#include "ui/BrindleButtonEvent.h"
#include "ui/BrindleTools.h"
#include "ui/FPS.h"

namespace engine::script::bindings {

void RegisterPointerComponents(LuaEnv& env);
void RegisterAudioClipFunctions(LuaEnv& env);

namespace {

using Brindle::UI::BrindleButton;
using Brindle::UI::BrindleButtonEvent;

void RegisterButton(LuaEnv& env) {
    BindUIEvent<BrindleButtonEvent>(env, "Brindle.UI.BrindleButtonEvent");

    Class<BrindleButton, Behaviour>(env, "Brindle.UI.BrindleButton")
        // The events, read (a reference to the button's own event) and replaced (by a copy of the
        // event given). Their listeners receive the button.
        .Property(
            "OnClick", [](BrindleButton& b) { return EventRef(b, b.OnClick()); },
            [](BrindleButton& b, const BrindleButtonEvent& e) { b.SetOnClick(e); })
        .Property(
            "OnDoubleClick", [](BrindleButton& b) { return EventRef(b, b.OnDoubleClick()); },
            [](BrindleButton& b, const BrindleButtonEvent& e) { b.SetOnDoubleClick(e); })
        .Property(
            "OnDelay", [](BrindleButton& b) { return EventRef(b, b.OnDelay()); },
            [](BrindleButton& b, const BrindleButtonEvent& e) { b.SetOnDelay(e); })
        // false: the button ignores presses and clicks.
        .Field("isActive", &BrindleButton::isActive)
        // Played through the script host's "SoundPlay" on each accepted click when greater than 0.
        .Field("soundId", &BrindleButton::soundId)
        .Method("RemoveAllListeners", &BrindleButton::RemoveAllListeners)
        // The pointer handlers; scripts may call them with a pointer record to fake input.
        .Method("OnPointerDown", &BrindleButton::OnPointerDown)
        .Method("OnPointerUp", &BrindleButton::OnPointerUp)
        .Method("OnPointerClick", &BrindleButton::OnPointerClick);
}

void RegisterTools(LuaEnv& env) {
    Namespace(env, "Brindle.UI.BrindleTools")
        // A copy of `source` made a child of `parent` (zero position, no rotation, scale one, the
        // parent's layer); returns the copy, nil without a source.
        .Function("AddChild", &Brindle::UI::BrindleTools::AddChild)
        // Nothing for nil or a destroyed object; a scene object or transform leaves its parent at once
        // and is destroyed at the end of the frame.
        .Function("Destroy", &Brindle::UI::BrindleTools::Destroy);

    // True for nil and for a destroyed engine object; false for every other value.
    Namespace(env, "GameUtils").RawFunction("IsNull", [](lua_State* L) {
        lua_pushboolean(L, IsNull(L, 1));
        return 1;
    });

    Class<FPS, Behaviour>(env, "FPS")
        // Frames per second over the last half second of real time.
        .Property("Fps", &FPS::Fps)
        // A line under the frame rate (ignored while the on-screen log is shown).
        .Method("AddContent", &FPS::AddContent)
        // A line of the on-screen log, while it is shown.
        .Function("Log", &FPS::Log)
        .StaticField("IsScreenLog", &FPS::IsScreenLog);
}

}  // namespace

void ui(LuaEnv& env) {
    RegisterButton(env);
    RegisterTools(env);
    RegisterPointerComponents(env);
    RegisterAudioClipFunctions(env);
}

}  // namespace engine::script::bindings
