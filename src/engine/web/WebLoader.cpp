// The web loader: one libcurl multi handle for http(s), one worker thread for local files, pumped from
// the player's EarlyUpdate hook.
#include "engine/web/WebLoader.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Player.h"
#include "engine/core/Statics.h"
#include "engine/web/WebNative.h"

namespace engine {
namespace {

struct FileJob {
    WebRequest* request;
    std::string path;
    std::size_t maxBytes;
    std::shared_ptr<std::atomic<bool>> cancelled;
};

struct FileResult {
    WebRequest* request;
    std::shared_ptr<std::atomic<bool>> cancelled;
    std::string bytes;
    std::string error;
};

// Reads a whole local file; the error text names the path and the reason.
void ReadFile(const FileJob& job, FileResult& out) {
    auto fail = [&](const char* reason) { out.error = "Cannot read file " + job.path + ": " + reason; };
    struct stat st {};
    if (::stat(job.path.c_str(), &st) != 0) {
        fail(std::strerror(errno));
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        fail("it is a directory");
        return;
    }
    if (static_cast<unsigned long long>(st.st_size) > job.maxBytes) {
        out.error =
            "Cannot read file " + job.path + ": larger than " + std::to_string(job.maxBytes) + " bytes";
        return;
    }
    std::FILE* f = std::fopen(job.path.c_str(), "rb");
    if (f == nullptr) {
        fail(std::strerror(errno));
        return;
    }
    std::string bytes;
    char buffer[64 * 1024];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        if (bytes.size() + got > job.maxBytes) {
            std::fclose(f);
            out.error =
                "Cannot read file " + job.path + ": larger than " + std::to_string(job.maxBytes) + " bytes";
            return;
        }
        bytes.append(buffer, got);
        if (job.cancelled->load()) {
            break;
        }
    }
    bool failed = std::ferror(f) != 0;
    int err = errno;
    std::fclose(f);
    if (failed) {
        fail(std::strerror(err));
        return;
    }
    out.bytes = std::move(bytes);
}

// Connections to one host at a time, and connections kept open for reuse. Requests beyond the bound wait
// inside the transfer set for a free connection instead of each opening its own, so a thousand requests
// started at once share a few kept connections.
constexpr long kMaxHostConnections = 8;
constexpr long kMaxKeptConnections = 64;
// Transfers handed to the transfer set at a time; the others wait in order. The transfer set visits every
// handle it holds on each step, so a thousand handles at once would make every step a thousand times
// dearer.
constexpr std::size_t kMaxTransfersInSet = 32;

CURLM* NewTransferSet() {
    CURLM* multi = curl_multi_init();
    if (multi != nullptr) {
        curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, kMaxHostConnections);
        curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, kMaxKeptConnections);
    }
    return multi;
}

}  // namespace

struct WebLoader::State {
    CURLM* multi = nullptr;
    // Every request started and not completed (in the transfer set, waiting for it, or read from a file).
    std::vector<std::shared_ptr<WebRequest>> active;
    std::size_t inSet = 0;
    std::deque<WebRequest*> waiting;
    // Announced outside work, and whether some finished since the last wait (under `mutex`).
    std::atomic<int> outsideWork{0};
    bool outsideFinished = false;
    Player* hookPlayer = nullptr;
    int hookId = 0;

    // The file worker.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<FileJob> jobs;
    std::vector<FileResult> results;
    bool stopping = false;
    std::thread worker;

    void RunWorker() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stopping || !jobs.empty(); });
            if (stopping) {
                return;
            }
            FileJob job = std::move(jobs.front());
            jobs.pop_front();
            lock.unlock();
            FileResult result{job.request, job.cancelled, {}, {}};
            if (!job.cancelled->load()) {
                ReadFile(job, result);
            }
            lock.lock();
            results.push_back(std::move(result));
            // Ends a WaitForActivity of the main thread.
            curl_multi_wakeup(multi);
        }
    }
};

WebLoader& WebLoader::Instance() {
    static WebLoader loader;
    return loader;
}

