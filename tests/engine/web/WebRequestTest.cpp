// The web loader against real loopback servers: answers as text, bytes and pictures, POST bodies and
// header fields, the error texts of each failure, frames that go on while a server is slow, aborting,
// the size bound, redirects, HTTPS certificate checks, and URL escaping.
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "TestCertificates.h"
#include "WebWait.h"
#include "engine/core/Application.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Clock.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/World.h"
#include "engine/web/WebLoader.h"
#include "engine/web/WebRequest.h"

namespace engine {
namespace {

using kestrel::testing::StepUntil;
using kestrel::testing::TestPki;

// An httplib server on a free loopback port, running on its own thread while the test lives.
class LoopbackServer {
public:
    // Takes ownership of the server. The default speaks plain HTTP, and the HTTPS tests pass an
    // SSLServer instead.
    explicit LoopbackServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
        : _server(std::move(server)) {
        // One request per connection: stopping never waits for a connection kept open.
        _server->set_keep_alive_max_count(1);
    }
    // The thread has to be joined before it is destroyed, as destroying a joinable std::thread
    // terminates the program.
    ~LoopbackServer() { Stop(); }

    httplib::Server& operator*() { return *_server; }
    // Gives access to the server for adding handlers, which the tests do before Start, while no
    // other thread uses it.
    httplib::Server* operator->() { return _server.get(); }

    // Binds on the calling thread, so the port is known before the listening thread starts and can
    // go into the returned address. The scheme only changes that text and has to match the kind of
    // server given to the constructor.
    std::string Start(const char* scheme = "http") {
        _port = _server->bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server->listen_after_bind(); });
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(_port);
    }
    // Does nothing for a server that was never started or is already stopped, so the destructor
    // may follow an explicit call.
    void Stop() {
        if (_thread.joinable()) {
            // The new thread may not have reached its listening loop yet. A stop that came before
            // it would be lost, and join would then wait forever.
            while (!_server->is_running()) {
                std::this_thread::yield();
            }
            _server->stop();
            _thread.join();
        }
    }

private:
    std::unique_ptr<httplib::Server> _server;
    std::thread _thread;
    int _port = 0;
};

// A loopback port with nothing listening on it.
int ClosedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, which asks the system for any free one. getsockname then writes the chosen
    // port into the same structure. The socket is bound but never listens, so after the close a
    // connection to that port is refused.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    // The port is stored in network byte order and has to be converted before it goes into a URL.
    return ntohs(addr.sin_port);
}

// Only the pixel at (0, 0) is set, and the picture test looks for that red pixel after decoding.
std::string PngBytes(int w, int h) {
    Texture2D t(w, h);
    t.SetPixel(0, 0, Color::Red());
    return t.EncodeToPNG();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs frames until the request is done. The callers check the result before they look at the
// answer.
bool Finish(testing::World& world, const std::shared_ptr<WebRequest>& r) {
    return StepUntil(world, [&] { return r->IsDone(); });
}

// Adds nothing of its own and only gives the tests a component on which to start coroutines.
class Host : public Behaviour {};

// The request is taken by value, so the coroutine itself keeps it alive while suspended. The two
// pointers are not owned, and their targets must outlive the routine.
Routine AwaitRequest(std::shared_ptr<WebRequest> r, std::string* text, int64_t* resumedFrame) {
    co_await r;
    *text = r->Text();
    *resumedFrame = Time::FrameCount();
}

TEST(WebRequest, RoutineAwaitsTextAndAnswerHeaders) {
    testing::World world;
    LoopbackServer server;
    server->Get("/notice.txt", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Notice", "7");
        res.set_content("公告 notice", "text/plain");
    });
    std::string base = server.Start();

    auto host = SceneObject::Create("host")->AddComponent<Host>();
    auto r = WebRequest::Get(base + "/notice.txt")->SendWebRequest();
    std::string text;
    // Frame counts are not negative, so -1 means that the routine has not resumed yet.
    int64_t resumed = -1;
    host->StartCoroutine(AwaitRequest(r, &text, &resumed));
    ASSERT_TRUE(StepUntil(world, [&] { return resumed >= 0; }));
    EXPECT_EQ(text, "公告 notice");
    EXPECT_EQ(r->Error(), "");
    EXPECT_EQ(r->ResponseCode(), 200);
    // Asked for in lower case although the server sent "X-Notice": header names match without
    // regard to case.
    EXPECT_EQ(r->GetResponseHeader("x-notice"), "7");
    // By the time the waiting routine has resumed, the loader no longer counts the request as
    // active.
    EXPECT_EQ(WebLoader::Instance().ActiveCount(), 0);
}

