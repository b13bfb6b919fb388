// The client's web requests: plain fetches, the signed web API, the picture check and general requests.
#include "net/web/PostWebRequest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <charconv>
#include <chrono>
#include <random>
#include <stdexcept>

#include <kestrel/ReleaseSettings.h>

#include "engine/core/Debug.h"
#include "engine/core/Statics.h"
#include "engine/core/WallClock.h"
#include "engine/render/Texture2D.h"
#include "engine/web/WebRequest.h"
#include "launch/config/ServerConfig.h"
#include "launch/texts/L.h"
#include "net/codec/GameUtilsCodec.h"
#include "sdk/SDKManager.h"

// Fetches web data for one object in four ways: a plain fetch that leaves its answer in public
// fields, a signed upload and download, a picture check, and a general request with header fields.
// Apart from the plain fetch, the public entry points return early once `_isDestroy` is set, and
// otherwise hand a routine to the SDK bridge. Each such routine copies the answer out of its
// request, disposes the request, tests `_isDestroy` again because the wait may have outlasted the
// object's use, and only then reports through its callback. The plain fetch needs its calls in
// order: GetIn, wait, GetIn2. It shares `Http` with the general request.
const std::vector<std::string> PostWebRequest::PhotoInspectSexs = {"porn", "normal_hot_porn", "pubes",
                                                                   "female-genital", "hot"};
const std::vector<std::string> PostWebRequest::PhotoInspectBloods = {"blood", "knife", "guns"};
// The endpoint names are appended to this text with no separator, so a replacement must already
// end the way the endpoint path needs it to.
std::string PostWebRequest::UrlCheck{release::PostWebRequest_UrlCheck};

namespace {

// Puts `UrlCheck` back to the release setting, so that an address set at run time does not outlive
// a reset.
const engine::StaticReset g_reset{
    [] { PostWebRequest::UrlCheck = std::string(release::PostWebRequest_UrlCheck); }};

// A decimal integer with optional white space around it and an optional sign, as the server writes its
// codes; nothing when the text is not one.
std::optional<int> ParseInt(std::string_view s) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && isSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isSpace(s.back())) {
        s.remove_suffix(1);
    }
    // std::from_chars accepts a minus sign but no plus sign, so a leading plus is dropped by hand.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    int value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole remaining text must be the number: " 12\r\n" gives 12, while "12a" stops before
    // the "a" and gives nothing. A value too large for int also gives nothing, through `ec`.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return value;
}

std::string Md5(std::string_view text) {
    return ServerConfig::GetMD5HashFromString(text);
}

// Returns the raw digest, 20 bytes for SHA-1, not hex text. It may contain zero bytes, so the
// string is built with the length `n` and must not be treated as a C string.
std::string HmacSha1(std::string_view key, std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &n) == nullptr) {
        throw std::runtime_error("PostWebRequest: HMAC-SHA1 failed");
    }
    return std::string(reinterpret_cast<char*>(digest), n);
}

GameUtils::Bytes ToBytes(std::string_view s) {
    return GameUtils::Bytes(s.begin(), s.end());
}

// Starts a routine on the SDK bridge's component, where the web API's routines run.
void RunOnBridge(engine::Routine routine) {
    SDKManager::GetInstance()->StartCoroutine(std::move(routine));
}

}  // namespace

// Gives the static routines an owning pointer to carry as a parameter, which keeps the object
// alive across their waits. An object that no shared_ptr holds fails here at once, before any
// request starts.
std::shared_ptr<PostWebRequest> PostWebRequest::Self() {
    auto self = weak_from_this().lock();
    if (!self) {
        throw std::logic_error("PostWebRequest: the object must be held by a shared_ptr");
    }
    return self;
}

// --- plain fetch -------------------------------------------------------------------------------------------

engine::Routine PostWebRequest::Get(std::string sP, int iT) {
    // Keeps the object alive during the wait. Unlike Self(), this does not throw when no
    // shared_ptr holds the object; `keep` is then null and the caller must keep the object alive
    // itself.
    auto keep = weak_from_this().lock();
    auto request = GetIn(sP, iT);
    co_await request;
    // GetIn2 reads `Http`, not the local `request`, so nothing else may replace or take `Http`
    // during the wait.
    GetIn2();
}

