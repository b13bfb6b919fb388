// Web requests: setting up a transfer, its answer, its error texts, the certificate check and URL escaping.
#include "engine/web/WebRequest.h"

#include "engine/core/Utf8.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "engine/core/Statics.h"
#include "engine/render/Texture2D.h"
#include "engine/web/WebLoader.h"
#include "engine/web/WebNative.h"

namespace engine {
namespace {

// The list lives in a function so that it is built on first use, whatever the order in which
// static objects start. SslContextCallback walks it in the order of adding.
std::vector<std::string>& TrustedFiles() {
    static std::vector<std::string> files;
    return files;
}

// The reset of process state empties the list, so authorities added for one run do not carry over
// into the next.
const StaticReset g_resetTrusted{[] { TrustedFiles().clear(); }};

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // tolower is undefined for negative values, so each char goes through unsigned char first;
        // bytes above 127 would otherwise be negative where char is signed.
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // The negative result marks a character that is no hex digit; UnEscapeURL relies on the sign
    // to reject a bad escape.
    return -1;
}

// A header field name is an HTTP token.
bool IsToken(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    for (char ch : name) {
        auto c = static_cast<unsigned char>(ch);
        // Refuses control characters, the space, everything outside ASCII and the HTTP separators.
        // strchr would also find the terminating zero of its list, but the first test has already
        // turned a zero byte away.
        if (c <= 32 || c >= 127 || std::strchr("()<>@,;:\\\"/[]?={}", c) != nullptr) {
            return false;
        }
    }
    return true;
}

// The host part of an http(s) URL, without brackets, user information or port.
std::string HostOf(const std::string& url) {
    std::string host;
    CURLU* u = curl_url();
    if (u == nullptr) {
        return host;
    }
    char* part = nullptr;
    // A URL that libcurl cannot parse leaves the host empty. The host string is allocated by
    // libcurl and has to go back through curl_free.
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK && part != nullptr) {
        host = part;
        curl_free(part);
    }
    curl_url_cleanup(u);
    // An IPv6 host comes with its brackets, which the address comparison in VerifyCallback does
    // not accept: "[::1]" becomes "::1".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    return host;
}

// The OpenSSL ex-data slot of an SSL_CTX that points at the request's transfer state.
int NativeSlot() {
    // The index is taken from OpenSSL once for the process. SslContextCallback stores under it and
    // VerifyCallback reads under it, so both must go through this function.
    static const int slot = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return slot;
}

std::string NameLine(X509_NAME* name) {
    if (name == nullptr) {
        return {};
    }
    char buffer[512];
    // With a buffer given, OpenSSL cuts the text to fit and ends it with a zero, so a very long
    // name arrives shortened to 511 characters.
    X509_NAME_oneline(name, buffer, sizeof buffer);
    return buffer;
}

// OpenSSL's verification callback: keeps OpenSSL's verdict on the chain and host, and asks the request's
// certificate handler at the server's own certificate (depth 0). It can only refuse.
int VerifyCallback(int preverifyOk, X509_STORE_CTX* store) {
    // OpenSSL passes no user pointer to this callback. The way to the request leads from the store
    // context to the connection, from there to its SSL_CTX, and then through the slot that
    // SslContextCallback filled.
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    if (ssl == nullptr) {
        return preverifyOk;
    }
    auto* native = static_cast<WebRequest::Native*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), NativeSlot()));
    if (native == nullptr || native->request == nullptr || !native->request->certificateHandler) {
        return preverifyOk;
    }
    // A certificate that OpenSSL has already rejected ends the handshake here, before the handler
    // is asked, so a handler's true cannot rescue it.
    if (!preverifyOk) {
        return 0;
    }
    // OpenSSL works down from the root to the server's certificate and calls back for each one.
    // Depths above 0 pass on the standard verdict, which keeps the handler to the server's
    // certificate.
    if (X509_STORE_CTX_get_error_depth(store) != 0) {
        return preverifyOk;
    }
    X509* cert = X509_STORE_CTX_get_current_cert(store);
    CertificateFindings findings;
    findings.chainTrusted = true;  // every earlier depth passed, or the handshake would have stopped there
    findings.host = native->host;
    if (cert != nullptr) {
        const std::string& h = native->host;
        // The address check returns a negative number when the host is not an IP address at all,
        // as with "example.com", so the result is compared with 1 and not merely tested for
        // nonzero. The name check then decides. The outcome only informs the handler; it does not
        // refuse anything by itself.
        findings.hostNameMatches = X509_check_ip_asc(cert, h.c_str(), 0) == 1 ||
                                   X509_check_host(cert, h.data(), h.size(), 0, nullptr) == 1;
        findings.subject = NameLine(X509_get_subject_name(cert));
        findings.issuer = NameLine(X509_get_issuer_name(cert));
    }
    bool accepted = false;
    // An exception must not travel through OpenSSL's C code. Either catch leaves accepted false,
    // so a handler that throws counts as one that refuses, with the exception's text as the
    // reason.
    try {
        accepted = native->request->certificateHandler->ValidateCertificate(findings);
    } catch (const std::exception& e) {
        native->refusal = e.what();
    } catch (...) {
        native->refusal = "the certificate handler failed";
    }
    if (!accepted) {
        native->handlerRefused = true;
        // Fills in a reason when the handler returned false without throwing, or threw with an
        // empty text. FinishTransfer shows this reason in place of libcurl's own message.
        if (native->refusal.empty()) {
            native->refusal = "the request's certificate handler refused " + findings.subject;
        }
        X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
        return 0;
    }
    return 1;
}

