// kestrel-bundle: builds a release's bundles, manifest bundle, script bundles and version file from a
// source tree and a bundle map, into a resource store folder and the package's streaming-assets folder.
// A progress line shows each file as it is built. --report writes what was built as JSON; --diff prints
// what the new version adds, changes and drops against an older version file.
#include <unistd.h>

#include <cstdio>

#include "BuildReport.h"
#include "Bundler.h"
#include "CommandLine.h"
#include "engine/core/Files.h"
#include "hotfix/HotFixSignature.h"

// The options are bound straight to the fields of `o`. The required ones are checked by hand after
// parsing and not marked as required, because --generate-key has to work without them. The exit
// status is 0 on success, 2 for a usage error and 1 for a failure while running.
int main(int argc, char** argv) {
    CLI::App app{"kestrel-bundle: build bundles, manifest, script bundles and version file"};
    cli::Prepare(app, "kestrel-bundle");
    bundler::Options o;
    std::string package = "all";
    std::string reportFile;
    std::string diffFile;
    bool quiet = false;
    std::string signingKeyFile;
    std::string generateKey;
    app.add_option("--source", o.sourceDir, "the source tree");
    app.add_option("--map", o.mapFile, "the bundle map (JSON)");
    app.add_option("--store", o.storeDir, "output: the resource store folder (files as Name_MD5)");
    app.add_option("--streaming", o.streamingDir, "output: the package's streaming-assets folder");
    app.add_option("--resource-version", o.version, "the resource version the version file states")
        ->check(cli::NotNegative());
    app.add_option("--signing-key", signingKeyFile,
                   "the release's private signing key (PEM file, kept outside the source tree)");
    app.add_option("--signing-key-pem", o.signingKeyPem, "the release's private signing key as PEM text");
    app.add_option("--generate-key", generateKey,
                   "writes a new signing key pair (PATH.pem private, PATH.pub public) and does nothing else");
    app.add_option("--majia", o.keyMaJia, "the repackaging key of a repackaged release");
    app.add_option("--majia-base", o.maJiaBase,
                   "the package version file of the repackaged release this build updates");
    app.add_option("--package", package,
                   "what goes into the package: all, or local (needed before the start)")
        ->check(CLI::IsMember({"all", "local"}));
    app.add_option("--report", reportFile,
                   "write each built bundle (stored name, size, digest, dependencies) "
                   "to this JSON file");
    app.add_option("--diff", diffFile,
                   "print what this version adds, changes and drops against this older version file")
        ->check(CLI::ExistingFile);
    app.add_flag("--quiet", quiet, "no progress line");
    if (auto status = cli::Parse(app, argc, argv)) {
        return *status;
    }
    // This comes before the checks for required options and returns on both paths, so no build
    // follows whatever else was given. With the value `release` it writes release.pem and
    // release.pub.
    if (!generateKey.empty()) {
        try {
            auto pair = HotFixSignature::GenerateKeyPair();
            engine::files::WriteAtomic(generateKey + ".pem", pair.privateKeyPem);
            engine::files::WriteAtomic(generateKey + ".pub", pair.publicKeyHex + "\n");
            // Only the path of the private key is printed, while the public key is shown in full;
            // the key text itself goes to the .pem file alone.
            std::printf("kestrel-bundle: private key %s.pem, public key %s\n", generateKey.c_str(),
                        pair.publicKeyHex.c_str());
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "kestrel-bundle: %s\n", e.what());
            return cli::kRunFailure;
        }
    }
    // Version 0 is valid and is also the default of Options::version, so the value cannot show
    // that the option is missing; the count of its uses can.
    if (o.sourceDir.empty() || o.mapFile.empty() || app.count("--resource-version") == 0) {
        return cli::UsageError("kestrel-bundle", "--source, --map and --resource-version are required");
    }
    if (o.storeDir.empty() && o.streamingDir.empty()) {
        return cli::UsageError("kestrel-bundle",
                               "give an output folder: --store DIR, --streaming DIR or both");
    }
    // The file wins over --signing-key-pem, since its text replaces what that option stored. A
    // file that cannot be read ends the run here, before anything is built, so that a release
    // meant to be signed does not come out unsigned.
    if (!signingKeyFile.empty()) {
        auto pem = engine::files::ReadAll(signingKeyFile);
        if (!pem) {
            std::fprintf(stderr, "kestrel-bundle: cannot read the signing key %s\n", signingKeyFile.c_str());
            return cli::kRunFailure;
        }
        o.signingKeyPem = std::move(*pem);
    }
    // This only warns and the build goes on. A build for the streaming folder alone gets no
    // warning, because the signature belongs to the store's version file. An empty key file counts
    // as no key.
    if (o.signingKeyPem.empty() && !o.storeDir.empty()) {
        std::fprintf(stderr,
                     "kestrel-bundle: no signing key: the store's version file is not signed, and clients "
                     "that check signatures refuse it\n");
    }
    // The IsMember check has already limited the text to "all" and "local", so whatever is not
    // "local" is "all".
    o.package = package == "local" ? bundler::PackageMode::Local : bundler::PackageMode::All;

    // The test is on standard error, where the progress goes. Standard output carries only the
    // diff and the summary, so it can be piped while the progress line stays on the terminal.
    bool tty = isatty(fileno(stderr)) != 0;
    if (!quiet) {
        o.progress = [tty](std::size_t done, std::size_t total, const std::string& name) {
            // On a terminal each file overwrites the line before it: the carriage return goes back
            // to the first column and the escape sequence clears the line, so a short name leaves
            // no tail of a longer one. Elsewhere every file gets a line of its own.
            if (tty) {
                std::fprintf(stderr, "\r\033[K[%zu/%zu] %s", done, total, name.c_str());
            } else {
                std::fprintf(stderr, "[%zu/%zu] %s\n", done, total, name.c_str());
            }
        };
    }
    try {
        // The older version file is read first, so that a bad one fails before anything is written.
        HotFixVersion old;
        if (!diffFile.empty()) {
            auto text = engine::files::ReadAll(diffFile);
            if (!text) {
                throw bundler::BundlerError("cannot read " + diffFile);
            }
            // The format error is thrown again with the file's name in front, so the message
            // printed at the end says which input was bad.
            try {
                old = HotFixVersion::Read(*text);
            } catch (const HotFixFormatError& e) {
                throw bundler::BundlerError(diffFile + ": " + e.what());
            }
        }
        bundler::Result r = bundler::Build(o);
        // The progress line on a terminal has no line feed at its end; without this one the next
        // output would continue on the same line.
        if (!quiet && tty) {
            std::fprintf(stderr, "\n");
        }
        // The output folders are already written at this point, so a report that cannot be written
        // gives status 1 but leaves the build in place.
        if (!reportFile.empty()) {
            try {
                engine::files::WriteAtomic(reportFile, bundler::ReportJson(r), /*flush=*/false);
            } catch (const std::runtime_error& e) {
                throw bundler::BundlerError(e.what());
            }
        }
        if (!diffFile.empty()) {
            std::fputs(bundler::DiffText(bundler::DiffVersions(r, old)).c_str(), stdout);
        }
        // Each built file counts once, even when both folders receive it, and at its size in the
        // store, so a repackaging prefix is not in the sum.
        std::size_t bytes = 0;
        for (const auto& f : r.files) {
            bytes += f.bytes.size();
        }
        std::printf("kestrel-bundle: %zu files, %zu bytes, version %d (%s)\n", r.files.size(), bytes,
                    o.version, r.versionFileName.c_str());
        return 0;
    } catch (const std::exception& e) {
        if (!quiet && tty) {
            std::fprintf(stderr, "\n");
        }
        std::fprintf(stderr, "kestrel-bundle: %s\n", e.what());
        return cli::kRunFailure;
    }
}
