// One request of the engine's web loader: an http, https or file:// URL fetched as bytes, text or a
// picture, with an optional body (POST) and header fields.
//
//   auto req = engine::WebRequest::Get("https://example.test/notice.txt");
//   req->SendWebRequest();
//   co_await req;                       // in a routine; or poll req->IsDone() once per frame
//   if (req->Error().empty()) use(req->Text());
//
// Transfers run on the loader's multi handle, which the player pumps from a frame hook (EarlyUpdate), so
// no request ever blocks a frame; a request completes on the main thread. On failure `Error()` holds a
// clear text (a missing file, a refused connection, an HTTP error status, a refused certificate, ...)
// and there is no data. HTTPS always verifies the server's chain and host name (CertificateHandler.h).
//
// Ownership: the caller holds the request; while a transfer runs the loader holds it as well, so a
// request that the caller drops still completes (or is aborted by `Abort()`/`Dispose()`). Main thread
// only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/AsyncOperation.h"
#include "engine/web/CertificateHandler.h"

namespace engine {

class Texture2D;

class WebRequest final : public AsyncOperation {
public:
    // What the answer is kept as: the bytes (readable as text), or a decoded picture as well.
    enum class Kind { Buffer, Texture };

    // The default bound on the answer's size; a larger answer fails with an error and keeps no data.
    static constexpr std::size_t kDefaultMaxResponseBytes = std::size_t{256} << 20;

    // A GET of `url`.
    static std::shared_ptr<WebRequest> Get(std::string url);
    // A GET of `url` whose answer is decoded as a PNG or JPEG picture; an answer that is not one fails.
    static std::shared_ptr<WebRequest> GetTexture(std::string url);
    // A POST of `body` to `url` with the given content type.
    static std::shared_ptr<WebRequest> Post(
        std::string url, std::string body,
        std::string_view contentType = "application/x-www-form-urlencoded");

    // A request with the given method ("GET", "POST", "PUT", ...), nothing sent yet.
    WebRequest(std::string url, std::string method, Kind kind = Kind::Buffer);
    ~WebRequest() override;

    // Before sending. The body is sent as is; an empty body sends none.
    void SetBody(std::string body);
    // Adds or replaces a header field. Names must be tokens and values may not hold line breaks
    // (std::invalid_argument otherwise), so outside text cannot add header lines of its own.
    void SetRequestHeader(std::string_view name, std::string_view value);
    // Seconds the whole transfer may take; 0 (the default) sets no limit.
    void SetTimeout(int seconds);
    void SetMaxResponseBytes(std::size_t bytes);

    // Where the body of a successful answer goes instead of `Data()`: downloads that are written to disk
    // as they arrive, so memory does not grow with the answer. `begin` is called once, before the first
    // byte of a 2xx answer's body, with the status (the answer's header fields are readable through
    // GetResponseHeader then); `write` receives the body in the pieces the transfer delivers. Either
    // returning false stops the transfer with the error "Cannot store the answer". The size bound of
    // SetMaxResponseBytes does not apply to a streamed body. An answer with an error status keeps its
    // (bounded) body in `Data()` as usual; a 2xx answer with an empty body calls neither.
    struct BodyStream {
        std::function<bool(long status)> begin;
        std::function<bool(std::string_view bytes)> write;
    };
    void SetBodyStream(BodyStream stream);
    // Body bytes received so far (streamed or kept), also while the transfer runs.
    std::size_t BytesReceived() const;

    // Starts the transfer; returns this request. A request is sent once: later calls do nothing. With no
    // player running the loader is pumped by WebLoader::Pump() alone.
    std::shared_ptr<WebRequest> SendWebRequest();
    // Stops a running transfer; the request completes with the error "Request aborted".
    void Abort();
    // Aborts a running transfer and drops the answer (data, text, picture, header fields).
    void Dispose();

    const std::string& Url() const { return _url; }
    const std::string& Method() const { return _method; }
    Kind GetKind() const { return _kind; }
    bool IsSent() const { return _sent; }

    // After completion. `Error()` is empty on success.
    const std::string& Error() const { return _error; }
    // The HTTP status of the answer (0 for file:// URLs and when no answer arrived).
    long ResponseCode() const { return _responseCode; }
    // The answer's bytes; empty on failure.
    const std::string& Data() const { return _data; }
    // The answer as text (the same bytes; UTF-8 is expected).
    const std::string& Text() const { return _data; }
    // The decoded picture of a Kind::Texture request; null otherwise and on failure.
    const std::shared_ptr<Texture2D>& Texture() const { return _texture; }
    // The first answer header field of that name (case-insensitive), or empty.
    std::string GetResponseHeader(std::string_view name) const;

    // Asked with the findings of the standard validation of every new connection (HTTPS only). A request
    // with a handler never reuses a connection, so the handler sees each handshake.
    std::shared_ptr<CertificateHandler> certificateHandler;

    // Escapes text for a URL: every byte except the unreserved characters (letters, digits, "-", "_",
    // ".", "~") becomes "%" and two upper-case hexadecimal digits; a space becomes "%20".
    static std::string EscapeURL(std::string_view text);
    // Undoes EscapeURL: every "%" with two hexadecimal digits becomes that byte; "+" stays "+". Nothing
    // when a "%" is not followed by two hexadecimal digits or the result is not valid UTF-8.
    static std::optional<std::string> UnEscapeURL(std::string_view text);

    // Adds the certificate authorities of a PEM file to those every HTTPS request trusts (beside the
    // system's). Tests trust their own throwaway authority this way; the reset of process state clears
    // the list. Throws std::runtime_error when the file cannot be read.
    static void AddTrustedAuthorityFile(const std::string& path);
    static const std::vector<std::string>& TrustedAuthorityFiles();

    struct Native;

private:
    friend class WebLoader;

    // Sets up the transfer state (an easy handle, or a file read); throws std::runtime_error with the
    // error text when the URL cannot be fetched at all.
    void PrepareTransfer();
    // Completion of an http(s) transfer with libcurl's result code.
    void FinishTransfer(int curlResult);
    // Completion of a file read: the bytes, or the error text.
    void FinishFile(std::string bytes, std::string error);
    // Completion of every kind: sets the error (or decodes the picture) and completes the operation.
    void Finish(std::string error);

    std::string _url;
    std::string _method;
    Kind _kind;
    std::string _body;
    std::vector<std::pair<std::string, std::string>> _headers;
    int _timeoutSeconds = 0;
    std::size_t _maxResponseBytes = kDefaultMaxResponseBytes;
    BodyStream _stream;
    std::size_t _received = 0;
    bool _sent = false;

    std::string _error;
    long _responseCode = 0;
    std::string _data;
    std::vector<std::pair<std::string, std::string>> _responseHeaders;
    std::shared_ptr<Texture2D> _texture;

    std::unique_ptr<Native> _native;
};

}  // namespace engine
