// The local web services: login service, static files, web API, image moderation, echo.
#include "DevServer.h"
#include "StoreFiles.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <rapidjson/document.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <kestrel/ReleaseSettings.h>

#include "GameServer.h"
#include "GuardedServer.h"
#include "RequestGuard.h"
#include "SelfSignedCertificate.h"

namespace devserver {
namespace {

// Start binds both web listeners to this address and BaseUrl puts it into the URLs, so the
// addresses handed to clients match where the sockets listen.
constexpr const char* kLoopback = "127.0.0.1";
constexpr const char* kWebApiPath = "/webapi";
// The trailing slash matters: Routes appends "imageporn" and "imageterrorism" directly to this
// prefix.
constexpr const char* kModerationPath = "/pellucid/imageapi/";

// --- small codecs (kept here, apart from the client's, so that tests compare two implementations) ---------

std::string Hex(const unsigned char* bytes, std::size_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    // The high half of a byte goes first, so 0xa7 becomes "a7" and n bytes give 2n characters.
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 15]);
    }
    return out;
}

// Gives 32 lowercase digits. WebApi compares them as plain text, so a request that sends its md5
// in capitals does not match.
std::string Md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), digest, &n, EVP_md5(), nullptr);
    return Hex(digest, n);
}

// Returns the raw 20 bytes of the digest, not hex, because CheckSignature compares them with the
// first 20 bytes of the decoded header.
std::string HmacSha1(const std::string& key, const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &n);
    return std::string(reinterpret_cast<char*>(digest), n);
}

std::string Base64Encode(const std::string& bytes) {
    // Each group of up to three bytes takes four characters: 5 bytes give 4 * ((5 + 2) / 3) = 8.
    // The encoder also writes a closing NUL, which lands on the string's own terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Strict standard Base64 (length a multiple of 4, "=" only at the end).
std::optional<std::string> Base64Decode(const std::string& text) {
    // An empty text passes this test and decodes to an empty string, not to nullopt. Callers that
    // need content have to check for that, as Moderate does for the image.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    // At most two "=" count as padding. A third one stays in the part checked below and fails
    // there, so "====" is refused.
    std::size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') {
        ++pad;
    }
    // The alphabet is checked here because EVP_DecodeBlock skips white space around the text,
    // which this strict decoder must refuse.
    for (std::size_t i = 0; i < text.size() - pad; ++i) {
        char c = text[i];
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                  c == '/';
        if (!ok) {
            return std::nullopt;
        }
    }
    std::string out(text.size() / 4 * 3, '\0');
    int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) {
        return std::nullopt;
    }
    // EVP_DecodeBlock counts padding as zero bytes. "TQ==" yields n = 3 with pad = 2, and cutting
    // the two leaves the single byte "M".
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

// Quotes and escapes a text for JSON. Bytes from 0x80 on are copied unchanged, so UTF-8 input
// stays UTF-8. With escapeSlashes, "/" becomes "\/", the form that ServerConfigAnswer relies on
// when it fills in URLs.
std::string JsonString(const std::string& text, bool escapeSlashes) {
    std::string out = "\"";
    for (char ch : text) {
        // The comparison with 0x20 needs the unsigned value: where char is signed, the bytes of a
        // UTF-8 sequence are negative and would be taken for control characters.
        auto c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '/':
                out += escapeSlashes ? "\\/" : "/";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out.push_back(ch);
                }
        }
    }
    return out + "\"";
}

// Reads the file in binary mode, so line ends arrive unchanged. A file that cannot be opened
// throws, which makes Start fail instead of serving an empty configuration.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("kestrel-devserver: cannot read " + path);
    }
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A uuid of the web API names a stored entry: letters, digits, "-", "_" and ".", at most 128.
bool ValidUuid(const std::string& uuid) {
    if (uuid.empty() || uuid.size() > 128) {
        return false;
    }
    for (char c : uuid) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '_' || c == '.')) {
            return false;
        }
    }
    return true;
}

// An empty option means "not given" and selects the release value, so an empty key or id cannot be
// configured on purpose.
std::string OrRelease(const std::string& given, std::string_view release) {
    return given.empty() ? std::string(release) : given;
}

