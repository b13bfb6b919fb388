// kestrel-devserver: the server configuration in the server's format, the web API's signature checks,
// the moderation service's signature check, static files kept inside their root, the tag option, and
// the program itself (ports printed and written, HTTP and HTTPS, clean stop, refused command lines).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "LocalServices.h"
#include "TestCertificates.h"
#include "WebWait.h"
#include "engine/testing/World.h"
#include "engine/web/WebRequest.h"
#include "launch/config/ServerConfig.h"
#include "net/codec/GameUtilsCodec.h"

#include <kestrel/ReleaseSettings.h>

// Tests the devserver in two ways: inside the test process through LocalServices, where options
// are set and state is read directly, and as a separate program through Program, where only its
// output, port file and exit status can be seen. Requests go through Fetch, which sends one and
// steps the World until it is done. Program hands this environment on to the process it starts and
// joins that process's output and errors in one pipe. A test reads the first line to learn the
// ports, sends its requests, and then stops the program and checks its status.
extern char** environ;

namespace {

using kestrel::testing::LocalServices;
using kestrel::testing::StepUntil;

// Headers and time-outs have to be set before the call, since it sends the request at once. A
// request that does not finish fails the test but is still returned.
std::shared_ptr<engine::WebRequest> Fetch(engine::testing::World& world,
                                          std::shared_ptr<engine::WebRequest> r) {
    r->SendWebRequest();
    EXPECT_TRUE(StepUntil(world, [&] { return r->IsDone(); })) << r->Url();
    return r;
}

std::shared_ptr<engine::WebRequest> Get(engine::testing::World& world, const std::string& url) {
    return Fetch(world, engine::WebRequest::Get(url));
}

TEST(DevServer, AnswersTheServerConfigurationInTheServersFormat) {
    devserver::Options options;
    // {http} and {https} stand for the server's own base URLs, which are known only once it runs.
    // The number and the boolean are there to show that they are served as strings, and the quote
    // that its escape survives.
    options.serverConfigText = R"({"ResVersion":1000020,"flags":true,"Resource":"{http}/store/",)"
                               R"("UpdateNotice":"{https}/notice.txt","Quote":"a\"b"})";
    LocalServices services(options);
    engine::testing::World world;
    const std::string base = services.Server().HttpUrl();
    auto r = Get(world, base + "/login/getLoginParams?plat_id=1&ditch_id=2");
    ASSERT_EQ(r->Error(), "");
    auto escaped = [](std::string url) {
        std::string out;
        for (char c : url) {
            out += c == '/' ? std::string("\\/") : std::string(1, c);
        }
        return out;
    };
    EXPECT_EQ(r->Text(), R"({"ResVersion":"1000020","flags":"true","Resource":")" + escaped(base) +
                             R"(\/store\/","UpdateNotice":")" + escaped(services.Server().HttpsUrl()) +
                             R"(\/notice.txt","Quote":"a\"b"})");
    // A missing ditch_id is an error, while the next request shows that empty values for both
    // parameters are accepted.
    EXPECT_NE(Get(world, base + "/login/getLoginParams?plat_id=1")->Error(), "");

    // Replaced while running; an answer that is not a JSON object is refused before it is served.
    services.Server().SetServerConfigText(R"({"ResVersion":"7"})");
    EXPECT_EQ(Get(world, base + "/login/getLoginParams?plat_id=&ditch_id=")->Text(), R"({"ResVersion":"7"})");
    EXPECT_THROW(services.Server().SetServerConfigText("[1,2]"), std::runtime_error);
    // Being an object is not enough: a member whose value is an array is refused as well.
    EXPECT_THROW(services.Server().SetServerConfigText(R"({"a":[1]})"), std::runtime_error);
}