// libcurl's hook into each new connection's TLS context: adds the trusted authority files and installs
// the verification callback. Peer and host verification stay on (set on the easy handle).
CURLcode SslContextCallback(CURL* /*easy*/, void* sslContext, void* userData) {
    auto* ctx = static_cast<SSL_CTX*>(sslContext);
    auto* native = static_cast<WebRequest::Native*>(userData);
    X509_STORE* store = SSL_CTX_get_cert_store(ctx);
    for (const std::string& file : TrustedFiles()) {
        if (store == nullptr || X509_STORE_load_file(store, file.c_str()) != 1) {
            // OpenSSL's error queue belongs to the thread; entries left in it could be taken for
            // the failure of a later, unrelated call. The returned code makes libcurl give up the
            // connection, and FinishTransfer reports it as an SSL error.
            ERR_clear_error();
            return CURLE_SSL_CACERT_BADFILE;
        }
    }
    SSL_CTX_set_ex_data(ctx, NativeSlot(), native);
    // This replaces the mode and callback set on the context before. SSL_VERIFY_PEER has to be
    // passed again, or a failed chain would no longer stop the handshake.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, VerifyCallback);
    return CURLE_OK;
}

// Declared ahead because PrepareTransfer needs their addresses; the bodies follow after it in the
// same unnamed namespace.
std::size_t WriteCallback(char* data, std::size_t size, std::size_t count, void* userData);
std::size_t HeaderCallback(char* data, std::size_t size, std::size_t count, void* userData);

}  // namespace

// --- construction and settings ---------------------------------------------------------------------------

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
    return std::make_shared<WebRequest>(std::move(url), "GET");
}

std::shared_ptr<WebRequest> WebRequest::GetTexture(std::string url) {
    // The transfer is the same as for Get; the kind only makes Finish decode the received bytes
    // into a texture.
    return std::make_shared<WebRequest>(std::move(url), "GET", Kind::Texture);
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, std::string body,
                                             std::string_view contentType) {
    auto r = std::make_shared<WebRequest>(std::move(url), "POST");
    r->SetBody(std::move(body));
    // With no content type given, libcurl sends its own default for POST,
    // application/x-www-form-urlencoded.
    if (!contentType.empty()) {
        r->SetRequestHeader("Content-Type", contentType);
    }
    return r;
}

WebRequest::WebRequest(std::string url, std::string method, Kind kind)
    : _url(std::move(url)), _method(std::move(method)), _kind(kind) {
    // The method goes into the request line as it stands, so a space or line break in it would
    // change the request. The member is tested because the parameter has already been moved from.
    if (!IsToken(_method)) {
        throw std::invalid_argument("WebRequest: invalid method");
    }
}

// Defined here, where Native is a complete type, as the deletion of the owned transfer state needs
// it.
WebRequest::~WebRequest() = default;

void WebRequest::SetBody(std::string body) {
    _body = std::move(body);
}

void WebRequest::SetRequestHeader(std::string_view name, std::string_view value) {
    if (!IsToken(name)) {
        throw std::invalid_argument("WebRequest: invalid header field name");
    }
    // A line break would end the field and begin another one, and a zero byte would cut the line
    // short when it is handed to libcurl as a C string.
    if (value.find_first_of("\r\n") != std::string_view::npos || value.find('\0') != std::string_view::npos) {
        throw std::invalid_argument("WebRequest: header field value with a line break");
    }
    // A name is kept once, whatever its letter case: setting "content-type" after "Content-Type"
    // replaces the value and keeps the first spelling.
    for (auto& [n, v] : _headers) {
        if (EqualsNoCase(n, name)) {
            v = std::string(value);
            return;
        }
    }
    _headers.emplace_back(std::string(name), std::string(value));
}