// The TLS context of the HTTPS listener: the certificate and key files, or a certificate made now for the
// loopback address whose authority is written out for the clients to trust.
std::shared_ptr<SSL_CTX> MakeTlsContext(const Options& o) {
    // The shared pointer carries SSL_CTX_free, so the context is also released when one of the
    // checks below throws.
    std::shared_ptr<SSL_CTX> ctx(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    if (ctx == nullptr) {
        throw std::runtime_error("kestrel-devserver: cannot make a TLS context");
    }
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
    // Lets a write that has to be repeated come from a buffer at another address. Without this
    // mode OpenSSL rejects such a retry as an error.
    SSL_CTX_set_mode(ctx.get(), SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // Certificate files take precedence: when they are given, no certificate is made and the
    // authority file is not written.
    if (!o.certFile.empty()) {
        // These calls report success as 1. The last one checks that the key belongs to the
        // certificate, so a mismatched pair fails at start and not at the first handshake.
        if (SSL_CTX_use_certificate_chain_file(ctx.get(), o.certFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx.get(), o.keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(ctx.get()) != 1) {
            throw std::runtime_error("kestrel-devserver: cannot use the certificate " + o.certFile +
                                     " with the key " + o.keyFile);
        }
        return ctx;
    }
    SelfSignedCertificate certificate = SelfSignedCertificate::Create();
    certificate.Use(ctx.get());
    std::ofstream out(o.selfSignedAuthorityFile, std::ios::binary | std::ios::trunc);
    // The flush pushes the text out of the stream's buffer, so a write that fails late, for
    // example on a full disk, is noticed here while it can still stop the start.
    if (!(out << certificate.AuthorityPem()) || !out.flush()) {
        throw std::runtime_error("kestrel-devserver: cannot write the authority's certificate to " +
                                 o.selfSignedAuthorityFile);
    }
    return ctx;
}

}  // namespace

// Parses "a=90,b=5" into the pairs (a, 90) and (b, 5), in the order given and with repeated names
// kept. An empty text gives no tags. One comma at the end is accepted, because the loop stops once
// pos reaches the end, but an empty item between commas throws.
std::vector<std::pair<std::string, int>> ParseTags(const std::string& text) {
    std::vector<std::pair<std::string, int>> tags;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find(',', pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string item = text.substr(pos, end - pos);
        std::size_t eq = item.find('=');
        // Both a missing "=" and an empty name before it are refused.
        if (eq == std::string::npos || eq == 0) {
            throw std::invalid_argument("tag confidences: expected name=confidence, got \"" + item + "\"");
        }
        std::size_t used = 0;
        int value = 0;
        try {
            value = std::stoi(item.substr(eq + 1), &used);
        } catch (const std::exception&) {
            // Text that is no number and a number too large for int both arrive here; zero marks
            // them for the shared error below.
            used = 0;
        }
        // The whole rest of the item must be the number. In "a=50x" stoi uses 2 characters while 5
        // - 1 - 1 = 3 follow the "=", so the item is refused.
        if (used == 0 || used != item.size() - eq - 1 || value < 0 || value > 100) {
            throw std::invalid_argument("tag confidences: \"" + item + "\" needs a confidence from 0 to 100");
        }
        tags.emplace_back(item.substr(0, eq), value);
        pos = end + 1;
    }
    return tags;
}

// The state of one running server. DevServer holds it from a successful Start until Stop, so a
// null _impl means "not running". Worker threads of both listeners share it: what changes while
// they run (configuration answer, moderation answers, store, counts and the two login flags) is
// read and written under mutex, while options, keys and ports are set before the threads start and
// then just read.
struct DevServer::Impl {
    Options options;
    std::string putKey, getKey, appId, userId, secretId, secretKey;

    std::unique_ptr<GameServer> game;
    std::unique_ptr<GuardedServer> http;
    std::unique_ptr<GuardedServer> https;
    std::unique_ptr<RequestGuard> guard;
    // Kept apart from mutex, so a slow log callback does not hold up requests that need the shared
    // state.
    std::mutex logMutex;
    // Both must be joined before this object goes away: destroying a thread that is still joinable
    // ends the process.
    std::thread httpThread, httpsThread;
    // Set when a listener's accept loop has returned for whatever reason. Stop reads them so that
    // it does not wait for a listener that has already ended.
    std::atomic<bool> httpFinished{false}, httpsFinished{false};
    // -1 means there is no such listener; BaseUrl then returns an empty string.
    int httpPort = -1, httpsPort = -1;

    mutable std::mutex mutex;
    std::string serverConfigJson;  // the answer, already in the server's format (before URL substitution)
    ModerationAnswer porn, terrorism;
    std::map<std::string, std::string> store;
    // The sum of the sizes of the values in store, after decoding. It has to change together with
    // store, under the same lock.
    std::size_t storedBytes = 0;
    // Requests per path, including those that the guard refuses or a file answers, since counting
    // comes first in the pre-routing handler.
    std::map<std::string, int> counts;
    std::unique_ptr<StoreFiles> files;
    // Held login answers wait on this until released or stopped.
    std::condition_variable loginReleased;
    bool holdLogin = false;
    bool stopping = false;

    std::string BaseUrl(bool secure) const {
        int port = secure ? httpsPort : httpPort;
        return port < 0
                   ? std::string()
                   : std::string(secure ? "https://" : "http://") + kLoopback + ":" + std::to_string(port);
    }

    // The server's format: every value a string (numbers and booleans written as text), slashes escaped.
    static std::string ToServerFormat(const std::string& json) {
        // Turns {"Port":8080,"On":true} into {"Port":"8080","On":"true"}, keeping the order of the
        // members. Placeholders such as {http} contain nothing that gets escaped, so they come
        // through intact for ServerConfigAnswer.
        rapidjson::Document doc;
        doc.Parse(json.c_str(), json.size());
        if (doc.HasParseError() || !doc.IsObject()) {
            throw std::runtime_error("kestrel-devserver: the server configuration is not a JSON object");
        }
        std::string out = "{";
        bool first = true;
        for (auto& m : doc.GetObject()) {
            std::string value;
            if (m.value.IsString()) {
                value.assign(m.value.GetString(), m.value.GetStringLength());
            } else if (m.value.IsInt64()) {
                // Integers are tested before numbers in general, because the branch for doubles
                // would write 8080 as "8080.000000".
                value = std::to_string(m.value.GetInt64());
            } else if (m.value.IsBool()) {
                value = m.value.GetBool() ? "true" : "false";
            } else if (m.value.IsNumber()) {
                value = std::to_string(m.value.GetDouble());
            } else {
                // Null, arrays and nested objects end up here, as the flat format has no text for
                // them.
                throw std::runtime_error(std::string("kestrel-devserver: server configuration value of \"") +
                                         m.name.GetString() + "\" must be a string or a number");
            }
            if (!first) {
                out += ",";
            }
            first = false;
            out += JsonString(std::string(m.name.GetString(), m.name.GetStringLength()), true) + ":" +
                   JsonString(value, true);
        }
        return out + "}";
    }

    // Works on a copy taken under the lock. The stored text keeps its placeholders, and the
    // replacing does not block other requests.
    std::string ServerConfigAnswer() const {
        std::string text;
        {
            std::lock_guard lock(mutex);
            text = serverConfigJson;
        }
        // The placeholders stand for this server's own addresses, whose ports are known only now. They are
        // replaced in the escaped form the answer carries.
        auto replaceAll = [&](const std::string& from, const std::string& to) {
            std::size_t at = 0;
            while ((at = text.find(from, at)) != std::string::npos) {
                text.replace(at, from.size(), to);
                // Continues behind the inserted text, so a replacement is never searched again and
                // the loop ends even if it contained the placeholder.
                at += to.size();
            }
        };
        auto escaped = [](std::string url) {
            std::string out;
            for (char c : url) {
                out += c == '/' ? std::string("\\/") : std::string(1, c);
            }
            return out;
        };
        replaceAll("{http}", escaped(BaseUrl(false)));
        replaceAll("{https}", escaped(BaseUrl(true)));
        // Without a game server the address becomes empty and the port "-1".
        replaceAll("{gameIp}", game ? game->Address() : std::string());
        replaceAll("{gamePort}", std::to_string(game ? game->Port() : -1));
        return text;
    }

    // Applies the fixed delay first and the hold second. Both waits give up the mutex while they
    // sleep, so other requests go on, but the worker thread of this request stays occupied until
    // it returns.
    void WaitBeforeLoginAnswer() {
        std::unique_lock lock(mutex);
        if (options.loginAnswerDelay > 0.0) {
            // Just stopping ends the delay early; releasing held answers wakes this wait too, but
            // it goes back to sleep for the remaining time.
            loginReleased.wait_for(lock, std::chrono::duration<double>(options.loginAnswerDelay),
                                   [this] { return stopping; });
        }
        loginReleased.wait(lock, [this] { return !holdLogin || stopping; });
    }

    void Count(const std::string& path) {
        std::lock_guard lock(mutex);
        // Once maxCountedPaths different paths are known, new ones are no longer recorded, while
        // known ones keep counting. This bounds the memory that arbitrary paths can take.
        if (counts.size() < options.maxCountedPaths || counts.count(path) != 0) {
            ++counts[path];
        }
    }

    // Installs the same handlers on each listener, before it is bound. They capture this Impl, so
    // it must outlive the listener threads; Stop joins those before it releases the object.
    void Routes(httplib::Server& s) {
        s.set_payload_max_length(options.maxBodyBytes);
        // Answers go out in several writes; without this a kept connection waits for delayed ACKs.
        s.set_tcp_nodelay(true);
        // A kept connection carries many requests (the library's default closes it after five), so a
        // client with several requests in flight does not reconnect all the time.
        s.set_keep_alive_max_count(options.keepConnections ? 1000 : 1);
        // The order matters: a refused request is still counted, and the guard sees the path
        // before it is looked up among the files. "Handled" keeps the routes below from running.
        s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            Count(req.path);
            if (guard->Refuse(req, res)) {
                return httplib::Server::HandlerResponse::Handled;
            }
            // Files are answered before the routes, so a file can stand in for any answer.
            if (files && (req.method == "GET" || req.method == "HEAD") && files->Has(req.path)) {
                files->Answer(req, res);
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // At least one worker is needed, as a pool without threads would accept connections and
        // never answer them. The count applies to each listener separately.
        const int threads = std::max(1, options.threads);
        s.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
        if (options.requestLog) {
            s.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
                const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                                     GuardedServer::RequestStart())
                                           .count();
                const std::string line =
                    RequestLogLine(req.method, req.path, res.status,
                                   // a file of the store is sent from disk, not from the body
                                   res.body.empty() ? res.content_length_ : res.body.size(), seconds);
                // Workers of both listeners can finish at the same moment; the lock passes their
                // lines to the callback one at a time.
                std::lock_guard lock(logMutex);
                options.requestLog(line);
            });
        }

        s.Get("/login/getLoginParams", [this](const httplib::Request& req, httplib::Response& res) {
            // Presence is enough, the values are not looked at. The test comes before the wait, so
            // a malformed request gets its 400 at once even while answers are held.
            if (!req.has_param("plat_id") || !req.has_param("ditch_id")) {
                res.status = 400;
                res.set_content("plat_id and ditch_id are required", "text/plain");
                return;
            }
            WaitBeforeLoginAnswer();
            res.set_content(ServerConfigAnswer(), "application/json");
        });

        s.Post(kWebApiPath,
               [this](const httplib::Request& req, httplib::Response& res) { WebApi(req, res); });
        // GET and POST share one handler, which checks the method itself: a put sent by GET falls
        // through to "unknown action", while a get works with either.
        s.Get(kWebApiPath, [this](const httplib::Request& req, httplib::Response& res) { WebApi(req, res); });

        s.Post(std::string(kModerationPath) + "imageporn",
               [this](const httplib::Request& req, httplib::Response& res) { Moderate(req, res, false); });
        s.Post(std::string(kModerationPath) + "imageterrorism",
               [this](const httplib::Request& req, httplib::Response& res) { Moderate(req, res, true); });

        auto echo = [](const httplib::Request& req, httplib::Response& res) {
            std::string out = "{\"method\":" + JsonString(req.method, false) + ",\"headers\":{";
            bool first = true;
            for (const auto& [name, value] : req.headers) {
                if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
                    name == "LOCAL_PORT") {
                    continue;  // added by the server library, not sent by the client
                }
                out += (first ? "" : ",") + JsonString(name, false) + ":" + JsonString(value, false);
                first = false;
            }
            out += "},\"body\":" + JsonString(req.body, false) + "}";
            res.set_content(out, "application/json");
        };
        s.Get("/devserver/echo", echo);
        s.Post("/devserver/echo", echo);

        // Registered last: a GET of a path that is neither a file nor a route is the store's (a missing
        // file, which the faults apply to as well).
        if (files) {
            auto answer = [this](const httplib::Request& req, httplib::Response& res) {
                files->Answer(req, res);
            };
            s.Get(".*", answer);
        }
    }

    // The web API. Answers are "code,message" (put) and "code,message,data" (get): 0 done, 2 wrong
    // signature, 3 malformed request, 4 nothing stored under the uuid.
    void WebApi(const httplib::Request& req, httplib::Response& res) {
        const std::string action = req.get_param_value("action");
        const std::string md5 = req.get_param_value("md5");
        const std::string uuid = req.get_param_value("cross_uuid");
        if (action == "put" && req.method == "POST") {
            if (!ValidUuid(uuid)) {
                res.set_content("3,bad uuid", "text/plain");
                return;
            }
            // The signature covers the Base64 text as it was sent, with the key in front, so it is
            // checked before anything is decoded.
            if (Md5Hex(putKey + req.body) != md5) {
                res.set_content("2,bad signature", "text/plain");
                return;
            }
            auto bytes = Base64Decode(req.body);
            if (!bytes) {
                res.set_content("3,body is not Base64", "text/plain");
                return;
            }
            std::lock_guard lock(mutex);
            auto old = store.find(uuid);
            // The bytes that remain when the old entry under this uuid is dropped. With 100
            // stored, an old entry of 30 and a new one of 50, kept is 70 and the new total 120.
            const std::size_t kept = storedBytes - (old == store.end() ? 0 : old->second.size());
            // Replacing an entry does not add one, so the limit on entries applies just to new
            // uuids. The limit on bytes applies to both cases. When either is exceeded, the answer
            // has code 5 and the store stays as it was.
            if ((old == store.end() && store.size() >= options.maxStoredEntries) ||
                kept + bytes->size() > options.maxStoredBytes) {
                res.set_content("5,store full", "text/plain");
                return;
            }
            // Must come before the move on the next line, after which the size of bytes can no
            // longer be relied on.
            storedBytes = kept + bytes->size();
            store[uuid] = std::move(*bytes);
            res.set_content("0,ok", "text/plain");
            return;
        }
        if (action == "get") {
            const std::string status = req.get_param_value("status");
            if (!ValidUuid(uuid)) {
                res.set_content("3,bad uuid,", "text/plain");
                return;
            }
            // Key, uuid and status are joined without separators; a client has to build the same
            // text. A missing status counts as empty.
            if (Md5Hex(getKey + uuid + status) != md5) {
                res.set_content("2,bad signature,", "text/plain");
                return;
            }
            std::lock_guard lock(mutex);
            auto it = store.find(uuid);
            if (it == store.end()) {
                res.set_content("4,not found,", "text/plain");
                return;
            }
            // The Base64 alphabet has no comma, so a client can split the answer at its commas
            // without damaging the data.
            res.set_content("0,ok," + Base64Encode(it->second), "text/plain");
            return;
        }
        res.set_content("3,unknown action", "text/plain");
    }

    // Checks the signature "u=…&a=…&k=…&e=…&t=…&r=…&f=" behind its 20-byte HMAC-SHA1, then judges.
    std::string CheckSignature(const httplib::Request& req) const {
        auto auth = Base64Decode(req.get_header_value("Authorization"));
        // A missing header reads as an empty string, decodes to nothing and is refused here. The
        // text must also have at least one byte after the digest, which makes both substr calls
        // below valid.
        if (!auth || auth->size() <= 20) {
            return "authorization is not a signature";
        }
        std::string text = auth->substr(20);
        if (HmacSha1(secretKey, text) != auth->substr(0, 20)) {
            return "signature does not match";
        }
        std::map<std::string, std::string> fields;
        std::istringstream parts(text);
        std::string part;
        while (std::getline(parts, part, '&')) {
            // Splits at the first "=", so a value may contain more of them. If a name is repeated,
            // the last value wins.
            std::size_t eq = part.find('=');
            if (eq != std::string::npos) {
                fields[part.substr(0, eq)] = part.substr(eq + 1);
            }
        }
        // Looking up an absent field yields an empty string, so a signature that lacks one of
        // these does not match a configured value.
        if (fields["u"] != userId || fields["a"] != appId || fields["k"] != secretId) {
            return "unknown application, user or key";
        }
        long long expiry = 0;
        try {
            expiry = std::stoll(fields["e"]);
        } catch (const std::exception&) {
            return "no expiry";
        }
        // A signature is still good in the very second it expires. A missing or unreadable "e" was
        // already answered as "no expiry".
        if (expiry < static_cast<long long>(std::time(nullptr))) {
            return "signature expired";
        }
        return {};
    }

    void Moderate(const httplib::Request& req, httplib::Response& res, bool terror) {
        // Errors keep the HTTP status at 200 and report through errorcode in the body, so a client
        // has to read the body to notice them.
        auto answerError = [&](int code, const std::string& message) {
            res.set_content("{\"errorcode\":" + std::to_string(code) +
                                ",\"errormsg\":" + JsonString(message, false) + "}",
                            "text/json");
        };
        if (std::string why = CheckSignature(req); !why.empty()) {
            answerError(-1, why);
            return;
        }
        rapidjson::Document body;
        body.Parse(req.body.c_str(), req.body.size());
        // The order of the tests matters: HasMember has to precede each lookup, because RapidJSON
        // asserts when operator[] does not find the member.
        if (body.HasParseError() || !body.IsObject() || !body.HasMember("app_id") ||
            !body["app_id"].IsString() || body["app_id"].GetString() != appId || !body.HasMember("image") ||
            !body["image"].IsString()) {
            answerError(-1300, "body must carry app_id and image");
            return;
        }
        auto image = Base64Decode(std::string(body["image"].GetString(), body["image"].GetStringLength()));
        if (!image || image->empty()) {
            answerError(-1308, "image is not Base64");
            return;
        }
        // The image has to decode to something, but its content does not influence the result: the
        // configured answer is returned. It is copied under the lock, since SetModerationAnswer
        // may replace it meanwhile.
        ModerationAnswer answer;
        {
            std::lock_guard lock(mutex);
            answer = terror ? terrorism : porn;
        }
        if (answer.errorcode != 0) {
            answerError(answer.errorcode, "configured error");
            return;
        }
        std::string out = "{\"errorcode\":0,\"errormsg\":\"OK\",\"tags\":[";
        for (std::size_t i = 0; i < answer.tags.size(); ++i) {
            const auto& [name, confidence] = answer.tags[i];
            char f[16];
            // The same confidence as a fraction with two decimals: 90 is sent as 90 and as 0.90.
            std::snprintf(f, sizeof f, "%.2f", confidence / 100.0);
            out += (i ? "," : "") + std::string("{\"tag_name\":") + JsonString(name, false) +
                   ",\"tag_confidence\":" + std::to_string(confidence) + ",\"tag_confidence_f\":" + f + "}";
        }
        out += "]}";
        res.set_content(out, "text/json");
    }
};