TEST(DevServer, WebApiSignaturesCoverTheBodyAndTheUuid) {
    devserver::Options options;
    options.putKey = "put-salt";
    options.getKey = "get-salt";
    LocalServices services(options);
    engine::testing::World world;
    const std::string api = services.Server().HttpUrl() + "/webapi?";
    auto md5 = [](const std::string& s) { return ServerConfig::GetMD5HashFromString(s); };
    // A put is signed with the MD5 of the put key followed by the body, so "put-salt" and "AAEC"
    // give md5("put-saltAAEC").
    auto put = [&](const std::string& uuid, const std::string& sign, const std::string& body) {
        return Fetch(world,
                     engine::WebRequest::Post(api + "action=put&md5=" + sign + "&cross_uuid=" + uuid, body))
            ->Text();
    };
    auto get = [&](const std::string& uuid, const std::string& sign) {
        return Get(world, api + "action=get&md5=" + sign + "&cross_uuid=" + uuid + "&status=0")->Text();
    };

    EXPECT_EQ(put("u1", md5("put-saltAAEC"), "AAEC"), "0,ok");
    EXPECT_EQ(services.Server().Stored("u1"), std::string("\0\1\2", 3));
    // The signature of one body does not carry another, nor does a get signature carry another uuid.
    EXPECT_EQ(put("u1", md5("put-saltAAEC"), "AAED"), "2,bad signature");
    // A get is signed over the get key, the uuid and the status: "get-salt", "u1" and "0" make
    // "get-saltu10".
    EXPECT_EQ(get("u1", md5("get-saltu10")), "0,ok,AAEC");
    // Nothing is stored under u2, yet the answer is 2 and not 4: the signature is checked before
    // the store is searched.
    EXPECT_EQ(get("u2", md5("get-saltu10")), "2,bad signature,");
    EXPECT_EQ(get("u2", md5("get-saltu20")), "4,not found,");
    // Malformed requests.
    EXPECT_EQ(put("u1", md5("put-salt*"), "*"), "3,body is not Base64");
    // The uuid decodes to "../x". The signature fits the body, so the refusal comes from the check
    // of the uuid itself.
    EXPECT_EQ(put("..%2Fx", md5("put-saltAAEC"), "AAEC"), "3,bad uuid");
    EXPECT_EQ(Get(world, api + "action=delete")->Text(), "3,unknown action");
    // None of the refused requests above changed the stored value.
    EXPECT_EQ(services.Server().Stored("u1"), std::string("\0\1\2", 3));
}

