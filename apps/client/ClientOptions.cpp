// The command line of `kestrel`.
#include "ClientOptions.h"

#include <unistd.h>

#include "CommandLine.h"

namespace {

// Whether `word` is an option of `app` that takes a value in the next word.
bool TakesValue(const CLI::App& app, const std::string& word) {
    // A word such as `--fps=30` carries its value with it, so the word after it is not a value. A
    // lone `-` is too short to be an option.
    if (word.size() < 2 || word[0] != '-' || word.find('=') != std::string::npos) {
        return false;
    }
    // The no-throw lookup gives null for an unknown name, which is then treated as taking no
    // value; the parser reports it later. A flag expects no items and so gives false as well.
    const CLI::Option* option = app.get_option_no_throw(word);
    return option != nullptr && option->get_items_expected_min() > 0;
}

// The index of the first word that belongs to the script (argc when there is none): what the command
// line parser sees ends there.
int ScriptSplit(const CLI::App& app, const CLI::App& command, int argc, const char* const* argv) {
    // For `kestrel --fps 60 script --frames 10 a.lua --frames 3` this loop skips 60 as the value
    // of --fps and stops at index 3. The next loop skips 10 as the value of --frames and returns
    // 6, the index of a.lua. The second --frames is then the script's. Skipping values also keeps
    // `--store script` from being taken for the command.
    int i = 1;
    for (; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == command.get_name()) {
            break;
        }
        if (TakesValue(app, word)) {
            ++i;
        } else if (word.empty() || word[0] != '-') {
            return argc;  // not the script command: the parser reports what it is
        }
    }
    // When the command was not found, `i` is already at argc or beyond, so this loop does not run
    // and argc is returned.
    for (++i; i < argc; ++i) {
        const std::string word = argv[i];
        // For `--` the index of the marker itself is returned, and ParseClientOptions steps over
        // it. The code after -e does not end the search, because it was skipped as that option's
        // value.
        if (word == "--" || word == "-" || word.empty() || word[0] != '-') {
            return i;
        }
        if (TakesValue(command, word)) {
            ++i;
        }
    }
    return argc;
}

}  // namespace

// The parser gets only the words before the split; the rest is divided into file and arguments by
// hand. Options that are not given keep the values `options` came with, which are also the
// defaults that --help shows.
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
    app.add_option("--login", options.login,
                   "the login service, scheme://host:port (its /login/getLoginParams gives the server "
                   "configuration: the store, the game server); default: the release's");
    app.add_option("--store", options.store,
                   "the resource store the hot update fetches from, in place of the server configuration's "
                   "\"Resource\" (the address its files are under, without a closing /)");
    app.add_option("--log-level", options.logLevel,
                   "the lowest kind of log line shown: debug (also the client's informational lines), info, "
                   "warning or error")
        ->check(CLI::IsMember({"debug", "info", "warning", "error"}));
    client::AddLauncherOptions(app, options.launcher);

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

    CLI::App* apiDocs = app.add_subcommand("api-docs", "write the script API reference and its stubs");
    apiDocs->add_option("dir", options.apiDocsDir, "the reference's folder (docs/script-api)")->required();
    apiDocs->add_option("--luacheckrc", options.luacheckrc, "where to write the luacheck configuration");

    // The first word after `script` that is neither an option of the runner nor an option's value is
    // the script's file (unless -e gives the code); it and what follows belong to the script, options
    // included. `--` ends the runner's options too (it is not passed on).
    const int split = ScriptSplit(app, *command, argc, argv);
    // Passing `split` as the argument count hides the script's words from the parser, so a
    // `--strict` after the file is not taken for the runner's. ScriptSplit looks words up among
    // the registered options, so a new option has to be added above it; otherwise its value would
    // be mistaken for the script's file.
    if (auto status = cli::Parse(app, split, argv)) {
        return status;
    }
    // A subcommand converts to true once it has been parsed. For `api-docs` ScriptSplit returned
    // argc, so the parser has seen the whole line, and the function returns just below with
    // `script` still false.
    options.apiDocs = static_cast<bool>(*apiDocs);
    if (!*command) {
        return std::nullopt;
    }
    options.script = true;
    int first = split;
    // Only this one marker is dropped; a second `--` is passed to the script. With no words left
    // `first` equals argc and the argument list becomes empty.
    if (first < argc && std::string(argv[first]) == "--") {
        ++first;
    }
    script.args.assign(argv + first, argv + argc);
    // The words `a.lua x y` give the file a.lua and the arguments x and y. With -e there is no
    // file to take, so all three would be arguments.
    if (script.code.empty() && !script.args.empty()) {
        script.file = script.args.front();
        script.args.erase(script.args.begin());
    }
    // There is nothing to run. On a terminal that means the prompt, but with a pipe or a file as
    // standard input it is a usage error: reading a script from there has to be asked for with
    // `-`.
    if (script.file.empty() && script.code.empty() && !script.interactive) {
        if (isatty(STDIN_FILENO) == 0) {
            return cli::UsageError("kestrel script", "give FILE.lua, - (standard input), -e CODE or -i");
        }
        script.interactive = true;
    }
    return std::nullopt;
}