WebLoader::WebLoader() : _state(std::make_unique<State>()) {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        throw std::runtime_error("WebLoader: libcurl cannot start");
    }
    _state->multi = NewTransferSet();
    if (_state->multi == nullptr) {
        throw std::runtime_error("WebLoader: cannot create the transfer set");
    }
    static const StaticReset reset{[] { WebLoader::Instance().Reset(); }};
}

WebLoader::~WebLoader() {
    {
        std::lock_guard lock(_state->mutex);
        _state->stopping = true;
    }
    _state->wake.notify_all();
    if (_state->worker.joinable()) {
        _state->worker.join();
    }
    for (auto& r : _state->active) {
        if (r->_native && r->_native->easy != nullptr) {
            curl_multi_remove_handle(_state->multi, r->_native->easy);
        }
        r->_native.reset();
    }
    _state->active.clear();
    curl_multi_cleanup(_state->multi);
    curl_global_cleanup();
}

void WebLoader::Start(std::shared_ptr<WebRequest> request) {
    State& s = *_state;
    if (Player* p = Player::Current(); p != nullptr && p != s.hookPlayer) {
        s.hookId = p->AddHook(FramePhase::EarlyUpdate, [this] { Pump(); });
        p->SetIdleWait([this](Clock& clock, double until) { IdleUntil(clock, until); });
        s.hookPlayer = p;
    }
    try {
        request->PrepareTransfer();
    } catch (const std::exception& e) {
        request->_native.reset();
        request->Finish(e.what());
        return;
    }
    WebRequest::Native& n = *request->_native;
    if (n.isFile) {
        std::lock_guard lock(s.mutex);
        if (!s.worker.joinable()) {
            s.worker = std::thread([&s] { s.RunWorker(); });
        }
        s.jobs.push_back(FileJob{request.get(), n.filePath, request->_maxResponseBytes, n.fileCancelled});
    } else if (s.inSet >= kMaxTransfersInSet) {
        s.waiting.push_back(request.get());
    } else {
        CURLMcode rc = curl_multi_add_handle(s.multi, n.easy);
        if (rc != CURLM_OK) {
            request->_native.reset();
            request->Finish(std::string("Cannot start the transfer: ") + curl_multi_strerror(rc));
            return;
        }
        ++s.inSet;
    }
    s.active.push_back(std::move(request));
    if (n.isFile) {
        s.wake.notify_one();
    }
}

void WebLoader::Cancel(WebRequest* request) {
    State& s = *_state;
    auto it =
        std::find_if(s.active.begin(), s.active.end(), [&](const auto& r) { return r.get() == request; });
    if (it == s.active.end()) {
        return;
    }
    if (auto w = std::find(s.waiting.begin(), s.waiting.end(), request); w != s.waiting.end()) {
        s.waiting.erase(w);
    } else if (request->_native) {
        if (request->_native->easy != nullptr) {
            curl_multi_remove_handle(s.multi, request->_native->easy);
            --s.inSet;
        }
        if (request->_native->fileCancelled) {
            request->_native->fileCancelled->store(true);
        }
    }
    s.active.erase(it);
    AdmitWaiting();
}

void WebLoader::AdmitWaiting() {
    State& s = *_state;
    while (s.inSet < kMaxTransfersInSet && !s.waiting.empty()) {
        WebRequest* r = s.waiting.front();
        s.waiting.pop_front();
        CURLMcode rc = curl_multi_add_handle(s.multi, r->_native->easy);
        if (rc != CURLM_OK) {
            auto it =
                std::find_if(s.active.begin(), s.active.end(), [&](const auto& a) { return a.get() == r; });
            std::shared_ptr<WebRequest> keep = std::move(*it);
            s.active.erase(it);
            keep->_native.reset();
            keep->Finish(std::string("Cannot start the transfer: ") + curl_multi_strerror(rc));
            continue;
        }
        ++s.inSet;
    }
}

