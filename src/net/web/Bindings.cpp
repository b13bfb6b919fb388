// What scripts see of the networking subsystem: the hash, encoding and token functions of `GameUtils`
// (one script table that other subsystems add to) and the web request utility `PostWebRequest` with its
// callbacks. The payload cipher `SocketEncryption` stays out of the scripts' reach. docs/script-api/net.md
// lists the members.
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
    std::exception_ptr failure;
    try {
        co_await std::move(inner);
    } catch (...) {
        failure = std::current_exception();
    }
    done->Complete();
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (then) {
        then();
    }
}

// Starts `routine` on the SDK bridge's component; the answer is done once it has finished.
std::shared_ptr<AsyncOperation> RunForScript(engine::Routine routine, std::function<void()> then = {}) {
    auto done = std::make_shared<AsyncOperation>();
    SDKManager::GetInstance()->StartCoroutine(Completing(std::move(routine), done, std::move(then)));
    return done;
}

using GetDone = std::function<void(const std::shared_ptr<PostWebRequest>&)>;

void RegisterGameUtils(LuaEnv& env) {
    Namespace(env, "GameUtils")
        .Function("GetStrByte", &GameUtils::GetStrByte)
        .Function("GetStrX2", &GameUtils::GetStrX2)
        .Function("GetBase64", &GameUtils::GetBase64)
        // Raises an error for text that is not Base64.
        .Function("GetBase64_Byte", &GameUtils::GetBase64_Byte)
        .Function("GetSHA256", &GameUtils::GetSHA256)
        .Function("GetHMACSHA256", &GameUtils::GetHMACSHA256)
        // A nil text finds nothing ("").
        .Function("GetJson",
                  [](std::string_view sFind, std::optional<std::string_view> sJson) {
                      return GameUtils::GetJson(sFind, sJson.value_or(std::string_view()));
                  })
        .Function("AuthCode", &GameUtils::AuthCode);
}

void RegisterPostWebRequest(LuaEnv& env) {
    Class<PostWebRequest>(env, "PostWebRequest")
        .Factory([] { return std::make_shared<PostWebRequest>(); })
        .Field("data", &PostWebRequest::data)
        .Field("error", &PostWebRequest::error)
        .Field("texture", &PostWebRequest::texture)
        .Field("text", &PostWebRequest::text)
        .Field("Http", &PostWebRequest::Http)
        .StaticProperty("PhotoInspectSexs", [] { return PostWebRequest::PhotoInspectSexs; })
        .StaticProperty("PhotoInspectBloods", [] { return PostWebRequest::PhotoInspectBloods; })
        // web:Get(url, kind[, onDone]): fetches `url` as 0 text, 1 bytes, 2 a picture into the answer fields;
        // answers an operation that is done when they are filled, then calls onDone(web).
        .Method(
            "Get",
            [](std::shared_ptr<PostWebRequest> self, std::string sP, int iT, std::optional<GetDone> onDone) {
                std::function<void()> then;
                if (onDone && *onDone) {
                    then = [self, done = std::move(*onDone)] { done(self); };
                }
                engine::Routine routine = self->Get(std::move(sP), iT);
                return RunForScript(std::move(routine), std::move(then));
            })
        .Method("GetIn", &PostWebRequest::GetIn)
        .Method("GetIn2", &PostWebRequest::GetIn2)
        .Method("OnPut", &PostWebRequest::OnPut)
        .Method("OnGet", &PostWebRequest::OnGet)
        // The download routine, started for the script: unlike OnGet it does not look at the object's
        // destroyed flag before it starts (its callback is still dropped when the flag is set by the end).
        .Method("OnAsyncGet",
                [](std::shared_ptr<PostWebRequest> self, std::string uuid,
                   PostWebRequest::PostWebRequestWithBytes evt) {
                    return RunForScript(self->OnAsyncGet(std::move(uuid), std::move(evt)));
                })
        .Method("OnPhotoInspect", &PostWebRequest::OnPhotoInspect)
        .Method("PostWebForStr", &PostWebRequest::PostWebForStr)
        .Method("PostWeb_ByteJson", &PostWebRequest::PostWeb_ByteJson)
        .Method("OnDestroy", &PostWebRequest::OnDestroy);
}

}  // namespace

void net_web(LuaEnv& env) {
    RegisterGameUtils(env);
    RegisterPostWebRequest(env);
}

}  // namespace engine::script::bindings