TEST(DevServer, ModerationRefusesForgedSignatures) {
    devserver::Options options;
    // With a tag configured, an accepted request would have a tag to report, which gives the check
    // for a missing tag_name below its meaning.
    options.porn.tags = devserver::ParseTags("porn=90");
    LocalServices services(options);
    engine::testing::World world;
    const std::string url = services.Server().HttpUrl() + "/pellucid/imageapi/imageporn";
    const std::string body =
        std::string(R"({"app_id":")") + std::string(release::PostWebRequest_AppID) + R"(","image":"AAEC"})";
    auto post = [&](const std::string& authorization) {
        auto r = engine::WebRequest::Post(url, body, "text/json");
        r->SetRequestHeader("Authorization", authorization);
        return Fetch(world, r)->Text();
    };
    // Signed with another secret key, with an HMAC that does not match, and with no signature at all.
    const std::string s = "u=" + std::string(release::PostWebRequest_UserID) +
                          "&a=" + std::string(release::PostWebRequest_AppID) +
                          "&k=" + std::string(release::PostWebRequest_SecretID.Reveal()) +
                          "&e=9999999999&t=1&r=5&f=";
    // Twenty equal bytes with no signed text behind them, unlike the first authorization, where
    // twenty characters stand before the text.
    const std::string forged = GameUtils::GetBase64(GameUtils::Bytes(20, 7));
    for (const std::string& authorization :
         {GameUtils::GetBase64(GameUtils::GetStrByte(std::string(20, 'x') + s)), forged, std::string()}) {
        const std::string answer = post(authorization);
        EXPECT_NE(answer.find(R"("errorcode":-1,)"), std::string::npos) << answer;
        EXPECT_EQ(answer.find("tag_name"), std::string::npos) << answer;
    }
}

TEST(DevServer, StaticFilesStayInsideTheirRoot) {
    LocalServices services;
    engine::testing::World world;
    services.WriteFile("res/ServerList", "1,Demo,127.0.0.1,5200");
    // The file exists just outside the root, so a path that got out would return "outside" and not
    // merely fail.
    std::ofstream(services.RootDir() + "/../secret.txt") << "outside";
    const std::string base = services.Server().HttpUrl();
    EXPECT_EQ(Get(world, base + "/res/ServerList")->Text(), "1,Demo,127.0.0.1,5200");
    // The dots come plain and percent-encoded, in both letter cases. Two of the paths first enter
    // the existing folder res and then climb one level more than they went down.
    for (const char* path :
         {"/../secret.txt", "/res/../../secret.txt", "/%2e%2e/secret.txt", "/res/%2E%2E/%2E%2E/secret.txt"}) {
        auto r = Get(world, base + path);
        EXPECT_NE(r->Error(), "") << path;
        EXPECT_EQ(r->Text(), "") << path;
    }
}

TEST(DevServer, TagOptionsAreCheckedWhenRead) {
    using Tags = std::vector<std::pair<std::string, int>>;
    // An empty option is valid and means no tags.
    EXPECT_EQ(devserver::ParseTags(""), Tags{});
    EXPECT_EQ(devserver::ParseTags("porn=12,hot=80"), (Tags{{"porn", 12}, {"hot", 80}}));
    // Each text breaks one rule: no equals sign, no name, no value, not a number, above 100, below
    // 0, and a number with something behind it.
    for (const char* bad : {"porn", "=5", "porn=", "porn=abc", "porn=101", "porn=-1", "porn=5x"}) {
        EXPECT_THROW(devserver::ParseTags(bad), std::invalid_argument) << bad;
    }
}

// The program, run as ./dev demo runs it.
class Program {
public:
    explicit Program(std::vector<std::string> args) {
        // out[0] is the end the test reads, out[1] the end the program writes.
        int out[2];
        if (::pipe(out) != 0) {
            throw std::runtime_error("pipe");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Output and errors share the pipe, so ReadLine also sees the messages of refused command
        // lines.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        args.insert(args.begin(), std::string(KESTREL_BINARY_DIR) + "/bin/kestrel-devserver");
        // These pointers lead into the strings of `args`, which must not be changed or moved from
        // here until the program has been started. The list has to end with a null pointer.
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            throw std::runtime_error("cannot start " + args[0]);
        }
        // The test's own copy of the write end must be closed before any reading: while one write
        // end is open, the reader waits for more and never meets the end of the output.
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        _out = ::fdopen(out[0], "r");
    }
    ~Program() {
        // A positive _pid means that Stop has not collected the process yet. It is then killed and
        // waited for, so that a test that ends early leaves no program running.
        if (_pid > 0) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
        }
        if (_out != nullptr) {
            std::fclose(_out);
        }
    }
    // The next line of its output (blocks until it is written), without the line feed; empty at the end.
    std::string ReadLine() {
        // A line of 1024 characters or more comes back in pieces, and only the last piece ends
        // with a line feed.
        char buffer[1024];
        // The end of the output and an empty line both give an empty string, so callers cannot
        // tell them apart.
        if (std::fgets(buffer, sizeof buffer, _out) == nullptr) {
            return {};
        }
        std::string line = buffer;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        return line;
    }
    // Sends `sig` (none: waits for the program to end by itself) and returns the exit status.
    int Stop(int sig = 0) {
        if (sig != 0) {
            ::kill(_pid, sig);
        }
        int status = 0;
        ::waitpid(_pid, &status, 0);
        // Once waited for, the process number may be given to another process. The -1 keeps the
        // destructor from signalling it, and the destructor must test for it because kill with -1
        // addresses every process it may reach.
        _pid = -1;
        // A process ended by a signal gives -1, so a 0 after SIGTERM shows that the program caught
        // the signal and left in good order.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t _pid = -1;
    std::FILE* _out = nullptr;
};

TEST(DevServer, ProgramPrintsAndWritesItsPortsAndServesBothSchemes) {
    // Held by pointer so that it can be destroyed in the middle of the test, before the program is
    // told to stop.
    auto world = std::make_unique<engine::testing::World>();
    kestrel::testing::TestPki pki = kestrel::testing::TestPki::Create(world->Root(), "program");
    const std::string config = world->Root() + "/config.json", ports = world->Root() + "/ports.txt";
    std::ofstream(config) << R"({"ResVersion":"5","ClientVersion":"1","Resource":"{https}/"})";
    std::filesystem::create_directories(world->Root() + "/root");
    std::ofstream(world->Root() + "/root/UpdateNotice") << "notice";
    // The command line names no ports, so their numbers have to be learnt from the program.
    // --seconds puts an end to it even if the test dies before its destructor can.
    Program program({"--server-config", config, "--root", world->Root() + "/root", "--cert",
                     pki.serverCertFile, "--key", pki.serverKeyFile, "--port-file", ports, "--porn-tags",
                     "porn=60", "--seconds", "60"});

    // The call blocks until the ports have been printed, so no request is sent before they are
    // known.
    const std::string line = program.ReadLine();
    int http = 0, https = 0, game = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "kestrel-devserver: http=%d https=%d game=%d", &http, &https, &game),
              3)
        << line;
    EXPECT_GT(game, 0);
    // The file is read as soon as the line has come, so the program has to write it before it
    // prints.
    std::ifstream portFile(ports);
    std::stringstream written;
    written << portFile.rdbuf();
    EXPECT_EQ(written.str(), "http=" + std::to_string(http) + "\nhttps=" + std::to_string(https) +
                                 "\ngame=" + std::to_string(game) + "\n");

    engine::WebRequest::AddTrustedAuthorityFile(pki.caCertFile);
    const std::string httpsBase = "https://127.0.0.1:" + std::to_string(https);
    auto login = Get(*world, httpsBase + "/login/getLoginParams?plat_id=1&ditch_id=1");
    EXPECT_EQ(login->Text(), R"({"ResVersion":"5","ClientVersion":"1","Resource":"https:\/\/127.0.0.1:)" +
                                 std::to_string(https) + R"(\/"})");
    EXPECT_EQ(Get(*world, "http://127.0.0.1:" + std::to_string(http) + "/UpdateNotice")->Text(), "notice");
    // Each request is logged on its own line (a line follows its answer, so two may come in either order).
    std::vector<std::string> logged = {program.ReadLine(), program.ReadLine()};
    // In byte order the capital U sorts before the small l, so /UpdateNotice comes first whichever
    // line was written first.
    std::sort(logged.begin(), logged.end());
    EXPECT_EQ(logged[0].rfind("GET /UpdateNotice 200 6 B ", 0), 0u) << logged[0];
    EXPECT_EQ(logged[1].rfind("GET /login/getLoginParams 200 ", 0), 0u) << logged[1];
    // The client goes first (its kept connections close), then the program stops on its signal.
    world.reset();
    EXPECT_EQ(program.Stop(SIGTERM), 0);
    EXPECT_EQ(program.ReadLine(), "") << "nothing more";

    // With --quiet the requests are not logged.
    world = std::make_unique<engine::testing::World>();
    Program quiet({"--quiet", "--https-port", "-1", "--seconds", "60"});
    // Only the HTTP port is read here; whatever follows it on the line is not checked.
    ASSERT_EQ(std::sscanf(quiet.ReadLine().c_str(), "kestrel-devserver: http=%d", &http), 1);
    EXPECT_EQ(Get(*world, "http://127.0.0.1:" + std::to_string(http) + "/devserver/echo")->ResponseCode(),
              200);
    world.reset();
    EXPECT_EQ(quiet.Stop(SIGTERM), 0);
    // The program has ended by now, so a request line it had written would still be waiting in the
    // pipe. An empty result means there was none.
    EXPECT_EQ(quiet.ReadLine(), "");
}

