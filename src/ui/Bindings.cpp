// What scripts see of the user-interface subsystem: the client's button `Brindle.UI.BrindleButton` with
// its event class, the tools `Brindle.UI.BrindleTools`, the null test `GameUtils.IsNull` (this
// subsystem's part of the shared static class `GameUtils`) and the frame-rate overlay `FPS`; the pointer
// components (BindingsPointer.cpp) and the audio clip functions of `GameUtils` (BindingsAudio.cpp). Member
// names are the classes' own. The script API reference is generated from these registrations.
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

// Builds the Lua view of the widgets by pairing each script name with a native member and its help
// text. `ui` is the entry: it fills the type registry, adds the reference page and then registers
// the classes and functions. The button and the tools are registered by helpers local to this
// file, the pointer components and audio functions by two helpers declared here and defined
// elsewhere. Functions bound by address take their arguments from the C++ signature, lambdas adapt
// the events, and one raw function works on the Lua stack itself.
void RegisterPointerComponents(LuaEnv& env);
// Must stay outside the unnamed namespace below: declared inside it, the name would mean a
// different function, local to this file, and the definition in BindingsAudio.cpp would not be
// found.
void RegisterAudioClipFunctions(LuaEnv& env);

namespace {

using Brindle::UI::BrindleButton;
using Brindle::UI::BrindleButtonEvent;

// The three events follow one pattern. The getter passes `EventRef` the button together with its
// event, and the setter hands a whole event object to the button, which replaces the event rather
// than adding a single listener. The handlers are bound as well, so a faked pointer event runs the
// same native code as a real one.
void RegisterButton(LuaEnv& env) {
    // The event type gets a script name of its own because the setters of the three properties
    // below take values of it.
    BindUIEvent<BrindleButtonEvent>(env, "Brindle.UI.BrindleButtonEvent");

    // The `md` delimiter lets quotes and parentheses stand unescaped in the help text; the text
    // ends only at the closing parenthesis followed by md and a quote. Its line breaks are kept.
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

// Covers three script names: the `BrindleTools` functions, the null test in `GameUtils` and the
// `FPS` class. The first two are groups of functions without an object, while `FPS` is a component
// with both instance and static members.
void RegisterTools(LuaEnv& env) {
    Namespace(env, "Brindle.UI.BrindleTools")
        .Function("AddChild", &Brindle::UI::BrindleTools::AddChild,
                  "(parent, source) A copy of `source`; when both exist the copy becomes a child of `parent` "
                  "at local position zero, no rotation, scale one, with the parent's layer; returns the copy "
                  "(nil without a source)")
        .Function("Destroy", &Brindle::UI::BrindleTools::Destroy,
                  "(obj) Nothing for nil or a destroyed object; a transform or scene object leaves its "
                  "parent at once and is destroyed at the end of the frame; anything else is destroyed.");

    // `RegisterAudioClipFunctions` opens the same name later and adds to it, so a function name
    // chosen here must not be used there. `IsNull` is a raw function because it has to accept a
    // value of whatever Lua type, which a typed C++ parameter could not.
    Namespace(env, "GameUtils")
        .RawFunction(
            "IsNull",
            [](lua_State* L) {
                // Index 1 is the script's first argument; this overload looks at the Lua value on
                // the stack.
                lua_pushboolean(L, IsNull(L, 1));
                // By the Lua C convention this is the number of results left on top of the stack,
                // not the answer itself.
                return 1;
            },
            "True for nil and for a destroyed engine object; false for every other value.");

    // `Fps` has a getter only, so scripts can read but not set it; 30 frames in the half second
    // measured read as 60. `IsScreenLog` is bound by address, so a script's write changes the
    // native flag that both writers depend on: while it is on, `Log` appends and `AddContent` is
    // ignored, and while it is off it is the other way round.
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

// The leading `::` picks the global registration function from within this nested namespace.
// `RegisterSystemComponentTypes` calls the same function at start-up, so it has to bear being
// called again.
void ui(LuaEnv& env) {
    // The members that the type registry declares become properties of the classes below.
    ::RegisterUIComponentTypes();
    // Several limits here, such as the 26 and 101 lines of `FPS`, also stand in the help strings
    // of the members, so a change must be made in both places. For the PCM rule, 0.5 × 32767 =
    // 16383.5 is stored as 16383, bytes FF 3F, and reads back as about 0.49998. For `GetWav`, a
    // recording at 16000 written at 8000 has a step of 2, so every second sample is taken; 8000
    // samples kept give 44 + 16000 = 16044 bytes.
    Page(
        env, "Widgets",
        R"md(What scripts see of the client's widgets: the button `Brindle.UI.BrindleButton` with its events, the
tools `Brindle.UI.BrindleTools`, the null test `GameUtils.IsNull`, the frame-rate overlay `FPS`, the pointer
components and the audio clip functions of `GameUtils`. The toolkit they build on is in engine-uikit.md.

`NestedScrollRect` (authored with the interface templates, not visible to scripts) sits on a scroll view
inside another one and hands each drag to the scroll view whose direction matches it.

## Audio clip functions of `GameUtils`

Samples are arrays of numbers from -1 to 1; bytes are strings. 16-bit PCM is signed little-endian: a
sample x becomes the integer part of x × 32767 (values beyond -1 and 1 are held at -1 and 1), a value v
becomes v / 32767.

| Function | Result |
|---|---|
| `GameUtils.GetClipFloats(clip, start, finish)` | the clip's values `start` to `finish` - 1 (an empty array when `finish` <= `start`; an error when the range leaves the clip's sample count) |
| `GameUtils.GetClip(name, channels, frequency, samples)` | a new clip of `#samples` sample frames holding the samples, each repeated on every channel |
| `GameUtils.GetWav(samples, wavHz, soundHz)` | a WAV file (mono, 16-bit PCM, 44-byte header with the rate `wavHz`) of samples recorded at `soundHz`, resampled by picking the sample at each step of `soundHz / wavHz`; an error for a rate below 1 |
| `GameUtils.GetClipByte(samples)` | the samples as 16-bit PCM, two bytes each |
| `GameUtils.GetFloatByByte(bytes)` | the samples of 16-bit PCM bytes; a last odd byte is ignored |

```lua
local wav = GameUtils.GetWav(GameUtils.GetClipFloats(recording, 0, recorded), 8000, recording.frequency)
local clip = GameUtils.GetClip("voice", 1, 8000, GameUtils.GetFloatByByte(received))
```

## `GameUtils.IsNull(obj)`

True for nil and for an engine object that has been destroyed (a destroyed object still held by a
script compares unequal to nil but counts as null here); false for every other value. Other subsystems
add their functions to the same `GameUtils` table.

## `FPS` (a `Behaviour`)

The frame-rate overlay and on-screen log.

| Member | Kind | Effect |
|---|---|---|
| `Fps` | property (read) | frames per second over the last half second of real time |
| `AddContent(content)` | method | appends a line under the frame rate (at most 26 lines stay); ignored while the on-screen log is shown |
| `FPS.Log(s)` | static | while `IsScreenLog` is on: appends "s,t差d" (t the real time since start in tenths of a second, d the time since the previous line) to the on-screen log (at most 101 lines stay), creating the scene object "FPS" with the overlay when there is none |
| `FPS.IsScreenLog` | static field (read/write), bool, default false | show the on-screen log (newest line first) instead of the frame rate |

The frame rate and the content lines show only when the launch flag `AssetDataPath.IsFps` is set. The
platform's "ScreenLog,text" events go to `FPS.Log`.

## Tween handles and eases

See `tween.md`.)md");
    RegisterButton(env);
    RegisterTools(env);
    RegisterPointerComponents(env);
    // Joins the `GameUtils` functions to the `IsNull` that `RegisterTools` has already put there.
    RegisterAudioClipFunctions(env);
}

}  // namespace engine::script::bindings
