// Server and build configuration: the server-configuration text search and its failures, the flags and
// date-ticks rules, the build configuration's elements, the configuration address by channel, the game
// server's address, the MD5 digest, and a configuration fetched from the local login service over HTTPS.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "LocalServices.h"
#include "WebWait.h"
#include "engine/core/WallClock.h"
#include "engine/testing/World.h"
#include "engine/web/WebRequest.h"
#include "launch/config/ServerConfig.h"
#include "launch/paths/AssetDataPath.h"
#include "sdk/SDKManager.h"

namespace {

// Adjacent raw literals form one text, and the backslashes of `\/` reach the reader as they stand.
// The layout is what the reader needs: quoted values with no space after the colon.
const char* kAnswer =
    R"({"ResVersion":"1000010","ClientVersion":"4","Resource":"http:\/\/res.test\/store\/",)"
    R"("Client":"https:\/\/dl.test\/client.apk","UpdateNotice":"http:\/\/res.test\/notice.txt",)"
    R"("ServerList":"http:\/\/res.test\/servers.txt","ClientBiUrl":"http:\/\/bi.test\/",)"
    R"("ClientMsgUrl":"http:\/\/msg.test\/","PostWebRequestURL":"http:\/\/api.test\/webapi?","flags":"0"})";

TEST(ServerConfig, ReadsEveryKeyOfTheServersFormat) {
    engine::testing::World world;
    AssetDataPath::GetInstance();
    ServerConfig::ReadServerConfig(kAnswer);
    // The kept text is the answer unchanged, escapes included, while the fields below hold the
    // unescaped addresses.
    EXPECT_EQ(ServerConfig::ServerConfigParams, kAnswer);
    EXPECT_EQ(ServerConfig::ResVersion, 1000010);
    EXPECT_EQ(ServerConfig::ClientVersion, 4);
    EXPECT_EQ(ServerConfig::Resource, "http://res.test/store/");
    EXPECT_EQ(ServerConfig::Client, "https://dl.test/client.apk");
    EXPECT_EQ(ServerConfig::UpdateNotice, "http://res.test/notice.txt");
    EXPECT_EQ(ServerConfig::ServerList, "http://res.test/servers.txt");
    EXPECT_EQ(ServerConfig::ClientBiUrl, "http://bi.test/");
    EXPECT_EQ(ServerConfig::ClientMsgUrl, "http://msg.test/");
    EXPECT_EQ(ServerConfig::PostWebRequestURL, "http://api.test/webapi?");
    EXPECT_FALSE(ServerConfig::Flags);  // "0" against the build's 1

    // A store given to the client replaces the configuration's, read after read.
    ServerConfig::StoreOverride = "http://staging.test/store/";
    // The same answer is read again, so the different Resource can come only from StoreOverride.
    ServerConfig::ReadServerConfig(kAnswer);
    EXPECT_EQ(ServerConfig::Resource, "http://staging.test/store/");
}

TEST(ServerConfig, RequiredVersionsThatDoNotParseFailTheConfiguration) {
    struct Case {
        const char* name;
        const char* text;
        int resVersionAfter;  // what the failed read leaves
    };
    // The last column shows the order of reading. ResVersion is stored before ClientVersion and
    // the flags are looked at, so a failure in either of those leaves 7 behind, while a failure in
    // ResVersion itself leaves 0. 2147483648 is one more than a signed 32-bit integer can hold.
    const Case cases[] = {
        {"version as a JSON number", R"({"ResVersion":1000010,"ClientVersion":"4"})", 0},
        {"space after the colon", R"({"ResVersion": "1000010","ClientVersion":"4"})", 0},
        {"missing ResVersion", R"({"ClientVersion":"4"})", 0},
        {"not a number", R"({"ResVersion":"10a","ClientVersion":"4"})", 0},
        {"beyond 32 bits", R"({"ResVersion":"2147483648","ClientVersion":"4"})", 0},
        {"missing ClientVersion", R"({"ResVersion":"7"})", 7},
        {"flags not a number", R"({"ResVersion":"7","ClientVersion":"4","flags":"yes"})", 7},
        {"cut off answer", R"({"ResVersion":"7","ClientVersion":"4)", 7},
        {"empty answer", "", 0},
    };
    for (const auto& c : cases) {
        // A new World for each case puts the static fields back. Without it the 7 left by the cut
        // off answer would still be there when the empty answer expects 0.
        engine::testing::World world;
        AssetDataPath::GetInstance();
        EXPECT_THROW(ServerConfig::ReadServerConfig(c.text), std::invalid_argument) << c.name;
        EXPECT_EQ(ServerConfig::ResVersion, c.resVersionAfter) << c.name;
        // The text is stored before it is parsed, so even a refused answer can be looked at
        // afterwards.
        EXPECT_EQ(ServerConfig::ServerConfigParams, c.text) << c.name;
    }
}

TEST(ServerConfig, MatchingFlagsKeepThePackagesVersions) {
    struct Case {
        const char* flags;
        bool expected;
    };
    // Each fragment is put before the closing brace of an otherwise valid answer. Missing and
    // empty flags both count as not matching and do not throw, unlike the text "yes" in the test
    // above.
    for (const Case& c : {Case{R"(,"flags":"1")", true}, Case{R"(,"flags":"2")", false}, Case{"", false},
                          Case{R"(,"flags":"")", false}}) {
        engine::testing::World world;
        AssetDataPath::GetInstance();
        ASSERT_EQ(AssetDataPath::Flags, 1);
        ServerConfig::ReadServerConfig(std::string(R"({"ResVersion":"2000000","ClientVersion":"9")") +
                                       c.flags + "}");
        EXPECT_EQ(ServerConfig::Flags, c.expected) << c.flags;
        // With flags "1" equal to the build's 1, the answer's 2000000 and 9 are ignored and the
        // package's own versions are used. With "2" the answer's versions are taken.
        EXPECT_EQ(ServerConfig::ResVersion, c.expected ? AssetDataPath::ResVersion : 2000000) << c.flags;
        EXPECT_EQ(ServerConfig::ClientVersion, c.expected ? AssetDataPath::ClientVersion : 9) << c.flags;
    }
}

// Runs the test body with the local time zone set to UTC and the wall clock fixed at `at`.
class FixedTime {
public:
    // The old zone is copied into a string before setenv, because the pointer from getenv may no
    // longer be valid once the variable changes. The lambda captures `at` by value since it
    // outlives the constructor.
    explicit FixedTime(std::time_t at) {
        if (const char* tz = std::getenv("TZ")) {
            _oldTz = tz;
            _hadTz = true;
        }
        setenv("TZ", "UTC", 1);
        // The C library's local-time functions work from the zone that tzset loads, so it follows
        // each change of TZ, here and in the destructor.
        tzset();
        engine::WallClock::SetSource([at] { return std::chrono::system_clock::from_time_t(at); });
    }
    // Puts back what the constructor changed, so later tests in the process see the real clock and
    // zone. An object of this class must therefore live as long as the code that depends on the
    // fixed time.
    ~FixedTime() {
        engine::WallClock::SetSource(nullptr);
        if (_hadTz) {
            setenv("TZ", _oldTz.c_str(), 1);
        } else {
            // A variable that was not set has to be removed, not set to an empty text, because an
            // empty TZ means UTC and not the system's zone. That is why `_hadTz` is kept beside
            // the text.
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::string _oldTz;
    bool _hadTz = false;
};

TEST(ServerConfig, DateTicksCountFromYearOneInLocalTime) {
    engine::testing::World world;
    FixedTime fixed(946684800);  // 2000-01-01 00:00:00 UTC
    // A tick is 100 nanoseconds, so a day has 864000000000 of them. From 0001-01-01 to 2000-01-01
    // there are 730119 days, and 730119 × 864000000000 gives the expected number.
    EXPECT_EQ(ServerConfig::LocalNowTicks(), 630822816000000000);
}

TEST(ServerConfig, AFutureSwitchOverReadsEverythingFromThePackage) {
    struct Case {
        const char* name;
        std::int64_t offsetTicks;  // of "date_ticks" from now
        bool dateTicks;
    };
    // The comparison is strict: a switch-over one tick ahead counts as future, while one at this
    // very moment does not.
    const Case cases[] = {
        {"one tick ahead", 1, true}, {"now", 0, false}, {"a day ago", -864000000000, false}};
    for (const auto& c : cases) {
        engine::testing::World world;
        // The clock has to stand still here. The test computes the ticks from LocalNowTicks and
        // ReadAppConfig compares them with the time again; on a running clock "one tick ahead"
        // would already be past by then.
        FixedTime fixed(1700000000);
        AssetDataPath::GetInstance();
        AssetDataPath::ChannelStatus = 1;  // a remote channel
        const std::int64_t ticks = ServerConfig::LocalNowTicks() + c.offsetTicks;
        ServerConfig::ReadAppConfig("<AppConfig><date_ticks>" + std::to_string(ticks) +
                                    "</date_ticks></AppConfig>");
        EXPECT_EQ(ServerConfig::DateTicks, c.dateTicks) << c.name;
        ServerConfig::ReadServerConfig(kAnswer);
        const std::string package = AssetDataPath::StreamingAssetsPath;
        // With a future switch-over the package addresses win twice: over the remote channel for
        // the configuration address, and over the addresses kAnswer gives for the notice and the
        // server list.
        if (c.dateTicks) {
            EXPECT_EQ(ServerConfig::SeverConfigUrl(), package + "ServerConfig") << c.name;
            EXPECT_EQ(ServerConfig::UpdateNotice, package + "UpdateNotice") << c.name;
            EXPECT_EQ(ServerConfig::ServerList, package + "ServerList") << c.name;
        } else {
            EXPECT_NE(ServerConfig::SeverConfigUrl().find("/login/getLoginParams?"), std::string::npos)
                << c.name;
            EXPECT_EQ(ServerConfig::UpdateNotice, "http://res.test/notice.txt") << c.name;
        }
    }
}

TEST(ServerConfig, BuildConfigurationElementsAnywhereFirstOneCounts) {
    engine::testing::World world;
    AssetDataPath::GetInstance();
    // The search goes in document order and at any depth, so the nested 12 is met before its
    // parent's sibling 99.
    ServerConfig::ReadAppConfig(R"(<?xml version="1.0"?>
        <config><outer><plat_id>12</plat_id></outer><plat_id>99</plat_id>
        <ditch_id> 7<![CDATA[b]]></ditch_id><sdk_log>1</sdk_log></config>)");
    EXPECT_EQ(ServerConfig::PlatId, "12");
    // The element's text is kept with its leading space, and the CDATA section is joined to it: "
    // 7" and "b" give " 7b".
    EXPECT_EQ(ServerConfig::DitchId, " 7b");
    EXPECT_FALSE(ServerConfig::DateTicks);
    EXPECT_EQ(SDKManager::GetInstance()->TesselApi->GetDic("sdk_log"), "1");

    // The root counts as well; absent elements clear the ids and the logging switch.
    ServerConfig::ReadAppConfig("<plat_id>5</plat_id>");
    EXPECT_EQ(ServerConfig::PlatId, "5");
    EXPECT_EQ(ServerConfig::DitchId, "");
    EXPECT_EQ(SDKManager::GetInstance()->TesselApi->GetDic("sdk_log"), "");
}

TEST(ServerConfig, BrokenBuildConfigurationsThrow) {
    engine::testing::World world;
    AssetDataPath::GetInstance();
    // The three inputs fail at different stages: a closing tag that does not match, a text with no
    // root element, and well-formed XML whose date_ticks is not a number.
    EXPECT_THROW(ServerConfig::ReadAppConfig("<config><plat_id>1</config>"), std::invalid_argument);
    EXPECT_THROW(ServerConfig::ReadAppConfig(""), std::invalid_argument);
    EXPECT_THROW(ServerConfig::ReadAppConfig("<c><plat_id>3</plat_id><date_ticks>soon</date_ticks></c>"),
                 std::invalid_argument);
    EXPECT_EQ(ServerConfig::PlatId, "3");  // read before the failing element
}

TEST(ServerConfig, ConfigurationAddressByChannel) {
    engine::testing::World world;
    AssetDataPath::GetInstance();
    ServerConfig::LoginService = "https://login.test:88";
    ServerConfig::PlatId = "12";
    ServerConfig::DitchId = "7";
    const std::string remote = "https://login.test:88/login/getLoginParams?plat_id=12&ditch_id=7";
    const std::string package = AssetDataPath::StreamingAssetsPath + "ServerConfig";
    // Channels 1, 2, 3 and 5 ask the login service; 4, 0 and 6 read the file in the package. The
    // remote set has a gap at 4, so it cannot be tested as a simple range.
    const std::pair<int, std::string> cases[] = {{1, remote},  {2, remote},  {3, remote}, {5, remote},
                                                 {4, package}, {0, package}, {6, package}};
    for (const auto& [channel, expected] : cases) {
        AssetDataPath::ChannelStatus = channel;
        EXPECT_EQ(ServerConfig::SeverConfigUrl(), expected) << channel;
    }
    AssetDataPath::ChannelStatus = 1;
    ServerConfig::PlatId.clear();
    ServerConfig::DitchId = "a&b";
    // The ids are put into the query as they are: an empty one keeps its key with nothing after
    // it, and "a&b" is not escaped.
    EXPECT_EQ(ServerConfig::SeverConfigUrl(),
              "https://login.test:88/login/getLoginParams?plat_id=&ditch_id=a&b");
}

TEST(ServerConfig, ChangeServerInfoRefusesAnInvalidAddress) {
    engine::testing::World world;
    // A valid address comes first, so that the refused calls below have something they could
    // wrongly overwrite.
    ServerConfig::ChangeServerInfo("10.0.0.8", 6000);
    EXPECT_EQ(ServerConfig::Ip, "10.0.0.8");
    EXPECT_EQ(ServerConfig::Port, 6000);
    for (const auto& [ip, port] :
         {std::pair<std::string, int>{"10.0.0.9", 0}, {"10.0.0.9", -5}, {"", 7000}}) {
        // The log is cleared in each round; otherwise the error of an earlier round would satisfy
        // the check for this one.
        world.Log().Clear();
        ServerConfig::ChangeServerInfo(ip, port);
        EXPECT_EQ(ServerConfig::Ip, "10.0.0.8");
        EXPECT_EQ(ServerConfig::Port, 6000);
        EXPECT_TRUE(world.Log().Contains(engine::LogType::Error, "Ip地址无效")) << ip << ":" << port;
    }
}

TEST(ServerConfig, Md5OfTextAndKey) {
    EXPECT_EQ(ServerConfig::GetMD5HashFromString("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // The key is appended to the text, so this is the digest of "abcdef". Passing no key, or
    // nullopt, adds nothing to the message.
    EXPECT_EQ(ServerConfig::GetMD5HashFromString("abc", "def"), "e80b5017098950fc58aad83c8c14978e");
    EXPECT_EQ(ServerConfig::GetMD5HashFromString("", std::nullopt), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(ServerConfig::GetMD5HashFromString("中", std::nullopt), "aed1dfbc31703955e64806b799b67645");
}

// The text and the key are hashed as one message however they split it: the published digest of a
// million letters a, whole and cut in two unequal parts (neither on a 64-byte block boundary), on several
// threads at once.
TEST(ServerConfig, Md5OfALongTextAndKeyIsTheDigestOfBothTogether) {
    const std::string million(1000000, 'a');
    const std::string expected = "7707d6ae4e027c70eea2a935c2296f21";
    EXPECT_EQ(ServerConfig::GetMD5HashFromString(million), expected);
    // The vector has its full size before the threads start, so each thread writes its own element
    // and nothing is reallocated under them. No lock is needed, and the results are read after the
    // joins.
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t) {
        // `t` is captured by value because the loop changes it while the threads run; the rest is
        // captured by reference and outlives them.
        threads.emplace_back([&, t] {
            // The cuts are 333333, 334334, 335335 and 336336, which leave 21, 62, 39 and 16 bytes
            // over a multiple of 64. The hash must therefore carry a partly filled block from the
            // text into the key.
            const std::size_t cut = 333333 + t * 1001;
            const std::string_view all(million);
            results[t] = ServerConfig::GetMD5HashFromString(all.substr(0, cut), all.substr(cut));
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const std::string& r : results) {
        EXPECT_EQ(r, expected);
    }
}

TEST(ServerConfig, ParsesTheLocalLoginServicesAnswerOverHttps) {
    devserver::Options options;
    // ResVersion is a bare number here, a form ReadServerConfig refuses. The successful read below
    // thus shows that the login service sends it quoted. {https} and {http} become the service's
    // own addresses, as the Resource and PostWebRequestURL checks show.
    options.serverConfigText = R"({"ResVersion":1000020,"ClientVersion":"5","Resource":"{https}/store/",)"
                               R"("PostWebRequestURL":"{http}/webapi?","flags":0})";
    kestrel::testing::LocalServices services(options);
    engine::testing::World world;
    AssetDataPath::GetInstance();
    AssetDataPath::ChannelStatus = 1;
    ServerConfig::LoginService = services.Server().HttpsUrl();
    ServerConfig::PlatId = "12";
    ServerConfig::DitchId = "7";

    // The request advances as the world is stepped, so the helper runs frames until it is done. It
    // returns the request so that the caller can check both the error and the text.
    auto fetch = [&] {
        auto r = engine::WebRequest::Get(ServerConfig::SeverConfigUrl())->SendWebRequest();
        EXPECT_TRUE(kestrel::testing::StepUntil(world, [&] { return r->IsDone(); }));
        return r;
    };
    // The services' authority is not trusted yet: the answer is refused.
    auto refused = fetch();
    EXPECT_NE(refused->Error().find("SSL"), std::string::npos) << refused->Error();
    EXPECT_EQ(refused->Text(), "");

    // The authority is trusted after the first fetch on purpose, so the same address is seen to
    // fail and then to succeed.
    services.TrustAuthority();
    auto answer = fetch();
    ASSERT_EQ(answer->Error(), "");
    ServerConfig::ReadServerConfig(answer->Text());
    EXPECT_EQ(ServerConfig::ResVersion, 1000020);
    EXPECT_EQ(ServerConfig::ClientVersion, 5);
    EXPECT_EQ(ServerConfig::Resource, services.Server().HttpsUrl() + "/store/");
    EXPECT_EQ(ServerConfig::PostWebRequestURL, services.Server().HttpUrl() + "/webapi?");
    EXPECT_FALSE(ServerConfig::Flags);
    // Two fetches were made but one request is counted: the first ended in the TLS handshake,
    // before any HTTP request was sent.
    EXPECT_EQ(services.Server().RequestCount("/login/getLoginParams"), 1);
}

}  // namespace