DevServer::DevServer(Options options) : _options(std::move(options)) {}

DevServer::~DevServer() {
    Stop();
}

// Builds everything in a local Impl and stores it in _impl at the very end. If a step before the
// threads start throws, the destructors release what was made and the object still counts as not
// running. Calling it again while running does nothing.
void DevServer::Start() {
    if (_impl) {
        return;
    }
    auto impl = std::make_unique<Impl>();
    impl->options = _options;
    impl->holdLogin = _options.holdLoginAnswers;
    impl->putKey = OrRelease(_options.putKey, release::PostWebRequest_PutKey.Reveal());
    impl->getKey = OrRelease(_options.getKey, release::PostWebRequest_GetKey.Reveal());
    impl->appId = OrRelease(_options.moderationAppId, release::PostWebRequest_AppID);
    impl->userId = OrRelease(_options.moderationUserId, release::PostWebRequest_UserID);
    impl->secretId = OrRelease(_options.moderationSecretId, release::PostWebRequest_SecretID.Reveal());
    impl->secretKey = OrRelease(_options.moderationSecretKey, release::PostWebRequest_SecretKey.Reveal());
    impl->porn = _options.porn;
    impl->terrorism = _options.terrorism;
    const std::string fallback = _options.gamePort >= 0 ? R"({"Ip":"{gameIp}","Port":"{gamePort}"})" : "{}";
    // Text given directly wins over a file, and a file over the fallback, which announces the game
    // server if there is one and is an empty object otherwise.
    std::string config = !_options.serverConfigText.empty()   ? _options.serverConfigText
                         : !_options.serverConfigFile.empty() ? ReadFile(_options.serverConfigFile)
                                                              : fallback;
    // Runs before any port is bound, so a malformed configuration fails without a listener having
    // been opened.
    impl->serverConfigJson = Impl::ToServerFormat(config);

    impl->guard = std::make_unique<RequestGuard>(_options.rootDir, _options.maxRanges);

    GuardedServer::Limits limits;
    limits.readTimeoutMs = _options.readTimeoutMs;
    limits.requestTimeoutMs = _options.requestTimeoutMs;
    limits.maxConnections = _options.maxConnections;
    // The request line and header fields come on top of the body.
    limits.maxRequestBytes = _options.maxBodyBytes + (std::size_t{64} << 10);
    // Returns the port actually bound, which differs from wanted when that is 0 and the system
    // picks a free one.
    auto bind = [](GuardedServer& s, int wanted, const char* scheme) {
        const int port = s.Bind(kLoopback, wanted);
        if (port < 0) {
            throw std::runtime_error(std::string("kestrel-devserver: cannot listen on ") + scheme + " port " +
                                     std::to_string(wanted) + " of " + kLoopback + ": " +
                                     (wanted == 0 ? "no free port" : "it is in use (or not allowed)"));
        }
        return port;
    };
    // Has to happen before Routes is called, which registers its catch-all GET route just when
    // files is set.
    if (!_options.rootDir.empty()) {
        impl->files = std::make_unique<StoreFiles>(_options.rootDir);
        impl->files->SetFaults(_options.faults);
    }
    if (_options.httpPort >= 0) {
        impl->http = std::make_unique<GuardedServer>(limits, nullptr);
        impl->Routes(*impl->http);
        impl->httpPort = bind(*impl->http, _options.httpPort, "HTTP");
    }
    const bool certificate = !_options.certFile.empty() || !_options.selfSignedAuthorityFile.empty();
    // A definite HTTPS port without a certificate is an error. Port 0 without one passes this test
    // and simply gets no HTTPS listener below.
    if (_options.httpsPort > 0 && !certificate) {
        throw std::runtime_error("kestrel-devserver: HTTPS on port " + std::to_string(_options.httpsPort) +
                                 " needs a certificate (--cert and --key, or --self-signed)");
    }
    if (_options.httpsPort >= 0 && certificate) {
        impl->https = std::make_unique<GuardedServer>(limits, MakeTlsContext(_options));
        impl->Routes(*impl->https);
        impl->httpsPort = bind(*impl->https, _options.httpsPort, "HTTPS");
    }
    if (_options.gamePort >= 0) {
        GameServerOptions game;
        game.port = _options.gamePort;
        game.tickSeconds = _options.gameTickSeconds;
        impl->game = std::make_unique<GameServer>(game);
        impl->game->Start();
    }
    // The sockets listen from here on; the threads accept.
    Impl* p = impl.get();
    if (p->http) {
        // The thread keeps the plain pointer. Moving the unique_ptr into _impl below leaves the
        // Impl at the same address, so p stays valid until Stop, which joins the thread first.
        p->httpThread = std::thread([p] {
            p->http->listen_after_bind();
            p->httpFinished = true;
        });
    }
    if (p->https) {
        p->httpsThread = std::thread([p] {
            p->https->listen_after_bind();
            p->httpsFinished = true;
        });
    }
    _httpPort = p->httpPort;
    _httpsPort = p->httpsPort;
    _impl = std::move(impl);
}