std::shared_ptr<engine::WebRequest> PostWebRequest::GetIn(const std::string& sP, int iT) {
    // The old answer goes before the new request starts, so a caller never takes it for the new
    // one. `error` is not cleared here; it keeps its earlier value until GetIn2 sets it.
    data.reset();
    texture.reset();
    text.reset();
    _iT = iT;
    _isDestroy = true;
    // A picture needs the texture kind of request, because GetIn2 later asks it for Texture().
    // Text and bytes share one kind of request and differ only in how GetIn2 reads it.
    Http = iT == 2 ? engine::WebRequest::GetTexture(sP) : engine::WebRequest::Get(sP);
    Http->SendWebRequest();
    return Http;
}

void PostWebRequest::GetIn2() {
    if (!Http) {
        error = "PostWebRequest.GetIn2: no request was started";
        return;
    }
    // The request leaves the field before it is read, so a second GetIn2 without a new GetIn ends
    // in the "no request was started" error.
    auto request = std::move(Http);
    Http.reset();
    request->Abort();  // only a request that is still running: it then reports "Request aborted"
    // Read after the abort, so an unfinished request counts as an error and its partial answer is
    // never stored.
    error = request->Error();
    if (error.empty()) {
        if (_iT == 2) {
            texture = request->Texture();
        } else if (_iT == 1) {
            data = ToBytes(request->Data());
        } else {
            text = request->Text();
        }
    }
    request->Dispose();
}

// --- signed upload and download
// ------------------------------------------------------------------------------

void PostWebRequest::OnPut(Bytes bytes, std::string uuid, PostWebRequestEvent evt) {
    // The call is dropped without a word: `evt` is not called, so a caller must not wait for it on
    // such an object.
    if (_isDestroy) {
        return;
    }
    RunOnBridge(OnAsyncPut(Self(), std::move(bytes), std::move(uuid), std::move(evt)));
}

engine::Routine PostWebRequest::OnAsyncPut(std::shared_ptr<PostWebRequest> self, Bytes bytes,
                                           std::string uuid, PostWebRequestEvent evt) {
    const std::string p = GameUtils::GetBase64(bytes);
    // The signature covers the key followed by the Base64 text, not the raw bytes. The body must
    // therefore be exactly this `p`; encoding it differently for sending would break the match.
    const std::string md5 = Md5(std::string(release::PostWebRequest_PutKey.Reveal()) + p);
    // The uuid is escaped so that it stays one query value whatever it holds; an ordinary uuid is unchanged.
    const std::string url = ServerConfig::PostWebRequestURL + "action=put&md5=" + md5 +
                            "&cross_uuid=" + engine::WebRequest::EscapeURL(uuid);
    auto request = engine::WebRequest::Post(url, p, "application/octet-stream")->SendWebRequest();
    co_await request;
    const std::string answerError = request->Error();
    const std::string answer = request->Text();
    request->Dispose();
    // OnDestroy or GetIn may have run during the wait, and the callback is then dropped, for
    // errors too.
    if (self->_isDestroy) {
        co_return;
    }
    if (!answerError.empty()) {
        L::LogError("Kestrel.PostWebRequest.OnAsyncPut.error:" + url + ">" +
                    engine::Debug::Quote(answerError));
        if (evt) {
            evt(1);
        }
        co_return;
    }
    // The code is the text before the first comma, or the whole answer when there is none: "0,ok"
    // gives 0 and "7" gives 7.
    const std::optional<int> code = ParseInt(std::string_view(answer).substr(0, answer.find(',')));
    if (!code) {
        // An answer without a code is a failed upload for the caller, as a transport error is.
        L::LogError("Kestrel.PostWebRequest.OnAsyncPut:" + url +
                    ">no code in the answer: " + engine::Debug::Quote(answer));
        if (evt) {
            evt(1);
        }
        co_return;
    }
    // A code other than 0 is logged but still passed on. A server code of 1 looks the same to the
    // caller as a transport error, which also reports 1; only the log tells them apart.
    if (*code != 0) {
        L::LogError("Kestrel.PostWebRequest.OnAsyncPut:" + url + ">服端bug报" + std::to_string(*code));
    }
    if (evt) {
        evt(*code);
    }
}

void PostWebRequest::OnGet(std::string uuid, PostWebRequestWithBytes evt) {
    if (_isDestroy) {
        return;
    }
    RunOnBridge(OnAsyncGet(std::move(uuid), std::move(evt)));
}

