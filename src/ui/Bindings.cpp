// What scripts see of the user-interface subsystem: the client's button `Brindle.UI.BrindleButton` with
// its event class, the tools `Brindle.UI.BrindleTools`, the null test `GameUtils.IsNull` (this
// subsystem's part of the shared static class `GameUtils`) and the frame-rate overlay `FPS`. Member names
// are the classes' own. The script API reference is generated from
// these registrations.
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
#include "ui/UIComponentTypes.h"

namespace engine::script::bindings {
namespace {

using Brindle::UI::BrindleButton;
using Brindle::UI::BrindleButtonEvent;

void RegisterButton(LuaEnv& env) {
    BindUIEvent<BrindleButtonEvent>(env, "Brindle.UI.BrindleButtonEvent");

    Class<BrindleButton, Behaviour>(
        env, "Brindle.UI.BrindleButton",
        R"md(The client's button component (`obj:GetComponent("Brindle.UI.BrindleButton")`, or `AddComponent` with
the same name).

`Brindle.UI.BrindleButtonEvent`: an event (see Events) whose listeners receive the button.

A listener that raises an error is logged; the click still plays its sound and the button unblocks after
its click delay.)md")
        .Property(
            "OnClick", [](BrindleButton& b) { return EventRef(b, b.OnClick()); },
            [](BrindleButton& b, const BrindleButtonEvent& e) { b.SetOnClick(e); },
            "Raised with the button on an accepted click; further clicks are ignored for the button's click "
            "delay (0.5 s unless authored otherwise)")
        .Property(
            "OnDoubleClick", [](BrindleButton& b) { return EventRef(b, b.OnDoubleClick()); },
            [](BrindleButton& b, const BrindleButtonEvent& e) { b.SetOnDoubleClick(e); },
            "Raised with the button on the second of two quick clicks (also while clicks are blocked)")
        .Property(
            "OnDelay", [](BrindleButton& b) { return EventRef(b, b.OnDelay()); },
            [](BrindleButton& b, const BrindleButtonEvent& e) { b.SetOnDelay(e); },
            "Raised with the button when the click's diverge copy has finished (4 × its diverge time, 0.8 s "
            "by default), when the button has the diverge effect.")
        .Method("RemoveAllListeners", &BrindleButton::RemoveAllListeners, "Empties all three events.")
        .Method("OnPointerDown", &BrindleButton::OnPointerDown,
                "(e) The pointer handlers; scripts may call them with a pointer event record to fake input.")
        .Method("OnPointerUp", &BrindleButton::OnPointerUp,
                "(e) The pointer handlers; scripts may call them with a pointer event record to fake input.")
        .Method("OnPointerClick", &BrindleButton::OnPointerClick,
                "(e) The pointer handlers; scripts may call them with a pointer event record to fake input.");
}

void RegisterTools(LuaEnv& env) {
    Namespace(env, "Brindle.UI.BrindleTools")
        .Function("AddChild", &Brindle::UI::BrindleTools::AddChild,
                  "(parent, source) A copy of `source`; when both exist the copy becomes a child of `parent` "
                  "at local position zero, no rotation, scale one, with the parent's layer; returns the copy "
                  "(nil without a source)")
        .Function("Destroy", &Brindle::UI::BrindleTools::Destroy,
                  "(obj) Nothing for nil or a destroyed object; a transform or scene object leaves its "
                  "parent at once and is destroyed at the end of the frame; anything else is destroyed.");

    Namespace(env, "GameUtils")
        .RawFunction(
            "IsNull",
            [](lua_State* L) {
                lua_pushboolean(L, IsNull(L, 1));
                return 1;
            },
            "True for nil and for a destroyed engine object; false for every other value.");

    Class<FPS, Behaviour>(env, "FPS",
                          R"md(The frame-rate overlay and on-screen log.

The frame rate and the content lines show only when the launch flag `AssetDataPath.IsFps` is set. The
platform's "ScreenLog,text" events go to `FPS.Log`.)md")
        .Property("Fps", &FPS::Fps, "Frames per second over the last half second of real time.")
        .Method("AddContent", &FPS::AddContent,
                "(content) Appends a line under the frame rate (at most 26 lines stay); ignored while the "
                "on-screen log is shown.")
        .Function("Log", &FPS::Log,
                  "(s) While `IsScreenLog` is on: appends \"s,t差d\" (t the real time since start in tenths "
                  "of a second, d the time since the previous line) to the on-screen log (at most 101 lines "
                  "stay), creating the scene object \"FPS\" with the overlay when there is none.")
        .StaticField("IsScreenLog", &FPS::IsScreenLog,
                     "Show the on-screen log (newest line first) instead of the frame rate.");
}

}  // namespace

void ui(LuaEnv& env) {
    // The members that the type registry declares become properties of the classes below.
    ::RegisterUIComponentTypes();
    Page(env, "Widgets",
         "What scripts see of the client's widgets: the button `Brindle.UI.BrindleButton` with its events, "
         "the tools `Brindle.UI.BrindleTools`, the null test `GameUtils.IsNull` and the frame-rate overlay "
         "`FPS`. The toolkit they build on is in engine-uikit.md.");
    RegisterButton(env);
    RegisterTools(env);
}

}  // namespace engine::script::bindings