// Ends in a fixed order: wake the waiting logins, stop and join the listeners, stop the game
// server, then drop the state. Stored entries and counts are lost, as are settings changed while
// running; _options remains, so Start can be called again.
void DevServer::Stop() {
    if (!_impl) {
        return;
    }
    {
        // The flag changes under the mutex so that a login handler cannot test it, miss the change
        // and then fall asleep after the notification. The wake-up has to precede the joins, which
        // would otherwise wait for handlers that are still held.
        std::lock_guard lock(_impl->mutex);
        _impl->stopping = true;
    }
    _impl->loginReleased.notify_all();
    // A listener thread that has not entered its accept loop yet would miss the stop; wait for it.
    auto stop = [](httplib::Server* s, std::thread& t, std::atomic<bool>& finished) {
        if (s == nullptr) {
            return;
        }
        // The second condition covers a listener whose loop has already returned: it will not
        // report running again, and waiting for that alone would never end.
        while (!s->is_running() && !finished) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        s->stop();
        if (t.joinable()) {
            t.join();
        }
    };
    stop(_impl->http.get(), _impl->httpThread, _impl->httpFinished);
    stop(_impl->https.get(), _impl->httpsThread, _impl->httpsFinished);
    if (_impl->game) {
        _impl->game->Stop();
    }
    _impl.reset();
    _httpPort = -1;
    _httpsPort = -1;
}

