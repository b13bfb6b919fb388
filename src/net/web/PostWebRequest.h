// `PostWebRequest`: the client's web request utility. One object serves one caller at a time and keeps
// the last answer in public fields. It offers
//  - a plain fetch (`Get`, `GetIn`, `GetIn2`) of a web address or a package / persistent-data file as
//    text (kind 0), bytes (kind 1) or a picture (kind 2);
//  - the signed upload and download of the game's web API (`OnPut`, `OnGet`), whose base address is
//    ServerConfig::PostWebRequestURL and whose md5 signatures use the release's salts;
//  - a picture check against the image-moderation service (`OnPhotoInspect`), with its judgement;
//  - a general request with an optional body and header fields whose answer goes to a callback
//    (`PostWebForStr`, `PostWeb_ByteJson`).
// The signed requests, the check and the general request run as routines on the SDK bridge's component
// (SDKManager); a plain fetch runs wherever its caller runs it.
//
// A plain fetch (`GetIn`) and `OnDestroy` set `_isDestroy`, which is never cleared: from then on the
// object serves only plain fetches, and callbacks of requests still running are dropped.
//
// Ownership: hold the object by shared_ptr (scripts and the launcher do); its routines keep it alive
// while they run. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Routine.h"
#include "launch/shared/EventUtils.h"

namespace engine {
class Texture2D;
class WebRequest;
}  // namespace engine

class PostWebRequest : public std::enable_shared_from_this<PostWebRequest> {
public:
    using Bytes = EventUtils::Bytes;
    // Callback types of the requests (visible to scripts).
    using PostWebRequestEvent = std::function<void(int evt)>;
    using PostWebRequestWithBytes = std::function<void(int evt, const std::optional<Bytes>& bytes)>;
    using PostWebPhotoInspectEvent = std::function<void(int evt)>;
    using OnPostWebForStr = std::function<void(const std::string& sEnd)>;

    // Tags of the moderation service, in the order their confidences are kept.
    static const std::vector<std::string> PhotoInspectSexs;
    static const std::vector<std::string> PhotoInspectBloods;

    // Not visible to scripts: the secure base address of the moderation service's image API (release
    // setting `PostWebRequest_UrlCheck`); the checks append "imageporn" and "imageterrorism". The
    // desktop client and tests point it at a local service.
    static std::string UrlCheck;

    PostWebRequest() = default;

    // The answer of the last fetch, by kind; null (empty) when the fetch failed or was of another kind.
    std::optional<Bytes> data;
    // The error text of the last fetch; empty on success.
    std::string error;
    std::shared_ptr<engine::Texture2D> texture;
    std::optional<std::string> text;
    // The request in progress (plain fetch and general request).
    std::shared_ptr<engine::WebRequest> Http;

    // A routine: GetIn(sP, iT), waits until the request is done, then GetIn2().
    engine::Routine Get(std::string sP, int iT);
    // Clears the answer fields, remembers the kind, sets `_isDestroy`, starts the request for `sP` into
    // `Http` and returns it (wait on it or poll its done flag, then call GetIn2).
    std::shared_ptr<engine::WebRequest> GetIn(const std::string& sP, int iT);
    // Collects the answer of `Http` into `error` and, on success, `texture` (kind 2), `data` (kind 1) or
    // `text` (any other kind), then releases the request. A request still running is aborted first.
    void GetIn2();

    // The signed upload: reports 1 on a transport error, else the server's code (0 is success).
    void OnPut(Bytes bytes, std::string uuid, PostWebRequestEvent evt);
    // The signed download: reports (1, null) on a transport error, else (code, the stored bytes).
    void OnGet(std::string uuid, PostWebRequestWithBytes evt);
    // The download routine itself, for a caller that runs it.
    engine::Routine OnAsyncGet(std::string uuid, PostWebRequestWithBytes evt);
    // The picture check: `inspect` 0 both services, 1 only the sexual-content one, 2 only the violence
    // one, anything else none. Reports 0 passed, 1 rejected, 2 transport error.
    void OnPhotoInspect(Bytes bytes, int inspect, PostWebPhotoInspectEvent evt);
    // The general request with the UTF-8 bytes of `sPostJson` as body (none when empty).
    void PostWebForStr(std::string sUrl, std::string sPostJson, std::string sDicSign, OnPostWebForStr func);
    // The general request: `sDicSign` is "name,value,name,value…" (a last unpaired part ignored, "，" in a
    // value becomes ","); the callback gets the answer text, or the error text in its place.
    void PostWeb_ByteJson(std::string sUrl, Bytes bytesPost, std::string sDicSign, OnPostWebForStr func);
    // Clears the answer fields and sets `_isDestroy`.
    void OnDestroy();

    // The judgement of a moderation answer (mode 1 sexual content, 2 violence): true rejects the
    // picture. The answer is searched as text; an error answer passes the picture and is logged.
    static bool IsPhotoRejected(std::string_view answer, int mode);
    // The header fields of a `sDicSign` text.
    static std::vector<std::pair<std::string, std::string>> SplitDicSign(std::string_view sDicSign);

    // Not visible to scripts.
    bool IsDestroyed() const { return _isDestroy; }

private:
    static engine::Routine OnAsyncPut(std::shared_ptr<PostWebRequest> self, Bytes bytes, std::string uuid,
                                      PostWebRequestEvent evt);
    static engine::Routine OnAsyncPhotoInspect(std::shared_ptr<PostWebRequest> self, Bytes bytes, int inspect,
                                               PostWebPhotoInspectEvent evt);
    static engine::Routine OnAsyncPostWeb(std::shared_ptr<PostWebRequest> self, std::string sUrl,
                                          Bytes bytesPost, std::string sDicSign, OnPostWebForStr func);
    std::shared_ptr<PostWebRequest> Self();

    // Kind of the current fetch: 0 text, 1 bytes, 2 picture.
    int _iT = 0;
    bool _isDestroy = false;
};
