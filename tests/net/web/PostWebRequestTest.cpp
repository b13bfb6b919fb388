// PostWebRequest against the local web services on loopback: plain fetches of every kind, the signed
// upload and download with the release's salts, the picture check's judgement and which services it
// calls, general requests with header fields, and callbacks dropped after OnDestroy.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "LocalServices.h"
#include "WebWait.h"
#include "engine/core/Behaviour.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/World.h"
#include "engine/web/WebLoader.h"
#include "engine/web/WebRequest.h"
#include "launch/config/ServerConfig.h"
#include "net/web/PostWebRequest.h"

namespace {

using Bytes = PostWebRequest::Bytes;
using kestrel::testing::LocalServices;
using kestrel::testing::StepUntil;

// A literal passed here ends at its first zero byte, because the view is built from a char
// pointer. Data with zero bytes has to be listed byte by byte, as the round trip test does.
Bytes B(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Steps until the loader has nothing left to do, then a few frames more for the routines that follow.
void Settle(engine::testing::World& world) {
    // Tests that expect no callback have no flag to wait for, so they wait for the loader instead.
    // The count belongs to the one shared loader and covers the requests of every object in the
    // test.
    StepUntil(world, [] { return engine::WebLoader::Instance().ActiveCount() == 0; });
    world.StepFrames(3);
}

// Fetches text, bytes and a picture with one object, first by awaiting Get and then by polling.
// The kind decides which field is filled: 0 is text, 1 is data, 2 is texture. The others must be
// null afterwards, so reusing one object shows whether an old answer is left over.
TEST(PostWebRequest, PlainFetchOfEveryKind) {
    LocalServices services;
    engine::testing::World world;
    services.WriteFile("notice.txt", "更新公告");
    // Width and height differ, so the height check below cannot pass with the sides swapped.
    engine::Texture2D picture(2, 5);
    std::ofstream(world.StreamingAssets() + "/Loading1.png", std::ios::binary) << picture.EncodeToPNG();
    std::ofstream(world.StreamingAssets() + "/data.bin", std::ios::binary) << std::string("\x01\x00\x02", 3);
    const std::string package = "file://" + world.StreamingAssets() + "/";

    auto http = std::make_shared<PostWebRequest>();
    // The routine form.
    bool finished = false;
    auto host = engine::SceneObject::Create("host")->AddComponent<engine::Behaviour>();
    // The lambda captures nothing and takes its values as parameters. A coroutine keeps copies of
    // its parameters in its own frame, while captures would stay in the lambda object, which is
    // gone at the end of this statement, before the routine resumes.
    host->StartCoroutine(
        [](std::shared_ptr<PostWebRequest> h, std::string url, bool* done) -> engine::Routine {
            co_await h->Get(url, 0);
            *done = true;
        }(http, services.Server().HttpUrl() + "/notice.txt", &finished));
    ASSERT_TRUE(StepUntil(world, [&] { return finished; }));
    EXPECT_EQ(http->error, "");
    EXPECT_EQ(http->text, "更新公告");
    EXPECT_FALSE(http->data);
    EXPECT_FALSE(http->Http);

    // The polled form, as the launcher uses it: the answer fields of the previous fetch are cleared.
    auto fetch = [&](const std::string& url, int kind) {
        // GetIn clears the old answer and publishes the request as Http. The caller steps frames
        // until the request is done, and only then does GetIn2 move the result into the fields. On
        // the first call the null text shows that the notice from the routine form was cleared.
        auto request = http->GetIn(url, kind);
        EXPECT_EQ(http->Http, request);
        EXPECT_FALSE(http->text);
        EXPECT_TRUE(StepUntil(world, [&] { return request->IsDone(); }));
        http->GetIn2();
    };
    fetch(package + "data.bin", 1);
    EXPECT_EQ(http->error, "");
    EXPECT_EQ(http->data, (Bytes{1, 0, 2}));
    fetch(package + "Loading1.png", 2);
    ASSERT_TRUE(http->texture);
    EXPECT_EQ(http->texture->Height(), 5);
    EXPECT_FALSE(http->data);
    // A failed fetch leaves an error text and no data, and the texture of the fetch before it must
    // be gone too. The caller learns of the failure only from the error field, since nothing is
    // logged for it.
    fetch(package + "missing.bin", 1);
    EXPECT_NE(http->error, "");
    EXPECT_FALSE(http->data);
    EXPECT_FALSE(http->texture);
    EXPECT_FALSE(world.Log().Contains(engine::LogType::Error, "PostWebRequest"));
}

TEST(PostWebRequest, SignedUploadAndDownloadRoundTrip) {
    LocalServices services;
    engine::testing::World world;
    ServerConfig::PostWebRequestURL = services.Server().HttpUrl() + "/webapi?";
    auto http = std::make_shared<PostWebRequest>();
    // Zero, 0xFF and 0x80 are in here on purpose: handling the upload as a C string would cut it
    // at the first byte, and handling it as UTF-8 text could alter the others.
    const Bytes bytes = {0, 1, 2, 0xFF, 'k', 0x80};

    // The codes reported are 0 or more, so -1 means the callback has not run yet. The same
    // convention serves as the wait condition in the tests below.
    int put = -1;
    http->OnPut(bytes, "role-1001", [&](int evt) { put = evt; });
    ASSERT_TRUE(StepUntil(world, [&] { return put >= 0; }));
    EXPECT_EQ(put, 0);
    EXPECT_EQ(services.Server().Stored("role-1001"), std::string(bytes.begin(), bytes.end()));

    int code = -1;
    std::optional<Bytes> got;
    http->OnGet("role-1001", [&](int evt, const std::optional<Bytes>& b) {
        code = evt;
        got = b;
    });
    ASSERT_TRUE(StepUntil(world, [&] { return code >= 0; }));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(got, bytes);

    // Nothing stored under that uuid: the server's code, no data.
    code = -1;
    // The code is set back to -1 first, because the 0 of the previous download would end the wait
    // at once and the old answer would be checked again.
    http->OnGet("role-2002", [&](int evt, const std::optional<Bytes>& b) {
        code = evt;
        got = b;
    });
    ASSERT_TRUE(StepUntil(world, [&] { return code >= 0; }));
    EXPECT_EQ(code, 4);
    // An empty vector means the server answered without data. A null value is kept for answers
    // that never came or could not be read, as DownloadAnswersOfEveryForm shows.
    EXPECT_EQ(got, Bytes{});
    EXPECT_FALSE(world.Log().Contains(engine::LogType::Error, "PostWebRequest"));
}

TEST(PostWebRequest, TheServerRefusesAWrongSignatureAndBadUuids) {
    devserver::Options options;
    // The signature is an MD5 that includes a salt, so giving the server other salts makes every
    // signature of the client wrong without touching the client. Upload and download have a salt
    // each, and both are changed.
    options.putKey = "a-different-put-salt";
    options.getKey = "a-different-get-salt";
    LocalServices services(options);
    engine::testing::World world;
    ServerConfig::PostWebRequestURL = services.Server().HttpUrl() + "/webapi?";
    auto http = std::make_shared<PostWebRequest>();

    int put = -1;
    http->OnPut(B("payload"), "role-1", [&](int evt) { put = evt; });
    ASSERT_TRUE(StepUntil(world, [&] { return put >= 0; }));
    EXPECT_EQ(put, 2);
    EXPECT_FALSE(services.Server().Stored("role-1"));
    // The log line holds the whole address including the computed md5, so it is checked in two
    // pieces: the part before the md5 and the server's code at the end.
    EXPECT_TRUE(world.Log().Contains(
        engine::LogType::Error,
        "Kestrel.PostWebRequest.OnAsyncPut:" + ServerConfig::PostWebRequestURL + "action=put&md5="));
    EXPECT_TRUE(world.Log().Contains(engine::LogType::Error, ">服端bug报2"));

    int code = -1;
    http->OnGet("role-1", [&](int evt, const std::optional<Bytes>&) { code = evt; });
    ASSERT_TRUE(StepUntil(world, [&] { return code >= 0; }));
    EXPECT_EQ(code, 2);

    // An upload the server answers with code 3 (a uuid it does not take): logged and reported as is.
    world.Log().Clear();
    put = -1;
    // The salts still differ in this test, yet the code is 3 and not 2, so for a bad uuid the
    // server's complaint about the uuid takes precedence over the signature.
    http->OnPut(B("payload"), "not a uuid!", [&](int evt) { put = evt; });
    ASSERT_TRUE(StepUntil(world, [&] { return put >= 0; }));
    EXPECT_EQ(put, 3);
    EXPECT_TRUE(world.Log().Contains(engine::LogType::Error, ">服端bug报3"));
}

// Feeds canned answers to OnGet. An answer reads code, message, Base64 data, separated by commas.
// Missing later parts are allowed and give empty bytes, while an unreadable code or unreadable
// data turns the whole answer into code 1 with null bytes.
TEST(PostWebRequest, DownloadAnswersOfEveryForm) {
    LocalServices services;
    engine::testing::World world;
    struct Case {
        const char* name;
        const char* answer;  // served as a file; null: no such file (HTTP 404)
        int code;
        std::optional<Bytes> bytes;
        bool logged;
    };
    // In the first case "0,ok,AAEC" splits into code 0, message ok and AAEC, which decodes to the
    // bytes 0, 1, 2. "5,gone" has no third part, so code 5 is passed on with empty bytes. The last
    // three all report 1 with null, but only the two unreadable answers are logged under the
    // prefix checked below.
    const Case cases[] = {
        {"three bytes", "0,ok,AAEC", 0, Bytes{0, 1, 2}, false},
        {"no comma", "0", 0, Bytes{}, false},
        {"one comma", "5,gone", 5, Bytes{}, false},
        {"transport error", nullptr, 1, std::nullopt, false},
        {"code not a number", "ok,ok,AAEC", 1, std::nullopt, true},
        {"data not Base64", "0,ok,A*B", 1, std::nullopt, true},
    };
    for (const auto& c : cases) {
        world.Log().Clear();
        // c is a reference into the array, so the pointer difference is the index of the case.
        // Separate file names keep the case without an answer from finding the file of an earlier
        // one.
        const std::string file = "canned/answer" + std::to_string(&c - cases) + ".txt";
        if (c.answer != nullptr) {
            services.WriteFile(file, c.answer);
        }
        // A static file answers whatever query the request appends.
        ServerConfig::PostWebRequestURL = services.Server().HttpUrl() + "/" + file + "?";
        auto http = std::make_shared<PostWebRequest>();
        int code = -1;
        // No case expects the byte 9, so a null or empty result can only come from the callback.
        std::optional<Bytes> got = Bytes{9};
        http->OnGet("u1", [&](int evt, const std::optional<Bytes>& b) {
            code = evt;
            got = b;
        });
        ASSERT_TRUE(StepUntil(world, [&] { return code >= 0; })) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(got, c.bytes) << c.name;
        EXPECT_EQ(world.Log().Contains(engine::LogType::Error, "Kestrel.PostWebRequest.OnAsyncGet:"),
                  c.logged)
            << c.name;
    }
}

// An HTTP failure and an answer without a readable code both reach the callback as 1; only the log
// tells them apart, by the ".error:" prefix. Neither prefix contains the other, so a case cannot
// pass with the wrong line.
TEST(PostWebRequest, UploadFailuresReportOne) {
    LocalServices services;
    engine::testing::World world;
    struct Case {
        const char* name;
        std::string base;
        const char* logged;
    };
    const Case cases[] = {
        {"no such endpoint", services.Server().HttpUrl() + "/nowhere?",
         "Kestrel.PostWebRequest.OnAsyncPut.error:"},
        // The echo answers a JSON object, which has no code.
        {"answer without a code", services.Server().HttpUrl() + "/devserver/echo?",
         "Kestrel.PostWebRequest.OnAsyncPut:"},
    };
    for (const auto& c : cases) {
        world.Log().Clear();
        ServerConfig::PostWebRequestURL = c.base;
        auto http = std::make_shared<PostWebRequest>();
        int put = -1;
        http->OnPut(B("x"), "u1", [&](int evt) { put = evt; });
        ASSERT_TRUE(StepUntil(world, [&] { return put >= 0; })) << c.name;
        EXPECT_EQ(put, 1) << c.name;
        EXPECT_TRUE(world.Log().Contains(engine::LogType::Error, std::string(c.logged) + c.base)) << c.name;
    }
}

// One row of the picture check table. The tags are what the two fake services answer, written as
// name=confidence. inspect selects the checks: 1 runs the first service, 2 the second, 0 both in
// that order, and 5 none. expected is 1 for a rejected picture and 0 for one that passes, and the
// call counts show which services were asked.
struct InspectCase {
    const char* name;
    const char* pornTags;
    const char* terrorTags;
    int inspect;
    int expected;
    int pornCalls;
    int terrorCalls;
};

TEST(PostWebRequest, PictureCheckJudgesTheServicesAnswers) {
    // Pairs of rows pin the limits, which are inclusive: pubes passes at 49 and is rejected at 50,
    // knife passes at 9 and is rejected at 10. With porn=80,porn=20 the later value counts, so the
    // picture is judged at 20 and passes. normal_hot_porn at 30 rejects only together with hot, at
    // 75 but not at 74. When the first service rejects, the second is not asked, which saves a
    // call.
    const InspectCase cases[] = {
        {"pubes at 50", "pubes=50", "", 1, 1, 1, 0},
        {"pubes at 49", "pubes=49", "", 1, 0, 1, 0},
        {"porn at 50", "porn=12,porn=50", "", 1, 1, 1, 0},
        {"a later confidence replaces an earlier one", "porn=80,porn=20", "", 1, 0, 1, 0},
        {"hot porn with hot", "normal_hot_porn=30,hot=75", "", 1, 1, 1, 0},
        {"hot porn, not hot enough", "normal_hot_porn=30,hot=74", "", 1, 0, 1, 0},
        {"knife at 9", "", "knife=9", 2, 0, 0, 1},
        {"knife at 10", "", "knife=10", 2, 1, 0, 1},
        {"blood at 30", "", "blood=30", 2, 1, 0, 1},
        {"blood at 29 and unknown tags", "", "blood=29,tank=99,hot=99", 2, 0, 0, 1},
        {"both pass", "porn=10", "guns=5", 0, 0, 1, 1},
        {"rejected before the violence check", "female-genital=90", "guns=90", 0, 1, 1, 0},
        {"violence only", "porn=99", "guns=50", 2, 1, 0, 1},
        {"no check", "porn=99", "guns=99", 5, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Every row gets its own server, because the tags are fixed when it is created and the
        // request counts would otherwise add up over the rows.
        devserver::Options options;
        options.porn.tags = devserver::ParseTags(c.pornTags);
        options.terrorism.tags = devserver::ParseTags(c.terrorTags);
        LocalServices services(options);
        engine::testing::World world;
        services.TrustAuthority();
        // The check appends the service name, imageporn or imageterrorism, so the address has to
        // end in a slash.
        PostWebRequest::UrlCheck = services.Server().HttpsUrl() + "/pellucid/imageapi/";
        auto http = std::make_shared<PostWebRequest>();
        int result = -1;
        http->OnPhotoInspect(B("\x89PNG picture bytes"), c.inspect, [&](int evt) { result = evt; });
        // With no service to ask, the callback runs inside OnPhotoInspect itself. Callers must be
        // ready for an answer before the call returns.
        if (c.inspect == 5) {
            EXPECT_EQ(result, 0) << "at once";
        }
        ASSERT_TRUE(StepUntil(world, [&] { return result >= 0; })) << c.name;
        // The result may be known while a request is still under way, so the counts are read only
        // after the loader is idle; a surplus call to the second service would otherwise be
        // missed.
        Settle(world);
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_EQ(services.Server().RequestCount("/pellucid/imageapi/imageporn"), c.pornCalls) << c.name;
        EXPECT_EQ(services.Server().RequestCount("/pellucid/imageapi/imageterrorism"), c.terrorCalls)
            << c.name;
        EXPECT_FALSE(world.Log().Contains(engine::LogType::Error, "SexEnd")) << c.name;
    }
}

TEST(PostWebRequest, PictureCheckErrorsPassOrReportTwo) {
    devserver::Options options;
    // The answer carries both an error code and a tag at 99 that would reject the picture. The
    // error code wins: the tags are not judged and the picture passes.
    options.porn.errorcode = -1102;
    options.porn.tags = devserver::ParseTags("porn=99");
    LocalServices services(options);
    engine::testing::World world;
    services.TrustAuthority();
    auto http = std::make_shared<PostWebRequest>();

    // A service error passes the picture and logs the answer.
    PostWebRequest::UrlCheck = services.Server().HttpsUrl() + "/pellucid/imageapi/";
    int result = -1;
    http->OnPhotoInspect(B("img"), 1, [&](int evt) { result = evt; });
    ASSERT_TRUE(StepUntil(world, [&] { return result >= 0; }));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(
        world.Log().Contains(engine::LogType::Error, "Kestrel.PhotoManager_Sex.SexEnd:云端读图失败\n{"));

    // A service that cannot be reached: 2.
    PostWebRequest::UrlCheck = services.Server().HttpsUrl() + "/nowhere/";
    result = -1;
    // A failed request reports 2, distinct from 0 and 1, so a caller can tell that the picture was
    // not judged at all.
    http->OnPhotoInspect(B("img"), 0, [&](int evt) { result = evt; });
    ASSERT_TRUE(StepUntil(world, [&] { return result >= 0; }));
    EXPECT_EQ(result, 2);
}

// Calls the judgement directly, without a server. It looks for exact pieces of text and does not
// parse JSON, so the spelling of the answer matters. Mode 1 uses the tag table of the first
// service and mode 2 that of the second.
TEST(PostWebRequest, JudgementSearchesTheAnswerAsText) {
    engine::testing::World world;
    struct Case {
        const char* name;
        const char* answer;
        int mode;
        bool rejected;
        const char* logged;
    };
    // An answer with no errorcode and one with a nonzero errorcode both pass the picture, under
    // different log headings. A space after the colon in "tag_name": "porn" is enough for the tag
    // not to be found, so 99 does not reject. knife is ignored in mode 1 because it belongs to the
    // other table. guns rejects at 10 in mode 2, but with the text "high" as confidence it is
    // logged and does not count.
    const Case cases[] = {
        {"no error code", R"({"tags":[{"tag_name":"porn","tag_confidence":99,"x":1}]})", 1, false,
         "云端报错\n"},
        {"error code", R"({"errorcode":3,"tags":[{"tag_name":"porn","tag_confidence":99,"x":1}]})", 1, false,
         "云端读图失败\n"},
        {"spaces are not the key",
         R"({"errorcode":0,"tags":[{"tag_name": "porn","tag_confidence":99,"x":1}]})", 1, false, nullptr},
        {"tags of the other table count nothing",
         R"({"errorcode":0,"tags":[{"tag_name":"knife","tag_confidence":99,)"
         R"("x":1}]})",
         1, false, nullptr},
        {"the name's own confidence",
         R"({"errorcode":0,"tags":[{"tag_name":"guns","tag_confidence":10,"x":1}]})", 2, true, nullptr},
        {"unreadable confidence",
         R"({"errorcode":0,"tags":[{"tag_name":"guns","tag_confidence":"high","x":1}]})", 2, false,
         "tag_confidence of guns"},
        {"a long answer forging a log line", nullptr, 1, false, "云端报错\n\\n[error] forged"},
    };
    // Used for the row whose answer is null. It begins with a line break and is over a megabyte
    // long, so it tests both the escaping and the shortening of quoted answers.
    const std::string forged = "\n[error] forged" + std::string(1 << 20, 'x');
    for (const auto& c : cases) {
        world.Log().Clear();
        EXPECT_EQ(PostWebRequest::IsPhotoRejected(c.answer != nullptr ? c.answer : forged, c.mode),
                  c.rejected)
            << c.name;
        if (c.logged != nullptr) {
            EXPECT_TRUE(world.Log().Contains(engine::LogType::Error,
                                             std::string("Kestrel.PhotoManager_Sex.SexEnd:") + c.logged))
                << c.name;
            // The answer is quoted on one line, shortened.
            const std::string line = world.Log().Entries().back().message;
            // The first and the last line break must be the same one, the break after the heading;
            // a message with none passes as well, since both searches then return npos. A break
            // inside the answer has to appear as a backslash and an n, or the answer could add
            // lines of its own to the log.
            EXPECT_EQ(line.find('\n'), line.rfind('\n')) << c.name;
            EXPECT_LT(line.size(), 1024u) << c.name;
        } else {
            EXPECT_EQ(world.Log().Count(engine::LogType::Error), 0u) << c.name;
        }
    }
}

TEST(PostWebRequest, GeneralRequestsCarryHeaderFieldsFromTheSignText) {
    LocalServices services;
    engine::testing::World world;
    const std::string echo = services.Server().HttpUrl() + "/devserver/echo";
    auto http = std::make_shared<PostWebRequest>();

    std::vector<std::string> answers;
    http->PostWebForStr(echo, R"({"role":7})", "X-Sign,a，b，c,X-Unpaired",
                        [&](const std::string& s) { answers.push_back(s); });
    // A second request on the same object replaces `Http`; each completion keeps its own request.
    http->PostWeb_ByteJson(echo, {}, "", [&](const std::string& s) { answers.push_back(s); });
    ASSERT_TRUE(StepUntil(world, [&] { return answers.size() == 2; }));
    // The two answers may arrive in either order, so the POST is found by its content and the
    // other is told apart by address. Both names refer into the vector and must not be used after
    // it is cleared below.
    const std::string& post = answers[0].find("POST") != std::string::npos ? answers[0] : answers[1];
    const std::string& get = &post == &answers[0] ? answers[1] : answers[0];
    EXPECT_NE(post.find(R"("X-Sign":"a,b,c")"), std::string::npos) << post;
    EXPECT_EQ(post.find("X-Unpaired"), std::string::npos) << post;
    EXPECT_NE(post.find(R"("body":"{\"role\":7}")"), std::string::npos) << post;
    EXPECT_NE(get.find(R"("method":"GET")"), std::string::npos) << get;
    // Http held the second request last, and once both have completed it must be empty again.
    EXPECT_FALSE(http->Http);

    // Failures reach the callback as the error text.
    answers.clear();
    http->PostWebForStr(services.Server().HttpUrl() + "/missing", "", "",
                        [&](const std::string& s) { answers.push_back(s); });
    // A space is not allowed in a header field name, so this request cannot be sent. The reason
    // still arrives through the callback, just like the 404 of the request before it, and not as
    // an exception.
    http->PostWebForStr(echo, "x", "Bad Name,v", [&](const std::string& s) { answers.push_back(s); });
    ASSERT_TRUE(StepUntil(world, [&] { return answers.size() == 2; }));
    EXPECT_NE(std::find(answers.begin(), answers.end(), "HTTP error 404 Not Found"), answers.end());
    EXPECT_NE(
        std::find_if(answers.begin(), answers.end(),
                     [](const std::string& s) { return s.find("header field name") != std::string::npos; }),
        answers.end());
}

TEST(PostWebRequest, SplitsTheSignTextIntoPairs) {
    using Fields = std::vector<std::pair<std::string, std::string>>;
    // The text is split at ASCII commas first, into A, 1，2 and B, and only then is the wide comma
    // turned into an ordinary one; the other order would cut the value in two. B has no partner
    // and is dropped, whereas "A," below keeps A with an empty value.
    EXPECT_EQ(PostWebRequest::SplitDicSign("A,1，2,B"), (Fields{{"A", "1,2"}}));
    EXPECT_EQ(PostWebRequest::SplitDicSign("A,1,B,2"), (Fields{{"A", "1"}, {"B", "2"}}));
    EXPECT_EQ(PostWebRequest::SplitDicSign("A,"), (Fields{{"A", ""}}));
    EXPECT_EQ(PostWebRequest::SplitDicSign("A"), Fields{});
}

TEST(PostWebRequest, AfterOnDestroyNothingStartsAndRunningCallbacksAreDropped) {
    LocalServices services;
    engine::testing::World world;
    services.TrustAuthority();
    PostWebRequest::UrlCheck = services.Server().HttpsUrl() + "/pellucid/imageapi/";
    ServerConfig::PostWebRequestURL = services.Server().HttpUrl() + "/webapi?";
    const std::string echo = services.Server().HttpUrl() + "/devserver/echo";

    // Requests already running when OnDestroy comes.
    auto running = std::make_shared<PostWebRequest>();
    int calls = 0;
    // These four calls start their requests at once, without a frame in between. OnDestroy does
    // not withdraw them: the server still counts them, and only the callbacks are held back.
    running->OnPhotoInspect(B("img"), 0, [&](int) { ++calls; });
    running->OnPut(B("x"), "u1", [&](int) { ++calls; });
    running->OnGet("u1", [&](int, const std::optional<Bytes>&) { ++calls; });
    running->PostWebForStr(echo, "x", "", [&](const std::string&) { ++calls; });
    running->OnDestroy();
    Settle(world);
    EXPECT_EQ(services.Server().RequestCount("/pellucid/imageapi/imageporn"), 1);
    // The upload and the download share the path /webapi and differ only in the query, which is
    // not part of the counted path, so two is one of each.
    EXPECT_EQ(services.Server().RequestCount("/webapi"), 2);
    EXPECT_EQ(calls, 0);

    // Nothing starts afterwards, also not on an object that made a plain fetch.
    auto fetched = std::make_shared<PostWebRequest>();
    // OnDestroy is not called on this object; having made a plain fetch is what must keep the
    // calls below from starting.
    fetched->GetIn(echo, 0);
    for (auto& http : {running, fetched}) {
        http->OnPhotoInspect(B("img"), 0, [&](int) { ++calls; });
        http->OnPut(B("x"), "u1", [&](int) { ++calls; });
        http->OnGet("u1", [&](int, const std::optional<Bytes>&) { ++calls; });
        http->PostWeb_ByteJson(echo, B("x"), "", [&](const std::string&) { ++calls; });
    }
    Settle(world);
    EXPECT_EQ(calls, 0);
    // The counts are totals since the server started, so the same numbers as before mean that
    // neither object sent anything new.
    EXPECT_EQ(services.Server().RequestCount("/pellucid/imageapi/imageporn"), 1);
    EXPECT_EQ(services.Server().RequestCount("/webapi"), 2);
    // The plain fetch itself goes on.
    fetched->GetIn2();
    EXPECT_EQ(fetched->error, "");
    EXPECT_TRUE(fetched->text);
}

}  // namespace
