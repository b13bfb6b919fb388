// The local stand-in for the game's web services, used by tests (in-process) and by `./dev demo` (as the
// kestrel-devserver process):
//
//  - the login service: "/login/getLoginParams?plat_id=…&ditch_id=…" answers the server configuration in
//    the server's format (a flat JSON object, every value a string, slashes written "\/") made from a
//    JSON file or text it is given; "{http}" and "{https}" in its values become this server's base URLs;
//  - static files under a root directory (the resource store, notices, server list), with byte ranges
//    and injectable faults (StoreFiles.h);
//  - the web API at "/webapi?": "action=put&md5=…&cross_uuid=…" stores the Base64 body under the uuid and
//    "action=get&md5=…&cross_uuid=…&status=…" answers it, both checking the md5 signature with the
//    release's salts (a wrong signature is refused);
//  - the image-moderation service at "/pellucid/imageapi/imageporn" and ".../imageterrorism", which checks
//    the request's signature and answers configurable tag confidences;
//  - "/devserver/echo", which answers the method, header fields and body it received (for tests of
//    request building);
//  - the game server (GameServer.h), framed TCP on its own port; "{gameIp}" and "{gamePort}" in the
//    server configuration's values become its address and port, and without a configuration of its own
//    the login service answers {"Ip":"{gameIp}","Port":"{gamePort}"}, which points the client at it.
//
// It listens on loopback only, on ports chosen at start unless given, over HTTP and, with a certificate
// and key (or one it makes for itself), HTTPS. Each listener runs on its own thread and serves each
// connection on a thread of its own, with bounded requests (GuardedServer.h) and checks before routing
// (RequestGuard.h); every method is thread-safe.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Faults.h"
#include "RequestLog.h"

namespace devserver {

class GameServer;

// What a moderation endpoint answers: an error code (0 for a judged picture) and tag confidences (0 to
// 100), written in this order.
struct ModerationAnswer {
    int errorcode = 0;
    std::vector<std::pair<std::string, int>> tags;
};

// Parses "name=confidence,name=confidence" (an empty text gives no tags); throws std::invalid_argument.
std::vector<std::pair<std::string, int>> ParseTags(const std::string& text);

struct Options {
    // Ports: 0 chooses a free one at start; -1 switches the listener off. HTTPS needs a certificate and
    // key (PEM files); without them there is no HTTPS listener.
    int httpPort = 0;
    int httpsPort = 0;
    std::string certFile;
    std::string keyFile;

    // Static files served from here (nothing when empty).
    std::string rootDir;
    // The server configuration: a JSON object, given as a file or as text (the text wins).
    std::string serverConfigFile;
    std::string serverConfigText;

    // Signing salts of the web API and the moderation service's credentials; empty means the values of
    // the release settings the client is built with.
    std::string putKey;
    std::string getKey;
    std::string moderationAppId;
    std::string moderationUserId;
    std::string moderationSecretId;
    std::string moderationSecretKey;

    ModerationAnswer porn;
    ModerationAnswer terrorism;

    // Whether a connection stays open for further requests (tests answer each connection once, so that
    // every request they count arrives on a connection of its own).
    bool keepConnections = true;
    // The largest request body accepted, chunked or not.
    std::size_t maxBodyBytes = std::size_t{32} << 20;

    // HTTPS with a certificate made at start for the loopback address, when no certificate file is
    // given: the authority's certificate is written to this file (SelfSignedCertificate.h).
    std::string selfSignedAuthorityFile;
    // Receives one line per answered request (RequestLog.h); no log when empty.
    RequestLogSink requestLog;
    // Bounds against clients (GuardedServer.h, RequestGuard.h): the silence a request may keep, the time
    // a whole request may take (milliseconds), the connections served at once, the ranges of a request.
    int readTimeoutMs = 5000;
    int requestTimeoutMs = 10000;
    std::size_t maxConnections = 128;
    std::size_t maxRanges = 8;
    // Requests are counted for at most this many distinct paths; further paths are not counted.
    std::size_t maxCountedPaths = 4096;
    // The web API's store holds at most this many entries and bytes; a put beyond them is answered
    // "5,store full".
    std::size_t maxStoredEntries = 1024;
    std::size_t maxStoredBytes = std::size_t{64} << 20;
    // Faults of the static files (the resource store); StoreFiles.h.
    Faults faults;
    // Threads answering requests, per listener: enough for clients that keep several connections busy.
    int threads = 32;
    // Seconds the login service waits before it answers (a slow network).
    double loginAnswerDelay = 0.0;
    // The login service answers nothing until released (HoldLoginAnswers(false)) or stopped.
    bool holdLoginAnswers = false;

    // The game server's port (0: a free one; -1: no game server) and the seconds between its notices.
    int gamePort = 0;
    double gameTickSeconds = 5.0;
};

class DevServer {
public:
    explicit DevServer(Options options);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Binds the listeners and starts their threads; throws std::runtime_error when a listener cannot
    // start (a port in use, an unreadable certificate, an HTTPS port asked for without a certificate, an
    // unreadable or malformed server configuration).
    void Start();
    // Stops the listeners and joins their threads (the destructor does it too).
    void Stop();

    // The bound ports (-1 when the listener is off) and base URLs ("http://127.0.0.1:port", no slash).
    int HttpPort() const { return _httpPort; }
    int HttpsPort() const { return _httpsPort; }
    std::string HttpUrl() const;
    std::string HttpsUrl() const;
    // The game server (nullptr when it is off or the server is stopped) and its port (-1 then).
    GameServer* Game() const;
    int GamePort() const;
    // "http=PORT\nhttps=PORT\ngame=PORT\n", the content of the port file.
    std::string PortsText() const;

    // While running.
    void SetServerConfigText(std::string json);
    void SetModerationAnswer(bool terrorism, ModerationAnswer answer);
    // The faults the static files show from the next request on.
    void SetFaults(Faults faults);
    // While held, login requests wait unanswered; releasing answers the waiting ones.
    void HoldLoginAnswers(bool hold);
    // Requests received for a path (without the query); 0 for a path beyond the counted ones.
    int RequestCount(const std::string& path) const;
    // The bytes stored under a uuid by the web API.
    std::optional<std::string> Stored(const std::string& uuid) const;

    struct Impl;

private:
    Options _options;
    std::unique_ptr<Impl> _impl;
    int _httpPort = -1;
    int _httpsPort = -1;
};

}  // namespace devserver
