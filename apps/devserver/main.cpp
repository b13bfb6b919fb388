// kestrel-devserver: runs the local web services and the game server (DevServer.h) on loopback until it is
// interrupted or its --seconds have passed. The chosen ports are printed on one line and, with --port-file,
// written to a file as "http=PORT", "https=PORT" and "game=PORT" lines (-1 for a listener that is off). Each
// answered request is logged on standard output (RequestLog.h) unless --quiet.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "CommandLine.h"
#include "DevServer.h"
#include "ServerConfigCheck.h"

namespace {

constexpr const char* kProgram = "kestrel-devserver";

// Set by the signal handler and polled by main's waiting loop; atomic because a signal can arrive
// at any point of that loop.
std::atomic<bool> g_stop{false};

// Does nothing but set the flag, since little else may be done inside a signal handler. The server
// is stopped by main.
void OnSignal(int) {
    g_stop = true;
}

// Writes the file beside its final name, then renames it, so a reader never sees half of it. The
// temporary file is created afresh, never opened where something already stands.
bool WritePortFile(const std::string& path, const std::string& text) {
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        // The process number keeps two running servers apart, and the attempt number steps past
        // leftovers: "ports.tmp.4711.0", then "ports.tmp.4711.1". The name stays in the target's
        // directory because rename cannot cross file systems.
        temp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(attempt);
        // O_EXCL makes the open fail with EEXIST when the name is taken, even by a symbolic link.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        // Only a taken name is worth another attempt; a missing directory or a lack of permission
        // would fail the same way each time.
        if (fd < 0 && errno != EEXIST) {
            return false;
        }
    }
    if (fd < 0) {
        return false;
    }
    // A short write counts as a failure, so a truncated list of ports is never renamed into place.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // The order matters: close runs first and so happens in every case, and its error counts too.
    // The rename is reached only when the whole text was written, and it replaces an older port
    // file in one step.
    if (::close(fd) != 0 || !written || std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"kestrel-devserver: local login service, resource store, web API and image moderation"};
    cli::Prepare(app, kProgram);
    devserver::Options options;
    // These strings hold the options' raw text; it is parsed inside the try block below, where a
    // parser's exception becomes a message and a failure status.
    std::string portFile;
    std::string pornTags;
    std::string terrorTags;
    double seconds = 0.0;
    bool quiet = false;
    app.add_option("--http-port", options.httpPort, "HTTP port (0: a free one, -1: no HTTP)");
    // Kept so that the check after parsing can tell a port given on the command line from the
    // default.
    CLI::Option* httpsPort =
        app.add_option("--https-port", options.httpsPort,
                       "HTTPS port (0: a free one, -1: no HTTPS); needs --cert or --self-signed");
    // Kept for --self-signed, which excludes it: the certificate is either given or made, not
    // both.
    CLI::Option* cert = app.add_option("--cert", options.certFile, "server certificate (PEM) for HTTPS")
                            ->check(CLI::ExistingFile);
    app.add_option("--key", options.keyFile, "private key (PEM) of the certificate")
        ->check(CLI::ExistingFile);
    app.add_option(
           "--self-signed", options.selfSignedAuthorityFile,
           "HTTPS with a certificate made now for 127.0.0.1 and localhost; its authority's certificate "
           "is written to this file, for the client to trust (kestrel --trust FILE)")
        ->excludes(cert);
    app.add_option("--root", options.rootDir, "directory served as static files")
        ->check(CLI::ExistingDirectory);
    app.add_option(
           "--server-config", options.serverConfigFile,
           "JSON object answered by /login/getLoginParams ({http} and {https} become this server's URLs); "
           "it must hold ResVersion and ClientVersion")
        ->check(CLI::ExistingFile);
    app.add_option("--porn-tags", pornTags, "tag confidences of imageporn, e.g. porn=12,hot=80");
    app.add_option("--terror-tags", terrorTags, "tag confidences of imageterrorism, e.g. blood=5,knife=0");
    app.add_option("--porn-errorcode", options.porn.errorcode, "error code imageporn answers (0: judge)");
    app.add_option("--terror-errorcode", options.terrorism.errorcode,
                   "error code imageterrorism answers (0: judge)");
    std::string faults;
    app.add_option("--faults", faults,
                   "faults of the static files: delay=MS,bandwidth=BYTES,drop-after=BYTES,wrong-body=PATH,"
                   "fail-every=N");
    app.add_option("--game-port", options.gamePort, "game server port (0: a free one, -1: no game server)");
    app.add_option("--game-tick", options.gameTickSeconds,
                   "seconds between the game server's notices (0: none)");
    app.add_option("--login-delay", options.loginAnswerDelay,
                   "seconds the login service waits before answering");
    app.add_flag("--hold-login", options.holdLoginAnswers, "the login service never answers");
    app.add_option("--port-file", portFile, "write the chosen ports to this file");
    app.add_option("--seconds", seconds, "stop after this many seconds (0: run until interrupted)")
        ->check(cli::NotNegative());
    app.add_flag("--quiet", quiet, "no request log");
    // A status means that the run ends here, before anything is started.
    if (auto status = cli::Parse(app, argc, argv)) {
        return *status;
    }
    // True when exactly one of the two is given; both or neither pass.
    if (options.certFile.empty() != options.keyFile.empty()) {
        return cli::UsageError(kProgram, "--cert and --key go together");
    }
    const bool certificate = !options.certFile.empty() || !options.selfSignedAuthorityFile.empty();
    // Only a port asked for by name is refused: "--https-port 8443" alone is an error, while
    // "--https-port -1" or leaving the option out passes without a certificate.
    if (httpsPort->count() > 0 && options.httpsPort >= 0 && !certificate) {
        return cli::UsageError(kProgram,
                               "--https-port needs a certificate: --cert and --key, or --self-signed FILE");
    }
    if (!quiet) {
        options.requestLog = [](const std::string& line) {
            std::printf("%s\n", line.c_str());
            // Standard output is buffered in blocks when it is a pipe or a file; the flush lets a
            // reader see each request as it is answered.
            std::fflush(stdout);
        };
    }