void WebLoader::Pump() {
    State& s = *_state;
    if (s.active.empty()) {
        return;
    }
    struct Done {
        std::shared_ptr<WebRequest> request;
        bool isFile;
        int curlResult;
        std::string bytes;
        std::string error;
    };
    std::vector<Done> done;
    auto take = [&](WebRequest* r) -> std::shared_ptr<WebRequest> {
        auto it = std::find_if(s.active.begin(), s.active.end(), [&](const auto& a) { return a.get() == r; });
        if (it == s.active.end()) {
            return nullptr;
        }
        auto keep = std::move(*it);
        s.active.erase(it);
        return keep;
    };

    int running = 0;
    curl_multi_perform(s.multi, &running);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(s.multi, &queued)) {
        if (msg->msg != CURLMSG_DONE) {
            continue;
        }
        CURL* easy = msg->easy_handle;
        const CURLcode result = msg->data.result;
        WebRequest* raw = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &raw);
        curl_multi_remove_handle(s.multi, easy);
        --s.inSet;
        if (auto r = take(raw)) {
            done.push_back(Done{std::move(r), false, static_cast<int>(result), {}, {}});
        }
    }

    std::vector<FileResult> results;
    {
        std::lock_guard lock(s.mutex);
        results.swap(s.results);
    }
    for (FileResult& fr : results) {
        if (fr.cancelled->load()) {
            continue;  // aborted, or abandoned by a reset
        }
        if (auto r = take(fr.request)) {
            done.push_back(Done{std::move(r), true, 0, std::move(fr.bytes), std::move(fr.error)});
        }
    }

    AdmitWaiting();
    // Completion runs callbacks that may start or abort other requests; the bookkeeping is finished.
    for (Done& d : done) {
        if (d.isFile) {
            d.request->FinishFile(std::move(d.bytes), std::move(d.error));
        } else {
            d.request->FinishTransfer(d.curlResult);
        }
    }
    // Requests that the completions started (the next file of a download, say) go out now, not a frame
    // later.
    if (!done.empty() && !s.active.empty()) {
        curl_multi_perform(s.multi, &running);
    }
}

void WebLoader::IdleUntil(Clock& clock, double until) {
    State& s = *_state;
    int running = 0;
    while (s.inSet > 0) {
        // Sends what the frame started and takes in what arrived; a finished transfer waits in the
        // transfer set for the next pump.
        curl_multi_perform(s.multi, &running);
        const int leftMs = static_cast<int>((until - clock.Now()) * 1000.0);
        if (running == 0 || leftMs <= 0) {
            break;
        }
        curl_multi_poll(s.multi, nullptr, 0, leftMs, nullptr);
    }
    clock.WaitUntil(until);
}

void WebLoader::WaitForActivity(int timeoutMs) {
    State& s = *_state;
    if (s.active.empty() && s.outsideWork.load() == 0) {
        return;
    }
    {
        std::lock_guard lock(s.mutex);
        if (!s.results.empty() || s.outsideFinished) {
            s.outsideFinished = false;
            return;
        }
    }
    curl_multi_poll(s.multi, nullptr, 0, std::max(0, timeoutMs), nullptr);
    std::lock_guard lock(s.mutex);
    s.outsideFinished = false;
}

void WebLoader::BeginOutsideWork() {
    ++_state->outsideWork;
}

void WebLoader::FinishOutsideWork() {
    State& s = *_state;
    {
        std::lock_guard lock(s.mutex);
        s.outsideFinished = true;
        --s.outsideWork;
        curl_multi_wakeup(s.multi);
    }
}

int WebLoader::ActiveCount() const {
    return static_cast<int>(_state->active.size());
}

void WebLoader::Reset() {
    State& s = *_state;
    for (auto& r : s.active) {
        if (r->_native) {
            if (r->_native->easy != nullptr) {
                curl_multi_remove_handle(s.multi, r->_native->easy);
            }
            r->_native.reset();  // marks a file read cancelled
        }
    }
    s.active.clear();
    s.waiting.clear();
    s.inSet = 0;
    {
        std::lock_guard lock(s.mutex);
        s.jobs.clear();
        s.results.clear();
        // A fresh transfer set: the connections kept open for reuse are closed, so nothing of the old
        // process state (a kept connection, a cached session) reaches the next one.
        CURLM* fresh = NewTransferSet();
        if (fresh != nullptr) {
            curl_multi_cleanup(s.multi);
            s.multi = fresh;
        }
    }
    s.hookPlayer = nullptr;
    s.hookId = 0;
}

}  // namespace engine
