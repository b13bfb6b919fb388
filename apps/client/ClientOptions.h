// The command line of `kestrel`: the desktop client's options, and `kestrel script` with its own.
//
//   kestrel [--streaming-assets DIR] [--persistent-data DIR] [--seconds N] [--fps N] [--trust CA.pem]
//           [--login URL] [--store URL] [--log-level LEVEL] [--resources DIR] [--headless] [--snapshot
//           FILE.png]
//   kestrel [client options] script [script options] (FILE.lua | - | -e CODE) [ARGS...]
//   kestrel api-docs DIR [--luacheckrc FILE]
//
// Everything after the script's file (or after `--`) is an argument of the script.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Launcher.h"

struct ScriptOptions {
    std::string file;  // "-": standard input; empty with `code` or `interactive`
    std::string code;  // -e CODE
    std::vector<std::string> args;
    // Frames to run after the script: N frames of 1/30 s on a manual clock, or (with `realtime`) at most
    // N real-time frames; 0 runs none without `realtime` and sets no bound with it.
    int frames = 0;
    // Real-time frames paced to the target frame rate until the script quits or `timeout` passes.
    bool realtime = false;
    double timeout = 30.0;  // seconds; 0: no time-out
    // An error logged while the script runs (a callback, a tween, a routine, OnFrame) fails the run.
    bool strict = false;
    // The interactive prompt (after the file or code, if one is given).
    bool interactive = false;
};

struct ClientOptions {
    std::string streamingAssets = "StreamingAssets";
    std::string persistentData;  // empty: ~/.local/share/kestrel
    double seconds = 0.0;
    int fps = 30;
    // Extra certificate authorities (PEM files) that HTTPS requests trust beside the system's.
    std::vector<std::string> trustedAuthorities;
    // The login service ("scheme://host:port"); empty: the release's.
    std::string login;
    // The resource store, in place of the server configuration's "Resource"; empty: the configuration's.
    std::string store;
    // The lowest kind of log line shown: "debug" (also the client's informational lines, as a build with
    // its log flag on), "info", "warning" or "error".
    std::string logLevel = "info";
    // The built-in resources, the window and the last frame's picture (Launcher.h).
    client::LauncherOptions launcher;

    bool script = false;  // `kestrel script ...`
    ScriptOptions scriptOptions;

    bool apiDocs = false;  // `kestrel api-docs DIR [--luacheckrc FILE]`
    std::string apiDocsDir;
    std::string luacheckrc;
};

// Reads the command line into `options`. Returns the exit status when the program ends at once (0 after
// --help or --version, 2 after a usage error), nothing when it goes on.
std::optional<int> ParseClientOptions(int argc, const char* const* argv, ClientOptions& options);