void WebRequest::SetTimeout(int seconds) {
    // Zero, and any negative value turned into zero, means no time limit, since PrepareTransfer
    // sets the option only above 0.
    _timeoutSeconds = std::max(0, seconds);
}

void WebRequest::SetMaxResponseBytes(std::size_t bytes) {
    _maxResponseBytes = bytes;
}

void WebRequest::SetBodyStream(BodyStream stream) {
    // A stream counts only if its `write` is set; `begin` may be left empty. It has to be set
    // before sending, because PrepareTransfer decides then whether the body is streamed.
    _stream = std::move(stream);
}

std::size_t WebRequest::BytesReceived() const {
    return _received;
}

std::string WebRequest::GetResponseHeader(std::string_view name) const {
    // While a transfer runs (a body stream's `begin`), the fields of the answer being received.
    const auto& fields = _native ? _native->responseHeaders : _responseHeaders;
    // A field sent several times is stored several times in order of arrival, and the first one
    // wins.
    for (const auto& [n, v] : fields) {
        if (EqualsNoCase(n, name)) {
            return v;
        }
    }
    return {};
}

// --- sending ---------------------------------------------------------------------------------------------

std::shared_ptr<WebRequest> WebRequest::SendWebRequest() {
    // The request must already be owned by a shared_ptr, as those from Get, GetTexture and Post
    // are; otherwise shared_from_this throws.
    auto self = std::static_pointer_cast<WebRequest>(shared_from_this());
    if (_sent) {
        return self;
    }
    // Set before Start, because Start can finish the request at once, for example on an
    // unsupported URL, and callbacks run by that completion must find it already sent. A request
    // therefore goes out at most once, and the one returned may already be done.
    _sent = true;
    WebLoader::Instance().Start(self);
    return self;
}

void WebRequest::Abort() {
    if (!_sent || IsDone()) {
        return;
    }
    // The order matters: Cancel takes the easy handle out of the transfer set, and only then may
    // the reset free it. Cancel also drops the loader's reference, so the caller's own must last
    // until Finish returns.
    WebLoader::Instance().Cancel(this);
    _native.reset();
    Finish("Request aborted");
}

void WebRequest::Dispose() {
    Abort();
    _native.reset();
    _data.clear();
    // Clearing alone would keep the capacity; this asks for the memory of a large answer to be
    // given back.
    _data.shrink_to_fit();
    _responseHeaders.clear();
    _texture.reset();
}