TEST(WebRequest, PostSendsBodyAndHeaderFields) {
    testing::World world;
    // The handler runs on the server's thread, so seen is written and read under this lock.
    std::mutex m;
    httplib::Request seen;
    // Declared after what its handlers use, so that it stops before they go.
    LoopbackServer server;
    server->Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m);
        seen = req;
        res.set_content("ok", "text/plain");
    });
    std::string base = server.Start();

    // The length is given because the body holds a zero byte, where a plain literal would end: 7
    // characters, the zero and 4 more make 12. The comparison below shows that the whole body is
    // sent.
    std::string body("{\"a\":1}\0tail", 12);
    auto r = WebRequest::Post(base + "/echo", body, "text/json");
    r->SetRequestHeader("Authorization", "sig,with,commas");
    // The same name in another case replaces the first value instead of adding a second field.
    r->SetRequestHeader("authorization", "replaced");
    r->SendWebRequest();
    ASSERT_TRUE(Finish(world, r));
    EXPECT_EQ(r->Error(), "");
    std::lock_guard lock(m);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, body);
    EXPECT_EQ(seen.get_header_value("Content-Type"), "text/json");
    EXPECT_EQ(seen.get_header_value("Authorization"), "replaced");
    // An Expect field would ask the server for a go-ahead before the body is sent, so none may be
    // added.
    EXPECT_FALSE(seen.has_header("Expect"));
}

TEST(WebRequest, RefusesHeaderFieldsThatWouldAddLines) {
    // Nothing is sent here, so neither a world nor a server is needed.
    WebRequest r("http://127.0.0.1/", "GET");
    // A line break inside a value would end the field and start another, so the first value would
    // go out as two fields. A name has to be an HTTP token, which rules out an empty name, a
    // space, a colon and bytes outside ASCII.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"X-A", "v\r\nX-Injected: 1"},
        {"X-A", "v\nw"},
        {"X A", "v"},
        {"", "v"},
        {"X:A", "v"},
        {"X-\xE4", "v"},
    };
    for (const auto& [name, value] : bad) {
        EXPECT_THROW(r.SetRequestHeader(name, value), std::invalid_argument) << name << "=" << value;
    }
    // The method is part of the request line and is checked for line breaks as well, already in
    // the constructor.
    EXPECT_THROW(WebRequest("http://127.0.0.1/", "GET\r\n"), std::invalid_argument);
}

TEST(WebRequest, LocalFilesAsBytesInEveryPathForm) {
    testing::World world;
    std::string dir = world.StreamingAssets() + "/with space";
    std::filesystem::create_directories(dir);
    // The first byte is zero, so the length is given: 3 bytes and the 7 characters of " bundle"
    // make 10. The 0xFF byte is never valid in UTF-8, so the data has to come through as raw
    // bytes.
    std::string bytes("\x00\x01\xff bundle", 10);
    WriteFile(dir + "/a b.bin", bytes);

    // Both the directory and the file name contain a space, so the plain and the escaped form
    // really differ.
    const std::vector<std::string> urls = {
        "file://" + dir + "/a b.bin",                                     // the plain form of a directory
        "file://" + world.StreamingAssets() + "/with%20space/a%20b.bin",  // an escaped URL
        "file://localhost" + dir + "/a b.bin",
        dir + "/a b.bin",  // a plain absolute path
    };
    for (const auto& url : urls) {
        auto r = WebRequest::Get(url)->SendWebRequest();
        ASSERT_TRUE(Finish(world, r)) << url;
        EXPECT_EQ(r->Error(), "") << url;
        EXPECT_EQ(r->Data(), bytes) << url;
        // A file has no HTTP status, so the code stays 0 even on success.
        EXPECT_EQ(r->ResponseCode(), 0) << url;
    }
}

