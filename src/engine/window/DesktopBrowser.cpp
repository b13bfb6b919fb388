// The desktop browser: posix_spawnp with an argument vector, and a thread that waits for the child.
#include "engine/window/DesktopBrowser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Debug.h"
#include "engine/core/Statics.h"

// Checks an address, starts the configured program with it as a child process and leaves a
// detached thread to collect the exit status. Open returns once the child has started and doesn't
// wait for it to finish. The program name is shared state behind a mutex, and Install routes the
// application's URL handler into Open.
extern char** environ;

namespace engine::DesktopBrowser {
namespace {

constexpr const char* kDefaultProgram = "xdg-open";

std::mutex g_mutex;
std::string g_program = kDefaultProgram;

StaticReset g_reset{[] {
    std::lock_guard lock(g_mutex);
    g_program = kDefaultProgram;
}};

// `prefix` must be lower case, since only the characters of `s` are folded. The folding covers A
// to Z and ignores the locale.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    if (s.size() < n) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

// Always returns false, so a caller can log, fill `error` and leave in one statement.
bool Fail(std::string reason, std::string* error) {
    Debug::LogError("DesktopBrowser.Open: " + reason);
    if (error != nullptr) {
        *error = std::move(reason);
    }
    return false;
}

}  // namespace

bool IsWebAddress(const std::string& url) {
    const bool scheme = StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
    if (!scheme) {
        return false;
    }
    const std::size_t rest = StartsWithNoCase(url, "https://") ? 8 : 7;
    if (url.size() == rest) {
        return false;
    }
    // The unsigned type matters: with a signed char, UTF-8 bytes above 0x7F would be negative and
    // fail the test as control characters.
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

void SetProgram(std::string program) {
    std::lock_guard lock(g_mutex);
    g_program = program.empty() ? kDefaultProgram : std::move(program);
}

bool Open(const std::string& url, std::string* error) {
    if (!IsWebAddress(url)) {
        return Fail("refused to open \"" + url + "\": only http and https addresses are opened", error);
    }
    // Copied under the lock, so the spawn runs unlocked and a concurrent SetProgram can't change
    // the string that argv points into.
    std::string program;
    {
        std::lock_guard lock(g_mutex);
        program = g_program;
    }
    std::vector<char*> argv{program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    // posix_spawnp returns its error number instead of setting errno, so strerror takes `rc`.
    if (rc != 0) {
        return Fail("cannot start " + program + ": " + std::strerror(rc), error);
    }
    std::thread([pid] {
        int status = 0;
        // A signal can interrupt the wait before the child ends, so EINTR means wait again.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

void Install() {
    Application::SetOpenURLHandler([](const std::string& url) { Open(url); });
}

}  // namespace engine::DesktopBrowser
