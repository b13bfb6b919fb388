// What the script layer itself gives every Lua state: the built-in module "lpeg", and script behaviours
// (components whose per-frame callbacks are script functions).
#include "engine/script/Binder.h"
#include "engine/script/BuiltinModules.h"
#include "engine/script/LuaEnv.h"
#include "engine/script/ScriptBehaviour.h"

namespace engine::script::bindings {

// Registers the script layer's own share of the bridge in one Lua state. It first hands over the
// text of the layer's reference page, then the opener of the lpeg module, and last the
// ScriptBehaviour class with its two callback properties, update and lateUpdate. ScriptBehaviour
// is declared with Behaviour as its base, so the bindings that register Behaviour have to run on
// the same state before this function; InstallAllBindings gets this right by following the order
// of the layers. The function keeps nothing itself: all it registers goes through env.
void engine_script(LuaEnv& env) {
    // The page is a raw string that ends only at a closing parenthesis followed by md and a quote,
    // so quotes, line breaks and the backslash at the end of a shell line stay as typed. Its lines
    // start at the left margin because indentation would become part of the Markdown. The text is
    // written by hand, so a change to an error message, a runner option or an exit status it
    // quotes has to be made here too. Its sample integer 4611686018427387905 is 2^62 + 1, which a
    // double would round to 4611686018427387904; it shows that integers do not pass through
    // floating point.
    Page(
        env, "The script bridge",
        R"md(The bridge connects the Lua 5.4 state to C++: it runs chunks, loads modules, keeps Lua values for C++,
and lets scripts use C++ classes. Its code is `src/engine/script/` (namespace `engine::script`,
library `engine_script`); how C++ code registers classes is in `docs/script-bridge.md`.

## Objects, values and null

- Engine objects (scene objects, components, transforms, and every class derived from `Object`) reach
  scripts **by reference**: one C++ object is always the same userdata, so `rawequal(a, b)` tells whether
  two values are the same object, and the userdata keeps the C++ object alive while a script holds it.
- Value types (`Vector3`, `Quaternion`, `Color`, `Rect`, …) reach scripts **by value**: every read of
  `t.position` is a fresh copy. `local p = t.position; p.x = 5` changes the copy only; write it back with
  `t.position = p`.
- A destroyed object cannot become `nil` in Lua. Test it with `Object.IsNull(x)`, which is true for `nil`
  and for destroyed objects. Any member access on a destroyed object raises
  `attempt to use a destroyed object (SceneObject.transform)`.
- Integers are 64-bit and exact (`4611686018427387905` survives a round trip). Integer parameters refuse
  numbers with a fraction (`number has no integer representation`) and numbers outside their range.
- Byte arrays are Lua strings; zero bytes are kept.
- Enumerations are tables of numbers (`RuntimePlatform.Android`); their values are plain integers.

## Members

- Properties are lower camel case (`obj.activeSelf`, `t.localScale`); methods and static functions are
  PascalCase and called with `:` for methods (`obj:SetActive(false)`, `SceneObject.Find("Door")`).
- `Class(...)` and `Class.New(...)` construct (`Vector3(1, 2, 3)`, `SceneObject("Door")`).
- Writing a read-only property raises `property 'Screen.width' is read-only`; reading or writing a name
  the class does not have raises `'Transform' has no member 'positon'`. Unknown names are errors, not `nil`,
  so typos are found at once.
- A name with several C++ overloads picks the first whose argument count and Lua types fit (integers and
  floats are told apart); when none fits the error lists the argument types:
  `no overload of 'Vector3.__mul' takes (Vector3, string)`.
- Bad arguments raise `bad argument #2 to 'Transform.SetParent' (Transform expected, got number)`, with
  the position of the script line.
- A derived object answers the members of its bases and is accepted wherever a base is expected.
- What a value is comes from the value itself, never from its metatable: a value given another class's
  metatable with `debug.setmetatable` still is what it was, and using it as the other class raises
  `bad self for property 'Camera.fieldOfView' (Camera expected, got Transform)` (or the method and argument
  errors above). A bound value left with a metatable without a finalizer (a value class's, or none) is
  not released when it is collected: what it holds lives until the Lua state closes, so such a script
  should give the value its own metatable back.
- While the Lua state closes, finalizers cannot make bound objects (`cannot make a script object while the
  Lua state closes`): Lua would never release them.
- Class tables also hold the instance methods: `Transform.Translate(t, v)` is `t:Translate(v)`.

## Callbacks

A Lua function passed where C++ takes a callback is kept by C++ and called later on the main thread; it is
released when C++ drops it (at once on the main thread, at the next frame's maintenance tick when dropped
on another thread), after which the collector may take it. A C++ callback handed to Lua is an ordinary Lua
function. Each side gets its own original back: a Lua function stored and read again is the same function.

An error inside a callback becomes a C++ exception carrying the Lua message and traceback; the engine's
frame loop logs it (the exception line shows `Scripts/Ticker:3: callback went wrong` and the
`stack traceback:`) and goes on with the next callback.

## Modules

`require` finds the built-in modules first: `lpeg` (and, from the modules library, `rapidjson` and
`protobuf.c`); then it consults the host's module loader (the script host's loader reads scripts from the
script bundles), then Lua's searchers of files. Chunks load from source text; precompiled bytecode is refused unless the host
allows it, since malformed bytecode can crash the virtual machine.

## `kestrel script`

```
kestrel [--trust CA.pem] script [OPTIONS] FILE.lua [ARGS...]   run a file
kestrel script [OPTIONS] - [ARGS...]                           run the script read from standard input
kestrel script [OPTIONS] -e 'CODE' [ARGS...]                   run code
kestrel script -i                                              an interactive prompt
    --frames N       then run N frames of 1/30 s (with --realtime: at most N)
    --realtime       then run real-time frames until the script quits or the time-out passes
    --timeout S      seconds --realtime runs at most (30; 0: none); reaching it fails the run
    --strict         fail the run when an error is logged while it runs
    -i               the prompt, after the file or code if one is given
```

Runs Lua through the full bridge (every class that any layer or subsystem registers), without the launcher,
inside a player, so scripts can create scene objects. The runner's options come first: the first word that is
not one of them is the file, and every word after it (or after `--`) is an argument of the script, options
included. `print` writes to standard output, the engine's log to standard error; `arg[0]` is the file and
`arg[1..]` the arguments; `require` also finds modules beside the file. `--streaming-assets`,
`--persistent-data` and `--trust` (before `script`) set the application paths and an extra authority for HTTPS.

- **Frames.** A global function `OnFrame(deltaTime)` defined by the script is called in every frame's update.
  `--frames N` uses a manual clock (each frame 1/30 s, as fast as it goes); `--realtime` a real clock paced to
  the target frame rate, so web requests and timers take their real time: use it for anything that waits for a
  server.
- **Ending.** `Application.Quit()` and the SDK's quit (`SDKManager.GetInstance().TesselApi:QuitNow()`) end the
  frames after the current one. Web requests and routines still running at the end are reported on standard
  error (`still running at exit: 1 web request, 1 routine`).
- **Exit status.** 0; 1 when the script raises an error (the message and traceback go to standard error), when
  `--realtime` reaches its time-out, or with `--strict` when an error was logged (an exception in `OnFrame`, a
  callback, a tween or a routine). Usage errors exit with 2.
- **The prompt.** Each line is evaluated as an expression (its values are printed, tables with their entries)
  or else as a statement; an unfinished statement asks for more lines (`>>`). Real-time frames run while the
  prompt waits, so a request started at the prompt completes. End it with end-of-file or `Application.Quit()`.
  Fed from a pipe it prints no prompts, only the answers.
- **Exploring classes.** `members(Class)` (or `members("Class")`) returns the class's members and its bases',
  sorted by name, as records `{name, kind, owner}`: kind is "method", "property", "read-only property",
  "function", "static property", "read-only static property" or "value" (constants and enumeration values).

```
$ kestrel script -e 'local o = SceneObject("Cube") o.transform.position = Vector3(1, 2, 3) print(o.transform.position)'
(1.00, 2.00, 3.00)
$ echo 'members(Transform)[1]' | kestrel script -i
{kind = "function", name = "Destroy", owner = "Object"}
$ kestrel script --realtime -e 'PostWebRequest():Get(arg[1], 0, function(w) print(w.text) Application.Quit() end)' \
      http://127.0.0.1:8080/UpdateNotice
```)md");
    // Only the address of OpenLpeg is passed; the module is not opened by this line. OpenLpeg has
    // the signature of a Lua C function and returns the result of luaopen_lpeg unchanged, so what
    // LPeg leaves on the stack is what the opener delivers. The string is the name scripts give to
    // require, and the Modules part of the page above names it as well, so the two must stay the
    // same. The other built-in modules named there, rapidjson and protobuf.c, come from the
    // modules library and are not added here.
    env.AddBuiltinModule("lpeg", &OpenLpeg);

    using F = ScriptBehaviour::Function;
    // The second template argument names the base class, through which scripts reach the inherited
    // members. Each property pairs a getter with a setter, which makes it writable from scripts.
    // The getters spell out a const reference as their return type, since a lambda without it
    // would deduce a plain value and copy the stored function on every read. The setters take the
    // function by value and move it on, which spares a second copy. The descriptions are part of
    // the reference, so the promises in them, such as the first call coming in the frame after the
    // behaviour was added, must follow any change to the frame loop.
    Class<ScriptBehaviour, Behaviour>(env, "ScriptBehaviour",
                                      R"md(A behaviour whose per-frame callbacks are script functions:

```lua
local b = obj:AddComponent("ScriptBehaviour")
b.update = function(dt) spin(obj, dt) end
```

The frame loop calls consecutive script behaviours of one state with one entry into the state, so
thousands of them cost about what a Lua loop over the same functions costs. What a function does to the
behaviours after it (enabling, disabling, destroying them, giving them new functions) counts in the same
frame, as it does for behaviours called one by one.)md")
        .Property(
            "update", [](const ScriptBehaviour& b) -> const F& { return b.UpdateFunction(); },
            [](ScriptBehaviour& b, F f) { b.SetUpdateFunction(std::move(f)); },
            "update(dt): called in every frame's Update pass with the frame's delta time, at the behaviour's "
            "place among all behaviours (creation order), from the frame after it was added, while it is "
            "enabled and on an active object; nil for none. An error is logged and the other behaviours "
            "are still called.")
        .Property(
            "lateUpdate", [](const ScriptBehaviour& b) -> const F& { return b.LateUpdateFunction(); },
            [](ScriptBehaviour& b, F f) { b.SetLateUpdateFunction(std::move(f)); },
            "lateUpdate(dt): the same in the LateUpdate pass, after every Update.");
}

}  // namespace engine::script::bindings
