// kestrel-devserver against clients that misbehave, and what it tells: a port in use, bodies bounded
// also when chunked, slow clients that cannot stall others, bounded ranges, zero bytes in paths, links
// out of the root, capped counters and store, the request log, the self-made certificate.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>

#include "LocalServices.h"
#include "RunProgram.h"
#include "WebWait.h"
#include "engine/testing/World.h"
#include "engine/web/WebRequest.h"
#include "launch/config/ServerConfig.h"

namespace {

using kestrel::testing::LocalServices;
using kestrel::testing::StepUntil;

// Puts a devserver with deliberately small limits under traffic that crosses them, and checks both
// the refusal and that ordinary requests still work. Well-formed requests go through Get and
// Fetch, which step the test's World until the request is done; broken or slow ones go through
// RawClient, which controls each byte and its timing. Servers run inside the test process, except
// where the program's own exit status matters. Options have to be filled in before the server is
// made from them.
std::shared_ptr<engine::WebRequest> Fetch(engine::testing::World& world,
                                          std::shared_ptr<engine::WebRequest> r) {
    r->SendWebRequest();
    EXPECT_TRUE(StepUntil(world, [&] { return r->IsDone(); })) << r->Url();
    return r;
}

// An empty `range` sends no Range header and so asks for the whole file.
std::shared_ptr<engine::WebRequest> Get(engine::testing::World& world, const std::string& url,
                                        const std::string& range = {}) {
    auto r = engine::WebRequest::Get(url);
    if (!range.empty()) {
        r->SetRequestHeader("Range", range);
    }
    return Fetch(world, r);
}

// A plain TCP client on the loopback address, for requests the web loader would not send.
class RawClient {
public:
    explicit RawClient(int port) {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            throw std::runtime_error("RawClient: cannot connect");
        }
        // With these limits a server that neither answers nor closes makes a call fail after 5 s
        // instead of hanging the test.
        timeval timeout{5, 0};
        ::setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(_fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    }
    ~RawClient() { ::close(_fd); }
    // The object owns its descriptor; a copy would close the same number a second time, perhaps
    // after it had been given to another socket.
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // False once the server has closed the connection.
    bool Send(const std::string& bytes) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would end the whole test program. A partial send counts as false too.
        return ::send(_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Everything until the server closes the connection (or 5 s of silence).
    std::string ReadAll() {
        std::string out;
        char buffer[4096];
        ssize_t n;
        // recv gives 0 on an orderly close and -1 on an error or time-out. Either ends the loop,
        // and the caller gets what had arrived until then.
        while ((n = ::recv(_fd, buffer, sizeof buffer, 0)) > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }
    // Whether the server has closed the connection, without waiting.
    bool ClosedByServer() {
        // poll reports a socket as readable both when data waits and when the peer has closed, so
        // a positive result alone does not settle the question.
        pollfd p{_fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) {
            return false;
        }
        char byte;
        // Peeking tells the two apart: 1 means a byte is waiting, 0 or less that the connection
        // has ended. The peeked byte stays in place for ReadAll.
        return ::recv(_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
    }

private:
    int _fd = -1;
};

// "HTTP/1.1 404 Not Found" gives 404, with the minor version read and dropped. An empty or
// malformed answer gives 0, so a connection closed without an answer also counts as "not 200".
int StatusOf(const std::string& answer) {
    int status = 0;
    return std::sscanf(answer.c_str(), "HTTP/1.%*d %d", &status) == 1 ? status : 0;
}

TEST(DevServerGuard, APortInUseIsRefusedWithAClearError) {
    LocalServices first;
    devserver::Options options;
    options.httpPort = first.Server().HttpPort();
    // -1 turns HTTPS off, which leaves the HTTP port as the only one that can clash.
    options.httpsPort = -1;
    // Making the server must not touch the port yet: only Start stands inside the try block, so an
    // exception from here would escape the checks.
    devserver::DevServer second(options);
    try {
        second.Start();
        ADD_FAILURE() << "a second server started on a port in use";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("port " + std::to_string(options.httpPort)), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("in use"), std::string::npos) << e.what();
    }
    // The program reports the same clash with status 1, a failure while starting, not with the 2
    // of a refused command line.
    auto r = kestrel::testing::RunProgram(
        "kestrel-devserver", {"--http-port", std::to_string(options.httpPort), "--https-port", "-1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("in use"), std::string::npos) << r.err;
}

TEST(DevServerGuard, BodiesAreBoundedAlsoWhenChunked) {
    devserver::Options options;
    options.maxBodyBytes = 4096;
    LocalServices services(options);
    const int port = services.Server().HttpPort();
    auto chunked = [&](const std::string& path, std::size_t chunks) {
        RawClient client(port);
        client.Send("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n");
        // Chunk sizes are written in hexadecimal: 400 is 1024, and it must match the data that
        // follows or the framing breaks.
        const std::string chunk = "400\r\n" + std::string(1024, 'x') + "\r\n";
        // The loop stops early once a send fails, as happens when the server closes on a body that
        // is too long.
        for (std::size_t i = 0; i < chunks && client.Send(chunk); ++i) {
        }
        client.Send("0\r\n\r\n");
        return client.ReadAll();
    };
    // Within the bound a chunked body arrives whole.
    const std::string small = chunked("/devserver/echo", 2);
    EXPECT_EQ(StatusOf(small), 200) << small.substr(0, 200);
    // The two chunks make 2048 bytes, half the bound. Finding them in one unbroken run shows that
    // the size lines between them were taken out.
    EXPECT_NE(small.find(std::string(2048, 'x')), std::string::npos);
    // 256 chunks of 1 KiB are refused, on a route and off any route alike.
    for (const char* path : {"/devserver/echo", "/nowhere"}) {
        const std::string big = chunked(path, 256);
        // The refusal may come as an error status or as a closed connection, for which StatusOf
        // gives 0; both are accepted.
        EXPECT_NE(StatusOf(big), 200) << path;
        // 8192 is twice the bound, so an echo of that length would mean that more was taken in
        // than allowed.
        EXPECT_EQ(big.find(std::string(8192, 'x')), std::string::npos) << path;
    }
    engine::testing::World world;
    EXPECT_EQ(Get(world, services.Server().HttpUrl() + "/devserver/echo")->ResponseCode(), 200);
}

TEST(DevServerGuard, SlowClientsDoNotStallOthers) {
    devserver::Options options;
    // With 30 s limits the server has no reason to drop the slow clients during the test, so the
    // request below can succeed only if it is served beside them.
    options.readTimeoutMs = 30000;
    options.requestTimeoutMs = 30000;
    LocalServices services(options);
    services.WriteFile("a.txt", "a");
    const int port = services.Server().HttpPort();
    // Twenty clients that began a request and say nothing more, each holding its connection.
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 20; ++i) {
        slow.push_back(std::make_unique<RawClient>(port));
        // The request line breaks off in the middle, so the server has to go on waiting for the
        // rest.
        slow.back()->Send("GET /a.txt HT");
    }
    engine::testing::World world;
    // The request is built by hand and not through Get because its time-out must be set before
    // Fetch sends it.
    auto r = engine::WebRequest::Get(services.Server().HttpUrl() + "/a.txt");
    r->SetTimeout(3);  // far below the slow clients' time-outs
    Fetch(world, r);
    EXPECT_EQ(r->Error(), "");
    EXPECT_EQ(r->Text(), "a");
}

TEST(DevServerGuard, ARequestThatTricklesInIsCutOffAtItsTimeLimit) {
    devserver::Options options;
    options.readTimeoutMs = 400;
    options.requestTimeoutMs = 600;
    LocalServices services(options);
    RawClient client(services.Server().HttpPort());
    // A byte every 50 ms never reaches the read time-out; the request's time limit ends it.
    const std::string request =
        "GET /a.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + std::string(100, 'p');
    bool closed = false;
    for (std::size_t i = 0; i < request.size() && !closed; ++i) {
        client.Send(request.substr(i, 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        closed = client.ClosedByServer();
    }
    EXPECT_TRUE(closed) << "the connection outlived its request's time limit";
}

TEST(DevServerGuard, RangesAreBoundedInNumberAndNeverOverlap) {
    LocalServices services;
    engine::testing::World world;
    std::string content;
    for (int i = 0; i < 1000; ++i) {
        // The repeating alphabet makes a wrong offset visible: bytes 10 to 19 must read
        // "klmnopqrst".
        content.push_back(static_cast<char>('a' + i % 26));
    }
    services.WriteFile("big.bin", content);
    const std::string url = services.Server().HttpUrl() + "/big.bin";
    auto one = Get(world, url, "bytes=10-19");
    EXPECT_EQ(one->ResponseCode(), 206);
    EXPECT_EQ(one->Text(), content.substr(10, 10));
    // The suffix -10 stands for bytes 990 to 999 here, so the three ranges are disjoint and within
    // the permitted number.
    EXPECT_EQ(Get(world, url, "bytes=0-9,500-509,-10")->ResponseCode(), 206);

    // One range and 199 repeats make 200 copies of a 1000-byte file, 200,000 bytes for one short
    // request if it were answered.
    std::string repeated = "bytes=0-999";
    for (int i = 0; i < 199; ++i) {
        repeated += ",0-999";
    }
    struct Case {
        const char* name;
        std::string range;
    };
    // Each row breaks a rule in its own way. The nine single bytes do not overlap and fail by
    // their number alone; the suffix -100 means 900 to 999 in this file, so its overlap with
    // 900-949 shows only after it is resolved against the size.
    const Case refused[] = {
        {"the same range 200 times", repeated},
        {"nine ranges", "bytes=0-0,2-2,4-4,6-6,8-8,10-10,12-12,14-14,16-16"},
        {"overlapping ranges", "bytes=0-99,50-149"},
        {"a suffix over an explicit range", "bytes=900-949,-100"},
    };
    for (const auto& c : refused) {
        auto r = Get(world, url, c.range);
        EXPECT_EQ(r->ResponseCode(), 416) << c.name;
        EXPECT_LT(r->Data().size(), content.size()) << c.name;
    }
}

TEST(DevServerGuard, PathsWithZeroBytesOrLinksOutOfTheRootAreNotServed) {
    LocalServices services;
    engine::testing::World world;
    services.WriteFile("notice.txt", "notice");
    const std::filesystem::path root = services.RootDir();
    // The targets lie beside the root and really exist, so a 404 below comes from the refusal and
    // not from a missing file.
    std::ofstream(root.parent_path() / "secret.txt") << "secret";
    std::filesystem::create_directories(root.parent_path() / "private");
    std::ofstream(root.parent_path() / "private" / "key.txt") << "key";
    std::filesystem::create_symlink(root.parent_path() / "secret.txt", root / "escape.txt");
    std::filesystem::create_directory_symlink(root.parent_path() / "private", root / "private");
    std::filesystem::create_symlink(root / "notice.txt", root / "alias.txt");
    const std::string base = services.Server().HttpUrl();

    // Checked first, since it shows that links are followed at all; otherwise the 404s for the
    // other links would prove nothing.
    EXPECT_EQ(Get(world, base + "/alias.txt")->Text(), "notice") << "a link inside the root is served";
    struct Case {
        const char* path;
        long status;
    };
    // %00 decodes to a zero byte. Cut at that byte, the first path would name the existing
    // notice.txt and be answered with 200.
    const Case cases[] = {
        {"/notice.txt%00.png", 400},
        {"/escape.txt", 404},
        {"/private/key.txt", 404},
    };
    for (const auto& c : cases) {
        auto r = Get(world, base + c.path);
        EXPECT_EQ(r->ResponseCode(), c.status) << c.path;
        EXPECT_EQ(r->Text(), "") << c.path;
    }
}

TEST(DevServerGuard, CountersAndTheWebApiStoreAreCapped) {
    devserver::Options options;
    options.maxCountedPaths = 3;
    options.maxStoredEntries = 2;
    options.maxStoredBytes = 8;
    options.putKey = "k";
    LocalServices services(options);
    engine::testing::World world;
    const std::string base = services.Server().HttpUrl();
    // /a, /b and /c fill the three places. /d finds none, while the second /a still counts because
    // its path already has one.
    for (const char* path : {"/a", "/b", "/c", "/d", "/a"}) {
        Get(world, base + path);
    }
    EXPECT_EQ(services.Server().RequestCount("/a"), 2);
    EXPECT_EQ(services.Server().RequestCount("/c"), 1);
    EXPECT_EQ(services.Server().RequestCount("/d"), 0) << "a fourth path is not counted";

    auto put = [&](const std::string& uuid, const std::string& base64) {
        // The signature is the MD5 of the key followed by the Base64 text as sent, not by the
        // decoded bytes.
        const std::string sign = ServerConfig::GetMD5HashFromString("k" + base64);
        return Fetch(world, engine::WebRequest::Post(
                                base + "/webapi?action=put&md5=" + sign + "&cross_uuid=" + uuid, base64))
            ->Text();
    };
    EXPECT_EQ(put("u1", "AAEC"), "0,ok");  // 3 bytes
    EXPECT_EQ(put("u2", "AAEC"), "0,ok");  // 6
    // The single byte would fit, 7 of 8 in all, so this refusal comes from the number of entries
    // alone.
    EXPECT_EQ(put("u3", "AA=="), "5,store full") << "a third entry";
    EXPECT_EQ(put("u1", "AAECAw=="), "0,ok");  // replaced: 7
    // A replacement is reckoned without the value it replaces: u1 holds 4 bytes and u2 would hold
    // 5.
    EXPECT_EQ(put("u2", "AAECAwQ="), "5,store full") << "9 bytes in all";
    // The refused replacement leaves the old value in place. The length is given because the value
    // starts with a zero byte, where a plain C string would end.
    EXPECT_EQ(services.Server().Stored("u2"), std::string("\0\1\2", 3));
}

TEST(DevServerGuard, LogsOneLinePerRequest) {
    // The mutex, the condition and the lines are declared before the server whose log callback
    // uses them. Locals are destroyed in reverse order, so they outlive it.
    std::mutex mutex;
    std::condition_variable logged;
    std::vector<std::string> lines;
    devserver::Options options;
    options.requestLog = [&](const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
        logged.notify_all();
    };
    LocalServices services(options);
    engine::testing::World world;
    services.WriteFile("notice.txt", "notice");
    const std::string base = services.Server().HttpUrl();
    // A line is written once its answer has gone out, so it may come after the client has the answer
    // (and after the next request's line, on another thread): each line is waited for in turn.
    std::size_t expected = 0;
    for (const std::string& path : std::vector<std::string>{
             "/notice.txt", "/missing", "/login/getLoginParams?plat_id=1&ditch_id=secret", "/odd%01name",
             "/odd%0D%0AGET%20/forged%20200", "/" + std::string(4000, 'p')}) {
        Get(world, base + path);
        ++expected;
        std::unique_lock lock(mutex);
        // A line that never comes ends the wait after 5 s, and the count below then reports it.
        logged.wait_for(lock, std::chrono::seconds(5), [&] { return lines.size() >= expected; });
    }
    std::unique_lock lock(mutex);
    // An assertion that ends the test, because the checks below index the lines directly.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(GET /notice\.txt 200 6 B [0-9]+\.[0-9] ms)")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(GET /missing 404 [0-9]+ B .* ms)"))) << lines[1];
    EXPECT_EQ(lines[2].rfind("GET /login/getLoginParams 200 ", 0), 0u) << "no query: " << lines[2];
    EXPECT_EQ(lines[3].rfind("GET /odd\\x01name 404 ", 0), 0u) << lines[3];
    // A forged line stays inside its own, and a long path is cut with its length.
    EXPECT_EQ(lines[4].rfind("GET /odd\\r\\nGET /forged 200 404 ", 0), 0u) << lines[4];
    // The path is a slash and 4000 letters, 4001 bytes; what is kept is its first 200, the slash
    // and 199 letters.
    EXPECT_EQ(lines[5].rfind("GET /" + std::string(199, 'p') + "...(4001 bytes) 404 ", 0), 0u) << lines[5];
}

TEST(DevServerGuard, MakesALoopbackCertificateWhoseAuthorityTheClientTrusts) {
    engine::testing::World world;
    devserver::Options options;
    options.httpPort = -1;
    options.selfSignedAuthorityFile = world.Root() + "/authority.pem";
    devserver::DevServer server(options);
    server.Start();
    const std::string url = server.HttpsUrl() + "/devserver/echo";
    // This has to run before the authority is added. The same URL failing here and passing below
    // shows that the added authority makes the difference.
    EXPECT_NE(Get(world, url)->Error(), "") << "not trusted before the authority is";

    // Start has made the file by now; only its name was chosen by the test.
    std::ifstream in(options.selfSignedAuthorityFile);
    const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(pem.rfind("-----BEGIN CERTIFICATE-----", 0), 0u);
    EXPECT_EQ(pem.find("PRIVATE KEY"), std::string::npos) << "no key leaves the server";
    engine::WebRequest::AddTrustedAuthorityFile(options.selfSignedAuthorityFile);
    auto r = Get(world, url);
    EXPECT_EQ(r->Error(), "");
    EXPECT_EQ(r->ResponseCode(), 200);
    auto byName = Get(world, "https://localhost:" + std::to_string(server.HttpsPort()) + "/devserver/echo");
    EXPECT_EQ(byName->Error(), "") << "the name localhost is covered too";
}

}  // namespace
