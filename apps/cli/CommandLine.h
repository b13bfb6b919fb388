// The command-line conventions of kestrel, kestrel-devserver and kestrel-bundle:
//
//  - `--version` prints "PROGRAM VERSION" and `--help` the options with their defaults; both exit 0;
//  - a usage error (an unknown option, a missing or malformed value, a value out of range, a missing
//    required option) prints the reason and a hint at --help on standard error and exits with status 2;
//  - a failure while the program runs exits with status 1.
//
//   CLI::App app{"kestrel-bundle: ..."};
//   cli::Prepare(app, "kestrel-bundle");
//   ... add options ...
//   if (auto status = cli::Parse(app, argc, argv)) return *status;
#pragma once

#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>
#include <string>

namespace cli {

inline constexpr int kRunFailure = 1;
inline constexpr int kUsageError = 2;

// The program's version, as `--version` prints it.
inline std::string VersionText(const std::string& program) {
    return program + " " + KESTREL_VERSION;
}

// Checks for numeric options with a plain message ("must not be negative").
inline CLI::Validator NotNegative() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            double value = 0;
            return CLI::detail::lexical_cast(text, value) && value >= 0 ? std::string()
                                                                        : "must not be negative, got " + text;
        },
        "NOT NEGATIVE");
}
inline CLI::Validator Positive() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            double value = 0;
            return CLI::detail::lexical_cast(text, value) && value > 0 ? std::string()
                                                                       : "must be positive, got " + text;
        },
        "POSITIVE");
}

// Adds --version and makes --help show the default of every option added afterwards.
inline void Prepare(CLI::App& app, const std::string& program) {
    app.set_version_flag("--version", VersionText(program), "print the program's version and exit");
    app.option_defaults()->always_capture_default();
}

// Prints a usage error the way a parse error is printed and returns kUsageError.
inline int UsageError(const std::string& program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\nRun with --help for more information.\n", program.c_str(), message.c_str());
    return kUsageError;
}

// Parses the command line. Returns the exit status when the program ends here (0 after --help or
// --version, kUsageError after a usage error), nothing when it goes on.
inline std::optional<int> Parse(CLI::App& app, int argc, const char* const* argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // The library's own exit codes (105-114) tell apart kinds of usage error that a caller has no use
        // for; every one of them is a usage error.
        app.exit(e);
        return kUsageError;
    }
    return std::nullopt;
}

}  // namespace cli
