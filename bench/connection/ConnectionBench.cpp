// Messages per second that the game-server connection receives and hands over (small bodies), beside
// two plain blocking readers of the same frames on the same kind of loopback socket pair as the floor:
// one that reads each frame with two reads (length, then the rest) and one that reads large pieces and
// splits them. Every allocation in the process is counted while the messages flow; the connection
// should make one per message, its body.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Debug.h"
#include "launch/config/ServerConfig.h"
#include "net/connection/ClientSocket.h"

namespace {

// The benchmarks read this before and after a batch and keep the difference, so only allocations
// made while messages flow are charged to them, whichever thread makes them. Building the frames
// and opening sockets falls outside those two reads.
std::atomic<long long> g_allocations{0};

}  // namespace

// Counting every C++ allocation of the process (the replaced global operators pair with each other).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    // Relaxed order is enough because the counter is a plain tally and no other data is published
    // through it.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhausted memory here, so a request for
    // zero bytes asks for one.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    // Going through the single-object form counts an array allocation exactly once.
    return operator new(size);
}
void operator delete(void* p) noexcept {
    // Memory from the operators above comes from malloc, so each form of delete must hand it to
    // free.
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

constexpr int kMessagesPerBatch = 200000;
// At least one byte is needed, because every reader below adds the first body byte to its sum.
constexpr std::size_t kBodySize = 16;

// kMessagesPerBatch frames of small bodies, as the server would send them.
std::string Frames() {
    std::string out;
    for (int i = 0; i < kMessagesPerBatch; ++i) {
        // The length counts what follows it: 8 bytes of sequence number, 2 more bytes and the
        // body, so 10 + 16 = 26. With its own 4 bytes a frame takes 30 on the wire, and a batch
        // 6,000,000.
        const std::uint32_t length = 10 + kBodySize;
        const std::uint64_t sn = static_cast<std::uint64_t>(i + 1);
        // Most significant byte first: shifts of 24, 16, 8 and 0 turn 26 into 00 00 00 1A. The
        // readers below rebuild the length in the same order.
        for (int b = 0; b < 4; ++b) {
            out.push_back(static_cast<char>(length >> (24 - 8 * b)));
        }
        for (int b = 0; b < 8; ++b) {
            out.push_back(static_cast<char>(sn >> (56 - 8 * b)));
        }
        out.push_back(0x03);
        out.push_back(static_cast<char>(0xE9));
        out.append(kBodySize, static_cast<char>('a' + i % 26));
    }
    return out;
}

// Leaves the port at zero so that the system picks a free one, then reads the choice back with
// getsockname and stores it in port, in host byte order. The caller closes the returned
// descriptor.
int Listen(int* port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 4);
    socklen_t size = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    *port = ntohs(a.sin_port);
    return fd;
}

// Can run on the same thread before accept is called: the listening socket's backlog completes the
// connection, and accept collects it afterwards.
int ConnectPlain(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return fd;
}

// The server side: writes one batch of frames each time it is asked to.
class Writer {
public:
    // Takes ownership of fd, which the destructor closes, but only refers to frames, so the string
    // must outlive the writer. The benchmarks declare it first for that reason.
    Writer(int fd, const std::string& frames) : _fd(fd), _frames(frames), _thread([this] { Loop(); }) {}
    ~Writer() {
        {
            std::lock_guard lock(_m);
            _stop = true;
        }
        // The flag is set under the mutex and the thread joined before the descriptor is closed,
        // so Loop cannot send on a closed or reused descriptor.
        _cv.notify_all();
        _thread.join();
        ::close(_fd);
    }
    void Go() {
        {
            std::lock_guard lock(_m);
            // A count rather than a flag, so a request made while a batch is still being sent is
            // kept for the next round of Loop.
            ++_batches;
        }
        _cv.notify_all();
    }

private:
    void Loop() {
        for (;;) {
            {
                std::unique_lock lock(_m);
                // The predicate is checked before sleeping, so a Go that came before the wait is
                // not lost. Stopping takes precedence over batches still pending.
                _cv.wait(lock, [&] { return _stop || _batches > 0; });
                if (_stop) {
                    return;
                }
                --_batches;
            }
            // Sending happens outside the lock, so Go never waits for the socket. send may accept
            // only part of the data, hence the offset.
            std::size_t off = 0;
            while (off < _frames.size()) {
                // MSG_NOSIGNAL turns a write to a closed peer into an error return, which ends the
                // thread, instead of a SIGPIPE that would end the process.
                ssize_t n = ::send(_fd, _frames.data() + off, _frames.size() - off, MSG_NOSIGNAL);
                if (n <= 0) {
                    return;
                }
                off += static_cast<std::size_t>(n);
            }
        }
    }

