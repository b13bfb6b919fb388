// What scripts see of the networking subsystem: the hash, encoding and token functions of `GameUtils`
// (one script table that other subsystems add to) and the web request utility `PostWebRequest` with its
// callbacks. The payload cipher `SocketEncryption` stays out of the scripts' reach. The script API reference
// is generated from these registrations.
//
// Routines for scripts. Scripts cannot run a C++ routine themselves, so the routine members of
// `PostWebRequest` (`Get`, `OnAsyncGet`) start their routine on the SDK bridge's component, where the web
// API's requests run too, and answer an `AsyncOperation` that is done once the routine has finished
// (poll `isDone` once per frame). `Get` also takes an optional function called with the object when its
// answer fields are filled.
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/AsyncOperation.h"
#include "engine/render/Texture2D.h"
#include "engine/script/Binder.h"
#include "engine/web/WebRequest.h"
#include "net/codec/GameUtilsCodec.h"
#include "net/web/PostWebRequest.h"
#include "sdk/SDKManager.h"

namespace engine::script::bindings {
namespace {

using engine::AsyncOperation;

// Runs `inner`, then completes `done`, also when `inner` fails (its exception still reaches the log).
engine::Routine Completing(engine::Routine inner, std::shared_ptr<AsyncOperation> done,
                           std::function<void()> then) {
    // Carries the exception out of the catch block, so that completion happens in one place for
    // both outcomes. It starts null, which marks success further down.
    std::exception_ptr failure;
    try {
        // Control comes back only when the inner routine has ended, possibly many frames later.
        // The parameters are taken by value, so they live in this coroutine's own frame for all
        // that time.
        co_await std::move(inner);
    } catch (...) {
        // Catches exceptions of every type. One that escaped here would skip Complete, and a
        // script polling `isDone` would wait forever.
        failure = std::current_exception();
    }
    // Completion precedes both the rethrow and the callback. A function called through `then`
    // already finds `isDone` true, and an error it throws cannot leave the operation pending.
    done->Complete();
    if (failure) {
        // Ends the coroutine here, so `then` is not called after an exception, when the answer
        // fields may not have been filled. A failure that is recorded in the object's `error`
        // field instead of thrown does not come this way, and the callback runs as usual.
        std::rethrow_exception(failure);
    }
    // Empty when the script gave no function, and for OnAsyncGet; calling an empty std::function
    // would throw std::bad_function_call.
    if (then) {
        then();
    }
}

// Starts `routine` on the SDK bridge's component; the answer is done once it has finished.
std::shared_ptr<AsyncOperation> RunForScript(engine::Routine routine, std::function<void()> then = {}) {
    // Shared by the coroutine, which completes it, and the script, which polls it. Either may let
    // go first without invalidating the other's pointer.
    auto done = std::make_shared<AsyncOperation>();
    // `done` is copied while the other two arguments are moved, because the return below still
    // needs it.
    SDKManager::GetInstance()->StartCoroutine(Completing(std::move(routine), done, std::move(then)));
    return done;
}

using GetDone = std::function<void(const std::shared_ptr<PostWebRequest>&)>;

// Every entry but GetJson binds its C++ function directly. The last argument of each entry is the
// text shown in the script reference, so a change in a function's behaviour needs its text changed
// as well.
void RegisterGameUtils(LuaEnv& env) {
    Namespace(env, "GameUtils")
        .Function("GetStrByte", &GameUtils::GetStrByte, "(s) The UTF-8 bytes of `s`")
        .Function("GetStrX2", &GameUtils::GetStrX2, "(bytes) Lower-case hexadecimal, two digits per byte.")
        .Function("GetBase64", &GameUtils::GetBase64, "(bytes) Standard Base64 with its \"=\" padding.")
        .Function("GetBase64_Byte", &GameUtils::GetBase64_Byte,
                  "(s) The bytes of standard Base64 text (white space skipped); an error for text that is "
                  "not Base64.")
        .Function("GetSHA256", &GameUtils::GetSHA256,
                  "(s) SHA-256 of the UTF-8 bytes, 64 lower-case hexadecimal digits.")
        .Function("GetHMACSHA256", &GameUtils::GetHMACSHA256, "(bytes, key) The 32-byte HMAC-SHA-256.")
        .Function(
            "GetJson",
            [](std::string_view sFind, std::optional<std::string_view> sJson) {
                // A nil from the script arrives as an empty optional and goes on as an empty text,
                // in which no key can be found.
                return GameUtils::GetJson(sFind, sJson.value_or(std::string_view()));
            },
            "(key, json) The value of `\"key\":\"…\"` found by text search (no white space around the colon, "
            "the value ends at the next `\"`, `\\/` becomes `/`); \"\" when absent, cut off, or `json` is "
            "nil.")
        .Function("AuthCode", &GameUtils::AuthCode,
                  "(s, isCode, key, lifetime, now) `isCode` true: the token for `s`, valid `lifetime` "
                  "seconds from `now` (Unix seconds); false: the text of the token `s`, or \"\" when it does "
                  "not decode with `key` (texts shorter than 16 characters or with a `\"` come back "
                  "unchanged). The expiry is not checked. Failures are logged with \"Kestrel.AuthCode\".");
}

// The factory makes objects owned by std::shared_ptr, which lets the lambdas below receive `self`
// as one and hold on to it. Only Get and OnAsyncGet need lambdas among the methods, to turn their
// routines into an AsyncOperation through RunForScript; the others are bound by member pointer.
void RegisterPostWebRequest(LuaEnv& env) {
    Class<PostWebRequest>(
        env, "PostWebRequest",
        R"md(`PostWebRequest()` makes an empty object; one object should carry one request at a time.

A plain fetch (`Get`, `GetIn`) has the same effect on the object as `OnDestroy`: it serves only plain
fetches afterwards.

Routines. `Get` and `OnAsyncGet` are routines in C++; a script cannot run one itself, so the binding starts
the routine on the SDK bridge's component (where the signed requests, the check and the general request
run as well) and hands the script an `AsyncOperation` to poll once per frame. Two ways to wait:

```lua
local web = PostWebRequest()
local fetch = web:Get(AssetDataPath.StreamingAssetsPath .. "UpdateNotice", 0)
-- in a later frame (LaunchUpdate):
if fetch.isDone then show(web.error == "" and web.text or web.error) end

-- or with a function, called once the fields are filled:
web:Get(url, 1, function(w) if w.error == "" then use(w.data) end end)
```

An error inside `onDone` reaches the log like any other routine's error.

Callback types: `PostWebRequestEvent(code)`, `PostWebRequestWithBytes(code, bytes or nil)`,
`PostWebPhotoInspectEvent(result)`, `OnPostWebForStr(text)`. Scripts pass a Lua function wherever one is
taken; it is called later on the main thread, once per request (nil passes no callback).

The web API (`ServerConfig.PostWebRequestURL` + "action=put&md5=…&cross_uuid=…" with the Base64 text as
body, and "action=get&md5=…&cross_uuid=…&status=0") and the moderation requests are described in
docs/formats/web-api.md.)md")
        .Factory([] { return std::make_shared<PostWebRequest>(); })
        .Field("data", &PostWebRequest::data, "Answer of a fetch of kind 1.")
        .Field("error", &PostWebRequest::error, "Error of the last fetch; \"\" on success.")
        .Field("texture", &PostWebRequest::texture, "Answer of a fetch of kind 2.")
        .Field("text", &PostWebRequest::text, "Answer of a fetch of kind 0.")
        .Field("Http", &PostWebRequest::Http, "The request in progress (its `isDone` can be polled)")
        .StaticProperty(
            "PhotoInspectSexs", [] { return PostWebRequest::PhotoInspectSexs; },
            "The moderation tags judged.")
        .StaticProperty(
            "PhotoInspectBloods", [] { return PostWebRequest::PhotoInspectBloods; },
            "The moderation tags judged.")
        .Method(
            "Get",
            [](std::shared_ptr<PostWebRequest> self, std::string sP, int iT, std::optional<GetDone> onDone) {
                // Stays empty unless the script gave a function. `onDone` can be an absent
                // optional or hold an empty function, hence the two tests; the optional must be
                // tested first, since dereferencing an absent one is undefined.
                std::function<void()> then;
                if (onDone && *onDone) {
                    // Capturing `self` hands the callback the very object the fetch was started
                    // on, and keeps that object alive until the callback is released, even when
                    // the script has dropped its own reference.
                    then = [self, done = std::move(*onDone)] { done(self); };
                }
                // For `Get(url, 1, f)` the routine is made here, Completing awaits it, the bytes
                // land in `data`, `isDone` turns true, and last `f(web)` is called. Without `f`
                // the final step falls away and the script has to poll.
                engine::Routine routine = self->Get(std::move(sP), iT);
                return RunForScript(std::move(routine), std::move(then));
            },
            "(url, kind, onDone) Fetches `url` (web, package or persistent-data address) as 0 text, 1 bytes, "
            "2 picture, then fills the fields; answers an `AsyncOperation` that is done once they are "
            "filled, and then calls `onDone(web)` (see below)")
        .Method("GetIn", &PostWebRequest::GetIn,
                "(url, kind) Starts the fetch and returns its `WebRequest`; `GetIn2()` collects it into the "
                "fields once `isDone`")
        .Method("GetIn2", &PostWebRequest::GetIn2)
        .Method("OnPut", &PostWebRequest::OnPut,
                "(bytes, uuid, evt) Signed upload to the web API; `evt(code)`: 0 stored, 1 transport error, "
                "anything else the server's code (logged)")
        .Method("OnGet", &PostWebRequest::OnGet,
                "(uuid, evt) Signed download; `evt(code, bytes)`: (0, bytes), (the server's code, bytes), or "
                "(1, nil) on a transport error or a malformed answer.")
        .Method(
            "OnAsyncGet",
            [](std::shared_ptr<PostWebRequest> self, std::string uuid,
               PostWebRequest::PostWebRequestWithBytes evt) {
                // `evt` goes into the routine itself, so RunForScript gets no follow-up function.
                // The operation is completed only after the routine has ended, whereas the
                // function given to Get runs after completion.
                return RunForScript(self->OnAsyncGet(std::move(uuid), std::move(evt)));
            },
            "(uuid, evt) The download routine, started at once (unlike `OnGet` it does not look at the "
            "destroyed flag first; the callback is still dropped when the flag is set by the end); answers "
            "an `AsyncOperation` that is done when it has finished.")
        .Method("OnPhotoInspect", &PostWebRequest::OnPhotoInspect,
                "(bytes, inspect, evt) Picture check: inspect 0 both services, 1 sexual content, 2 violence, "
                "other values none; `evt(0)` passed, `evt(1)` rejected, `evt(2)` transport error. An error "
                "answer of the service passes the picture and is logged.")
        .Method("PostWebForStr", &PostWebRequest::PostWebForStr,
                "(url, json, sign, func) General request with `json` as body (none when \"\"), header fields "
                "from `sign`")
        .Method("PostWeb_ByteJson", &PostWebRequest::PostWeb_ByteJson,
                "(url, bytes, sign, func) The same with a byte body; `sign` is \"name,value,name,value…\" "
                "(an unpaired last name ignored; \"，\" in a value becomes \",\"); `func(answer)` gets the "
                "answer text or, on failure, the error text.")
        .Method("OnDestroy", &PostWebRequest::OnDestroy,
                "Clears the answer fields; afterwards the object serves only plain fetches and drops the "
                "callbacks of requests still running.");
}

}  // namespace

// The one function here with external linkage; the others sit in the unnamed namespace. A further
// table or class added to this file needs its own register function called from here, or scripts
// will not see it.
void net_web(LuaEnv& env) {
    Page(
        env, "Networking: web requests, hashes and tokens",
        R"md(What scripts see of the networking subsystem's web side (`src/net/Bindings.cpp`) and of the engine's web
request (`src/engine/web/Bindings.cpp`). Byte arrays are Lua strings. `SocketEncryption` is not visible to
scripts.)md");
    RegisterGameUtils(env);
    RegisterPostWebRequest(env);
}

}  // namespace engine::script::bindings
