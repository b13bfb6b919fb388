// kestrel-devserver: runs the local web services (DevServer.h) on loopback until it is interrupted or
// its --seconds have passed. The chosen ports are printed on one line and, with --port-file, written to
// a file as "http=PORT" and "https=PORT" lines (-1 for a listener that is off).
#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "DevServer.h"

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int) {
    g_stop = true;
}

// Writes the file beside its final name, then renames it, so a reader never sees half of it.
bool WritePortFile(const std::string& path, const std::string& text) {
    std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!(out << text)) {
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    return !ec;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"kestrel-devserver: local login service, resource store, web API and image moderation"};
    devserver::Options options;
    std::string portFile;
    std::string pornTags;
    std::string terrorTags;
    double seconds = 0.0;
    app.add_option("--http-port", options.httpPort, "HTTP port (0: a free one, -1: no HTTP)");
    app.add_option("--https-port", options.httpsPort, "HTTPS port (0: a free one, -1: no HTTPS)");
    app.add_option("--cert", options.certFile, "server certificate (PEM) for HTTPS")
        ->check(CLI::ExistingFile);
    app.add_option("--key", options.keyFile, "private key (PEM) of the certificate")
        ->check(CLI::ExistingFile);
    app.add_option("--root", options.rootDir, "directory served as static files")
        ->check(CLI::ExistingDirectory);
    app.add_option(
           "--server-config", options.serverConfigFile,
           "JSON object answered by /login/getLoginParams ({http} and {https} become this server's URLs)")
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
    app.add_option("--port-file", portFile, "write the chosen ports to this file");
    app.add_option("--seconds", seconds, "stop after this many seconds (0: run until interrupted)");
    CLI11_PARSE(app, argc, argv);
    if (options.certFile.empty() != options.keyFile.empty()) {
        std::fprintf(stderr, "kestrel-devserver: --cert and --key go together\n");
        return 2;
    }

    try {
        options.porn.tags = devserver::ParseTags(pornTags);
        options.terrorism.tags = devserver::ParseTags(terrorTags);
        options.faults = devserver::ParseFaults(faults);
        devserver::DevServer server(options);
        server.Start();
        if (!portFile.empty() && !WritePortFile(portFile, server.PortsText())) {
            std::fprintf(stderr, "kestrel-devserver: cannot write %s\n", portFile.c_str());
            return 1;
        }
        std::printf("kestrel-devserver: http=%d https=%d\n", server.HttpPort(), server.HttpsPort());
        std::fflush(stdout);

        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!g_stop && (seconds <= 0.0 || std::chrono::steady_clock::now() < until)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        server.Stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
