// The command line of `kestrel`.
#include "ClientOptions.h"

#include <unistd.h>

#include "CommandLine.h"

std::optional<int> ParseClientOptions(int argc, const char* const* argv, ClientOptions& options) {
    CLI::App app{"Kestrel desktop client"};
    cli::Prepare(app, "kestrel");
    app.add_option("--streaming-assets", options.streamingAssets, "the package's streaming-assets directory");
    app.add_option("--persistent-data", options.persistentData,
                   "the persistent data directory (empty: ~/.local/share/kestrel)");
    app.add_option("--seconds", options.seconds, "stop after this many seconds (0: run until the game quits)")
        ->check(cli::NotNegative());
    app.add_option("--fps", options.fps, "target frame rate")->check(cli::Positive());
    app.add_option("--trust", options.trustedAuthorities,
                   "a certificate authority file (PEM) that HTTPS requests trust beside the system's")
        ->check(CLI::ExistingFile);

    ScriptOptions& script = options.scriptOptions;
    CLI::App* command = app.add_subcommand(
        "script",
        "run Lua through the full script bridge, without the launcher (arguments after the file "
        "or after -- go to the script)");
    command->footer(
        "FILE.lua (or - for standard input) is the first word that is not an option of the "
        "runner; every word after it, and after -e CODE, is an argument of the script.\n");
    command->add_option("-e,--execute", script.code, "Lua code to run instead of a file");
    command
        ->add_option("--frames", script.frames,
                     "frames to run after the script (1/30 s each; with --realtime: at most this many)")
        ->check(cli::NotNegative());
    command->add_flag("--realtime", script.realtime,
                      "run real-time frames after the script until it quits (Application.Quit) or the "
                      "time-out passes");
    command->add_option("--timeout", script.timeout, "seconds --realtime runs at most (0: no time-out)")
        ->check(cli::NotNegative());
    command->add_flag("--strict", script.strict,
                      "fail (exit status 1) when an error is logged while the script runs");
    command->add_flag("-i,--interactive", script.interactive,
                      "an interactive prompt (after the file or code, if one is given)");
    // The first word that is not an option of the runner is the script's file (unless -e gives the
    // code); what follows it belongs to the script, options included.
    command->prefix_command();

    if (auto status = cli::Parse(app, argc, argv)) {
        return status;
    }
    if (!*command) {
        return std::nullopt;
    }
    options.script = true;
    script.args = command->remaining();
    // `--` ends the runner's options; it is not an argument of the script.
    if (!script.args.empty() && script.args.front() == "--") {
        script.args.erase(script.args.begin());
    }
    if (script.code.empty() && !script.args.empty()) {
        script.file = script.args.front();
        script.args.erase(script.args.begin());
    }
    if (script.file.empty() && script.code.empty() && !script.interactive) {
        if (isatty(STDIN_FILENO) == 0) {
            return cli::UsageError("kestrel script", "give FILE.lua, - (standard input), -e CODE or -i");
        }
        script.interactive = true;
    }
    return std::nullopt;
}