TEST(WebRequest, PicturesDecodeFromTheWebAndFromFiles) {
    testing::World world;
    std::string png = PngBytes(4, 3);
    // Declared after what its handlers use, so that it stops before they go.
    LoopbackServer server;
    server->Get("/logo.png",
                [&](const httplib::Request&, httplib::Response& res) { res.set_content(png, "image/png"); });
    std::string base = server.Start();
    WriteFile(world.StreamingAssets() + "/HotFixLogo.png", png);

    // The same bytes come once over HTTP and once from a file, and both routes must give the same
    // picture.
    for (const std::string& url :
         {base + "/logo.png", "file://" + world.StreamingAssets() + "/HotFixLogo.png"}) {
        auto r = WebRequest::GetTexture(url)->SendWebRequest();
        ASSERT_TRUE(Finish(world, r)) << url;
        ASSERT_EQ(r->Error(), "") << url;
        ASSERT_TRUE(r->Texture()) << url;
        // Width and height differ, so swapped sides would show.
        EXPECT_EQ(r->Texture()->Width(), 4);
        EXPECT_EQ(r->Texture()->Height(), 3);
        EXPECT_EQ(r->Texture()->GetPixel(0, 0), Color::Red());
    }
}

TEST(WebRequest, EachFailureHasAClearErrorAndNoData) {
    testing::World world;
    LoopbackServer server;
    // The error answers carry a body too, and the loop below checks that none of it ends up in
    // Data.
    server->Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("not here", "text/plain");
    });
    server->Get("/broken", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("stack trace", "text/plain");
    });
    server->Get("/text", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hello", "text/plain");
    });
    // The first URL is plain HTTP and allowed, so the scheme has to be checked again for the
    // target of the redirect.
    server->Get("/to-file", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("file:///etc/hostname");
    });
    // 20 bytes of JPEG whose Huffman table counts add up to more than 256 (a decoder that trusts them
    // writes past its tables).
    server->Get("/huffman.jpg", [](const httplib::Request&, httplib::Response& res) {
        // The length 7 is passed because the literal contains zero bytes, at which the string
        // would otherwise end. With the 13 bytes of filling that makes 20.
        res.set_content(std::string("\xFF\xD8\xFF\xC4\x00\x13\x00", 7) + std::string(13, '\xFF'),
                        "image/jpeg");
    });
    std::string base = server.Start();
    std::string missingFile = world.StreamingAssets() + "/nothing.txt";

    struct Case {
        const char* name;
        std::shared_ptr<WebRequest> request;
        std::string expected;  // a part of the error text
    };
    // The requests are only created here. The loop below sends them one after another and finishes
    // each before the next.
    const std::vector<Case> cases = {
        {"missing file", WebRequest::Get("file://" + missingFile), "Cannot read file " + missingFile},
        {"directory", WebRequest::Get("file://" + world.StreamingAssets()), "it is a directory"},
        {"refused connection", WebRequest::Get("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x"),
         "Cannot connect to destination host"},
        {"not found", WebRequest::Get(base + "/missing"), "HTTP error 404 Not Found"},
        {"server error", WebRequest::Get(base + "/broken"), "HTTP error 500"},
        {"redirect into a file", WebRequest::Get(base + "/to-file"), "Unsupported URL"},
        {"unknown scheme", WebRequest::Get("ftp://127.0.0.1/x"), "Unsupported URL"},
        {"not a picture", WebRequest::GetTexture(base + "/text"), "Cannot decode the picture"},
        {"a JPEG with too many Huffman codes", WebRequest::GetTexture(base + "/huffman.jpg"),
         "Cannot decode the picture of " + base + "/huffman.jpg: not a picture: broken JPEG data"},
    };
    for (const auto& c : cases) {
        c.request->SendWebRequest();
        ASSERT_TRUE(Finish(world, c.request)) << c.name;
        EXPECT_NE(c.request->Error().find(c.expected), std::string::npos)
            << c.name << ": " << c.request->Error();
        // This holds also for requests whose answer did arrive, such as the 404 page or the text
        // that is no picture.
        EXPECT_EQ(c.request->Data(), "") << c.name;
        EXPECT_FALSE(c.request->Texture()) << c.name;
    }
}