void WebRequest::PrepareTransfer() {
    // Whatever is thrown from here on is caught by WebLoader::Start, which drops the half-built
    // state and finishes the request with the exception's text as its error.
    _native = std::make_unique<Native>();
    Native& n = *_native;
    n.request = this;

    // file:// URLs and plain absolute paths are local files, read by the loader's file worker. The path
    // is taken as written; "%" escapes are undone only when the written path does not exist, so that both
    // the plain form of a directory and an escaped URL find the file.
    std::string path;
    if (StartsWithNoCase(_url, "file://")) {
        path = _url.substr(7);
        if (StartsWithNoCase(path, "localhost/")) {
            path = path.substr(9);
        }
        if (path.empty() || path[0] != '/') {
            throw std::runtime_error("Malformed file URL " + _url);
        }
        // Opening the file is the test, so an unreadable file counts as missing. If the unescaped
        // form does not open either, the written path stays, and the file worker reports the
        // reason. "/a%20b" is thus tried first as written and then as "/a b".
        std::FILE* probe = std::fopen(path.c_str(), "rb");
        if (probe != nullptr) {
            std::fclose(probe);
        } else if (auto unescaped = UnEscapeURL(path)) {
            std::FILE* probe2 = std::fopen(unescaped->c_str(), "rb");
            if (probe2 != nullptr) {
                std::fclose(probe2);
                path = *unescaped;
            }
        }
    } else if (!_url.empty() && _url[0] == '/') {
        path = _url;
    }
    // A file request gets no easy handle, and the loader tells the two sorts apart by that. The
    // flag is shared with the worker's job so that it outlives the request if that is dropped
    // during the read.
    if (!path.empty()) {
        n.isFile = true;
        n.filePath = std::move(path);
        n.fileCancelled = std::make_shared<std::atomic<bool>>(false);
        return;
    }
    if (!StartsWithNoCase(_url, "http://") && !StartsWithNoCase(_url, "https://")) {
        throw std::runtime_error("Unsupported URL " + _url);
    }

    n.easy = curl_easy_init();
    if (n.easy == nullptr) {
        throw std::runtime_error("Cannot create a transfer for " + _url);
    }
    CURL* e = n.easy;
    n.host = HostOf(_url);
    curl_easy_setopt(e, CURLOPT_URL, _url.c_str());
    // The loader's pump reads this pointer back to find the request that belongs to a finished
    // handle.
    curl_easy_setopt(e, CURLOPT_PRIVATE, this);
    // Keeps libcurl from using signals for its timeouts, which does not go together with a process
    // running several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // libcurl keeps the pointer and writes to it during the transfer, so the buffer lives in
    // Native, which frees the handle before its own members go.
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, n.errorBuffer);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed, but only to the web: an answer cannot send the request into a local file.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 8L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Kestrel");
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &WriteCallback);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &n);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &HeaderCallback);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &n);
    n.maxBytes = _maxResponseBytes;
    n.streaming = static_cast<bool>(_stream.write);
    // This stops an answer whose announced length is too large before its body arrives;
    // WriteCallback catches those that announce none. A streamed body has no such bound.
    if (!n.streaming) {
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(_maxResponseBytes));
    }
    if (n.streaming) {
        // A streamed body is large as a rule, and few are in flight: larger pieces, fewer calls into the
        // stream. Kept bodies keep the small default, as a thousand requests at once each get a buffer.
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 128L * 1024L);
    }
    if (_timeoutSeconds > 0) {
        curl_easy_setopt(e, CURLOPT_TIMEOUT, static_cast<long>(_timeoutSeconds));
    }
    if (!TrustedFiles().empty() || certificateHandler) {
        // The shared authority store would keep what the callback adds; each connection builds its own.
        curl_easy_setopt(e, CURLOPT_CA_CACHE_TIMEOUT, 0L);
        curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &SslContextCallback);
        curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &n);
    }
    // A reused connection makes no new handshake, so the handler would not be asked; hence the
    // fresh one. Forbidding reuse afterwards keeps a connection accepted by this handler from
    // serving another request.
    if (certificateHandler) {
        curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    }

    if (_method == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (_method == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
    } else {
        // This changes only the method word in the request line; a body set below still goes out
        // the way a POST body does.
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, _method.c_str());
    }
    // A POST sets its body even when it is empty, as libcurl would otherwise ask a read callback
    // for the data. The bytes are not copied, so _body must stay unchanged while the transfer
    // runs; the explicit size lets them contain zeros.
    if (!_body.empty() || _method == "POST") {
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, _body.data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(_body.size()));
    }
    // No "Expect: 100-continue" round trip before large bodies.
    n.headers = curl_slist_append(n.headers, "Expect:");
    for (const auto& [name, value] : _headers) {
        // "Name;" is libcurl's form of a field with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        n.headers = curl_slist_append(n.headers, line.c_str());
    }
    // libcurl refers to the list without copying it. It stays in Native and is freed there after
    // the handle.
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, n.headers);
}