TEST(DevServer, ProgramRefusesBadCommandLines) {
    engine::testing::World world;
    kestrel::testing::TestPki pki = kestrel::testing::TestPki::Create(world.Root(), "refused");
    std::ofstream(world.Root() + "/bad.json") << "[1, 2]";
    std::ofstream(world.Root() + "/partial.json") << R"({"ResVersion":"5","ClientVersion":"four"})";
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // Status 2 marks arguments refused as such, 1 a value that fails when it is used. With both
    // bad.json and --bogus the answer is 2, so the arguments are checked before the file. The CA
    // certificate is given as a key to make a pair that cannot work, and partial.json has a
    // ClientVersion, but as a word instead of a number.
    const std::vector<Case> cases = {
        {{"--cert", pki.serverCertFile}, 2, "--cert and --key go together"},
        {{"--server-config", world.Root() + "/bad.json"}, 1, "not a JSON object"},
        {{"--server-config", world.Root() + "/bad.json", "--bogus"}, 2, "--bogus"},
        {{"--porn-tags", "porn=lots"}, 1, "confidence from 0 to 100"},
        {{"--cert", pki.serverCertFile, "--key", pki.caCertFile}, 1, "cannot use the certificate"},
        {{"--root", world.Root() + "/none"}, 2, "Directory does not exist"},
        {{"--https-port", "0"}, 2, "--https-port needs a certificate"},
        {{"--self-signed", world.Root() + "/ca.pem", "--cert", pki.serverCertFile, "--key",
          pki.serverKeyFile},
         2,
         "excludes"},
        {{"--server-config", world.Root() + "/partial.json"}, 1, "needs \"ClientVersion\""},
        {{"--seconds", "-1"}, 2, "must not be negative"},
        {{"--version"}, 0, "kestrel-devserver "},
    };
    for (const auto& c : cases) {
        Program program(c.args);
        std::string output, line;
        // The output is read to its end before waiting. A program that filled the pipe would
        // otherwise block while writing, and the wait for its exit would never return.
        while (!(line = program.ReadLine()).empty()) {
            output += line + "\n";
        }
        // No signal is sent, so each case has to make the program end by itself.
        EXPECT_EQ(program.Stop(), c.status) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
    }
}

}  // namespace