std::string DevServer::HttpUrl() const {
    return _impl ? _impl->BaseUrl(false) : std::string();
}

std::string DevServer::HttpsUrl() const {
    return _impl ? _impl->BaseUrl(true) : std::string();
}

// The pointer belongs to the running server and becomes invalid with Stop. It is null when not
// running or when no game port was configured.
GameServer* DevServer::Game() const {
    return _impl ? _impl->game.get() : nullptr;
}

int DevServer::GamePort() const {
    GameServer* game = Game();
    return game ? game->Port() : -1;
}

// One name=port line per service, with -1 for each that is not running, for example "http=8080",
// "https=-1" and "game=-1".
std::string DevServer::PortsText() const {
    return "http=" + std::to_string(_httpPort) + "\nhttps=" + std::to_string(_httpsPort) +
           "\ngame=" + std::to_string(GamePort()) + "\n";
}

// Before Start the text is merely kept, so errors in it show up when Start converts it. While
// running it is converted first, outside the lock: invalid text throws and the previous answer
// stays in use.
void DevServer::SetServerConfigText(std::string json) {
    if (!_impl) {
        _options.serverConfigText = std::move(json);
        return;
    }
    std::string answer = Impl::ToServerFormat(json);
    std::lock_guard lock(_impl->mutex);
    _impl->serverConfigJson = std::move(answer);
}

