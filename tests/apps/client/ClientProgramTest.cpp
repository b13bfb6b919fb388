// kestrel, run as a program: `kestrel script` in its modes (real-time frames until the script quits,
// quitting, --strict, the prompt fed from a pipe, standard input, arguments, exploring classes, the
// report of unfinished work at exit) and the client's command line (usage errors, --version, the
// streaming-assets warning, --trust).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "LocalServices.h"
#include "RunProgram.h"
#include "engine/testing/World.h"

namespace {

using kestrel::testing::LocalServices;
using kestrel::testing::ProgramResult;
using kestrel::testing::RunProgram;

// Runs the kestrel program and judges it only from outside, by its exit status, its output and its
// error text. Each test builds its own argument list; where a script needs a server, the test
// starts a LocalServices first and hands its URL to the script, which reads it as arg[1]. What
// scripts print is compared exactly, while diagnostics are searched for a telling fragment. Status
// 0 stands for a run that ended well, 1 for a run that failed and 2 for a command line that was
// refused.
ProgramResult Kestrel(std::vector<std::string> args, const std::string& input = {}) {
    return RunProgram("kestrel", args, input);
}

// A script that fetches its first argument and quits in the answer's callback.
constexpr const char* kFetchAndQuit = R"(
local web = PostWebRequest()
web:Get(arg[1], 0, function(w)
    print(w.error == "" and ("answer " .. w.text) or ("failed " .. w.error))
    Application.Quit()
end))";

TEST(ScriptRunner, ARequestCompletesInRealTimeAndItsCallbackEndsTheRun) {
    LocalServices services;
    services.WriteFile("notice.txt", "hello");
    const std::string url = services.Server().HttpUrl() + "/notice.txt";
    // Every run, not most runs: the frames go on until the script quits.
    for (int run = 0; run < 5; ++run) {
        // The URL follows the code given with -e, so the script gets it as arg[1]. The 20 s
        // time-out only bounds a run whose callback never comes; a good run ends as soon as the
        // callback quits.
        ProgramResult r = Kestrel({"script", "--realtime", "--timeout", "20", "-e", kFetchAndQuit, url});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "answer hello\n") << "run " << run << ": " << r.err;
        // The quit comes from inside the request's own callback, so by then the request must no
        // longer count as unfinished work.
        EXPECT_EQ(r.err.find("still running"), std::string::npos) << r.err;
        // The SDK bridge behind the request has no Java side on the desktop, which is no error.
        EXPECT_EQ(r.err.find("[error]"), std::string::npos) << r.err;
    }
    // Over HTTPS the client trusts an extra authority when told to, and only then.
    const std::string secure = services.Server().HttpsUrl() + "/notice.txt";
    // --trust belongs to the client and not to the script mode, so it stands ahead of `script`.
    ProgramResult trusted =
        Kestrel({"--trust", services.Pki().caCertFile, "script", "--realtime", "-e", kFetchAndQuit, secure});
    EXPECT_EQ(trusted.out, "answer hello\n") << trusted.err;
    ProgramResult untrusted = Kestrel({"script", "--realtime", "-e", kFetchAndQuit, secure});
    // rfind from position 0 can match only at the start, which makes this a prefix test. The
    // wording of the error after "failed " is left open.
    EXPECT_EQ(untrusted.out.rfind("failed ", 0), 0u) << untrusted.out;
}