engine::Routine PostWebRequest::OnAsyncGet(std::string uuid, PostWebRequestWithBytes evt) {
    auto keep = weak_from_this().lock();
    const std::string status = "0";
    // The hash takes the uuid as it is, while the address carries it escaped. The status that is
    // hashed and the one that is sent come from the same constant, so they cannot drift apart.
    const std::string md5 = Md5(std::string(release::PostWebRequest_GetKey.Reveal()) + uuid + status);
    const std::string url = ServerConfig::PostWebRequestURL + "action=get&md5=" + md5 +
                            "&cross_uuid=" + engine::WebRequest::EscapeURL(uuid) + "&status=" + status;
    auto request = engine::WebRequest::Get(url)->SendWebRequest();
    co_await request;
    const std::string answerError = request->Error();
    const std::string answer = request->Text();
    request->Dispose();
    if (_isDestroy) {
        co_return;
    }
    if (!answerError.empty()) {
        if (evt) {
            evt(1, std::nullopt);
        }
        co_return;
    }
    // code "," anything "," data
    const std::size_t first = answer.find(',');
    std::optional<int> code =
        first == std::string::npos ? std::optional<int>(0) : ParseInt(answer.substr(0, first));
    // Only the first two commas separate fields. In "0,x,QUJD" they sit at 1 and 3, so the code is
    // 0 and the payload is "QUJD"; later commas would stay in the payload. With fewer than two
    // commas the payload is empty.
    const std::size_t second = first == std::string::npos ? std::string::npos : answer.find(',', first + 1);
    const std::string payload = second == std::string::npos ? std::string() : answer.substr(second + 1);
    std::optional<Bytes> bytes;
    std::string problem;
    if (!code) {
        problem = "no code in the answer: " + engine::Debug::Quote(answer);
    } else {
        // Bad Base64 is turned into a `problem` text here, so it takes the same path as a missing
        // code instead of escaping from the routine.
        try {
            bytes = GameUtils::GetBase64_Byte(payload);
        } catch (const std::invalid_argument& e) {
            problem = e.what();
        }
    }
    if (!problem.empty()) {
        // A malformed answer reaches the caller as a failed download, with the reason in the log.
        L::LogError("Kestrel.PostWebRequest.OnAsyncGet:" + url + ">" + problem);
        if (evt) {
            evt(1, std::nullopt);
        }
        co_return;
    }
    if (evt) {
        evt(*code, bytes);
    }
}

// --- picture check
// -------------------------------------------------------------------------------------------

void PostWebRequest::OnPhotoInspect(Bytes bytes, int inspect, PostWebPhotoInspectEvent evt) {
    if (_isDestroy) {
        return;
    }
    RunOnBridge(OnAsyncPhotoInspect(Self(), std::move(bytes), inspect, std::move(evt)));
}

engine::Routine PostWebRequest::OnAsyncPhotoInspect(std::shared_ptr<PostWebRequest> self, Bytes bytes,
                                                    int inspect, PostWebPhotoInspectEvent evt) {
    // Capturing by reference is sound here because `evt` is a parameter of the routine and lives
    // in its frame across each wait.
    auto report = [&](int result) {
        if (evt) {
            evt(result);
        }
    };
    const bool sexual = inspect == 0 || inspect == 1;
    const bool violence = inspect == 0 || inspect == 2;
    // With no check wanted, the picture counts as passed and nothing is signed or sent.
    if (!sexual && !violence) {
        report(0);
        co_return;
    }

    // The signature: "u=…&a=…&k=…&e=…&t=…&r=…&f=" behind its HMAC-SHA1 with the secret key, in Base64.
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(engine::WallClock::Now().time_since_epoch()).count();
    // Seeded once per thread and kept between calls, so successive signatures draw successive
    // numbers from 0 to 999999999.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const auto r = std::uniform_int_distribution<long long>(0, 999999999)(random);
    // "e" lies 2592000 seconds, which is 30 days, after "t": with `now` at 1000000 it is 3592000.
    // Both come from the one `now`, so the distance is exact.
    const std::string s = "u=" + std::string(release::PostWebRequest_UserID) +
                          "&a=" + std::string(release::PostWebRequest_AppID) +
                          "&k=" + std::string(release::PostWebRequest_SecretID.Reveal()) +
                          "&e=" + std::to_string(now + 2592000) + "&t=" + std::to_string(now) +
                          "&r=" + std::to_string(r) + "&f=";
    // The raw digest comes first and the signed text follows it unchanged, then both are encoded
    // together. The text appended must be the very `s` that was hashed.
    const std::string signature =
        GameUtils::GetBase64(ToBytes(HmacSha1(release::PostWebRequest_SecretKey.Reveal(), s) + s));
    // Built once and sent to each wanted check. The picture needs no JSON escaping, as the Base64
    // alphabet has no quotes or backslashes.
    const std::string body = "{\"app_id\":\"" + std::string(release::PostWebRequest_AppID) +
                             "\",\"image\":\"" + GameUtils::GetBase64(bytes) + "\"}";

    struct Check {
        bool wanted;
        const char* endpoint;
        int mode;
    };
    const std::array<Check, 2> checks = {Check{sexual, "imageporn", 1}, Check{violence, "imageterrorism", 2}};
    // The checks run one after the other, and the first error or rejection ends the routine, so
    // the callback runs at most once. With `inspect` 0, a picture rejected by the first check is
    // never sent to the second.
    for (const Check& check : checks) {
        if (!check.wanted) {
            continue;
        }
        auto request = engine::WebRequest::Post(PostWebRequest::UrlCheck + check.endpoint, body, "text/json");
        request->SetRequestHeader("Authorization", signature);
        request->SendWebRequest();
        co_await request;
        const std::string answerError = request->Error();
        const std::string answer = request->Text();
        request->Dispose();
        if (self->_isDestroy) {
            co_return;
        }
        if (!answerError.empty()) {
            report(2);
            co_return;
        }
        if (IsPhotoRejected(answer, check.mode)) {
            report(1);
            co_return;
        }
    }
    // Reached only when each wanted check has answered without a rejection.
    report(0);
}

