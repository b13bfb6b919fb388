// The launch sequence: the start routine, the agreement gate, the logo, the build configuration, the
// server configuration with its watchdog and retry prompt, and the hand-over.
#include "launch/sequence/LaunchMono.h"

#include <optional>
#include <stdexcept>

#include "engine/core/Debug.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Statics.h"
#include "engine/core/Time.h"
#include "engine/render/Texture2D.h"
#include "engine/web/WebRequest.h"
#include "hotfix/HotFixManager.h"
#include "hotfix/HotFixWindow.h"
#include "hotfix/LaunchPictures.h"
#include "launch/config/ServerConfig.h"
#include "launch/paths/AssetDataPath.h"
#include "launch/texts/L.h"
#include "net/web/PostWebRequest.h"
#include "sdk/SDKManager.h"

bool LaunchMono::LaunchGame = true;
std::shared_ptr<engine::Texture2D>& LaunchMono::DynamicTexture = LaunchPictures::Background();
std::shared_ptr<engine::Texture2D>& LaunchMono::DynamicLogo = LaunchPictures::Logo();

namespace {

std::function<void()>& HandOver() {
    static std::function<void()> handOver;
    return handOver;
}

engine::StaticReset g_reset{[] {
    LaunchMono::LaunchGame = true;
    HandOver() = nullptr;
}};

// The launcher text shown when the package's build configuration cannot be read: "the local resource
// file is damaged".
constexpr int kBrokenPackageText = 7;

}  // namespace

void LaunchMono::SetHandOver(std::function<void()> handOver) {
    HandOver() = std::move(handOver);
}

void LaunchMono::Start() {
    StartCoroutine(StartRoutine());
}

engine::Routine LaunchMono::StartRoutine() {
    // The SDK bridge exists before anything else, also on a second load of the launch scene.
    SDKManager::GetInstance();
    if (!LaunchGame) {
        co_return;
    }
    LaunchGame = false;
    AssetDataPath::GetInstance();
    _http = std::make_shared<PostWebRequest>();
    const bool mayStart =
        !AssetDataPath::isUserAgreement || engine::PlayerPrefs::GetInt("UserAgreement", 0) != 0;
    if (mayStart) {
        StartPackageReads();
    }

    co_await _http->Get(AssetDataPath::StreamingAssetsPath + AssetDataPath::LoadingPng, 2);
    DynamicTexture = _http->texture;

    if (mayStart) {
        StartCoroutine(ShowHotFixWindow());
        co_return;
    }
    // The window stores "UserAgreement" = 1 before it answers. Its callback stays set, so a second
    // press of "agree" answers again: the sequence starts once.
    std::weak_ptr<LaunchMono> weak = std::static_pointer_cast<LaunchMono>(shared_from_this());
    HotFixWindow::ShowUserAgreementPanel([weak](bool agreed) {
        auto self = weak.lock();
        if (!agreed || !self || self->IsDestroyed() || self->_agreed) {
            return;
        }
        self->_agreed = true;
        self->StartCoroutine(self->ShowHotFixWindow());
    });
}

void LaunchMono::StartPackageReads() {
    if (_logoRead) {
        return;
    }
    _logoRead = std::make_shared<PostWebRequest>();
    _logoRead->GetIn(AssetDataPath::StreamingAssetsPath + AssetDataPath::HotFixLogoPng, 2);
    _configRead = std::make_shared<PostWebRequest>();
    _configRead->GetIn(AssetDataPath::StreamingAssetsPath + AssetDataPath::AppConfigFile, 0);
}

engine::Routine LaunchMono::ShowHotFixWindow() {
    StartPackageReads();
    if (auto logo = _logoRead->Http) {
        co_await logo;
    }
    _logoRead->GetIn2();
    if (_logoRead->texture) {
        DynamicLogo = _logoRead->texture;
        HotFixWindow::ShowLogo("Logo");
        co_await engine::WaitForSecondsRealtime{3.0f};
    }

    auto sdk = SDKManager::GetInstance()->TesselApi;
    sdk->AfSdk_Event("Init");
    HotFixWindow::ShowBubbleTips(L::Language(1), false);

    const std::string appConfigUrl = AssetDataPath::StreamingAssetsPath + AssetDataPath::AppConfigFile;
    if (auto config = _configRead->Http) {
        co_await config;
    }
    _configRead->GetIn2();
    if (!ReadBuildConfiguration(appConfigUrl)) {
        co_return;
    }

    // "plat-ditch" from the SDK overrides the ids of the build configuration; a value without "-" or
    // starting with it changes nothing.
    const std::string appConfig = sdk->GetDic("AppConfig");
    const auto dash = appConfig.find('-');
    if (dash != std::string::npos && dash > 0) {
        ServerConfig::PlatId = appConfig.substr(0, dash);
        ServerConfig::DitchId = appConfig.substr(dash + 1);
    }

    // The web loader verifies every HTTPS server's chain and host name (CheckValidationResult's rule)
    // and cannot be told otherwise, so there is no check to install here.
    ConfigUrl();
}