TEST(WebRequest, FramesGoOnWhileTheServerIsSlowAndTheDoneFlagCanBePolled) {
    testing::World world;
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    bool arrived = false;
    // Declared after what its handlers use, so that it stops before they go.
    LoopbackServer server;
    server->Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(m);
        arrived = true;
        cv.notify_all();
        // Holds the server's thread, and with it the answer, until the test sets release. The wait
        // gives up the lock meanwhile, so the test can read arrived.
        cv.wait(lock, [&] { return release; });
        res.set_content("late", "text/plain");
    });
    std::string base = server.Start();

    auto r = WebRequest::Get(base + "/slow")->SendWebRequest();
    // The server holds its answer until the test lets it go; meanwhile every frame returns.
    ASSERT_TRUE(StepUntil(world, [&] {
        std::lock_guard lock(m);
        return arrived;
    }));
    // Counting starts only once the handler has the request, so the 20 frames below run with a
    // transfer really open.
    int64_t before = Time::FrameCount();
    world.StepFrames(20);
    EXPECT_EQ(Time::FrameCount(), before + 20);
    EXPECT_FALSE(r->IsDone());
    {
        // Set under the lock, so the change cannot slip in between the handler's check of release
        // and its going to sleep.
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(Finish(world, r));
    EXPECT_EQ(r->Text(), "late");
}

TEST(WebRequest, AnswersThatArriveWhileTheFrameLoopWaitsAreCompleteAtTheNextFrame) {
    testing::World world;
    TestPki pki = TestPki::Create(world.Root(), "idle");
    // Without this authority the HTTPS case would be refused, because the certificate is made by
    // the test itself.
    WebRequest::AddTrustedAuthorityFile(pki.caCertFile);
    LoopbackServer plain;
    LoopbackServer secure(
        std::make_unique<httplib::SSLServer>(pki.serverCertFile.c_str(), pki.serverKeyFile.c_str()));
    // Both servers answer with the request's own X-Kind field, so the text shows that the right
    // request reached the right server.
    for (LoopbackServer* s : {&plain, &secure}) {
        (*s)->Get("/x", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("X-Kind"), "text/plain");
        });
    }
    // Connecting, and for https the handshake, take several exchanges: each pump alone moves a transfer
    // on by what has arrived, so it is the wait between the frames that carries them through.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {plain.Start() + "/x", "http"},
        {secure.Start("https") + "/x", "https"},
    };
    // At one frame a second there is a long wait between the two frames, and it is this wait that
    // has to move the transfer on.
    Application::SetTargetFrameRate(1);
    for (const auto& [url, kind] : cases) {
        SCOPED_TRACE(kind);
        auto r = WebRequest::Get(url);
        r->SetRequestHeader("X-Kind", kind);
        r->SendWebRequest();
        // Two frames, one second of the manual clock apart, and the wait between them.
        EXPECT_EQ(world.GetPlayer().Run(0.5), 2);
        // No further frame is run here, as it would hide an answer that was not complete after the
        // second one.
        ASSERT_TRUE(r->IsDone());
        EXPECT_EQ(r->Error(), "");
        EXPECT_EQ(r->Text(), kind);
    }
}

TEST(WebRequest, TheWaitBetweenFramesEndsAtTheNextFrameWhateverTheServerDoes) {
    testing::World world;
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    // Declared after what its handlers use, so that it stops before they go.
    LoopbackServer server;
    server->Get("/held", [&](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(m);
        // No answer can come before the test sets release, which it does only after IdleUntil has
        // returned. A wait that held out for the answer would therefore never end.
        cv.wait(lock, [&] { return release; });
        res.set_content("late", "text/plain");
    });
    std::string base = server.Start();
    auto r = WebRequest::Get(base + "/held")->SendWebRequest();
    // The wait polls the transfer's socket in real time, so it is given a real clock and a short while.
    RealClock clock;
    const double until = clock.Now() + 0.05;
    // Called on the loader directly, without the player, so that the test chooses the clock and
    // the end time.
    WebLoader::Instance().IdleUntil(clock, until);
    // An open transfer with nothing to read must not cut the wait short either.
    EXPECT_GE(clock.Now(), until);
    world.Step();
    EXPECT_FALSE(r->IsDone()) << "nothing completes without its answer";
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(Finish(world, r));
    EXPECT_EQ(r->Text(), "late");
}

