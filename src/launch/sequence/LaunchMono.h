// `LaunchMono`: the component of the launch scene, the first scene the client loads. It drives the client
// from process start to the hand-over to the hot update: it makes sure the SDK bridge and the path
// registry exist, fetches the launcher background, holds the start behind the user agreement until the
// user has agreed once (persisted setting "UserAgreement"), shows the logo for three seconds, reads the
// build configuration "AppConfig" with the platform and channel ids from the SDK, and fetches the server
// configuration under a 10-second watchdog, with a retry prompt on failure. A valid server configuration
// hands over to the hot update; the sequence runs once per process, also when the launch scene is loaded
// again. Afterwards the component stays and passes pause and resume to the scripts' SDK listener.
//
// Everything the user sees is the launcher window (HotFixWindow). Not visible to scripts. Main thread
// only: the start routines and the watchdog interleave at frame boundaries.
//
// A missing or unreadable build configuration stops the sequence with a message on the launcher's
// message line and an error in the log. A server configuration answer that failed, is empty, is not the
// server's format, lacks its versions or is larger than kMaxServerConfigBytes ends in the retry prompt.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Routine.h"
#include "engine/web/CertificateHandler.h"

namespace engine {
class Texture2D;
}
class PostWebRequest;

class LaunchMono final : public engine::Behaviour {
public:
    // Server configurations are a few kilobytes; a larger answer is refused before it is parsed.
    static constexpr std::size_t kMaxServerConfigBytes = 64 * 1024;
    // Seconds of real time the server configuration may take before the request starts afresh.
    static constexpr double kConfigTimeout = 10.0;

    // Cleared when the sequence starts: it runs once per process.
    static bool LaunchGame;
    // The launcher background ("Loading1.png") and logo ("HotFixLogo.png"), or null; the launcher
    // window draws them and destroys them at its teardown.
    static std::shared_ptr<engine::Texture2D>& DynamicTexture;
    static std::shared_ptr<engine::Texture2D>& DynamicLogo;

    // What happens once a server configuration was read instead of the start of the hot update
    // (HotFixManager::GetInstance()): tests install their own to observe the hand-over.
    static void SetHandOver(std::function<void()> handOver);

    // The web request of the sequence (the background, the server configuration), created when it
    // starts.
    std::shared_ptr<PostWebRequest> _http;
    // Real time since start-up when the watched server-configuration request started; −1: none watched.
    double _t = -1.0;

    // The second routine: logo, SDK "Init", build configuration, ids, then ConfigUrl().
    engine::Routine ShowHotFixWindow();
    // Starts the server-configuration request (replacing an unanswered one) and arms the watchdog.
    void ConfigUrl();
    // Collects the answer: hands over on a valid configuration, otherwise logs and shows the retry prompt.
    void ConfigUrl_End();
    // The server-certificate check of the client's HTTPS requests: the standard validation's verdict.
    static bool CheckValidationResult(const engine::CertificateFindings& findings);

    void Start() override;
    // The watchdog.
    void Update() override;
    void OnApplicationPause(bool paused) override;

private:
    engine::Routine StartRoutine();
    // Reads the fetched build configuration; false (with the message shown and logged) when it cannot be
    // read.
    bool ReadBuildConfiguration(const std::string& url);

    // Starts reading the package's logo and build configuration (once): they go out beside the
    // background when nothing holds the start, so that the three reads take one frame, not three.
    void StartPackageReads();
    // Those two reads; null until they start.
    std::shared_ptr<PostWebRequest> _logoRead;
    std::shared_ptr<PostWebRequest> _configRead;
    // The address of the request being watched, for the log lines.
    std::string _url;
    // The agreement was given in this run: a second press of "agree" starts nothing more.
    bool _agreed = false;
};