TEST(ScriptRunner, QuittingEndsTheFrames) {
    // OnFrame runs once per frame; quitting from the third frame ends the run there, whichever clock.
    const std::string counting = R"(
local n = 0
function OnFrame(dt)
    n = n + 1
    print("frame " .. n .. (dt > 0 and "" or " without time"))
    if n == 3 then %s end
end)";
    struct Case {
        const char* name;
        const char* quit;
        std::vector<std::string> mode;
    };
    // The manual-clock rows allow 100 frames, so an output of three lines proves that the quit
    // ended the run and not the frame count.
    const Case cases[] = {
        {"Application.Quit, manual clock", "Application.Quit()", {"--frames", "100"}},
        {"the SDK's quit, manual clock", "SDKManager.GetInstance().TesselApi:QuitNow()", {"--frames", "100"}},
        {"Application.Quit, real time", "Application.Quit()", {"--realtime", "--timeout", "20"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"script"};
        args.insert(args.end(), c.mode.begin(), c.mode.end());
        char code[512];
        // The script text itself is the format, so its %s must stay its only percent sign. The
        // result must also fit the 512 bytes, since snprintf cuts a longer script without an
        // error.
        std::snprintf(code, sizeof code, counting.c_str(), c.quit);
        args.insert(args.end(), {"-e", code});
        ProgramResult r = Kestrel(args);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        // A frame whose dt is zero would print "without time", so the exact match also checks that
        // time moves on in each frame under either clock.
        EXPECT_EQ(r.out, "frame 1\nframe 2\nframe 3\n") << c.name << ": " << r.err;
    }
    // Without a quit, real-time frames end at the time-out, which fails the run.
    ProgramResult late =
        Kestrel({"script", "--realtime", "--timeout", "0.2", "-e", "function OnFrame() end"});
    EXPECT_EQ(late.status, 1);
    EXPECT_NE(late.err.find("time-out after 0.2 s"), std::string::npos) << late.err;
}

