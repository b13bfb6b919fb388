// The devserver's static files as a resource store: byte ranges, refused ranges, paths that leave the
// root, and the faults it can be told to show.
#include <gtest/gtest.h>

#include <stdexcept>

#include "Faults.h"
#include "LocalServices.h"
#include "WebWait.h"
#include "engine/testing/World.h"
#include "engine/web/WebRequest.h"

namespace {

using kestrel::testing::LocalServices;

// What a finished request left behind, copied out so that it outlives the request. An empty error
// means that none was reported.
struct Answer {
    long status;
    std::string body;
    std::string contentRange;
    std::string error;
};

// Runs one request to its end by stepping the world. An empty range sends no Range header at all,
// which is how the plain 200 case is made.
Answer Fetch(engine::testing::World& world, const std::string& url, const std::string& range = {}) {
    auto r = engine::WebRequest::Get(url);
    if (!range.empty()) {
        r->SetRequestHeader("Range", range);
    }
    r->SendWebRequest();
    EXPECT_TRUE(kestrel::testing::StepUntil(world, [&] { return r->IsDone(); }));
    return {r->ResponseCode(), r->Data(), r->GetResponseHeader("Content-Range"), r->Error()};
}

TEST(StoreFiles, AnswersByteRanges) {
    LocalServices services;
    engine::testing::World world;
    services.WriteFile("store/file_abc", "0123456789");
    const std::string url = services.Server().HttpUrl() + "/store/file_abc";
    struct Case {
        const char* range;
        long status;
        const char* body;
        const char* contentRange;
    };
    // The file has ten bytes, so its last offset is 9. An open end runs to 9, a suffix of 3 starts
    // at 10 - 3 = 7, and a start of 10 is already past the end: 416, with only the size in the
    // header.
    const Case cases[] = {
        {"", 200, "0123456789", ""},
        {"bytes=4-", 206, "456789", "bytes 4-9/10"},
        {"bytes=2-5", 206, "2345", "bytes 2-5/10"},
        {"bytes=-3", 206, "789", "bytes 7-9/10"},
        {"bytes=9-", 206, "9", "bytes 9-9/10"},
        {"bytes=10-", 416, "", "bytes */10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        Answer a = Fetch(world, url, c.range);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.contentRange, c.contentRange);
        // The body of a refused range is left unchecked.
        if (c.status < 400) {
            EXPECT_EQ(a.body, c.body);
        }
    }
}

TEST(StoreFiles, PathsOutsideTheRootAreNotFound) {
    LocalServices services;
    engine::testing::World world;
    services.WriteFile("inside", "x");
    const std::string base = services.Server().HttpUrl();
    // Shows that the file is served under its plain path, so a 404 below comes from the path and
    // not from a missing file.
    EXPECT_EQ(Fetch(world, base + "/inside").status, 200);
    // ("/../inside" is no test: the client removes dot segments before sending.)
    for (const char* path : {"/%2e%2e/inside", "/x/%2e%2e/%2e%2e/inside", "/missing", "/a//b"}) {
        // Encoded dots get past the client's removal of dot segments. The second path goes down
        // one level and up two, and so ends outside the root; the last one has an empty segment.
        EXPECT_EQ(Fetch(world, base + path).status, 404) << path;
    }
}

TEST(StoreFiles, ShowsTheFaultsItIsToldTo) {
    LocalServices services;
    engine::testing::World world;
    const std::string body(100000, 'k');
    services.WriteFile("big", body);
    services.WriteFile("other", "right");
    const std::string base = services.Server().HttpUrl();

    devserver::Faults drop;
    // Less than the 100000 bytes of the file, so the answer breaks off midway.
    drop.dropAfterBytes = 30000;
    services.Server().SetFaults(drop);
    Answer cut = Fetch(world, base + "/big");
    EXPECT_NE(cut.error, "");
    // A range request after the cut gets the next part, cut again at the same length.
    Answer next = Fetch(world, base + "/big", "bytes=30000-");
    // From 30000 on there are 70000 bytes left, again more than the limit.
    EXPECT_NE(next.error, "");

    devserver::Faults wrong;
    wrong.wrongBodyFor = "other";
    services.Server().SetFaults(wrong);
    Answer spoiled = Fetch(world, base + "/other");
    EXPECT_EQ(spoiled.status, 200);
    // The spoiled body is as long as the real one, so a check of size or status would miss it.
    EXPECT_EQ(spoiled.body.size(), 5u);
    EXPECT_NE(spoiled.body, "right");
    // The fault is tied to one name; other files keep their content.
    EXPECT_EQ(Fetch(world, base + "/big", "bytes=0-3").body, "kkkk");

    devserver::Faults every;
    // The count starts with these faults: the four requests made before do not shift it, and the
    // third and sixth from here fail.
    every.failEveryNth = 3;
    services.Server().SetFaults(every);
    std::vector<long> statuses;
    for (int i = 0; i < 6; ++i) {
        statuses.push_back(Fetch(world, base + "/other").status);
    }
    EXPECT_EQ(statuses, (std::vector<long>{200, 200, 503, 200, 200, 503}));
}

TEST(StoreFiles, FaultTexts) {
    devserver::Faults f =
        devserver::ParseFaults("delay=20,bandwidth=65536,drop-after=100,wrong-body=a/b_1,fail-every=4");
    EXPECT_EQ(f.delayMs, 20);
    EXPECT_EQ(f.bytesPerSecond, 65536);
    EXPECT_EQ(f.dropAfterBytes, 100);
    EXPECT_EQ(f.wrongBodyFor, "a/b_1");
    EXPECT_EQ(f.failEveryNth, 4);
    EXPECT_FALSE(devserver::ParseFaults("").Any());
    // In turn: no value, a negative number, an unknown name, and characters left over after the
    // number.
    for (const char* bad : {"delay", "delay=-1", "speed=3", "drop-after=1x"}) {
        EXPECT_THROW(devserver::ParseFaults(bad), std::invalid_argument) << bad;
    }
}

}  // namespace
