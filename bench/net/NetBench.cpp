// Benchmarks of the web side of networking: AuthCode tokens both ways, reading a server configuration,
// judging a moderation answer, and one loopback fetch through the web loader (request set-up, transfer,
// completion), pumped the way a frame pumps it.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <thread>

#include "engine/core/Debug.h"
#include "engine/web/WebLoader.h"
#include "engine/web/WebRequest.h"
#include "launch/config/ServerConfig.h"
#include "net/codec/GameUtilsCodec.h"
#include "net/web/PostWebRequest.h"

namespace {

// Times token coding, config reading, moderation checks and a local HTTP fetch. The first four
// benchmarks build their input before the timed loop and pass a result to DoNotOptimize, so the
// work cannot be dropped. The fetch runs a server on a second thread while the benchmark thread
// pumps the shared loader.
const std::string kText = "uid=10086&server=3&role=Kestrel&time=1700000000&sign=0123456789abcdef";

void BM_AuthCodeEncode(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(GameUtils::AuthCode(kText, true, "bench-key", 3600, 1700000000));
    }
}
BENCHMARK(BM_AuthCodeEncode);

// The token is made once, outside the loop, so only decoding is timed.
void BM_AuthCodeDecode(benchmark::State& state) {
    const std::string token = GameUtils::AuthCode(kText, true, "bench-key", 3600, 1700000000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(GameUtils::AuthCode(token, false, "bench-key", 0, 0));
    }
}
BENCHMARK(BM_AuthCodeDecode);

void BM_ReadServerConfig(benchmark::State& state) {
    // In a raw string the \/ stays as two characters, so the reader also has JSON escapes to undo.
    const std::string answer =
        R"({"ResVersion":"1000010","ClientVersion":"4","Resource":"https:\/\/res.example\/store\/",)"
        R"("Client":"https:\/\/dl.example\/client.apk","UpdateNotice":"https:\/\/res.example\/notice.txt",)"
        R"("ServerList":"https:\/\/res.example\/servers.txt","ClientBiUrl":"https:\/\/bi.example\/",)"
        R"("ClientMsgUrl":"https:\/\/msg.example\/","PostWebRequestURL":"https:\/\/api.example\/webapi?","flags":"0"})";
    for (auto _ : state) {
        ServerConfig::ReadServerConfig(answer);
        benchmark::DoNotOptimize(ServerConfig::ResVersion);
    }
}
BENCHMARK(BM_ReadServerConfig);

void BM_PhotoJudgement(benchmark::State& state) {
    std::string answer = R"({"errorcode":0,"errormsg":"OK","tags":[)";
    const char* names[] = {"normal",          "hot",   "porn",           "sexy",
                           "normal_hot_porn", "pubes", "female-genital", "breast"};
    for (int i = 0; i < 8; ++i) {
        // The comma is left out before the first tag; confidences run 0, 9, 18 up to 63.
        answer += std::string(i ? "," : "") + R"({"tag_name":")" + names[i] + R"(","tag_confidence":)" +
                  std::to_string(i * 9) + R"(,"tag_confidence_f":0.5})";
    }
    answer += "]}";
    for (auto _ : state) {
        benchmark::DoNotOptimize(PostWebRequest::IsPhotoRejected(answer, 1));
    }
}
BENCHMARK(BM_PhotoJudgement);

void BM_LoopbackFetch(benchmark::State& state) {
    httplib::Server server;
    server.set_tcp_nodelay(true);
    const std::string body(static_cast<std::size_t>(state.range(0)), 'x');
    server.Get("/x",
               [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "text/plain"); });
    // Binding before the thread starts gives the port that the URL needs.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
    auto& loader = engine::WebLoader::Instance();
    for (auto _ : state) {
        auto r = engine::WebRequest::Get(url)->SendWebRequest();
        while (!r->IsDone()) {
            loader.Pump();
            // Checked again because the pump may have finished the request; waiting then would add
            // idle time to the measurement.
            if (!r->IsDone()) {
                loader.WaitForActivity(100);
            }
        }
        // A failed or short transfer ends the run. SkipWithError does not leave the loop, hence
        // the break.
        if (r->Data().size() != body.size()) {
            state.SkipWithError(r->Error().c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    loader.Reset();
    // stop() has no effect on a server that is not yet running, and join() would then hang. This
    // matters when the loop ends early.
    while (!server.is_running()) {
        std::this_thread::yield();
    }
    server.stop();
    thread.join();
}
// Wall time is used because the server thread and the waits do not show in this thread's CPU time.
BENCHMARK(BM_LoopbackFetch)->Arg(1024)->Arg(1 << 20)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Done before any benchmark runs, so logging to these sinks is not timed.
    engine::Debug::ClearSinks();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