    int _fd;
    const std::string& _frames;
    std::mutex _m;
    std::condition_variable _cv;
    int _batches = 0;
    bool _stop = false;
    // Declared last because members are initialised in this order: the thread starts running Loop
    // at once and needs the mutex, condition variable and flags already built.
    std::thread _thread;
};

// Repeats recv until size bytes have arrived, since a stream socket may return fewer. False means
// the peer closed or an error occurred, and the buffer may then be partly filled.
bool RecvAll(int fd, char* to, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::recv(fd, to, size, 0);
        if (n <= 0) {
            return false;
        }
        to += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void Report(benchmark::State& state, long long messages, long long allocations) {
    state.SetItemsProcessed(messages);
    // 200,000 allocations over 200,000 messages show as 1.0; with no messages the ratio is given
    // as 0.
    state.counters["allocs_per_msg"] = benchmark::Counter(
        messages > 0 ? static_cast<double>(allocations) / static_cast<double>(messages) : 0);
}

// Floor 1: each frame with two blocking reads, the length and then the rest, into one reused buffer.
void BM_FloorFrameByFrame(benchmark::State& state) {
    const std::string frames = Frames();
    int port = 0;
    int listenFd = Listen(&port);
    int client = ConnectPlain(port);
    Writer writer(::accept(listenFd, nullptr, nullptr), frames);
    std::vector<char> buffer(1 << 16);
    long long messages = 0;
    long long allocations = 0;
    std::uint64_t sum = 0;
    for (auto _ : state) {
        const long long before = g_allocations.load();
        writer.Go();
        for (int i = 0; i < kMessagesPerBatch; ++i) {
            char head[4];
            RecvAll(client, head, 4);
            const std::uint32_t length = (std::uint32_t{static_cast<std::uint8_t>(head[0])} << 24) |
                                         (std::uint32_t{static_cast<std::uint8_t>(head[1])} << 16) |
                                         (std::uint32_t{static_cast<std::uint8_t>(head[2])} << 8) |
                                         static_cast<std::uint8_t>(head[3]);
            RecvAll(client, buffer.data(), length);
            // Index 10 is the first body byte, after the 8-byte sequence number and 2 more bytes;
            // the length went into head. Summing it makes each message's body be read.
            sum += static_cast<std::uint8_t>(buffer[10]);
        }
        allocations += g_allocations.load() - before;
        messages += kMessagesPerBatch;
    }
    benchmark::DoNotOptimize(sum);
    Report(state, messages, allocations);
    ::close(client);
    ::close(listenFd);
}
// Wall-clock time is used because the writer thread does part of the work and the reader spends
// time blocked, which this thread's CPU time would leave out.
BENCHMARK(BM_FloorFrameByFrame)->UseRealTime();

// Floor 2: large reads, split into frames in place.
void BM_FloorBufferedReader(benchmark::State& state) {
    const std::string frames = Frames();
    int port = 0;
    int listenFd = Listen(&port);
    int client = ConnectPlain(port);
    Writer writer(::accept(listenFd, nullptr, nullptr), frames);
    std::vector<std::uint8_t> buffer(1 << 16);
    // Bytes from begin up to end are received but not yet consumed.
    std::size_t begin = 0, end = 0;
    long long messages = 0;
    long long allocations = 0;
    std::uint64_t sum = 0;
    for (auto _ : state) {
        const long long before = g_allocations.load();
        writer.Go();
        int got = 0;
        while (got < kMessagesPerBatch) {
            while (end - begin >= 4) {
                const std::uint8_t* p = buffer.data() + begin;
                const std::uint32_t length = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                             (std::uint32_t{p[2]} << 8) | p[3];
                // The frame is incomplete, so its length stays unconsumed and is read again once
                // more bytes arrive. With 20 bytes held, 16 follow the length, fewer than 26.
                if (end - begin - 4 < length) {
                    break;
                }
                // The length is still in front here, so the first body byte is at 4 + 10 = 14.
                sum += p[14];
                begin += 4 + length;
                ++got;
            }
            if (got == kMessagesPerBatch) {
                break;
            }
            // Moving the remainder to the front frees the tail for recv. Less than one 30-byte
            // frame is left over, so there is always room; a recv of zero bytes would return 0 and
            // look like a closed peer.
            if (begin > 0) {
                std::memmove(buffer.data(), buffer.data() + begin, end - begin);
                end -= begin;
                begin = 0;
            }
            ssize_t n = ::recv(client, buffer.data() + end, buffer.size() - end, 0);
            if (n <= 0) {
                state.SkipWithError("the writer went away");
                break;
            }
            end += static_cast<std::size_t>(n);
        }
        allocations += g_allocations.load() - before;
        messages += kMessagesPerBatch;
    }
    benchmark::DoNotOptimize(sum);
    Report(state, messages, allocations);
    ::close(client);
    ::close(listenFd);
}
BENCHMARK(BM_FloorBufferedReader)->UseRealTime();

// The connection: its receive thread reads and unframes, the benchmark's thread calls Run as a frame
// loop would (without pacing) and the dispatch callback sees every message.
void BM_ClientSocketReceiveAndHandOver(benchmark::State& state) {
    // Log sinks stay off for the whole run; the console sink is added back at the end.
    engine::Debug::ClearSinks();
    const std::string frames = Frames();
    int port = 0;
    int listenFd = Listen(&port);
    ServerConfig::Ip = "127.0.0.1";
    ServerConfig::Port = port;
    auto owned = std::make_shared<ClientSocket>();
    ClientSocket& socket = *owned;
    long long delivered = 0;
    std::uint64_t sum = 0;
    socket.LuaDispatchEvent(
        [&](std::int64_t, int, const EventUtils::Bytes& body) {
            // Runs inside Run on the benchmark's thread, so these plain variables need no lock.
            ++delivered;
            sum += body[0];
        },
        [](int) {});
    socket.Connect();
    Writer writer(::accept(listenFd, nullptr, nullptr), frames);
    // The timed loop starts only once the socket reports itself connected, keeping connection
    // set-up out of the figures.
    while (!socket.IsConnect()) {
        socket.WaitForActivity(std::chrono::milliseconds(1));
    }
    long long messages = 0;
    long long allocations = 0;
    for (auto _ : state) {
        const long long before = g_allocations.load();
        // delivered keeps growing across batches, so each iteration aims at its own total:
        // 200,000, then 400,000.
        const long long target = delivered + kMessagesPerBatch;
        writer.Go();
        while (delivered < target) {
            socket.Run();
            // Sleeps only when the batch is unfinished and nothing is queued; otherwise Run is
            // called again at once. The 5 ms limit bounds each wait.
            if (delivered < target && socket.ReceivedCount() == 0) {
                socket.WaitForActivity(std::chrono::milliseconds(5));
            }
        }
        allocations += g_allocations.load() - before;
        messages += kMessagesPerBatch;
    }
    benchmark::DoNotOptimize(sum);
    Report(state, messages, allocations);
    socket.Closed();
    ::close(listenFd);
    // The dispatch callback refers to delivered and sum, which are destroyed before owned would
    // be, so this reference is dropped while they still exist.
    owned.reset();
    engine::Debug::AddConsoleSink();
}
BENCHMARK(BM_ClientSocketReceiveAndHandOver)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
