// What scripts see of the web layer: the engine's web request (`WebRequest`), which scripts meet as
// `PostWebRequest.Http` and as the result of `PostWebRequest.GetIn`, and the certificate handler type its
// `certificateHandler` field holds. Requests are made by the system's `PostWebRequest`; scripts poll a
// request's done flag, read its answer, abort or dispose it. docs/script-api/net.md lists the members.
#include "engine/render/Texture2D.h"
#include "engine/script/Binder.h"
#include "engine/web/CertificateHandler.h"
#include "engine/web/WebRequest.h"

namespace engine::script::bindings {

void engine_web(LuaEnv& env) {
    // An opaque handler: scripts pass one on (AssetDataPath.PassCer) but do not call it.
    Class<CertificateHandler>(env, "CertificateHandler");

    Class<WebRequest, AsyncOperation>(env, "WebRequest")
        .Property("url", &WebRequest::Url)
        .Property("method", &WebRequest::Method)
        // "" while running and on success; the reason after a failure.
        .Property("error", &WebRequest::Error)
        // The HTTP status (0 for file:// addresses and when no answer arrived).
        .Property("responseCode", [](const WebRequest& r) { return static_cast<int64_t>(r.ResponseCode()); })
        // The answer as bytes and as text (the same bytes); "" until done and after a failure.
        .Property("data", &WebRequest::Data)
        .Property("text", &WebRequest::Text)
        // The decoded picture of a picture request, or nil.
        .Property("texture", &WebRequest::Texture)
        // Asked for each new HTTPS connection after the standard validation, which it cannot overrule.
        .Field("certificateHandler", &WebRequest::certificateHandler)
        .Method("GetResponseHeader", &WebRequest::GetResponseHeader)
        // Stops a running transfer: it completes with the error "Request aborted".
        .Method("Abort", &WebRequest::Abort)
        // Aborts a running transfer and drops the answer.
        .Method("Dispose", &WebRequest::Dispose);
}

}  // namespace engine::script::bindings