TEST(ScriptRunner, StrictFailsOnAnErrorLoggedFromACallback) {
    LocalServices services;
    services.WriteFile("a.txt", "a");
    const std::string url = services.Server().HttpUrl() + "/a.txt";
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    // The web callback quits before it raises its error: the error abandons the rest of the
    // callback, and without the quit nothing in the script would end the real-time frames.
    const Case cases[] = {
        {"OnFrame", {"--frames", "2", "-e", "function OnFrame() error('frame went wrong') end"}},
        {"a web callback",
         {"--realtime", "-e",
          "PostWebRequest():Get(arg[1], 0, function() Application.Quit() error('callback went wrong') end)",
          url}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"script"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProgramResult lenient = Kestrel(args);
        EXPECT_EQ(lenient.status, 0) << c.name << ": " << lenient.err;
        EXPECT_NE(lenient.err.find("went wrong"), std::string::npos) << c.name << ": the error is logged";
        // The flag goes right behind `script`. Appended at the end it would follow the URL, and
        // flags behind a script's arguments are the script's own.
        args.insert(args.begin() + 1, "--strict");
        ProgramResult strict = Kestrel(args);
        EXPECT_EQ(strict.status, 1) << c.name << ": " << strict.err;
        EXPECT_NE(strict.err.find("logged (--strict)"), std::string::npos) << c.name << ": " << strict.err;
    }
    // An error of the script itself fails the run either way.
    EXPECT_EQ(Kestrel({"script", "-e", "error('top')"}).status, 1);
}

TEST(ScriptRunner, ThePromptAnswersLinesFedFromAPipe) {
    ProgramResult r = Kestrel({"script", "-i"},
                              "1 + 2\n"
                              "x = 10\n"
                              "x * 3\n"
                              "function twice(a)\n"
                              "  return a * 2\n"
                              "end\n"
                              "twice(21)\n"
                              "error('typed wrong')\n"
                              "'still', 'here'\n"
                              "{1, 2, key = 'v'}\n");
    // A line that fails at the prompt is reported but does not fail the run.
    EXPECT_EQ(r.status, 0) << r.err;
    // The assignment and the function definition print nothing, and the function is complete only
    // at its third line. Strings come back quoted, several values are joined by tabs, and a table
    // shows its list part before its keys.
    EXPECT_EQ(r.out, "3\n30\n42\n\"still\"\t\"here\"\n{1, 2, key = \"v\"}\n");
    EXPECT_NE(r.err.find("typed wrong"), std::string::npos) << r.err;

    // A prompt after a script sees what the script defined; Application.Quit() ends the prompt.
    ProgramResult after =
        Kestrel({"script", "-i", "-e", "greeting = 'hi'"}, "greeting\nApplication.Quit()\n'not read'\n");
    EXPECT_EQ(after.out, "\"hi\"\n");
}

TEST(ScriptRunner, ReadsStandardInputAndPassesArgumentsAfterTheFile) {
    const std::string show = "print(#arg, table.concat(arg, ','))";
    // "-" takes the script from standard input. Everything behind it goes to the script, so
    // --strict arrives as the second argument and does not change the mode.
    EXPECT_EQ(Kestrel({"script", "-", "a", "--strict"}, show).out, "2\ta,--strict\n");
    // With -e there is no file name to end the flags, so "--" does it, and it is not itself
    // counted in arg.
    EXPECT_EQ(Kestrel({"script", "-e", show, "--", "--frames", "x"}).out, "2\t--frames,x\n");

    engine::testing::World world;
    const std::string file = world.Root() + "/show.lua";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // kestrel reads it.
    std::ofstream(file) << show;
    // The first --frames stands before the file and is kestrel's; the second stands behind it and
    // is the script's.
    ProgramResult r = Kestrel({"script", "--frames", "1", file, "--frames", "2"});
    EXPECT_EQ(r.out, "2\t--frames,2\n") << r.err;
}

TEST(ScriptRunner, ListsTheMembersOfAClass) {
    const std::string code = R"(
local found = {}
for _, m in ipairs(members(Transform)) do found[m.name] = m.kind .. " of " .. m.owner end
print(found.position, found.childCount, found.Translate, found.Destroy)
print(#members("Transform") == #members(Transform), pcall(members, 42))
)";
    ProgramResult r = Kestrel({"script", "-e", code});
    EXPECT_EQ(r.status, 0) << r.err;
    // Destroy is found through Transform but owned by Object: inherited members are listed too,
    // under the class that declares them.
    EXPECT_EQ(
        r.out.substr(0, r.out.find('\n')),
        "property of Transform\tread-only property of Transform\tmethod of Transform\tfunction of Object");
    // A class can be given by name or as itself with equally long lists. For 42, pcall returns
    // false and then a message, whose text is not checked.
    EXPECT_NE(r.out.find("true\tfalse\t"), std::string::npos) << r.out;
}

TEST(ScriptRunner, WarnsAboutRequestsAndRoutinesStillRunningAtExit) {
    LocalServices services;
    ProgramResult r =
        Kestrel({"script", "-e", "PostWebRequest():Get(arg[1], 0)", services.Server().HttpUrl() + "/slow"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The script starts nothing but the request, yet one routine is counted beside it. Both are
    // only reported, and the status stays 0.
    EXPECT_NE(r.err.find("still running at exit: 1 web request, 1 routine"), std::string::npos) << r.err;
}

TEST(ClientProgram, RefusesBadCommandLinesWithStatusTwo) {
    const std::vector<std::vector<std::string>> usage = {
        {"--fps", "0"},
        {"--seconds", "-1"},
        {"--bogus"},
        {"--trust", "/nonexistent.pem"},
        {"--log-level", "loud"},
        {"script"},
        {"script", "--frames", "-1", "-e", "x = 1"},
    };
    for (const auto& args : usage) {
        ProgramResult r = Kestrel(args);
        EXPECT_EQ(r.status, 2) << args.front() << ": " << r.err;
        EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
    }
    ProgramResult version = Kestrel({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("kestrel ", 0), 0u) << version.out;
    ProgramResult help = Kestrel({"--help"});
    EXPECT_NE(help.out.find("=30"), std::string::npos) << "the defaults are shown: " << help.out;
}

TEST(ClientProgram, WarnsWhenTheStreamingAssetsAreMissingOrEmpty) {
    engine::testing::World world;
    std::filesystem::create_directories(world.Root() + "/empty");
    std::filesystem::create_directories(world.Root() + "/full");
    std::ofstream(world.Root() + "/full/ServerConfig") << "{}";
    struct Case {
        // A directory, and the fragment expected in the error text; null means that no warning at
        // all may appear.
        std::string dir;
        const char* warning;
    };
    const Case cases[] = {
        {world.Root() + "/none", "does not exist"},
        {world.Root() + "/empty", "is empty"},
        {world.Root() + "/full", nullptr},
    };
    for (const auto& c : cases) {
        // The short --seconds lets the client end by itself, and the persistent data goes into the
        // test's own directory.
        ProgramResult r = Kestrel(
            {"--streaming-assets", c.dir, "--persistent-data", world.Root() + "/data", "--seconds", "0.05"});
        EXPECT_EQ(r.status, 0) << r.err;
        if (c.warning != nullptr) {
            EXPECT_NE(r.err.find(c.warning), std::string::npos) << c.dir << ": " << r.err;
        } else {
            EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
        }
    }
}

}  // namespace