namespace {

long CurrentStatus(WebRequest::Native* n) {
    long status = 0;
    curl_easy_getinfo(n->easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

std::size_t WriteCallback(char* data, std::size_t size, std::size_t count, void* userData) {
    auto* n = static_cast<WebRequest::Native*>(userData);
    const std::size_t bytes = size * count;
    if (n->streaming) {
        // The status matters only for choosing the path and for `begin`. Once the stream has
        // started both are settled, so any 2xx number will do and the lookup for each piece is
        // saved.
        const long status = n->streamStarted ? 200 : CurrentStatus(n);
        // An answer outside 2xx, such as a 404 page, does not reach the stream; it falls through
        // to the kept data and its size bound. Returning fewer bytes than were given makes libcurl
        // end the transfer with CURLE_WRITE_ERROR.
        if (status / 100 == 2) {
            return n->StreamPiece(std::string_view(data, bytes), status) ? bytes : 0;
        }
    }
    // Reaching the bound exactly is allowed: with a bound of 10 and 8 bytes held, a piece of 2 is
    // kept and a piece of 3 is refused.
    if (n->data.size() + bytes > n->maxBytes) {
        n->tooLarge = true;
        return 0;  // stops the transfer
    }
    n->data.append(data, bytes);
    n->CountReceived(bytes);
    return bytes;
}

// One line of the answer's head: a status line starts a new head (after a redirect or an interim
// answer), every other line with a colon is a field.
std::size_t HeaderCallback(char* data, std::size_t size, std::size_t count, void* userData) {
    auto* n = static_cast<WebRequest::Native*>(userData);
    const std::size_t bytes = size * count;
    std::string_view line(data, bytes);
    // libcurl hands over the line with its line ending and without a terminating zero, so it is
    // handled as a view of known length.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    if (StartsWithNoCase(line, "HTTP/")) {
        n->statusLine = std::string(line);
        // Drops the fields of the earlier head, so those of a redirect do not mix with the final
        // answer's.
        n->responseHeaders.clear();
        return bytes;
    }
    std::size_t colon = line.find(':');
    // The blank line that ends the head also lands here. The full count must still be returned, or
    // libcurl would treat the line as a failed write.
    if (colon == std::string_view::npos || colon == 0) {
        return bytes;
    }
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
    }
    std::string_view name = line.substr(0, colon);
    // A kept answer of known length is reserved once (within the size bound), so a large body is not
    // copied again each time the buffer grows.
    if (!n->streaming && EqualsNoCase(name, "Content-Length")) {
        unsigned long long length = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
        // The whole value must be a number that fits and lies within the bound; "12 34" or an
        // overflowing one reserves nothing. The reservation is only a hint: WriteCallback still
        // checks what really arrives.
        if (ec == std::errc{} && end == value.data() + value.size() && length <= n->maxBytes &&
            CurrentStatus(n) / 100 == 2) {
            n->data.reserve(static_cast<std::size_t>(length));
        }
    }
    n->responseHeaders.emplace_back(std::string(name), std::string(value));
    return bytes;
}

}  // namespace

// --- streamed bodies -------------------------------------------------------------------------------------

bool WebRequest::Native::StreamPiece(std::string_view bytes, long status) {
    if (streamRefused) {
        return false;
    }
    bool ok = true;
    try {
        if (!streamStarted) {
            // Set before the call, so that `begin` is not called again even if it throws. It runs
            // with the first piece of the body, which means that a 2xx answer without a body never
            // calls it.
            streamStarted = true;
            ok = !request->_stream.begin || request->_stream.begin(status);
        }
        ok = ok && request->_stream.write(bytes);
    } catch (const std::exception& e) {
        // The exception must not pass through libcurl's C code. Its text is kept for
        // FinishTransfer; a stream that merely returns false leaves it empty, and libcurl's
        // message is used.
        ok = false;
        streamError = e.what();
    }
    if (!ok) {
        streamRefused = true;
        return false;
    }
    // Counted only after the stream has taken the piece, so a refused one does not show in
    // BytesReceived.
    request->_received += bytes.size();
    return true;
}

void WebRequest::Native::CountReceived(std::size_t bytes) {
    request->_received += bytes;
}

// --- completion ------------------------------------------------------------------------------------------

namespace {

std::string WithDetail(std::string summary, const std::string& detail) {
    if (!detail.empty()) {
        summary += " (" + detail + ")";
    }
    return summary;
}

}  // namespace