bool PostWebRequest::IsPhotoRejected(std::string_view answer, int mode) {
    const std::string prefix = "Kestrel.PhotoManager_Sex.SexEnd:";
    constexpr std::string_view kErrorCode = "\"errorcode\":";
    const std::size_t at = answer.find(kErrorCode);
    if (at == std::string_view::npos) {
        L::LogError(prefix + "云端报错\n" + engine::Debug::Quote(answer));
        return false;
    }
    const std::size_t codeBegin = at + kErrorCode.size();
    const std::size_t codeEnd = answer.find(',', codeBegin);
    const std::optional<int> code = ParseInt(answer.substr(
        codeBegin, codeEnd == std::string_view::npos ? std::string_view::npos : codeEnd - codeBegin));
    // An empty optional also compares unequal to 0, so a code that is no number takes this branch
    // like a real error code.
    if (code != 0) {
        L::LogError(prefix + "云端读图失败\n" + engine::Debug::Quote(answer));
        return false;
    }

    const std::vector<std::string>& tags = mode == 2 ? PhotoInspectBloods : PhotoInspectSexs;
    // One slot per tag, at the same index as in `tags`. A tag the answer does not mention stays at
    // 0.
    std::vector<int> confidence(tags.size(), 0);
    constexpr std::string_view kName = "\"tag_name\":\"";
    constexpr std::string_view kConfidence = "\"tag_confidence\":";
    std::size_t pos = 0;
    while ((pos = answer.find(kName, pos)) != std::string_view::npos) {
        const std::size_t nameBegin = pos + kName.size();
        const std::size_t nameEnd = answer.find('"', nameBegin);
        if (nameEnd == std::string_view::npos) {
            break;
        }
        const std::string_view name = answer.substr(nameBegin, nameEnd - nameBegin);
        // Moving past the name before any `continue` makes each round advance, so the loop ends
        // even when tags are skipped.
        pos = nameEnd + 1;
        std::size_t index = 0;
        while (index < tags.size() && tags[index] != name) {
            ++index;
        }
        // Names outside the chosen list are ignored, so a violence check takes no notice of
        // sexual-content tags and the other way round.
        if (index == tags.size()) {
            continue;
        }
        const std::size_t c = answer.find(kConfidence, pos);
        if (c == std::string_view::npos) {
            continue;
        }
        const std::size_t valueBegin = c + kConfidence.size();
        const std::size_t valueEnd = answer.find(',', valueBegin);
        const std::optional<int> value = ParseInt(answer.substr(
            valueBegin, valueEnd == std::string_view::npos ? std::string_view::npos : valueEnd - valueBegin));
        if (!value) {
            L::LogError(prefix + "tag_confidence of " + engine::Debug::Quote(name) + " is not a number\n" +
                        engine::Debug::Quote(answer));
            continue;
        }
        // Values below 10 leave the slot as it was, and for a repeated tag the last value of 10 or
        // more wins: 40 then 5 keeps 40, 40 then 12 gives 12.
        if (*value >= 10) {
            confidence[index] = *value;
        }
    }
    auto of = [&](std::string_view tag) {
        for (std::size_t i = 0; i < tags.size(); ++i) {
            if (tags[i] == tag) {
                return confidence[i];
            }
        }
        return 0;
    };
    if (mode == 2) {
        // Since values below 10 are never stored, "> 0" means 10 or more here: a knife at 7 passes
        // and one at 10 rejects. Blood passes at 29 and rejects at 30.
        return of("blood") >= 30 || of("knife") > 0 || of("guns") > 0;
    }
    // Four tags reject alone from 50 up. "hot" never rejects alone; it only lowers the bar for
    // "normal_hot_porn": 30 with "hot" at 75 rejects, while 49 with "hot" at 74 passes.
    return of("porn") > 49 || of("normal_hot_porn") > 49 || of("pubes") > 49 || of("female-genital") > 49 ||
           (of("normal_hot_porn") >= 30 && of("hot") >= 75);
}