void DevServer::SetModerationAnswer(bool terrorism, ModerationAnswer answer) {
    if (!_impl) {
        (terrorism ? _options.terrorism : _options.porn) = std::move(answer);
        return;
    }
    std::lock_guard lock(_impl->mutex);
    (terrorism ? _impl->terrorism : _impl->porn) = std::move(answer);
}

void DevServer::SetFaults(Faults faults) {
    if (!_impl) {
        _options.faults = std::move(faults);
        return;
    }
    // Faults act through the file store, so on a running server without a root directory they are
    // dropped.
    if (_impl->files) {
        _impl->files->SetFaults(std::move(faults));
    }
}

void DevServer::HoldLoginAnswers(bool hold) {
    {
        std::lock_guard lock(_impl->mutex);
        _impl->holdLogin = hold;
    }
    _impl->loginReleased.notify_all();
}

// Also gives 0 for a path that was requested but not recorded because the limit in Count had been
// reached.
int DevServer::RequestCount(const std::string& path) const {
    if (!_impl) {
        return 0;
    }
    std::lock_guard lock(_impl->mutex);
    auto it = _impl->counts.find(path);
    return it == _impl->counts.end() ? 0 : it->second;
}

// Returns a copy of the decoded bytes, so it stays usable after the entry is replaced. An entry
// stored from an empty body gives an empty string, which differs from nullopt for an unknown uuid.
std::optional<std::string> DevServer::Stored(const std::string& uuid) const {
    if (!_impl) {
        return std::nullopt;
    }
    std::lock_guard lock(_impl->mutex);
    auto it = _impl->store.find(uuid);
    if (it == _impl->store.end()) {
        return std::nullopt;
    }
    return it->second;
}

}  // namespace devserver