void WebRequest::FinishTransfer(int curlResult) {
    Native& n = *_native;
    const auto code = static_cast<CURLcode>(curlResult);
    // The error buffer usually holds the more exact message; the general text of the code stands
    // in when it is empty. Both are copied, as the buffer goes away with Native.
    std::string detail = n.errorBuffer;
    if (detail.empty() && code != CURLE_OK) {
        detail = curl_easy_strerror(code);
    }
    long status = 0;
    curl_easy_getinfo(n.easy, CURLINFO_RESPONSE_CODE, &status);
    _responseCode = status;
    // Taken over even when the transfer failed: Finish clears the data then, while the response
    // code and the header fields stay readable.
    _data = std::move(n.data);
    _responseHeaders = std::move(n.responseHeaders);

    std::string error;
    switch (code) {
        case CURLE_OK:
            // To libcurl an answer of 400 or above is a completed transfer, so it is turned into
            // an error here, and Finish drops its body.
            if (status >= 400) {
                // The status line without its protocol, e.g. "HTTP error 404 Not Found".
                std::string reason = n.statusLine;
                std::size_t sp = reason.find(' ');
                reason = sp == std::string::npos ? std::to_string(status) : reason.substr(sp + 1);
                error = "HTTP error " + reason;
            }
            break;
        case CURLE_COULDNT_CONNECT:
            error = WithDetail("Cannot connect to destination host", detail);
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            error = WithDetail("Cannot resolve destination host", detail);
            break;
        case CURLE_OPERATION_TIMEDOUT:
            error = WithDetail("Request timeout", detail);
            break;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            error = WithDetail("Unable to complete SSL connection", n.handlerRefused ? n.refusal : detail);
            break;
        case CURLE_FILESIZE_EXCEEDED:
            error = "Answer larger than " + std::to_string(_maxResponseBytes) + " bytes";
            break;
        case CURLE_WRITE_ERROR:
            // A write error comes from WriteCallback turning a piece away. The flags tell an
            // answer over the size bound from a stream that refused, whose own text is preferred
            // if it left one.
            error = n.tooLarge
                        ? "Answer larger than " + std::to_string(_maxResponseBytes) + " bytes"
                        : WithDetail("Cannot store the answer",
                                     n.streamRefused && !n.streamError.empty() ? n.streamError : detail);
            break;
        case CURLE_PARTIAL_FILE:
            error = WithDetail("Answer truncated", detail);
            break;
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            error = WithDetail("Connection lost", detail);
            break;
        case CURLE_TOO_MANY_REDIRECTS:
            error = WithDetail("Too many redirects", detail);
            break;
        case CURLE_UNSUPPORTED_PROTOCOL:
            error = WithDetail("Unsupported URL " + _url, detail);
            break;
        case CURLE_URL_MALFORMAT:
            error = WithDetail("Malformed URL " + _url, detail);
            break;
        default:
            error = WithDetail("Request failed", detail);
            break;
    }
    // From here on n refers to a freed object, so everything needed was read before. The reset
    // also comes before Finish because GetResponseHeader, which callbacks may call, reads the
    // request's own fields only once Native is gone.
    _native.reset();
    Finish(std::move(error));
}

void WebRequest::FinishFile(std::string bytes, std::string error) {
    _native.reset();
    _responseCode = 0;
    _data = std::move(bytes);
    Finish(std::move(error));
}

void WebRequest::Finish(std::string error) {
    if (error.empty() && _kind == Kind::Texture) {
        std::string why;
        // The decoding happens on the thread that completes the request, before anyone is told
        // that it is done. A picture that cannot be decoded turns a successful transfer into a
        // failed request.
        _texture = Texture2D::Decode(_data, &why);
        if (!_texture) {
            error = "Cannot decode the picture of " + _url + ": " + why;
        }
    }
    _error = std::move(error);
    if (!_error.empty()) {
        // A failed request keeps no data.
        _data.clear();
        _texture.reset();
    }
    // Comes last, since completion may run callbacks that read the data, texture and error set
    // above.
    Complete();
}

// --- escaping and trust ----------------------------------------------------------------------------------

std::string WebRequest::EscapeURL(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out.push_back(ch);
        } else {
            // Works byte by byte, so a UTF-8 character gives several escapes: "é" is the bytes C3
            // A9 and becomes "%C3%A9". A slash becomes "%2F", so this suits one part of a URL and
            // not a whole one.
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::optional<std::string> WebRequest::UnEscapeURL(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Two characters must follow the "%": in "%41" the last index, 2, is below the size of 3,
        // while "a%4" runs out and is rejected.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        int hi = HexValue(text[i + 1]);
        int lo = HexValue(text[i + 2]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        // "%41" gives 4 * 16 + 1 = 65, the letter A. The index then skips the two digits, and the
        // loop's own step moves past the sign. A "+" is left as it is.
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    // Checked on the whole result, because one character may be spread over several escapes; a
    // lone "%FF" is rejected here.
    if (!utf8::IsValid(out)) {
        return std::nullopt;
    }
    return out;
}

void WebRequest::AddTrustedAuthorityFile(const std::string& path) {
    // Opening it only shows that the file can be read; its contents are parsed at each new
    // connection, and a file that does not load fails that connection. Files should be added
    // before a request is sent, since one prepared with an empty list and no handler does not
    // install the callback that loads them.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        throw std::runtime_error("WebRequest: cannot read the authority file " + path);
    }
    std::fclose(f);
    TrustedFiles().push_back(path);
}

const std::vector<std::string>& WebRequest::TrustedAuthorityFiles() {
    // This is the live list and not a copy: later additions show in it, and the reset of process
    // state empties it.
    return TrustedFiles();
}

}  // namespace engine