// --- general request
// -----------------------------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> PostWebRequest::SplitDicSign(std::string_view sDicSign) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (true) {
        const std::size_t comma = sDicSign.find(',', pos);
        parts.emplace_back(
            sDicSign.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
        if (comma == std::string_view::npos) {
            break;
        }
        pos = comma + 1;
    }
    std::vector<std::pair<std::string, std::string>> fields;
    // Written as `i + 1 < size`, the test needs no subtraction on an unsigned size and leaves out
    // a last name without a value. An empty text gives one empty part and so no fields.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string value = parts[i + 1];
        const std::string fullWidthComma = "，";
        // The replacement is one byte long, so `++at` continues right behind the comma just
        // written.
        for (std::size_t at = 0; (at = value.find(fullWidthComma, at)) != std::string::npos; ++at) {
            value.replace(at, fullWidthComma.size(), ",");
        }
        fields.emplace_back(parts[i], std::move(value));
    }
    return fields;
}

void PostWebRequest::PostWebForStr(std::string sUrl, std::string sPostJson, std::string sDicSign,
                                   OnPostWebForStr func) {
    PostWeb_ByteJson(std::move(sUrl), ToBytes(sPostJson), std::move(sDicSign), std::move(func));
}

void PostWebRequest::PostWeb_ByteJson(std::string sUrl, Bytes bytesPost, std::string sDicSign,
                                      OnPostWebForStr func) {
    if (_isDestroy) {
        return;
    }
    RunOnBridge(
        OnAsyncPostWeb(Self(), std::move(sUrl), std::move(bytesPost), std::move(sDicSign), std::move(func)));
}

engine::Routine PostWebRequest::OnAsyncPostWeb(std::shared_ptr<PostWebRequest> self, std::string sUrl,
                                               Bytes bytesPost, std::string sDicSign, OnPostWebForStr func) {
    std::string sEnd;
    std::shared_ptr<engine::WebRequest> request;
    // Only the set-up is guarded. std::invalid_argument raised here becomes the answer text; other
    // exceptions leave the routine.
    try {
        // A body makes it a POST, none a GET, with or without header fields.
        request = std::make_shared<engine::WebRequest>(sUrl, bytesPost.empty() ? "GET" : "POST");
        request->SetBody(std::string(bytesPost.begin(), bytesPost.end()));
        if (!sDicSign.empty()) {
            for (const auto& [name, value] : SplitDicSign(sDicSign)) {
                request->SetRequestHeader(name, value);
            }
        }
    } catch (const std::invalid_argument& e) {
        // A header field that cannot be sent is the request's error, like any other.
        sEnd = e.what();
        request.reset();
    }
    // After a failed set-up there is no request, and the error text in `sEnd` goes straight to the
    // callback.
    if (request) {
        // Published so that others can reach the running request. The local `request` still owns
        // it, so replacing `Http` during the wait does not end it.
        self->Http = request;
        request->SendWebRequest();
        co_await request;
        // The callback receives a single string, so it cannot tell an error text from an answer
        // except by its content.
        sEnd = request->Error().empty() ? request->Text() : request->Error();
        request->Dispose();
        // The request this routine started is released, even when `Http` holds another one by now.
        if (self->Http == request) {
            self->Http.reset();
        }
    }
    if (func && !self->_isDestroy) {
        func(sEnd);
    }
}

// Aborts nothing: running requests go on to their end, and their routines then find `_isDestroy`
// set and skip the callback. `error` and `Http` keep their values.
void PostWebRequest::OnDestroy() {
    data.reset();
    texture.reset();
    text.reset();
    _isDestroy = true;
}