TEST(WebRequest, AbortCompletesAtOnceAndTheLateAnswerIsDropped) {
    testing::World world;
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    // Declared after what its handlers use, so that it stops before they go.
    LoopbackServer server;
    server->Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return release; });
        res.set_content("late", "text/plain");
    });
    std::string base = server.Start();

    auto host = SceneObject::Create("host")->AddComponent<Host>();
    auto r = WebRequest::Get(base + "/slow")->SendWebRequest();
    // A value the request cannot give, so the empty text below proves that the routine really ran
    // and read an empty answer.
    std::string text = "unset";
    int64_t resumed = -1;
    host->StartCoroutine(AwaitRequest(r, &text, &resumed));
    // A few frames let the request get under way before it is aborted.
    world.StepFrames(3);
    r->Abort();
    // No frame lies between the abort and this check: the request is done when Abort returns. The
    // waiting routine resumes in the step that follows.
    EXPECT_TRUE(r->IsDone());
    EXPECT_EQ(r->Error(), "Request aborted");
    world.Step();
    EXPECT_GE(resumed, 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(WebLoader::Instance().ActiveCount(), 0);
    {
        // Lets the server answer a request that has already been aborted. The frames below give
        // that answer time to arrive, and the error must stay as it is.
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    world.StepFrames(3);
    EXPECT_EQ(r->Error(), "Request aborted");
}

TEST(WebRequest, AnswerOverTheBoundFailsWithoutData) {
    testing::World world;
    LoopbackServer server;
    // This answer states its length of 100000 bytes in advance, twice the bound set below.
    server->Get("/big", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(100000, 'x'), "application/octet-stream");
    });
    // A chunked answer states no total, so the bound has to be enforced on what has arrived. The
    // ten blocks of 10000 bytes make 100000 again.
    server->Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
            std::string block(10000, 'y');
            for (int i = 0; i < 10; ++i) {
                sink.write(block.data(), block.size());
            }
            sink.done();
            return true;
        });
    });
    std::string base = server.Start();
    WriteFile(world.StreamingAssets() + "/big.bin", std::string(100000, 'z'));

    for (const std::string& url :
         {base + "/big", base + "/chunked", "file://" + world.StreamingAssets() + "/big.bin"}) {
        auto r = WebRequest::Get(url);
        // The bound is set before the request is sent and applies to files as well as to HTTP
        // answers.
        r->SetMaxResponseBytes(50000);
        r->SendWebRequest();
        ASSERT_TRUE(Finish(world, r)) << url;
        EXPECT_NE(r->Error().find("larger than 50000 bytes"), std::string::npos) << url << ": " << r->Error();
        EXPECT_EQ(r->Data(), "") << url;
    }
}

// Stores the findings of each call and returns the verdict fixed at construction, so a test can
// see both what a handler is told and what its answer changes.
class RecordingHandler final : public CertificateHandler {
public:
    explicit RecordingHandler(bool accept) : _accept(accept) {}
    bool ValidateCertificate(const CertificateFindings& f) override {
        seen.push_back(f);
        return _accept;
    }
    std::vector<CertificateFindings> seen;

private:
    bool _accept;
};