bool LaunchMono::ReadBuildConfiguration(const std::string& url) {
    // The loader's error is outside input; the reader's messages quote what they cite themselves.
    std::string reason =
        _configRead->error.empty() ? std::string() : engine::Debug::Quote(_configRead->error);
    if (_configRead->error.empty()) {
        try {
            ServerConfig::ReadAppConfig(_configRead->text.value_or(std::string()));
            return true;
        } catch (const std::exception& e) {
            reason = e.what();
        }
    }
    L::LogError("LaunchMono: the build configuration " + engine::Debug::Quote(url) +
                " cannot be read: " + reason);
    HotFixWindow::ShowBubbleTips(L::Language(kBrokenPackageText), false);
    return false;
}

void LaunchMono::ConfigUrl() {
    if (_http->Http) {
        // The unanswered request goes; its answer would arrive for nobody.
        _http->Http->Dispose();
    }
    _url = ServerConfig::SeverConfigUrl();
    _http->GetIn(_url, 0);
    _t = engine::Time::RealtimeSinceStartup();
}

void LaunchMono::Update() {
    if (_t < 0.0) {
        return;
    }
    // An answer that completes in the frame of the deadline is taken.
    if (_http->Http && _http->Http->IsDone()) {
        ConfigUrl_End();
        return;
    }
    if (engine::Time::RealtimeSinceStartup() >= _t + kConfigTimeout) {
        L::LogError("LaunchMono.Update:超时10s重连" + engine::Debug::Quote(_url));
        ConfigUrl();
    }
}

void LaunchMono::ConfigUrl_End() {
    _t = -1.0;
    _http->GetIn2();
    // The answer and the loader's error are outside input: quoted for the log line below.
    std::string error = _http->error.empty() ? std::string() : engine::Debug::Quote(_http->error);
    if (_http->error.empty()) {
        const std::string text = _http->text.value_or(std::string());
        if (text.size() > kMaxServerConfigBytes) {
            error = "the answer has " + std::to_string(text.size()) + " bytes, more than " +
                    std::to_string(kMaxServerConfigBytes);
        } else {
            try {
                ServerConfig::ReadServerConfig(text);
            } catch (const std::exception& e) {
                error = engine::Debug::Quote(text) + "\n" + e.what();
            }
        }
    }
    auto sdk = SDKManager::GetInstance()->TesselApi;
    if (error.empty()) {
        // Where start-up stands (informational: the log flag shows it).
        L::Log("LaunchMono: the server configuration was read in frame " +
               std::to_string(engine::Time::FrameCount()));
        sdk->AfSdk_Event("logGetServerConfigSuccess");
        if (auto& handOver = HandOver()) {
            handOver();
        } else {
            // Creating the manager starts the hot update.
            HotFixManager::GetInstance();
        }
        return;
    }
    L::LogError("ConfigUrl_End:" + engine::Debug::Quote(_url) + "\n>" + error);
    sdk->AfSdk_Event("logGetServerConfigFail");
    std::weak_ptr<LaunchMono> weak = std::static_pointer_cast<LaunchMono>(shared_from_this());
    HotFixWindow::ShowTipsOneKey(L::Language(2), [weak](bool) {
        auto self = weak.lock();
        if (self && !self->IsDestroyed()) {
            self->ConfigUrl();
        }
    });
}

bool LaunchMono::CheckValidationResult(const engine::CertificateFindings& findings) {
    return findings.chainTrusted && findings.hostNameMatches;
}

void LaunchMono::OnApplicationPause(bool paused) {
    auto bridge = SDKManager::GetInstance();
    if (bridge->CallBack) {
        bridge->CallBack(std::string("OnApplicationPause,") + (paused ? "1" : "0"));
    }
}
