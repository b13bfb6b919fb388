// Running a program of the build to its end.
#include "RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

// Starts a child with its three standard streams on pipes, then serves all of them from one poll
// loop until both outputs end or the deadline passes, and finally collects the exit status.
// Writing and reading in the same loop keeps parent and child from waiting for each other on a
// full pipe. A descriptor variable set to -1 means that this end is already closed. The child
// inherits this process's environment through environ.
extern char** environ;

namespace kestrel::testing {

ProgramResult RunProgram(const std::string& name, const std::vector<std::string>& args,
                         const std::string& input, double timeoutSeconds) {
    int in[2], out[2], err[2];
    // Close-on-exec keeps the original pipe ends out of the child, while the copies made by dup2
    // stay open. Otherwise the child would hold the write end of its own input and never see it
    // end.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("RunProgram: pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // argv points into these strings, so they must not change or go away before the spawn.
    std::vector<std::string> argvText = args;
    argvText.insert(argvText.begin(), std::string(KESTREL_BINARY_DIR) + "/bin/" + name);
    std::vector<char*> argv;
    for (auto& a : argvText) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns the error number itself. The path is used as given, with no search
    // through PATH.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The parent then closes the child's ends. If it kept the write ends of the outputs, its reads
    // would never reach end-of-file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        throw std::runtime_error("RunProgram: cannot start " + argvText[0]);
    }
    // A program that stops reading its input must not block the test.
    ::fcntl(in[1], F_SETFL, O_NONBLOCK);
    ::signal(SIGPIPE, SIG_IGN);

    ProgramResult result;
    std::size_t written = 0;
    int inFd = in[1];
    // Without input the pipe is closed at once, so a child that reads sees the end immediately.
    if (input.empty()) {
        ::close(inFd);
        inFd = -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    int outFd = out[0], errFd = err[0];
    bool killed = false;
    // Input does not keep the loop going: a child may end without having read all of it.
    while (outFd >= 0 || errFd >= 0) {
        pollfd fds[3];
        // Only open descriptors are entered, packed to the front, so a slot number does not tell
        // which stream it is. The code below compares descriptors instead.
        int n = 0;
        if (outFd >= 0) {
            fds[n++] = {outFd, POLLIN, 0};
        }
        if (errFd >= 0) {
            fds[n++] = {errFd, POLLIN, 0};
        }
        if (inFd >= 0) {
            fds[n++] = {inFd, POLLOUT, 0};
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The remainder is cut to whole milliseconds, so 0.4 ms left already counts as expired.
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        // After an interrupted or timed-out poll every revents is still 0, so the inner loop does
        // nothing and the deadline is looked at again.
        if (::poll(fds, static_cast<nfds_t>(n), static_cast<int>(left.count())) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < n; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            if (fds[i].fd == inFd) {
                // A non-blocking write may take only a part. If 65536 of 100000 bytes go through,
                // the next write starts at offset 65536.
                const ssize_t w = ::write(inFd, input.data() + written, input.size() - written);
                if (w > 0) {
                    written += static_cast<std::size_t>(w);
                }
                // A failed write, as when the child has closed its input, gives up the rest of the
                // input but goes on reading the outputs.
                if (w < 0 || written == input.size()) {
                    ::close(inFd);
                    inFd = -1;
                }
                continue;
            }
            char buffer[4096];
            const ssize_t r = ::read(fds[i].fd, buffer, sizeof buffer);
            std::string& sink = fds[i].fd == outFd ? result.out : result.err;
            // Zero bytes mean end-of-file; a read error ends the stream in the same way.
            if (r > 0) {
                sink.append(buffer, static_cast<std::size_t>(r));
            } else {
                ::close(fds[i].fd);
                (fds[i].fd == outFd ? outFd : errFd) = -1;
            }
        }
    }
    // Descriptors are still open here after a time-out, a failed poll or unsent input.
    for (int fd : {inFd, outFd, errFd}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // An exit code of 3 gives 3; a child that was killed or died of a signal gives -1.
    result.status = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace kestrel::testing