TEST(WebRequest, HttpsTrustsOnlyKnownAuthoritiesAndMatchingHosts) {
    testing::World world;
    // Each call makes an authority and a server certificate of its own. The third certificate is
    // issued for elsewhere.test, while its server is reached as 127.0.0.1. Trusted authorities add
    // up during the test, so the order of the stages below matters.
    TestPki good = TestPki::Create(world.Root(), "good");
    TestPki stranger = TestPki::Create(world.Root(), "stranger");
    TestPki wrongHost = TestPki::Create(world.Root(), "wronghost", {"elsewhere.test"});

    // Returns a pointer because a LoopbackServer can be neither copied nor moved. The server is
    // not started here.
    auto serve = [](const TestPki& pki) {
        auto s = std::make_unique<LoopbackServer>(
            std::make_unique<httplib::SSLServer>(pki.serverCertFile.c_str(), pki.serverKeyFile.c_str()));
        (*s)->Get("/x", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("secure", "text/plain");
        });
        return s;
    };
    auto goodServer = serve(good);
    auto wrongHostServer = serve(wrongHost);
    std::string goodUrl = goodServer->Start("https") + "/x";
    std::string wrongHostUrl = wrongHostServer->Start("https") + "/x";

    auto fetch = [&](const std::string& url, std::shared_ptr<CertificateHandler> handler = nullptr) {
        auto r = WebRequest::Get(url);
        // The handler has to be in place before the request is sent.
        r->certificateHandler = std::move(handler);
        r->SendWebRequest();
        // EXPECT instead of ASSERT, because ASSERT returns without a value and this lambda returns
        // the request.
        EXPECT_TRUE(Finish(world, r));
        return r;
    };

    // Nothing but the system's authorities: the test authority is unknown.
    auto refused = fetch(goodUrl);
    EXPECT_NE(refused->Error().find("Unable to complete SSL connection"), std::string::npos)
        << refused->Error();
    EXPECT_EQ(refused->Data(), "");

    // Another authority trusted: still refused.
    WebRequest::AddTrustedAuthorityFile(stranger.caCertFile);
    // Trusting some additional authority is not enough; it has to be the one that signed this
    // server's certificate.
    EXPECT_NE(fetch(goodUrl)->Error(), "");

    // The server's own authority trusted: accepted, also by a handler that sees a clean chain and host.
    WebRequest::AddTrustedAuthorityFile(good.caCertFile);
    auto accepted = fetch(goodUrl);
    EXPECT_EQ(accepted->Error(), "");
    EXPECT_EQ(accepted->Text(), "secure");
    auto handler = std::make_shared<RecordingHandler>(true);
    EXPECT_EQ(fetch(goodUrl, handler)->Text(), "secure");
    // One connection asks the handler exactly once.
    ASSERT_EQ(handler->seen.size(), 1u);
    EXPECT_TRUE(handler->seen[0].chainTrusted);
    EXPECT_TRUE(handler->seen[0].hostNameMatches);
    EXPECT_EQ(handler->seen[0].host, "127.0.0.1");
    EXPECT_NE(handler->seen[0].issuer.find("good authority"), std::string::npos);

    // A handler may refuse what the validation accepted.
    auto refusing = fetch(goodUrl, std::make_shared<RecordingHandler>(false));
    EXPECT_NE(refusing->Error().find("certificate handler refused"), std::string::npos) << refusing->Error();
    EXPECT_EQ(refusing->Data(), "");

    // A trusted authority but a certificate for another host: refused, whatever a handler says.
    WebRequest::AddTrustedAuthorityFile(wrongHost.caCertFile);
    // The chain is trusted from here on, so the host name is the only thing left to refuse.
    EXPECT_NE(fetch(wrongHostUrl)->Error(), "");
    // This handler accepts everything, yet the request must fail: a handler can tighten the
    // validation but not loosen it.
    auto lenient = std::make_shared<RecordingHandler>(true);
    auto overruled = fetch(wrongHostUrl, lenient);
    EXPECT_NE(overruled->Error(), "");
    EXPECT_EQ(overruled->Data(), "");
}

TEST(WebRequest, TrustedAuthoritiesDoNotOutliveTheReset) {
    {
        testing::World world;
        TestPki pki = TestPki::Create(world.Root(), "reset");
        WebRequest::AddTrustedAuthorityFile(pki.caCertFile);
        EXPECT_EQ(WebRequest::TrustedAuthorityFiles().size(), 1u);
        // A file that cannot be read is reported when it is added, not at the first HTTPS request.
        EXPECT_THROW(WebRequest::AddTrustedAuthorityFile(world.Root() + "/none.pem"), std::runtime_error);
    }
    // The first world ended with the block above, and the authority added in it must not be
    // trusted in the next one.
    testing::World fresh;
    EXPECT_TRUE(WebRequest::TrustedAuthorityFiles().empty());
}

TEST(WebRequest, EscapingRoundTripsAndRefusesBrokenEscapes) {
    // Letters, digits and "-_.~" stay as they are. A space becomes %20, not a plus, and other
    // characters are escaped byte by byte in UTF-8, so one Chinese character gives three escapes.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"abc-_.~XYZ09", "abc-_.~XYZ09"},
        {"a b", "a%20b"},
        {"a+b/c?d=e&f", "a%2Bb%2Fc%3Fd%3De%26f"},
        {"中", "%E4%B8%AD"},
        {"%", "%25"},
        {"", ""},
    };
    for (const auto& [plain, escaped] : cases) {
        EXPECT_EQ(WebRequest::EscapeURL(plain), escaped);
        // The result is an optional, so the empty string has to come back as an empty string and
        // not as a failure.
        EXPECT_EQ(WebRequest::UnEscapeURL(escaped), plain);
    }
    // A plus stays a plus and is not read as a space. Lower-case hex digits are accepted, although
    // escaping writes capitals.
    EXPECT_EQ(WebRequest::UnEscapeURL("a+b%2fc"), "a+b/c");
    // Refused are escapes cut short, digits that are not hexadecimal, and escapes whose bytes are
    // not valid UTF-8: %C3 needs a continuation byte, which %28 is not, and %ED%A0%80 encodes a
    // surrogate.
    for (const char* bad : {"%", "%4", "%zz", "a%G1", "%C3%28", "%ED%A0%80"}) {
        EXPECT_FALSE(WebRequest::UnEscapeURL(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace engine