    try {
        options.porn.tags = devserver::ParseTags(pornTags);
        options.terrorism.tags = devserver::ParseTags(terrorTags);
        options.faults = devserver::ParseFaults(faults);
        // Checked before the server is made, so an unusable configuration ends the run with no
        // port opened.
        if (!options.serverConfigFile.empty()) {
            std::FILE* f = std::fopen(options.serverConfigFile.c_str(), "rb");
            std::string text;
            // A file that cannot be opened leaves `text` empty, which the check below reports as
            // not being a JSON object.
            if (f != nullptr) {
                char buffer[4096];
                std::size_t n;
                // At most 1 MiB is kept: after 256 full reads of 4096 bytes the size test fails,
                // and the 257th read is dropped instead of appended.
                while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 &&
                       text.size() < (std::size_t{1} << 20)) {
                    text.append(buffer, n);
                }
                std::fclose(f);
            }
            if (std::string why = devserver::MissingClientFields(text); !why.empty()) {
                std::fprintf(stderr, "%s: %s: %s\n", kProgram, options.serverConfigFile.c_str(), why.c_str());
                return cli::kRunFailure;
            }
        }
        devserver::DevServer server(options);
        server.Start();
        // The port file is written after Start, when a port given as 0 has become a real one, so a
        // program waiting for the file can connect as soon as it appears.
        if (!portFile.empty() && !WritePortFile(portFile, server.PortsText())) {
            std::fprintf(stderr, "%s: cannot write %s\n", kProgram, portFile.c_str());
            return cli::kRunFailure;
        }
        std::printf("%s: http=%d https=%d game=%d\n", kProgram, server.HttpPort(), server.HttpsPort(),
                    server.GamePort());
        // Without the flush, a script reading the ports through a pipe would wait for them while
        // the loop below runs.
        std::fflush(stdout);

        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        // The steady clock keeps the run's length right when the system time is changed. Fractions
        // count: 2.5 stops after two and a half seconds.
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // With `seconds` at 0 the deadline is not looked at, and only a signal ends the loop.
        while (!g_stop && (seconds <= 0.0 || std::chrono::steady_clock::now() < until)) {
            // Sleeping in short steps bounds how late a signal or the deadline is noticed, to
            // about 50 ms, at next to no processor time.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        server.Stop();
    } catch (const std::exception& e) {
        // Reached by whatever the parsers, the server's constructor, Start or Stop throw as a
        // std::exception.
        std::fprintf(stderr, "%s\n", e.what());
        return cli::kRunFailure;
    }
    // An interrupt is a normal end: SIGINT, SIGTERM and a passed deadline all give status 0.
    return 0;
}
