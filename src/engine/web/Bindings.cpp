// What scripts see of the web layer: the engine's web request (`WebRequest`), which scripts meet as
// `PostWebRequest.Http` and as the result of `PostWebRequest.GetIn`, and the certificate handler type its
// `certificateHandler` field holds. Requests are made by the system's `PostWebRequest`; scripts poll a
// request's done flag, read its answer, abort or dispose it. The script API reference is generated from
// these registrations.
#include "engine/render/Texture2D.h"
#include "engine/script/Binder.h"
#include "engine/web/CertificateHandler.h"
#include "engine/web/WebRequest.h"

namespace engine::script::bindings {

void engine_web(LuaEnv& env) {
    // An opaque handler: scripts pass one on (AssetDataPath.PassCer) but do not call it.
    Page(env, "The web loader for scripts",
         "What scripts see of the engine's web loader: `WebRequest`, the operation a web request runs as "
         "(see net-web.md for the requests scripts make).");
    Class<CertificateHandler>(env, "CertificateHandler");

    Class<WebRequest, AsyncOperation>(
        env, "WebRequest",
        R"md(The engine's request behind `PostWebRequest.Http` and `PostWebRequest:GetIn`. Scripts do not make their own;
they poll one, read its answer, or stop it.

`CertificateHandler` is an opaque type scripts only pass on; `PassCertificate` (launch-paths.md) is one.)md")
        .Property("url", &WebRequest::Url, "What was asked.")
        .Property("method", &WebRequest::Method, "What was asked.")
        .Property("error", &WebRequest::Error,
                  "\"\" while running and on success; the reason after a failure (\"Request aborted\", an "
                  "HTTP status such as \"HTTP error 404 Not Found\", a refused certificate, a missing file)")
        .Property(
            "responseCode", [](const WebRequest& r) { return static_cast<int64_t>(r.ResponseCode()); },
            "The HTTP status; 0 for file:// addresses and when no answer arrived.")
        .Property("data", &WebRequest::Data,
                  "The answer's bytes, and the same bytes as text; \"\" until done and after a failure.")
        .Property("text", &WebRequest::Text,
                  "The answer's bytes, and the same bytes as text; \"\" until done and after a failure.")
        .Property("texture", &WebRequest::Texture,
                  "The decoded `Texture2D` of a picture fetch (kind 2), or nil.")
        .Field("certificateHandler", &WebRequest::certificateHandler,
               "A `CertificateHandler` (`AssetDataPath.PassCer`) asked for each new HTTPS connection after "
               "the standard validation, which it can make stricter but not overrule; set it before the "
               "request is sent.")
        .Method("GetResponseHeader", &WebRequest::GetResponseHeader,
                "(name) The first answer header field of that name (any letter case), or \"\".")
        .Method("Abort", &WebRequest::Abort,
                "Stops a running transfer; it completes with the error \"Request aborted\".")
        .Method("Dispose", &WebRequest::Dispose, "Aborts a running transfer and drops the answer.");
}

}  // namespace engine::script::bindings
